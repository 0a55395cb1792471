// File > Connect through the real Database Connections and login dialogs:
// the shipped sample database, a profile that asks for a login, and the
// private PostgreSQL server with a wrong password first. Also the sample
// database script and the first-start helper of the run command.
#include "ConnectionDialogsTestSupport.h"
#include "FrameTestSupport.h"

#include "foundation/PreferenceLib.h"
#include "foundation/TextRoutines.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoRecordset.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>

using namespace Qt::StringLiterals;

using namespace frametest;

namespace {

// Opens a new recordset for sql on the connection's ADO connection and returns every row as a list
// of column values; the checks below read row 0, column 0 of the result.
QList<QVariantList> Query(TcConnection &connection, const QString &sql)
{
  auto records = std::make_shared<AdoRecordset>();
  records->Open(sql, *connection.GetADOConnection());
  return records->GetRows();
}

// The profile the run command adds on a first start.
TcPreference *AddSampleProfile(TcPreferenceList &store, const QString &database, bool loginPrompt)
{
  TcPreference *profile = store.AddPreference(u"Sample SQLite database"_s, epkConnection);
  profile->SetMetaFile(ProgramFolder() + u"sqlite.xml"_s);
  profile->SetDescription(u"SQLite"_s);
  profile->Properties().SetValue(u"Database"_s, database);
  // The no-create flag is set twice, as a property for the dialog's fields and as NoCreat=1 in the
  // string that connects, so tests that let the driver create the file clear both.
  profile->Properties().SetValue(u"NoCreate"_s, u"TRUE"_s);
  // With loginPrompt true, Connect opens the login dialog before it connects;
  // AProfileWithALoginPromptAsksFirst relies on this.
  profile->SetLoginPrompt(loginPrompt);
  profile->SetConnectionString(u"Driver=SQLite3;Database=%1;NoCreat=1;"_s.arg(database));
  return profile;
}

// Adds to FrameTest two helpers that each queue an action for the next modal dialog before the
// step that opens it.
class ConnectFlowTest : public FrameTest
{
protected:
  // File > Connect; connect is run in the Database Connections dialog once it
  // is up, with the profile selected.
  void ConnectThroughDialog(TcPreference *profile, const std::function<void(TfrmConnection *)> &connect)
  {
    TfrmMain &frame = Frame();
    bool reached = false;
    // WhenModal queues a zero-delay timer, so the action runs inside the dialog's own event loop
    // once the dialog is up; it has to be queued before the trigger below.
    dialogtest::WhenModal<TfrmConnection>([&](TfrmConnection *dialog) {
      // Stays false if the queued action never ran, so a File > Connect that showed no dialog
      // fails the check at the end.
      reached = true;
      dialog->SelectProfile(profile);
      connect(dialog);
      // Still open: the test is done with it.
      if (dialog->isVisible())
        dialog->reject();
    });
    // The queued action runs while this call is still in progress, inside the modal dialog's loop.
    frame.Action(TfrmMain::actFileConnect)->trigger();
    // Lets any event still queued, the timer included, run before reached is checked.
    QApplication::processEvents();
    EXPECT_TRUE(reached);
  }

  // Each call answers only one login dialog, so a test that expects a second login queues a second
  // answer after the first click has returned.
  static void AnswerLogin(const std::function<void(TfrmConnectionLogin *)> &answer)
  {
    dialogtest::WhenModal<TfrmConnectionLogin>(answer);
  }
};

} // namespace

