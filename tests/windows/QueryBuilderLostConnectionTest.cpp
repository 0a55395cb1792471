// The Query Builder and the Query Wizard after the PostgreSQL server went
// away and came back, on a cluster of the test's own: the schema that could
// not be read is said in one short message, and the next action connects
// again and reads it.
#include "QueryBuilderTestSupport.h"

#include "engine/running/Connection.h"

using namespace Qt::StringLiterals;
using namespace querytest;

namespace {

class QueryBuilderLostConnectionTest : public frametest::FrameTest
{
protected:
  void SetUp() override
  {
    FrameTest::SetUp();
    InstallSchemaListLoader();
    // As the program reports a schema that could not be read.
    TcSchema::SetLoadReporter(
        [](const QString &message) { TcPrompt::Error(message, TePromptIcon::Warning); });
    TfrmGrid::Install();
    TfrmStatementBuild::Install();
    TfrmTextEdit::Install();
  }
  void TearDown() override
  {
    CloseFrame();
    TcStatement::SetWizardHook({});
    TcStatement::SetEditTextHook({});
    TcSchema::SetListLoader({});
    TcSchema::SetLoadReporter({});
    FrameTest::TearDown();
  }

  void Restart() { ASSERT_TRUE(m_server.Restart()) << m_server.Error().toStdString(); }

  static QStringList PromptTexts()
  {
    QStringList texts;
    for (const auto &record : TcPrompt::Records())
      texts << record.Text;
    return texts;
  }

  // One message that says the connection was lost, without the catalogue's queries.
  static void ExpectOneLostMessage()
  {
    const QStringList texts = PromptTexts();
    ASSERT_EQ(texts.size(), 1) << texts.join(u'\n').toStdString();
    EXPECT_TRUE(texts.first().contains(ConnectionLostMessage)) << texts.first().toStdString();
    EXPECT_FALSE(texts.first().contains(u"select"_s, Qt::CaseInsensitive)) << texts.first().toStdString();
    EXPECT_LT(texts.first().size(), 200) << texts.first().toStdString();
  }

  testenv::PrivatePostgres m_server;
};

TEST_F(QueryBuilderLostConnectionTest, TheBuilderAndTheWizardConnectAgainAfterTheServerCameBack)
{
  TABULEX_REQUIRE_PRIVATE_POSTGRES(m_server);
  // As the shipped definition builds it.
  const QString connectionString = m_server.ConnectionString() + u"UseDeclareFetch=1;Fetch=1000;"_s;
  {
    AdoConnection setup;
    setup.Open(connectionString);
    setup.Execute(u"create table lost_dept (deptno integer primary key, dname varchar(20))"_s);
    setup.Execute(u"insert into lost_dept values (10, 'ACCOUNTING')"_s);
    setup.Close();
  }
  TcFormSet *workspace = ConnectWith(ProgramFolder() + u"postgresql.xml"_s, connectionString, etlSQLConsole);
  ASSERT_TRUE(workspace);
  TcConnection *connection = workspace->Connection();

  // The server went away and came back while the connection was idle: the
  // builder opens, its wizard finds no schema and one short message says why.
  Restart();
  TcPrompt::ClearRecords();
  QStringList pool{u"not shown"_s};
  WhenModal<TfrmStatementBuild>([&pool](TfrmStatementBuild *wizard) {
    pool = EntryTexts(wizard->Pool());
    wizard->CancelButton()->click();
  });
  workspace->OpenTool(etlQueryBuilder);
  TfrmGrid *builder = dynamic_cast<TfrmGrid *>(workspace->GetFirstForm(etlQueryBuilder));
  ASSERT_TRUE(builder);
  EXPECT_TRUE(pool.isEmpty()) << pool.join(u',').toStdString();
  ExpectOneLostMessage();
  EXPECT_TRUE(connection->ConnectionLost());

  // The next action connects again, and the wizard lists the tables.
  TcPrompt::ClearRecords();
  WhenModal<TfrmStatementBuild>([&pool](TfrmStatementBuild *wizard) {
    pool = EntryTexts(wizard->Pool());
    wizard->CancelButton()->click();
  });
  builder->Action(TfrmGrid::actGridAdd)->trigger();
  EXPECT_TRUE(pool.contains(u"lost_dept"_s)) << pool.join(u',').toStdString();
  EXPECT_TRUE(connection->GetConnected());
  EXPECT_TRUE(PromptTexts().isEmpty()) << PromptTexts().join(u'\n').toStdString();

  // Inside the wizard: Refresh after the server came back says so once,
  // the next Refresh connects again and reads the schema.
  bool refreshed = false;
  WhenModal<TfrmStatementBuild>([&](TfrmStatementBuild *wizard) {
    Restart();
    TcPrompt::ClearRecords();
    wizard->RefreshSchemaButton()->click();
    ExpectOneLostMessage();
    TcPrompt::ClearRecords();
    wizard->RefreshSchemaButton()->click();
    EXPECT_TRUE(PromptTexts().isEmpty()) << PromptTexts().join(u'\n').toStdString();
    EXPECT_TRUE(EntryTexts(wizard->Pool()).contains(u"lost_dept"_s));
    SelectEntries(wizard->Pool(), {u"lost_dept"_s});
    wizard->Button(TfrmStatementBuild::wbAddObjects)->click();
    wizard->NextButton()->click();
    SelectEntries(wizard->ObjectColumns(), {u"t0.dname"_s});
    wizard->Button(TfrmStatementBuild::wbAddColumns)->click();
    for (int page = 0; page < 3; ++page)
      wizard->NextButton()->click();
    refreshed = true;
  });
  builder->Action(TfrmGrid::actGridAdd)->trigger();
  EXPECT_TRUE(refreshed);
  ASSERT_EQ(builder->Grid()->Model()->rowCount(), 1);
  EXPECT_EQ(builder->Grid()->Model()->Text(0, 0), u"ACCOUNTING"_s);

  // A run after the server came back fails once, the next one connects again.
  Restart();
  TcPrompt::ClearRecords();
  builder->RunQuery(true);
  TcPrompt::ClearRecords();
  EXPECT_TRUE(builder->RunQuery(true));
  EXPECT_TRUE(PromptTexts().isEmpty()) << PromptTexts().join(u'\n').toStdString();
  ASSERT_EQ(builder->Grid()->Model()->rowCount(), 1);
  EXPECT_EQ(builder->Grid()->Model()->Text(0, 0), u"ACCOUNTING"_s);
}

} // namespace
