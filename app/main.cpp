// The program entry: the application object, its title, the frame window and
// the message loop. The program takes no command-line arguments.
#include "engine/definitions/MetaDataXml.h"
#include "engine/running/SchemaLoader.h"
#include "engine/statements/Schema.h"
#include "platform/FileSizeLimit.h"
#include "platform/Memory.h"
#include "ui/Prompt.h"
#include "windows/console/CellValueDialog.h"
#include "windows/console/SqlConsoleWindow.h"
#include "windows/explorer/SchemaExplorerWindow.h"
#include "windows/frame/MainWindow.h"
#include "windows/frame/PreferencesWindow.h"
#include "windows/query/EditSqlDialog.h"
#include "windows/query/QueryBuilderWindow.h"
#include "windows/query/QueryWizard.h"
#include "windows/query/SavedQueriesWindow.h"
#include "windows/sessions/SessionManagerWindow.h"

#include <QApplication>

#include <clocale>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
  // The ODBC layer reads and writes UTF-8 text in the user's locale.
  std::setlocale(LC_ALL, "");
  ShareOneHeap();
  ReportFileSizeLimitAsWriteFailure();
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(u"Morrowlane Software"_s);
  QCoreApplication::setApplicationName(u"Tabulex"_s);

  // The engine reports through hooks; the program shows what they report.
  InstallSchemaListLoader();
  SetXmlErrorReporter([](const QString &message) { TcPrompt::Exception(message); });
  TcSchema::SetLoadReporter([](const QString &message) { TcPrompt::Error(message, TePromptIcon::Warning); });
  TfrmdbListViewEdit::Install();
  TfrmFavorite::Install();
  TfrmQuery::Install();
  TfrmData::Install();
  TfrmGrid::Install();
  TfrmStatementBuild::Install();
  TfrmTextEdit::Install();
  TfrmPreferences::Install();
  TfrmSessionManager::Install();

  TfrmMain frame;
  frame.show();
  return QApplication::exec();
}
