// The Schema Explorer on the test PostgreSQL server: a database of its own,
// reverse-engineered through the shipped definition, its scripts and alerts,
// and the schema cache on the next connect.
#include "SchemaExplorerWindowTestSupport.h"
#include "foundation/TextRoutines.h"
#include "windows/console/SqlConsoleWindow.h"

#include <Qsci/qsciscintilla.h>

#include <QUuid>

using namespace explorertest;
using namespace Qt::StringLiterals;

namespace {

// A database of its own on the test cluster, dropped at the end.
class PostgresDatabase
{
public:
  PostgresDatabase()
  {
    m_name = u"tabulex_x"_s + QUuid::createUuid().toString(QUuid::Id128).left(10);
    m_admin.Open(testenv::postgresConnectionString());
    m_admin.Execute(u"create database %1"_s.arg(m_name));
    m_connectionString = testenv::postgresShippedConnectionString();
    const qsizetype at = m_connectionString.indexOf(u"Database="_s, 0, Qt::CaseInsensitive);
    const qsizetype end = m_connectionString.indexOf(u';', at);
    m_connectionString.replace(at, end - at, u"Database="_s + m_name);
  }
  ~PostgresDatabase()
  {
    try {
      m_admin.Execute(u"drop database if exists %1 with (force)"_s.arg(m_name));
    } catch (...) {
    }
    m_admin.Close();
  }
  const QString &ConnectionString() const { return m_connectionString; }

private:
  QString m_name;
  QString m_connectionString;
  AdoConnection m_admin;
};

class ExplorerPgTest : public ExplorerTest
{
protected:
  TfrmData *OpenShop(bool refreshCache = false)
  {
    TfrmData *explorer = Explorer(
        ConnectTo(ProgramFolder() + u"postgresql.xml"_s, m_database->ConnectionString(), refreshCache));
    if (explorer) {
      EXPECT_TRUE(WaitIdle(explorer));
    }
    return explorer;
  }

  void MakeShop()
  {
    m_database.emplace();
    Execute(
        m_database->ConnectionString(),
        {u"create schema shop"_s, u"create table shop.country (code text primary key)"_s,
         u"create table shop.customer (id integer primary key, country text references shop.country (code))"_s,
         u"create table shop.orders (id integer primary key, customer_id integer references shop.customer (id))"_s,
         u"create index orders_customer_ix on shop.orders (customer_id)"_s,
         u"create table shop.note (body text)"_s,
         u"create view shop.order_view as select o.id, c.country from shop.orders o join shop.customer c on "
         u"c.id = o.customer_id"_s});
  }

  std::optional<PostgresDatabase> m_database;
};

} // namespace

