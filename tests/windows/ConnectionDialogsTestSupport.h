#pragma once
// The connection dialogs under test: a settings file, a preference store and
// a workspace of their own, prompts answered from a queue, and a way to act on
// a modal dialog once it is up.
#include "support/TestEnv.h"

#include "engine/running/Connection.h"
#include "foundation/PreferenceLib.h"
#include "foundation/TextRoutines.h"
#include "platform/Registry.h"
#include "ui/ConnectionBuilderControls.h"
#include "ui/FormSet.h"
#include "ui/Prompt.h"
#include "windows/connections/ConnectionsDialog.h"
#include "windows/connections/LoginDialog.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace dialogtest {

// The controls of a class on a page, in creation order. The parameter
// controls have no meta-object of their own, so findChildren<T> cannot tell
// them from their Qt base classes.
template <class T> QList<T *> Children(QWidget *page)
{
  QList<T *> found;
  for (QWidget *child : page->findChildren<QWidget *>())
    if (auto *control = dynamic_cast<T *>(child))
      found.append(control);
  return found;
}

// Those not released.
template <class T> QList<T *> Visible(QWidget *page)
{
  QList<T *> found;
  for (T *control : Children<T>(page))
    if (!control->isHidden())
      found.append(control);
  return found;
}

// The parameter control standing for the named field.
template <class T> T *Parameter(QWidget *page, const QString &name)
{
  for (T *control : Visible<T>(page))
    if (control->Node() && control->Node()->Name() == name)
      return control;
  return nullptr;
}

// Runs action on the next modal dialog of type T, once the event loop shows it.
template <class T> void WhenModal(std::function<void(T *)> action)
{
  QTimer::singleShot(0, [action] {
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    auto *typed = dynamic_cast<T *>(dialog);
    ASSERT_TRUE(typed) << "no modal dialog of the expected kind";
    action(typed);
  });
}

class DialogTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_dir = testenv::scratchDir();
    TcRegistry::SetDefaultFileName(m_dir + u"/settings.ini"_s);
    m_prompts.emplace();
    store = std::make_unique<TcPreferenceList>();
    workspace = std::make_unique<TcFormSet>();
    workspace->SetPreferences(store.get());
    InstallConnectionDialogs();
  }

  void TearDown() override
  {
    TfrmConnection::SetWizardHook({});
    TcConnection::SetSelectProfileHook({});
    TcConnection::SetLoginHook({});
    workspace.reset();
    store.reset();
    m_prompts.reset();
    TcRegistry::SetDefaultFileName({});
  }

  TcConnection &Connection() const { return *workspace->Connection(); }
  QString Dir() const { return m_dir; }

  static QString Definition(const QString &file) { return ProgramFolder() + file; }
  QString SqliteDatabase(const QString &name) const { return m_dir + QLatin1Char('/') + name; }

  // A profile of the store, as the wizard would have made it.
  TcPreference *AddProfile(const QString &name, const QString &definition, const QString &connectionString,
                           TeToolKind start = etlSchemaExplorer)
  {
    TcPreference *profile = store->AddPreference(name, epkConnection);
    profile->SetMetaFile(definition);
    profile->SetDescription(u"Test"_s);
    profile->SetConnectionString(connectionString);
    profile->SetDefaultForm(start);
    return profile;
  }
  TcPreference *AddSqliteProfile(const QString &name, const QString &database, bool loginPrompt = false)
  {
    TcPreference *profile =
        AddProfile(name, Definition(u"sqlite.xml"_s), u"Driver=SQLite3;Database=%1;"_s.arg(database));
    profile->Properties().SetValue(u"Database"_s, database);
    profile->SetLoginPrompt(loginPrompt);
    return profile;
  }

  static const TsPromptRecord *LastPrompt()
  {
    const QList<TsPromptRecord> &records = TcPrompt::Records();
    return records.isEmpty() ? nullptr : &records.last();
  }

  std::unique_ptr<TcPreferenceList> store;
  std::unique_ptr<TcFormSet> workspace;

private:
  QString m_dir;
  std::optional<TcPromptTestMode> m_prompts;
};

} // namespace dialogtest
