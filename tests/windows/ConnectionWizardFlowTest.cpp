// A new user connects to their own database: File > Connect, Add in Database
// Connections, the connection wizard in wizard and in manual mode on a SQLite
// file and on the private PostgreSQL server, Connect with the new profile,
// then Edit it, and cancel an edit.
#include "ConnectionWizardTestSupport.h"
#include "FrameTestSupport.h"

#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoRecordset.h"

#include <QCheckBox>

using namespace Qt::StringLiterals;
using namespace frametest;
using namespace wizardtest;

namespace {

// Selects the database a flow runs against, and with it the type name, the Step 2 parameters, the
// manual connection string and the query run after Connect.
enum class Product { SQLite, PostgreSQL };

// One parameter combination: a product and whether the Database Connections dialog has its wizard
// box ticked.
struct FlowCase
{
  Product product;
  bool wizardMode;
};

// Google Test uses this to print a parameter, and the suite's name generator reuses it, so
// {SQLite, false} becomes the test name suffix "SQLiteManual".
void PrintTo(const FlowCase &c, std::ostream *os)
{
  *os << (c.product == Product::SQLite ? "SQLite" : "PostgreSQL") << (c.wizardMode ? "Wizard" : "Manual");
}

class ConnectionWizardFlowTest : public FrameTest, public ::testing::WithParamInterface<FlowCase>
{
protected:
  // PostgreSQL cases need a connection string from the environment; without one they fail when the
  // environment demands PostgreSQL and are skipped otherwise, while SQLite cases always run.
  void SetUp() override
  {
    FrameTest::SetUp();
    if (GetParam().product == Product::PostgreSQL && testenv::postgresConnectionString().isEmpty()) {
      // FAIL() returns from SetUp at once, so the skip below is reached only when PostgreSQL is
      // optional.
      if (testenv::postgresRequired())
        FAIL() << "TABULEX_PG_ODBC is not set; run the tests through scripts/test.sh";
      GTEST_SKIP() << "no PostgreSQL cluster (TABULEX_PG_ODBC unset)";
    }
  }

  // The text picked in the wizard's type list, which the stored profile later also carries as its
  // Description.
  QString TypeName() const { return GetParam().product == Product::SQLite ? u"SQLite"_s : u"PostgreSQL"_s; }

  // File > Connect; action runs inside the Database Connections dialog.
  void InConnectionsDialog(const std::function<void(TfrmConnection *)> &action)
  {
    TfrmMain &frame = Frame(); // shown first: showing it runs the event loop
    bool reached = false;
    // The handler is registered before the action is triggered because the dialog runs modally; it
    // ticks the wizard box from the parameter so that Add and Edit open the wizard in the mode
    // under test.
    WhenModal<TfrmConnection>([&](TfrmConnection *dialog) {
      reached = true;
      dialog->UseWizardBox()->setChecked(GetParam().wizardMode);
      action(dialog);
    });
    frame.Action(TfrmMain::actFileConnect)->trigger();
    QApplication::processEvents();
    // If the dialog never opened, the action and all its assertions would be skipped without a
    // failure; reached catches that.
    EXPECT_TRUE(reached);
  }

  // Step 2 of wizard mode, filled with the product's parameters.
  void FillParameters(TfrmConnectionWizard *wizard)
  {
    // SQLite uses a file chooser: the path is queued as the answer to its browse prompt before
    // BrowseClick consumes it, and NoCreate is ticked since the sample database already exists; an
    // ASSERT here returns only from this helper.
    QWidget *page = wizard->Page(TfrmConnectionWizard::pgStep2);
    if (GetParam().product == Product::SQLite) {
      auto *chooser = dialogtest::Parameter<TChooser>(page, u"Database"_s);
      ASSERT_TRUE(chooser);
      TcPrompt::QueueText(m_database);
      chooser->BrowseClick();
      auto *mustExist = dialogtest::Parameter<TParameterCheckBox>(page, u"NoCreate"_s);
      ASSERT_TRUE(mustExist);
      mustExist->click();
      return;
    }
    // PostgreSQL takes its five edits from the test environment's values, keyed by the same
    // parameter names.
    for (const QString &key : {u"Server"_s, u"Port"_s, u"Database"_s, u"Uid"_s, u"Pwd"_s})
      Type(dialogtest::Parameter<TParameterEdit>(page, key), PostgresValue(key));
  }

  // For example, a database at /t/orders.db gives
  // "Driver=SQLite3;Database=/t/orders.db;NoCreat=1;"; PostgreSQL uses the environment's string as
  // it stands.
  QString ManualConnectionString() const
  {
    return GetParam().product == Product::SQLite ? u"Driver=SQLite3;Database=%1;NoCreat=1;"_s.arg(m_database)
                                                 : testenv::postgresConnectionString();
  }