TEST_F(ExplorerPgTest, ReverseEngineeringScriptsAlertsAndTheCache)
{
  TABULEX_REQUIRE_POSTGRES();
  MakeShop();
  TfrmData *explorer = OpenShop();
  ASSERT_TRUE(explorer);
  QTreeWidget *tree = explorer->ObjectTree();
  for (const char *caption : {"shop.country", "shop.customer", "shop.orders", "shop.note", "shop.order_view"})
    EXPECT_TRUE(FindNode(tree, QString::fromLatin1(caption))) << caption << "\n"
                                                              << TreeCaptions(tree).join(u'\n').toStdString();

  // The alerts: a table without a key, a key without an index.
  const QString report = GetAlertReport(explorer->InstanceTree());
  EXPECT_TRUE(report.contains(u"Table shop.note has no primary key."_s)) << report.toStdString();
  EXPECT_TRUE(report.contains(u"No index of shop.customer"_s)) << report.toStdString();
  EXPECT_FALSE(report.contains(u"No index of shop.orders"_s)) << report.toStdString();
  EXPECT_EQ(explorer->AlertPage()->AlertCount(), report.count(u"\r\n"_s));
  // Each alert the user clicks explains itself in the detail pane.
  for (const auto &[message, detail] : ClickEveryAlert(explorer))
    EXPECT_FALSE(detail.isEmpty()) << message.toStdString();

  // The Script page of the tables' category: each table after the ones it
  // refers to.
  explorer->PageControl()->setCurrentIndex(TfrmData::pgScript);
  const QStringList choices = ScriptChoices(explorer->InstanceTree()->MetaData());
  ASSERT_TRUE(choices.contains(u"CREATE"_s)) << choices.join(u',').toStdString();
  explorer->onScriptMenuClick(int(choices.indexOf(u"CREATE"_s)));
  QTreeWidgetItem *category = FindNode(tree, u"shop.country"_s)->parent();
  ASSERT_TRUE(category);
  tree->setCurrentItem(category);
  ASSERT_TRUE(WaitUntil([&] { return !explorer->ScriptPane()->text().isEmpty(); }, 5000));
  const QString script = explorer->ScriptPane()->text();
  const auto at = [&script](const char *table) {
    return script.indexOf(u"CREATE TABLE \"shop\".\"%1\" ("_s.arg(QLatin1String(table)));
  };
  ASSERT_GE(at("country"), 0) << script.left(400).toStdString();
  EXPECT_LT(at("country"), at("customer"));
  EXPECT_LT(at("customer"), at("orders"));

  // The next connect takes the tree from the cache: a table made meanwhile
  // is not in it until the schema is read again.
  const QStringList captions = TreeCaptions(tree);
  ASSERT_TRUE(explorer->CloseWindow());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Execute(m_database->ConnectionString(), {u"create table shop.late (id integer primary key)"_s});
  TfrmData *cached = OpenShop();
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->OpenMode(), efmFile);
  EXPECT_EQ(TreeCaptions(cached->ObjectTree()), captions);
  EXPECT_FALSE(FindNode(cached->ObjectTree(), u"shop.late"_s));
  EXPECT_EQ(GetAlertReport(cached->InstanceTree()), report);
  ASSERT_TRUE(cached->CloseWindow());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  TfrmData *refreshed = OpenShop(true);
  ASSERT_TRUE(refreshed);
  EXPECT_TRUE(FindNode(refreshed->ObjectTree(), u"shop.late"_s));
}

// A function whose body holds what would be a statement if its generated
// CREATE script were cut at the pilcrow: run from the Script page, the script
// re-creates the function and the table stays.
TEST_F(ExplorerPgTest, AGeneratedScriptRunsAsItsOwnStatementsOnly)
{
  TABULEX_REQUIRE_POSTGRES();
  TfrmQuery::Install();
  MakeShop();
  Execute(m_database->ConnectionString(),
          {u"create table shop.y (id integer)"_s, u"insert into shop.y values (1)"_s,
           u"create function shop.f_inject() returns integer language plpgsql as $body$\n"
           u"begin\n  /* \u00b6 drop table shop.y; -- */\n  return 1;\nend\n$body$"_s});
  TfrmData *explorer = OpenShop();
  ASSERT_TRUE(explorer);
  QTreeWidget *tree = explorer->ObjectTree();
  explorer->PageControl()->setCurrentIndex(TfrmData::pgScript);
  const QStringList choices = ScriptChoices(explorer->InstanceTree()->MetaData());
  explorer->onScriptMenuClick(int(choices.indexOf(u"CREATE"_s)));

  QTreeWidgetItem *function = FindNode(tree, u"shop.f_inject()"_s);
  ASSERT_TRUE(function) << TreeCaptions(tree).join(u'\n').toStdString();
  explorer->ScriptPane()->clear();
  tree->setCurrentItem(function);
  ASSERT_TRUE(WaitUntil([&] { return !explorer->ScriptPane()->text().isEmpty(); }, 5000));
  const QString script = explorer->ScriptPane()->text();
  ASSERT_TRUE(script.contains(u"/* \u00b6 drop table shop.y; -- */"_s)) << script.toStdString();

  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  explorer->Action(TfrmData::actExecute)->trigger();
  auto *console = dynamic_cast<TfrmQuery *>(explorer->FormSet()->GetFirstForm(etlSQLConsole));
  ASSERT_TRUE(console);
  ASSERT_TRUE(WaitUntil([&] { return !console->Running(); }));
  const QString output = console->ResultText();
  EXPECT_FALSE(output.contains(u"ERROR"_s, Qt::CaseInsensitive)) << output.toStdString();
  AdoConnection check;
  check.Open(m_database->ConnectionString());
  auto rows = check.Execute(u"select count(*) from shop.y"_s);
  EXPECT_EQ(rows->Fields().Item(0).Value().toInt(), 1);
  rows = check.Execute(u"select shop.f_inject()"_s);
  EXPECT_EQ(rows->Fields().Item(0).Value().toInt(), 1);
  rows.reset();
  check.Close();

  // A table's foreign-key category holds that table's keys only.
  QTreeWidgetItem *keys = nullptr;
  QTreeWidgetItem *customer = FindNode(tree, u"shop.customer"_s);
  ASSERT_TRUE(customer);
  for (int i = 0; i < customer->childCount(); ++i)
    if (customer->child(i)->text(0) == u"FOREIGNKEY"_s)
      keys = customer->child(i);
  ASSERT_TRUE(keys) << TreeCaptions(tree).join(u'\n').toStdString();
  explorer->ScriptPane()->clear();
  tree->setCurrentItem(keys);
  ASSERT_TRUE(WaitUntil([&] { return !explorer->ScriptPane()->text().isEmpty(); }, 5000));
  const QString keyScript = explorer->ScriptPane()->text();
  EXPECT_EQ(keyScript.count(u"FOREIGN KEY"_s), 1) << keyScript.toStdString();
  EXPECT_TRUE(keyScript.contains(u"\"customer\""_s)) << keyScript.toStdString();
}

