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
#include <QProcess>
#include <QPushButton>

using namespace frametest;

namespace {

QList<QVariantList> Query(TcConnection &connection, const QString &sql)
{
  auto records = std::make_shared<AdoRecordset>();
  records->Open(sql, *connection.GetADOConnection());
  return records->GetRows();
}

// The profile the run command adds on a first start.
TcPreference *AddSampleProfile(TcPreferenceList &store, const QString &database, bool loginPrompt)
{
  TcPreference *profile = store.AddPreference(QStringLiteral("Sample SQLite database"), epkConnection);
  profile->SetMetaFile(ProgramFolder() + QStringLiteral("sqlite.xml"));
  profile->SetDescription(QStringLiteral("SQLite"));
  profile->Properties().SetValue(QStringLiteral("Database"), database);
  profile->Properties().SetValue(QStringLiteral("NoCreate"), QStringLiteral("TRUE"));
  profile->SetLoginPrompt(loginPrompt);
  profile->SetConnectionString(QStringLiteral("Driver=SQLite3;Database=%1;NoCreat=1;").arg(database));
  return profile;
}

class ConnectFlowTest : public FrameTest
{
protected:
  // File > Connect; connect is run in the Database Connections dialog once it
  // is up, with the profile selected.
  void ConnectThroughDialog(TcPreference *profile, const std::function<void(TfrmConnection *)> &connect)
  {
    TfrmMain &frame = Frame();
    bool reached = false;
    dialogtest::WhenModal<TfrmConnection>([&](TfrmConnection *dialog) {
      reached = true;
      dialog->SelectProfile(profile);
      connect(dialog);
      // Still open: the test is done with it.
      if (dialog->isVisible())
        dialog->reject();
    });
    frame.Action(QStringLiteral("actFileConnect"))->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(reached);
  }

  static void AnswerLogin(const std::function<void(TfrmConnectionLogin *)> &answer)
  {
    dialogtest::WhenModal<TfrmConnectionLogin>(answer);
  }
};

} // namespace

TEST_F(ConnectFlowTest, TheSampleDatabaseOpensThroughItsProfile)
{
  const QString database = testenv::makeSampleDatabase(DatabasePath(QStringLiteral("sample.db")));
  TfrmMain &frame = Frame();
  TcPreference *profile = AddSampleProfile(*frame.Preferences(), database, false);
  ConnectThroughDialog(profile, [](TfrmConnection *dialog) {
    ASSERT_TRUE(dialog->ConnectButton()->isEnabled());
    dialog->ConnectButton()->click();
  });

  ASSERT_EQ(frame.FormSetList()->GetCount(), 1);
  TcFormSet *workspace = frame.FormSetList()->FormSet(0);
  ASSERT_TRUE(Window(workspace, etlSchemaExplorer));
  EXPECT_EQ(workspace->GetText(), database);
  EXPECT_EQ(frame.FormListCombo()->itemText(0), database);
  EXPECT_EQ(Window(workspace, etlSchemaExplorer)->Caption(),
            QStringLiteral("'%1' - Schema Explorer").arg(database));
  EXPECT_EQ(LogTexts(frame).last(), QStringLiteral("Connected to '@%1'").arg(database));

  // The order-entry data, non-ASCII text included, as the script wrote it.
  TcConnection &connection = *workspace->Connection();
  EXPECT_EQ(Query(connection, QStringLiteral("select count(*) from sqlite_master where type = 'table'"))
                .first()
                .first()
                .toInt(),
            10);
  for (const char *type : {"view", "trigger"})
    EXPECT_EQ(
        Query(connection,
              QStringLiteral("select count(*) from sqlite_master where type = '%1'").arg(QLatin1String(type)))
            .first()
            .first()
            .toInt(),
        1)
        << type;
  EXPECT_EQ(Query(connection, QStringLiteral("select name from country where code = 'GR'")).first().first(),
            QVariant(QStringLiteral("Ελλάδα")));
  EXPECT_EQ(
      Query(connection, QStringLiteral("select name from customer where customer_id = 13")).first().first(),
      QVariant(QStringLiteral("Zoë Kierkegård")));
  int rows = 0;
  for (const char *table : {"country", "customer", "address", "category", "supplier", "product", "employee",
                            "customer_order", "order_line", "payment"})
    rows += Query(connection, QStringLiteral("select count(*) from %1").arg(QLatin1String(table)))
                .first()
                .first()
                .toInt();
  EXPECT_GE(rows, 300);
  EXPECT_TRUE(Query(connection, QStringLiteral("pragma foreign_key_check")).isEmpty());
  // The trigger took every sold quantity out of stock.
  EXPECT_EQ(
      Query(connection, QStringLiteral("select sum(2000 - stock) = (select sum(quantity) from order_line) "
                                       "from product"))
          .first()
          .first()
          .toInt(),
      1);
}

