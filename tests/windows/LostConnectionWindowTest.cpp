// The SQL Console, its result grid and the Schema Explorer when the server
// stops, on a PostgreSQL cluster of the test's own: each says the connection
// was lost, and the next action connects again (through the login when the
// profile asks for one).
#include "SchemaExplorerWindowTestSupport.h"
#include "SqlConsoleWindowTestSupport.h"

#include "../ui/ResultGridTestSupport.h"
#include "ui/GraphPanel.h"
#include "windows/explorer/SchemaExplorerPages.h"
#include "windows/explorer/SchemaExplorerWindow.h"

#include <QTabBar>

#include <QElapsedTimer>

using namespace Qt::StringLiterals;
using namespace consoletest;

namespace {

class LostConnectionWindowTest : public ConsoleTest
{
protected:
  void SetUp() override
  {
    ConsoleTest::SetUp();
    TfrmData::Install();
  }
  void TearDown() override
  {
    TcConnection::SetLoginHook({});
    ConsoleTest::TearDown();
  }

  TcFormSet *Connect(TeToolKind start)
  {
    return ConnectWith(ProgramFolder() + u"postgresql.xml"_s, m_server.ConnectionString(), start);
  }

  // Runs the text in the console while the server stops a moment after it
  // started; the server is back afterwards.
  QString RunWhileTheServerStops(TfrmQuery *console, const QString &text)
  {
    testenv::HaltSoon halter(m_server);
    const QString output = Run(console, text);
    EXPECT_TRUE(halter.Join()) << m_server.Error().toStdString();
    EXPECT_TRUE(m_server.Resume()) << m_server.Error().toStdString();
    return output;
  }

  void Restart() { ASSERT_TRUE(m_server.Restart()) << m_server.Error().toStdString(); }

  static QStringList ErrorPageTexts(TfrmData *explorer)
  {
    QStringList texts;
    QTreeWidget *list = explorer->ErrorPage()->List();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      for (int column = 0; column < list->columnCount(); ++column)
        texts << list->topLevelItem(i)->text(column);
    return texts;
  }