// A catalogue statement that runs for long (here: it waits for a lock another
// session holds) leaves the window answering, and closing the window stops
// it on the server at once; the window goes when the reading has ended.
TEST_F(ExplorerPgTest, ClosingTheWindowStopsTheCatalogueStatementItWaitsFor)
{
  TABULEX_REQUIRE_POSTGRES();
  MakeShop();
  AdoConnection holder;
  holder.Open(m_database->ConnectionString());
  holder.BeginTrans();
  holder.Execute(u"LOCK TABLE pg_catalog.pg_depend IN ACCESS EXCLUSIVE MODE"_s);
  AdoConnection watcher;
  watcher.Open(m_database->ConnectionString());

  bool locked = true;
  QPointer<TfrmData> window;
  QElapsedTimer sinceClose;
  int ticks = 0;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    ++ticks;
    // A close that did not stop the statement would leave it waiting for
    // good: the lock goes after a while, and the test fails on the time.
    if (sinceClose.isValid()) {
      if (locked && sinceClose.elapsed() > 10000) {
        holder.RollbackTrans();
        locked = false;
      }
      return;
    }
    AdoRecordsetPtr waiting = watcher.Execute(
        u"SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = current_database()"_s);
    if (waiting->Fields().Item(0).Value().toInt() == 0)
      return;
    for (QWidget *widget : QApplication::allWidgets())
      if (auto *explorer = dynamic_cast<TfrmData *>(widget))
        window = explorer;
    if (!window)
      return;
    const int before = ticks;
    sinceClose.start();
    window->CloseWindow();
    // The window kept answering while the statement waited.
    EXPECT_GT(before, 1);
  });
  poll.start();
  ConnectTo(ProgramFolder() + u"postgresql.xml"_s, m_database->ConnectionString());
  ASSERT_TRUE(sinceClose.isValid()) << "the reading did not wait for the lock";
  EXPECT_TRUE(WaitUntil([&] { return !window; }, 15000));
  EXPECT_LT(sinceClose.elapsed(), 5000);
  poll.stop();
  ASSERT_TRUE(locked);
  // The lock was still held: the statement was cancelled, not let through.
  EXPECT_EQ(watcher
                .Execute(u"SELECT count(*) FROM pg_locks WHERE relation = 'pg_catalog.pg_depend'::regclass "
                         "AND mode = 'AccessExclusiveLock' AND granted"_s)
                ->Fields()
                .Item(0)
                .Value()
                .toInt(),
            1);
  holder.RollbackTrans();
  holder.Close();
  watcher.Close();
}