// A database file in a folder that does not exist: Connect says which file
// and why, beside the driver's own words, and nothing is made.
TEST_F(ConnectFlowTest, ADatabaseInAMissingFolderIsNamedWithTheReason)
{
  // The folder is never made, so the database path sits under a missing directory.
  const QString folder = DatabasePath(u"gone"_s);
  const QString database = folder + u"/orders.db"_s;
  TfrmMain &frame = Frame();
  TcPreference *profile = AddSampleProfile(*frame.Preferences(), database, false);
  // Clears both no-create settings, so the driver may create the file; any refusal must then come
  // from the missing folder.
  profile->Properties().SetValue(u"NoCreate"_s, QString());
  profile->SetConnectionString(u"Driver=SQLite3;Database=%1;"_s.arg(database));
  // Clears old records, so the last record comes from this connect.
  TcPrompt::ClearRecords();
  ConnectThroughDialog(profile, [](TfrmConnection *dialog) {
    ASSERT_TRUE(dialog->ConnectButton()->isEnabled());
    QTest::mouseClick(dialog->ConnectButton(), Qt::LeftButton);
  });
  // No workspace was opened for the failed connect.
  EXPECT_EQ(frame.FormSetList()->GetCount(), 0);
  ASSERT_FALSE(TcPrompt::Records().isEmpty());
  const TsPromptRecord &shown = TcPrompt::Records().last();
  EXPECT_EQ(shown.Caption, TcPrompt::CaptionAbort);
  EXPECT_TRUE(shown.Text.startsWith(
      u"The file '%1' cannot be opened: its folder '%2' does not exist."_s.arg(database, folder)))
      << shown.Text.toStdString();
  // The failed connect left no folder behind.
  EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(ConnectFlowTest, TheSampleDatabaseOpensThroughItsProfile)
{
  // Builds the order-entry database at the given path and returns that path.
  const QString database = testenv::makeSampleDatabase(DatabasePath(u"sample.db"_s));
  TfrmMain &frame = Frame();
  TcPreference *profile = AddSampleProfile(*frame.Preferences(), database, false);
  ConnectThroughDialog(profile, [](TfrmConnection *dialog) {
    ASSERT_TRUE(dialog->ConnectButton()->isEnabled());
    dialog->ConnectButton()->click();
  });

  // A successful connect adds exactly one workspace and shows its Schema Explorer.
  ASSERT_EQ(frame.FormSetList()->GetCount(), 1);
  TcFormSet *workspace = frame.FormSetList()->FormSet(0);
  ASSERT_TRUE(Window(workspace, etlSchemaExplorer));
  // The workspace's text, its entry in the form list and the explorer caption are all named by the
  // database path.
  EXPECT_EQ(workspace->GetText(), database);
  EXPECT_EQ(frame.FormListCombo()->itemText(0), database);
  EXPECT_EQ(Window(workspace, etlSchemaExplorer)->Caption(), u"'%1' - Schema Explorer"_s.arg(database));
  EXPECT_EQ(LogTexts(frame).last(), u"Connected to '%1'"_s.arg(database));

  // The order-entry data, non-ASCII text included, as the script wrote it.
  TcConnection &connection = *workspace->Connection();
  // Ten tables, the same ten whose rows are summed below.
  EXPECT_EQ(
      Query(connection, u"select count(*) from sqlite_master where type = 'table'"_s).first().first().toInt(),
      10);
  // The script made exactly one view and one trigger.
  for (const char *type : {"view", "trigger"})
    EXPECT_EQ(
        Query(connection, u"select count(*) from sqlite_master where type = '%1'"_s.arg(QLatin1String(type)))
            .first()
            .first()
            .toInt(),
        1)
        << type;
  EXPECT_EQ(Query(connection, u"select name from country where code = 'GR'"_s).first().first(),
            QVariant(u"Ελλάδα"_s));
  EXPECT_EQ(Query(connection, u"select name from customer where customer_id = 13"_s).first().first(),
            QVariant(u"Zoë Kierkegård"_s));
  // Adds up the row counts of all ten tables; 300 is the floor the check below expects.
  int rows = 0;
  for (const char *table : {"country", "customer", "address", "category", "supplier", "product", "employee",
                            "customer_order", "order_line", "payment"})
    rows += Query(connection, u"select count(*) from %1"_s.arg(QLatin1String(table))).first().first().toInt();
  EXPECT_GE(rows, 300);
  EXPECT_TRUE(Query(connection, u"pragma foreign_key_check"_s).isEmpty());
  // The trigger took every sold quantity out of stock.
  EXPECT_EQ(Query(connection, u"select sum(2000 - stock) = (select sum(quantity) from order_line) "
                              "from product"_s)
                .first()
                .first()
                .toInt(),
            1);
}

TEST_F(ConnectFlowTest, AProfileWithALoginPromptAsksFirst)
{
  // The file does not exist yet; creation is allowed below, so the second connect can make it.
  const QString database = DatabasePath(u"login.db"_s);
  TfrmMain &frame = Frame();
  TcPreference *profile = AddSampleProfile(*frame.Preferences(), database, true);
  profile->Properties().SetValue(u"NoCreate"_s, QString());
  profile->SetConnectionString(u"Driver=SQLite3;Database=%1;"_s.arg(database));

  // Counts the login dialogs that were shown; it should be 2, one cancelled and one accepted.
  int logins = 0;
  ConnectThroughDialog(profile, [&](TfrmConnection *dialog) {
    // Cancelled: no connection, the dialog stays.
    AnswerLogin([&](TfrmConnectionLogin *login) {
      ++logins;
      login->CancelButton()->click();
    });
    // After the cancelled login the Database Connections dialog stays open and unconnected.
    dialog->ConnectButton()->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->Connection()->GetConnected());
    // Queued only now, after the first click has returned, so this answer goes to the second login
    // dialog.
    AnswerLogin([&](TfrmConnectionLogin *login) {
      ++logins;
      ASSERT_TRUE(login->OKButton()->isEnabled());
      login->OKButton()->click();
    });
    dialog->ConnectButton()->click();
  });
  // Only the second login connected and opened a workspace.
  EXPECT_EQ(logins, 2);
  ASSERT_EQ(frame.FormSetList()->GetCount(), 1);
  EXPECT_TRUE(frame.FormSetList()->FormSet(0)->Connection()->GetConnected());
  EXPECT_TRUE(Window(frame.FormSetList()->FormSet(0), etlSchemaExplorer));
}

