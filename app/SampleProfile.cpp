// Adds the profile of the sample database on a first start: run by
// scripts/run.sh before the program, which itself takes no arguments and
// knows nothing of the sample. "First start" means the program's settings
// hold nothing yet; a user who later deletes the profile keeps it deleted.
#include "engine/definitions/MetaData.h"
#include "engine/running/Connection.h"
#include "engine/running/ConnectionBuilder.h"
#include "foundation/PreferenceLib.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <clocale>

using namespace Qt::StringLiterals;

namespace {

const QString ProfileName = u"Sample SQLite database"_s;
const QString DatabaseFileName = u"sample.db"_s;
const QString DefinitionFileName = u"sqlite.xml"_s;

bool SettingsAreEmpty()
{
  TcRegistry registry;
  registry.OpenKey(QStringList{}, true);
  return registry.GetKeyNames().isEmpty() && registry.GetValueNames().isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
  std::setlocale(LC_ALL, "");
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName(u"Morrowlane Software"_s);
  QCoreApplication::setApplicationName(u"Tabulex"_s);
  QTextStream err(stderr);

  const QString database = UserDataFolder() + DatabaseFileName;
  const QString definition = ProgramFolder() + DefinitionFileName;
  if (!QFileInfo(database).isFile() || !QFileInfo(definition).isFile()) {
    err << "The sample database or the SQLite definition is missing; no profile added.\n";
    return 1;
  }
  try {
    if (!SettingsAreEmpty())
      return 0;
    TcPreferenceList store;
    for (TcBag *item : store.Items()) {
      auto *entry = dynamic_cast<TcPreference *>(item);
      if (entry && entry->PrefKind() == epkConnection)
        return 0;
    }
    TcPreference *profile = store.AddPreference(ProfileName, epkConnection);
    profile->SetMetaFile(QDir::cleanPath(definition));
    profile->SetDescription(u"SQLite"_s);
    profile->SetDefaultForm(etlSchemaExplorer);
    profile->Properties().SetValue(u"Database"_s, database);
    profile->Properties().SetValue(u"NoCreate"_s, BooleanNames[1]);
    profile->SetLoginPrompt(false);
    // Built by the definition's LOGON scripts from the two parameters, as the
    // connection wizard builds it: a path with ";" or blanks stays whole.
    TcMetaData definitionTree;
    definitionTree.LoadFromFile(definition);
    TcConnectionBuilder builder;
    builder.LoadDefinition(definitionTree.FindChildByType(ekFeature, u"LOGON"_s));
    QString connectionString;
    if (!builder.EvaluateConnectionString(profile->Properties(), &connectionString) ||
        connectionString.isEmpty()) {
      err << "The SQLite definition builds no connection string; no profile added.\n";
      return 1;
    }
    profile->SetConnectionString(connectionString);
    store.Save();
  } catch (const TcException &e) {
    err << e.Message() << '\n';
    return 1;
  }
  return 0;
}