  // Adds the profile through the wizard, from the dialog's Add.
  void AddProfile(TfrmConnection *dialog, const QString &name)
  {
    // Registered before actAddClick opens the wizard modally; wizard mode walks Step 1 (Next stays
    // disabled until name and type are set) into Step 2, while manual mode fills one page and gets
    // its string from the queued answer to the connection-string dialog.
    WhenModal<TfrmConnectionWizard>([&](TfrmConnectionWizard *wizard) {
      if (GetParam().wizardMode) {
        ASSERT_EQ(wizard->PageIndex(), TfrmConnectionWizard::pgStep1);
        EXPECT_FALSE(wizard->NextButton()->isEnabled());
        Type(wizard->NameEdit(TfrmConnectionWizard::pgStep1), name);
        Choose(wizard->TypeList(TfrmConnectionWizard::pgStep1), TypeName());
        ASSERT_TRUE(wizard->NextButton()->isEnabled());
        wizard->NextButton()->click();
        ASSERT_EQ(wizard->PageIndex(), TfrmConnectionWizard::pgStep2);
        EXPECT_EQ(wizard->NextButton()->text(), u"&Finish"_s);
        FillParameters(wizard);
      } else {
        ASSERT_EQ(wizard->PageIndex(), TfrmConnectionWizard::pgManual);
        Type(wizard->NameEdit(TfrmConnectionWizard::pgManual), name);
        Choose(wizard->TypeList(TfrmConnectionWizard::pgManual), TypeName());
        EXPECT_FALSE(wizard->NextButton()->isEnabled()) << "no connection string yet";
        AnswerConnectionString(ManualConnectionString());
        wizard->ConnectionStringButton()->click();
      }
      // The test opens the database and says so, nothing more.
      TcPrompt::ClearRecords();
      // The Test button sits on pgStep2 in wizard mode and on pgManual otherwise, so the current
      // page picks it.
      const int page = wizard->PageIndex();
      ASSERT_TRUE(wizard->TestButton(page)->isEnabled());
      wizard->TestButton(page)->click();
      ASSERT_EQ(TcPrompt::Records().size(), 1);
      EXPECT_EQ(TcPrompt::Records().first().Text, u"Connection Succeeded."_s);
      EXPECT_EQ(TcPrompt::Records().first().Caption, u"Information"_s);
      ASSERT_TRUE(wizard->NextButton()->isEnabled());
      // Next is labelled Finish or OK here; either one accepts the wizard and lets actAddClick
      // store the profile.
      wizard->NextButton()->click();
      EXPECT_EQ(wizard->result(), QDialog::Accepted);
    });
    dialog->actAddClick();
  }

  // The profile as the settings file has it now.
  static std::unique_ptr<TcPreference> Stored(const QString &name)
  {
    // A fresh list stands for the file's current contents; the found entry belongs to that local
    // list, so it is copied out with Assign, and null is returned when no connection profile has
    // the name.
    TcPreferenceList reread;
    auto copy = std::make_unique<TcPreference>();
    if (const TcPreference *found = reread.FindPreference(name, epkConnection))
      copy->Assign(found);
    else
      copy.reset();
    return copy;
  }