  testenv::PrivatePostgres m_server;
};

TEST_F(LostConnectionWindowTest, TheConsoleSaysSoInTextAndGridOutputAndTheNextRunConnectsAgain)
{
  TABULEX_REQUIRE_PRIVATE_POSTGRES(m_server);
  TfrmQuery *console = Console(Connect(etlSQLConsole));
  ASSERT_TRUE(console);
  ASSERT_TRUE(console->Session()->InTransaction());

  // Text output: the failure, then what it means; nothing else is asked.
  TcPrompt::ClearRecords();
  QString output = RunWhileTheServerStops(console, u"select pg_sleep(60); select 'after' as never"_s);
  EXPECT_TRUE(output.contains(ConnectionLostMessage)) << output.toStdString();
  EXPECT_FALSE(output.contains(u"never"_s)) << output.toStdString();
  EXPECT_TRUE(TcPrompt::Records().isEmpty()) << PromptTexts().join(u'\n').toStdString();
  EXPECT_TRUE(console->Session()->ConnectionLost());
  EXPECT_FALSE(console->Session()->InTransaction());
  EXPECT_FALSE(console->Running());

  output = Run(console, u"select 6 * 7 as answer"_s);
  EXPECT_TRUE(output.contains(u"42"_s)) << output.toStdString();
  EXPECT_TRUE(console->Session()->GetConnected());
  EXPECT_TRUE(console->Session()->InTransaction());

  // Grid output: the grid's error box says it.
  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  console->Action(TfrmQuery::actActionReportOutput)->trigger();
  ASSERT_EQ(console->OutputMode(), eomGrid);
  TcPrompt::ClearRecords();
  RunWhileTheServerStops(console, u"select pg_sleep(60)"_s);
  ASSERT_EQ(TcPrompt::Records().size(), 1) << PromptTexts().join(u'\n').toStdString();
  EXPECT_EQ(TcPrompt::Records().at(0).Caption, TcPrompt::CaptionSqlError);
  EXPECT_TRUE(TcPrompt::Records().at(0).Text.endsWith(ConnectionLostMessage))
      << TcPrompt::Records().at(0).Text.toStdString();
  EXPECT_TRUE(console->Session()->ConnectionLost());

  Run(console, u"select 6 * 7 as answer"_s);
  EXPECT_EQ(console->ResultGrid()->Model()->Text(0, 0), u"42"_s);
}

TEST_F(LostConnectionWindowTest, AStartWhileTheServerIsDownSaysSoOnce)
{
  TABULEX_REQUIRE_PRIVATE_POSTGRES(m_server);
  TfrmQuery *console = Console(Connect(etlSQLConsole));
  ASSERT_TRUE(console);
  ASSERT_TRUE(m_server.Halt()) << m_server.Error().toStdString();
  // The first Start finds the session gone and says so in the output; each
  // later one fails to connect again, and says that once.
  TcPrompt::ClearRecords();
  const QString output = Run(console, u"select 1 as first_try"_s);
  EXPECT_TRUE(output.contains(ConnectionLostMessage)) << output.toStdString();
  EXPECT_TRUE(TcPrompt::Records().isEmpty()) << PromptTexts().join(u'\n').toStdString();
  for (const char *start : {"second", "third"}) {
    SCOPED_TRACE(start);
    TcPrompt::ClearRecords();
    Run(console, u"select 2 as later_try"_s);
    EXPECT_EQ(TcPrompt::Records().size(), 1) << PromptTexts().join(u'\n').toStdString();
    EXPECT_FALSE(console->Running());
  }
  // The server is back: the next Start connects and runs.
  ASSERT_TRUE(m_server.Resume()) << m_server.Error().toStdString();
  TcPrompt::ClearRecords();
  EXPECT_TRUE(Run(console, u"select 6 * 7 as answer"_s).contains(u"42"_s));
  EXPECT_TRUE(TcPrompt::Records().isEmpty()) << PromptTexts().join(u'\n').toStdString();
}

TEST_F(LostConnectionWindowTest, TheSchemaExplorersRefreshWorksAgainOnceTheServerIsBack)
{
  TABULEX_REQUIRE_PRIVATE_POSTGRES(m_server);
  {
    AdoConnection admin;
    admin.Open(m_server.ConnectionString());
    admin.Execute(u"create table lonely_table (id integer primary key)"_s);
    admin.Close();
  }
  TcFormSet *workspace = Connect(etlSchemaExplorer);
  ASSERT_TRUE(workspace);
  auto *explorer = dynamic_cast<TfrmData *>(workspace->GetFirstForm(etlSchemaExplorer));
  ASSERT_TRUE(explorer);
  QTreeWidget *tree = explorer->ObjectTree();
  const auto idle = [&] { return explorertest::WaitUntil([&] { return explorer->BusyCount() == 0; }); };
  const auto tableNode = [&]() -> QTreeWidgetItem * {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
      if ((*it)->text(0).contains(u"lonely_table"_s))
        return *it;
    return nullptr;
  };
  ASSERT_TRUE(idle());
  ASSERT_NE(tableNode(), nullptr) << explorertest::TreeCaptions(tree).join(u'\n').toStdString();

  Restart();
  // The user clicks the table and refreshes its kind: the first use of the
  // connection finds it gone; Refresh stays offered, and the next one
  // connects again and reads the table back.
  ASSERT_TRUE(explorertest::ClickNode(tree, tableNode()));
  ASSERT_TRUE(explorer->Action(TfrmData::actRefresh)->isEnabled());
  explorer->Action(TfrmData::actRefresh)->trigger();
  ASSERT_TRUE(idle());
  EXPECT_TRUE(workspace->Connection()->ConnectionLost());
  ASSERT_NE(tree->currentItem(), nullptr);
  EXPECT_TRUE(explorer->Action(TfrmData::actRefresh)->isEnabled());
  explorer->Action(TfrmData::actRefresh)->trigger();
  ASSERT_TRUE(idle());
  EXPECT_TRUE(workspace->Connection()->GetConnected());
  ASSERT_NE(tableNode(), nullptr) << explorertest::TreeCaptions(tree).join(u'\n').toStdString();
  ASSERT_TRUE(explorertest::ClickNode(tree, tableNode()));
  EXPECT_TRUE(explorer->Action(TfrmData::actRefresh)->isEnabled());
  EXPECT_TRUE(explorer->Action(TfrmData::actObjectDrop)->isEnabled());
}

// F5 on a table while the server is down: the category keeps its tables
// everywhere in the tree, the graph's nodes still stand for instances, and
// the user is told.
TEST_F(LostConnectionWindowTest, ARefreshWhileTheServerIsDownKeepsTheCategoryAndSaysSo)
{
  TABULEX_REQUIRE_PRIVATE_POSTGRES(m_server);
  {
    AdoConnection admin;
    admin.Open(m_server.ConnectionString());
    admin.Execute(u"create table kept_a (id integer primary key)"_s);
    admin.Execute(u"create table kept_b (id integer primary key, a integer references kept_a)"_s);
    admin.Close();
  }
  TcFormSet *workspace = Connect(etlSchemaExplorer);
  ASSERT_TRUE(workspace);
  auto *explorer = dynamic_cast<TfrmData *>(workspace->GetFirstForm(etlSchemaExplorer));
  ASSERT_TRUE(explorer);
  QTreeWidget *tree = explorer->ObjectTree();
  const auto idle = [&] { return explorertest::WaitUntil([&] { return explorer->BusyCount() == 0; }); };
  ASSERT_TRUE(idle());
  const QStringList before = explorertest::TreeCaptions(tree);
  ASSERT_TRUE(before.join(u'\n').contains(u"kept_b"_s)) << before.join(u'\n').toStdString();
  const auto graphNodesWithoutInstance = [&] {
    int missing = 0;
    const TcGraph &graph = explorer->Graph()->Graph();
    for (int i = 0; i < graph.Nodes().GetCount(); ++i)
      if (!explorer->InstanceTree()->FindByTag(graph.NodeAt(i)->GetTag()))
        ++missing;
    return missing;
  };
  // The graph on show, as a click on its tab shows it.
  QTabBar *tabs = explorer->PageControl()->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(TfrmData::pgGraph).center());
  ASSERT_TRUE(
      explorertest::WaitUntil([&] { return explorer->BusyCount() == 0 && !explorer->GraphLayoutRunning(); }));
  ASSERT_GT(explorer->Graph()->Graph().Nodes().GetCount(), 0);
  QTreeWidgetItem *table = nullptr;
  for (QTreeWidgetItemIterator it(tree); *it && !table; ++it)
    if ((*it)->text(0).contains(u"kept_b"_s))
      table = *it;
  ASSERT_TRUE(explorertest::ClickNode(tree, table));

