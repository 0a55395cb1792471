// The Schema Explorer on the test PostgreSQL server: a database of its own,
// reverse-engineered through the shipped definition, its scripts and alerts,
// and the schema cache on the next connect.
#include "SchemaExplorerWindowTestSupport.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"
#include "windows/console/SqlConsoleWindow.h"

#include <Qsci/qsciscintilla.h>

#include <QMdiSubWindow>

using namespace explorertest;
using namespace Qt::StringLiterals;

namespace {

// A lock on pg_depend, held by a session of its own, which the catalogue
// reading waits for; another session sees who waits and what is held.
class TsCatalogueLock
{
public:
  explicit TsCatalogueLock(const QString &connectionString)
  {
    m_holder.Open(connectionString);
    m_holder.BeginTrans();
    m_holder.Execute(u"LOCK TABLE pg_catalog.pg_depend IN ACCESS EXCLUSIVE MODE"_s);
    m_watcher.Open(connectionString);
  }
  ~TsCatalogueLock()
  {
    try {
      Release();
    } catch (const TcException &) {
      // A session gone already holds nothing.
    }
  }

  bool Held() const { return m_held; }
  // Lets what waits for the lock through.
  void Release()
  {
    if (m_held) {
      m_held = false;
      m_holder.RollbackTrans();
    }
  }
  // Whether a statement of the database waits for a lock.
  bool SomeoneWaits()
  {
    return Count(u"SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                 "AND datname = current_database()"_s) > 0;
  }
  // Whether the holder still has the lock: what waited was cancelled, not
  // let through.
  bool StillGranted()
  {
    return Count(u"SELECT count(*) FROM pg_locks WHERE relation = 'pg_catalog.pg_depend'::regclass "
                 "AND mode = 'AccessExclusiveLock' AND granted"_s) == 1;
  }

private:
  int Count(const QString &sql) { return m_watcher.Execute(sql)->Fields().Item(0).Value().toInt(); }

  AdoConnection m_holder;
  AdoConnection m_watcher;
  bool m_held = true;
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
  TsCatalogueLock lock(m_database->ConnectionString());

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
      if (lock.Held() && sinceClose.elapsed() > 10000)
        lock.Release();
      return;
    }
    if (!lock.SomeoneWaits())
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
  ASSERT_TRUE(lock.Held());
  EXPECT_TRUE(lock.StillGranted());
}

// File > Exit (Alt+F4 sent to the focused window) while a new explorer reads
// a catalogue statement that waits for a lock: the user is asked before any
// window closes. Yes cancels the statement on the server and the frame
// closes once the reading has ended; No leaves every window of every
// workspace as it was, and the reading ends with the whole schema.
TEST_F(ExplorerPgTest, ExitWhileTheSchemaIsReadAsksStopsAndExits)
{
  TABULEX_REQUIRE_POSTGRES();
  MakeShop();
  struct ExitCase
  {
    const char *Label;
    TePromptAnswer Answer;
  };
  const ExitCase cases[] = {{"stop and exit", TePromptAnswer::Yes}, {"stay", TePromptAnswer::No}};
  for (const ExitCase &c : cases) {
    // Another workspace, which a refused exit must leave open.
    const QPointer<TfrmData> other = OpenSample();
    ASSERT_TRUE(other) << c.Label;
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame())) << c.Label;

    TsCatalogueLock lock(m_database->ConnectionString());