TEST_F(ConnectFlowTest, PostgresWithAWrongPasswordFirst)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString server = testenv::postgresConnectionString();
  TfrmMain &frame = Frame();
  TcPreference *profile = frame.Preferences()->AddPreference(u"Test server"_s, epkConnection);
  profile->SetMetaFile(ProgramFolder() + u"postgresql.xml"_s);
  profile->SetDescription(u"PostgreSQL"_s);
  // Copies Server, Port, Database and Uid from the test server's string and leaves Pwd out, so the
  // password can only come from the login dialog.
  for (const QString &key : {u"Server"_s, u"Port"_s, u"Database"_s, u"Uid"_s})
    profile->Properties().SetValue(key, ConnectionStringValue(server, key));
  profile->SetLoginPrompt(true);
  profile->SetConnectionString(u"Driver={PostgreSQL Unicode};Server=%1;Port=%2;Database=%3;Uid=%4;"_s.arg(
      profile->Properties().Value(u"Server"_s), profile->Properties().Value(u"Port"_s),
      profile->Properties().Value(u"Database"_s), profile->Properties().Value(u"Uid"_s)));
  // Returns a login handler that types the password into the Pwd field as keystrokes, so the page
  // sees a user edit, and then presses OK.
  const auto typePassword = [](const QString &password) {
    return [password](TfrmConnectionLogin *login) {
      auto *edit = dialogtest::Parameter<TParameterEdit>(login->ParameterPage(), u"Pwd"_s);
      ASSERT_TRUE(edit);
      QTest::keyClicks(edit, password);
      login->OKButton()->click();
    };
  };

  ConnectThroughDialog(profile, [&](TfrmConnection *dialog) {
    // Cleared inside the dialog, so the record checked next belongs to the wrong-password attempt.
    TcPrompt::ClearRecords();
    AnswerLogin(typePassword(u"not the password"_s));
    dialog->ConnectButton()->click();
    ASSERT_FALSE(TcPrompt::Records().isEmpty());
    EXPECT_EQ(TcPrompt::Records().last().Caption, u"Abort"_s);
    EXPECT_TRUE(dialog->isVisible());
    // The real password is the Pwd value of the test server's connection string.
    AnswerLogin(typePassword(ConnectionStringValue(server, u"Pwd"_s)));
    dialog->ConnectButton()->click();
  });
  ASSERT_EQ(frame.FormSetList()->GetCount(), 1);
  TcFormSet *workspace = frame.FormSetList()->FormSet(0);
  EXPECT_TRUE(workspace->Connection()->GetConnected());
  ASSERT_TRUE(Window(workspace, etlSchemaExplorer));
  // The definition's caption names the workspace; the log shows no connection string.
  EXPECT_EQ(frame.FormListCombo()->itemText(0), workspace->GetText());
  // The workspace is named Uid@…, taken from the profile's values rather than from the connection
  // string.
  EXPECT_TRUE(workspace->GetText().startsWith(ConnectionStringValue(server, u"Uid"_s) + '@'));
  // No log line may carry a Pwd= attribute, in any letter case.
  for (const QString &text : LogTexts(frame))
    EXPECT_FALSE(text.contains(u"Pwd="_s, Qt::CaseInsensitive)) << text.toStdString();
}