  ASSERT_TRUE(m_server.Halt()) << m_server.Error().toStdString();
  Frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
  tree->setFocus();
  QApplication::processEvents();
  TcPrompt::ClearRecords();
  QTest::keyClick(tree, Qt::Key_F5);
  ASSERT_TRUE(idle());
  EXPECT_TRUE(workspace->Connection()->ConnectionLost());
  ASSERT_EQ(TcPrompt::Records().size(), 1);
  EXPECT_EQ(TcPrompt::Records().at(0).Kind, TePromptKind::Message);
  EXPECT_TRUE(TcPrompt::Records().at(0).Text.contains(ConnectionLostMessage))
      << TcPrompt::Records().at(0).Text.toStdString();
  EXPECT_EQ(explorertest::TreeCaptions(tree), before);
  EXPECT_EQ(graphNodesWithoutInstance(), 0);

  // Back: the next F5 connects again and reads the tables.
  ASSERT_TRUE(m_server.Resume()) << m_server.Error().toStdString();
  TcPrompt::ClearRecords();
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_F5);
  ASSERT_TRUE(idle());
  EXPECT_TRUE(TcPrompt::Records().isEmpty());
  EXPECT_EQ(explorertest::TreeCaptions(tree), before);
}

TEST_F(LostConnectionWindowTest, TheSchemaExplorerSaysSoAndOpensAgainThroughTheLogin)
{
  TABULEX_REQUIRE_PRIVATE_POSTGRES(m_server);
  TcFormSet *workspace = Connect(etlSQLConsole);
  ASSERT_TRUE(workspace);
  TcConnection *connection = workspace->Connection();
  // The server went away and came back while the workspace's connection
  // was idle: the explorer's reverse engineering is its next use.
  Restart();
  // The explorer opens, but loads nothing.
  EXPECT_FALSE(workspace->OpenTool(etlSchemaExplorer));
  auto *explorer = dynamic_cast<TfrmData *>(workspace->GetFirstForm(etlSchemaExplorer));
  ASSERT_TRUE(explorer);
  QElapsedTimer timer;
  timer.start();
  while (explorer->BusyCount() != 0 && timer.elapsed() < 30000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(connection->ConnectionLost());
  const qsizetype lostMessages = ErrorPageTexts(explorer).count(ConnectionLostMessage);
  EXPECT_GT(lostMessages, 0) << ErrorPageTexts(explorer).join(u'\n').toStdString();
  EXPECT_EQ(explorer->ObjectTree()->topLevelItemCount(), 0);
  // Nothing of the broken walk was cached.
  EXPECT_FALSE(QFile::exists(connection->GetCrypticFileName()));

  // The profile asks for the login: opening the explorer again goes through it.
  connection->SetLoginPrompt(true);
  int logins = 0;
  TcConnection::SetLoginHook([&](TcConnection &, TcPreference &) {
    ++logins;
    return true;
  });
  ASSERT_TRUE(explorer->CloseWindow());
  QApplication::processEvents();
  ASSERT_TRUE(workspace->OpenTool(etlSchemaExplorer));
  explorer = dynamic_cast<TfrmData *>(workspace->GetFirstForm(etlSchemaExplorer));
  ASSERT_TRUE(explorer);
  timer.restart();
  while (explorer->BusyCount() != 0 && timer.elapsed() < 30000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(logins, 1);
  EXPECT_TRUE(connection->GetConnected());
  // The definition keeps the earlier walk's messages; this walk added none.
  EXPECT_EQ(ErrorPageTexts(explorer).count(ConnectionLostMessage), lostMessages);
  EXPECT_GT(explorer->ObjectTree()->topLevelItemCount(), 0);
}

} // namespace