  QString m_database;
};

TEST_P(ConnectionWizardFlowTest, AddConnectEditAndCancelAnEdit)
{
  // The sample database's path is both what the wizard browses to and what the manual string
  // names.
  m_database = testenv::makeSampleDatabase(DatabasePath(u"orders.db"_s));
  const QString name = u"My %1 Connection"_s.arg(TypeName());

  // Add, then Connect with the new profile from the same dialog.
  InConnectionsDialog([&](TfrmConnection *dialog) {
    AddProfile(dialog, name);
    // After Add the one new profile is listed and selected, which is what enables Connect.
    ASSERT_EQ(dialog->ListedNames(), QStringList{name});
    ASSERT_TRUE(dialog->SelectedProfile());
    ASSERT_TRUE(dialog->ConnectButton()->isEnabled());
    dialog->ConnectButton()->click();
  });
  // Connect opens exactly one form set, whose connection must be live.
  ASSERT_EQ(Frame().FormSetList()->GetCount(), 1);
  TcConnection &connection = *Frame().FormSetList()->FormSet(0)->Connection();
  ASSERT_TRUE(connection.GetConnected());
  auto rows = std::make_shared<AdoRecordset>();
  // SQLite counts the sample's customer rows and PostgreSQL selects 42; both give a positive first
  // cell, which proves the query ran on that connection.
  rows->Open(GetParam().product == Product::SQLite ? u"select count(*) from customer"_s : u"select 42"_s,
             *connection.GetADOConnection());
  EXPECT_GT(rows->GetRows().first().first().toInt(), 0);

  // Stored rereads the settings, so finding the profile here shows Add wrote it straight away.
  const std::unique_ptr<TcPreference> added = Stored(name);
  ASSERT_TRUE(added) << "saved at once";
  EXPECT_EQ(added->Description(), TypeName());
  EXPECT_TRUE(added->MetaFile().endsWith(GetParam().product == Product::SQLite ? u"sqlite.xml"_s
                                                                               : u"postgresql.xml"_s));
  EXPECT_FALSE(added->GetLoginPrompt());
  const QString connectionString = added->ConnectionString();
  // For PostgreSQL, the stored Pwd must equal the environment's password: any masking the wizard
  // does is for display only, not for storage.
  if (GetParam().product == Product::SQLite)
    EXPECT_TRUE(connectionString.contains(m_database)) << connectionString.toStdString();
  else
    EXPECT_EQ(ConnectionStringValue(connectionString, u"Pwd"_s), PostgresValue(u"Pwd"_s));

  // Edit: a new name; the connection string stays as it was.
  const QString renamed = name + u" (renamed)"_s;
  InConnectionsDialog([&](TfrmConnection *dialog) {
    // The profile is taken from the frame's in-memory preferences, which the dialog lists.
    dialog->SelectProfile(Frame().Preferences()->FindPreference(name, epkConnection));
    WhenModal<TfrmConnectionWizard>([&](TfrmConnectionWizard *wizard) {
      // Edit opens on Step 1 in wizard mode and on the manual page otherwise; both show the stored
      // name and type.
      const int page = GetParam().wizardMode ? TfrmConnectionWizard::pgStep1 : TfrmConnectionWizard::pgManual;
      EXPECT_EQ(wizard->NameEdit(page)->text(), name);
      EXPECT_EQ(wizard->TypeList(page)->currentText(), TypeName());
      // The memo must not show the password in plain text while editing.
      EXPECT_FALSE(
          wizard->ConnectionStringMemo()->toPlainText().contains(u"Pwd=tabulex"_s, Qt::CaseInsensitive));
      Type(wizard->NameEdit(page), renamed);
      // Wizard mode needs Next to reach Step 2, where the same button then finishes; manual mode
      // accepts with OK directly.
      if (GetParam().wizardMode) {
        wizard->NextButton()->click();
        ASSERT_EQ(wizard->PageIndex(), TfrmConnectionWizard::pgStep2);
      }
      ASSERT_TRUE(wizard->NextButton()->isEnabled());
      wizard->NextButton()->click();
    });
    dialog->actEditClick();
    EXPECT_EQ(dialog->ListedNames(), QStringList{renamed});
  });
  // Renaming replaces the settings entry rather than adding one, and the connection string carries
  // over unchanged.
  EXPECT_FALSE(Stored(name)) << "the old name's key is gone";
  const std::unique_ptr<TcPreference> edited = Stored(renamed);
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->ConnectionString(), connectionString);

  // An edit cancelled changes nothing, in memory or in the settings.
  InConnectionsDialog([&](TfrmConnection *dialog) {
    dialog->SelectProfile(Frame().Preferences()->FindPreference(renamed, epkConnection));
    WhenModal<TfrmConnectionWizard>([&](TfrmConnectionWizard *wizard) {
      const int page = GetParam().wizardMode ? TfrmConnectionWizard::pgStep1 : TfrmConnectionWizard::pgManual;
      Type(wizard->NameEdit(page), u"Not kept"_s);
      // Changing the default form as well as the name makes any leak of either edit visible after
      // Cancel.
      Choose(wizard->ToolList(page), u"SQL Console"_s);
      wizard->CancelButton()->click();
    });
    dialog->actEditClick();
    EXPECT_EQ(dialog->ListedNames(), QStringList{renamed});
  });
  const TcPreference *inMemory = Frame().Preferences()->FindPreference(renamed, epkConnection);
  ASSERT_TRUE(inMemory);
  // Schema Explorer is the form the profile has had since Add; the cancelled SQL Console choice
  // must not reach the in-memory profile.
  EXPECT_EQ(inMemory->DefaultForm(), etlSchemaExplorer);
  EXPECT_EQ(inMemory->ConnectionString(), connectionString);
  ASSERT_TRUE(Stored(renamed));
  EXPECT_FALSE(Stored(u"Not kept"_s));
}

// Four runs cover every product and mode pair, each named through PrintTo.
INSTANTIATE_TEST_SUITE_P(BothModes, ConnectionWizardFlowTest,
                         ::testing::Values(FlowCase{Product::SQLite, true}, FlowCase{Product::SQLite, false},
                                           FlowCase{Product::PostgreSQL, true},
                                           FlowCase{Product::PostgreSQL, false}),
                         [](const ::testing::TestParamInfo<FlowCase> &info) {
                           std::ostringstream name;
                           PrintTo(info.param, &name);
                           return name.str();
                         });

} // namespace