    TcPrompt::ClearRecords();
    TcPrompt::QueueAnswer(c.Answer);
    QPointer<TfrmData> reading;
    QString caption;
    QElapsedTimer sinceExit;
    bool otherOpenAfterNo = false, readingShownAfterNo = false, stillWaitingAfterNo = false;
    int workspacesAfterNo = -1;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (sinceExit.isValid()) {
        // A stop that did not reach the server leaves the reading waiting:
        // the lock goes after a while, and the test fails on the time.
        if (lock.Held() && sinceExit.elapsed() > 10000)
          lock.Release();
        return;
      }
      if (!lock.SomeoneWaits())
        return;
      for (QWidget *widget : QApplication::allWidgets())
        if (auto *explorer = dynamic_cast<TfrmData *>(widget); explorer && explorer != other)
          reading = explorer;
      if (!reading)
        return;
      caption = reading->Caption();
      sinceExit.start();
      QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : &Frame();
      QTest::keyClick(focus, Qt::Key_F4, Qt::AltModifier);
      if (c.Answer == TePromptAnswer::No) {
        otherOpenAfterNo = other && other->FormSet() && !other->SubWindow()->isMinimized();
        readingShownAfterNo = reading && !reading->SubWindow()->isMinimized();
        workspacesAfterNo = Frame().FormSetList() ? Frame().FormSetList()->GetCount() : -1;
        stillWaitingAfterNo = lock.SomeoneWaits();
        // The other session lets the reading through.
        lock.Release();
      }
    });
    poll.start();
    // File > Connect, answered; the frame's list may be gone when it returns.
    TcConnection::SetSelectProfileHook([&](TcConnection &connection) {
      connection.SetMetaFile(ProgramFolder() + u"postgresql.xml"_s);
      connection.SetConnectionString(m_database->ConnectionString());
      connection.SetDefaultForm(etlSchemaExplorer);
      connection.SetLoginPrompt(false);
      connection.SetRefreshSchemaCache(true);
      return connection.Connect();
    });
    Frame().Action(TfrmMain::actFileConnect)->trigger();
    ASSERT_TRUE(sinceExit.isValid()) << c.Label << ": the reading did not wait for the lock";

    QStringList questions;
    for (const TsPromptRecord &record : TcPrompt::Records())
      if (record.Kind == TePromptKind::Question)
        questions.append(record.Text);
    ASSERT_EQ(questions.size(), 1) << c.Label << ": " << questions.join(u" | "_s).toStdString();
    // The caption quotes its workspace already: no quote is doubled.
    EXPECT_EQ(questions.first(), u"The schema is being read in %1.\nStop it and exit?"_s.arg(caption))
        << c.Label;
    if (c.Answer == TePromptAnswer::Yes) {
      EXPECT_TRUE(WaitUntil([&] { return !Frame().isVisible(); }, 15000)) << c.Label << ": no exit";
      EXPECT_LT(sinceExit.elapsed(), 5000) << c.Label;
      EXPECT_EQ(Frame().FormSetList(), nullptr) << c.Label;
      ASSERT_TRUE(lock.Held()) << c.Label;
      EXPECT_TRUE(lock.StillGranted()) << c.Label;
      lock.Release();
    } else {
      EXPECT_TRUE(otherOpenAfterNo) << c.Label;
      EXPECT_TRUE(readingShownAfterNo) << c.Label;
      EXPECT_EQ(workspacesAfterNo, 2) << c.Label;
      EXPECT_TRUE(stillWaitingAfterNo) << c.Label;
      ASSERT_TRUE(reading) << c.Label;
      EXPECT_TRUE(WaitIdle(reading)) << c.Label;
      QTest::qWait(300);
      EXPECT_TRUE(Frame().isVisible()) << c.Label;
      EXPECT_TRUE(other && other->FormSet()) << c.Label;
      EXPECT_EQ(Frame().FormSetList()->GetCount(), 2) << c.Label;
      EXPECT_TRUE(FindNode(reading->ObjectTree(), u"shop.customer"_s))
          << c.Label << "\n"
          << TreeCaptions(reading->ObjectTree()).join(u'\n').toStdString();
    }
    poll.stop();
    CloseFrame();
  }
}

// Objects the definition reads but cannot script are named on the Errors
// page once the window has opened, in the catalogue's order, as the walk
// names them (their templates are evaluated while the tree is shown).
TEST_F(ExplorerPgTest, WhatTheDefinitionCannotScriptIsListedOnTheErrorsPage)
{
  TABULEX_REQUIRE_POSTGRES();
  MakeShop();
  QStringList expected;
  {
    AdoConnection connection;
    connection.Open(m_database->ConnectionString());
    for (int i = 0; i < 2; ++i)
      expected << u"The definition does not script the large object %1; it is left out of every script."_s
                      .arg(connection.Execute(u"SELECT pg_catalog.lo_create(0)"_s)
                               ->Fields()
                               .Item(0)
                               .Value()
                               .toString());
  }
  TfrmData *explorer = OpenShop();
  ASSERT_TRUE(explorer);
  EXPECT_TRUE(FindNode(explorer->ObjectTree(), u"shop.orders"_s));
  QStringList listed;
  QTreeWidget *list = explorer->ErrorPage()->List();
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    listed << list->topLevelItem(i)->text(2);
  EXPECT_EQ(listed, expected);
  EXPECT_TRUE(explorer->PageControl()->isTabVisible(TfrmData::pgErrors));
}