TEST_F(ConnectFlowTest, TheRunCommandAddsTheSampleProfileOnAFirstStartOnly)
{
  // The helper must be built beside the test executable.
  const QString helper = QCoreApplication::applicationDirPath() + u"/tabulex-sample-profile"_s;
  ASSERT_TRUE(QFileInfo(helper).isExecutable()) << "build the tabulex-sample-profile target";
  const QString home = Dir() + u"/home"_s;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Points the config and data folders at a home inside the test folder, so the helper's settings
  // file and sample database are the paths below.
  environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
  environment.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
  const QString settings = home + u"/config/Morrowlane Software/Tabulex.conf"_s;
  const QString database = home + u"/data/Morrowlane Software/Tabulex/sample.db"_s;
  // Runs the helper with that environment, waits up to 30 seconds and returns its exit code.
  const auto run = [&] {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(helper, {});
    EXPECT_TRUE(process.waitForFinished(30000));
    return process.exitCode();
  };
  // Lists the profile names under Connections in the helper's settings file.
  const auto profileKeys = [&] {
    TcRegistry registry(settings);
    registry.OpenKey(QStringList{u"Connections"_s}, true);
    return registry.GetKeyNames();
  };

  // No sample database: nothing to add.
  EXPECT_NE(run(), 0);
  // The failed run wrote no settings file.
  EXPECT_FALSE(QFileInfo::exists(settings));

  // Puts the sample database where the helper looks for it.
  testenv::makeSampleDatabase(database);
  EXPECT_EQ(run(), 0);
  // The first start adds exactly one profile, the sample one.
  ASSERT_EQ(profileKeys(), QStringList({u"Sample SQLite database"_s}));
  {
    TcRegistry registry(settings);
    registry.OpenKey(QStringList{u"Connections"_s, u"Sample SQLite database"_s}, false);
    EXPECT_EQ(registry.ReadString(u"META"_s), ProgramFolder() + u"sqlite.xml"_s);
    EXPECT_EQ(registry.ReadString(u"Description"_s), u"SQLite"_s);
    EXPECT_EQ(registry.ReadInteger(u"Default Form"_s), 0);
  }

  // Not a first start any more: a deleted profile stays deleted.
  {
    TcRegistry registry(settings);
    // Flush writes the deletion to disk before the helper runs again and reads the file.
    registry.DeleteKey({u"Connections"_s, u"Sample SQLite database"_s});
    registry.Flush();
  }
  // A second run succeeds but does not bring the deleted profile back.
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(profileKeys().isEmpty());
}