TEST_F(ConnectFlowTest, AProfileWithALoginPromptAsksFirst)
{
  const QString database = DatabasePath(QStringLiteral("login.db"));
  TfrmMain &frame = Frame();
  TcPreference *profile = AddSampleProfile(*frame.Preferences(), database, true);
  profile->Properties().SetValue(QStringLiteral("NoCreate"), QString());
  profile->SetConnectionString(QStringLiteral("Driver=SQLite3;Database=%1;").arg(database));

  int logins = 0;
  ConnectThroughDialog(profile, [&](TfrmConnection *dialog) {
    // Cancelled: no connection, the dialog stays.
    AnswerLogin([&](TfrmConnectionLogin *login) {
      ++logins;
      login->CancelButton()->click();
    });
    dialog->ConnectButton()->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->Connection()->GetConnected());
    AnswerLogin([&](TfrmConnectionLogin *login) {
      ++logins;
      ASSERT_TRUE(login->OKButton()->isEnabled());
      login->OKButton()->click();
    });
    dialog->ConnectButton()->click();
  });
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
  TcPreference *profile = frame.Preferences()->AddPreference(QStringLiteral("Test server"), epkConnection);
  profile->SetMetaFile(ProgramFolder() + QStringLiteral("postgresql.xml"));
  profile->SetDescription(QStringLiteral("PostgreSQL"));
  for (const QString &key :
       {QStringLiteral("Server"), QStringLiteral("Port"), QStringLiteral("Database"), QStringLiteral("Uid")})
    profile->Properties().SetValue(key, ConnectionStringValue(server, key));
  profile->SetLoginPrompt(true);
  profile->SetConnectionString(
      QStringLiteral("Driver={PostgreSQL Unicode};Server=%1;Port=%2;Database=%3;Uid=%4;")
          .arg(profile->Properties().Value(QStringLiteral("Server")),
               profile->Properties().Value(QStringLiteral("Port")),
               profile->Properties().Value(QStringLiteral("Database")),
               profile->Properties().Value(QStringLiteral("Uid"))));
  const auto typePassword = [](const QString &password) {
    return [password](TfrmConnectionLogin *login) {
      auto *edit = dialogtest::Parameter<TParameterEdit>(login->ParameterPage(), QStringLiteral("Pwd"));
      ASSERT_TRUE(edit);
      QTest::keyClicks(edit, password);
      login->OKButton()->click();
    };
  };

  ConnectThroughDialog(profile, [&](TfrmConnection *dialog) {
    TcPrompt::ClearRecords();
    AnswerLogin(typePassword(QStringLiteral("not the password")));
    dialog->ConnectButton()->click();
    ASSERT_FALSE(TcPrompt::Records().isEmpty());
    EXPECT_EQ(TcPrompt::Records().last().Caption, QStringLiteral("Abort"));
    EXPECT_TRUE(dialog->isVisible());
    AnswerLogin(typePassword(ConnectionStringValue(server, QStringLiteral("Pwd"))));
    dialog->ConnectButton()->click();
  });
  ASSERT_EQ(frame.FormSetList()->GetCount(), 1);
  TcFormSet *workspace = frame.FormSetList()->FormSet(0);
  EXPECT_TRUE(workspace->Connection()->GetConnected());
  ASSERT_TRUE(Window(workspace, etlSchemaExplorer));
  // The definition's caption names the workspace; the log shows no connection string.
  EXPECT_EQ(frame.FormListCombo()->itemText(0), workspace->GetText());
  EXPECT_TRUE(workspace->GetText().startsWith(ConnectionStringValue(server, QStringLiteral("Uid")) + '@'));
  for (const QString &text : LogTexts(frame))
    EXPECT_FALSE(text.contains(QStringLiteral("Pwd="), Qt::CaseInsensitive)) << text.toStdString();
}

TEST_F(ConnectFlowTest, TheRunCommandAddsTheSampleProfileOnAFirstStartOnly)
{
  const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/tabulex-sample-profile");
  ASSERT_TRUE(QFileInfo(helper).isExecutable()) << "build the tabulex-sample-profile target";
  const QString home = Dir() + QStringLiteral("/home");
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
  const QString settings = home + QStringLiteral("/config/Morrowlane Software/Tabulex.conf");
  const QString database = home + QStringLiteral("/data/Morrowlane Software/Tabulex/sample.db");
  const auto run = [&] {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(helper, {});
    EXPECT_TRUE(process.waitForFinished(30000));
    return process.exitCode();
  };
  const auto profileKeys = [&] {
    TcRegistry registry(settings);
    registry.OpenKey(QStringList{QStringLiteral("Connections")}, true);
    return registry.GetKeyNames();
  };

  // No sample database: nothing to add.
  EXPECT_NE(run(), 0);
  EXPECT_FALSE(QFileInfo::exists(settings));

  testenv::makeSampleDatabase(database);
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(profileKeys(), QStringList({QStringLiteral("Sample SQLite database")}));
  {
    TcRegistry registry(settings);
    registry.OpenKey(QStringList{QStringLiteral("Connections"), QStringLiteral("Sample SQLite database")},
                     false);
    EXPECT_EQ(registry.ReadString(QStringLiteral("META")), ProgramFolder() + QStringLiteral("sqlite.xml"));
    EXPECT_EQ(registry.ReadString(QStringLiteral("Description")), QStringLiteral("SQLite"));
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Default Form")), 0);
  }

  // Not a first start any more: a deleted profile stays deleted.
  {
    TcRegistry registry(settings);
    registry.DeleteKey({QStringLiteral("Connections"), QStringLiteral("Sample SQLite database")});
    registry.Flush();
  }
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(profileKeys().isEmpty());
}
