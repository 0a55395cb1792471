/*
 * Checks TProcessAlert, which evaluates the definition's rules over an instance tree on a worker,
 * attaches the results as alerts to each instance and reports completion through a callback.
 * AlertTree builds trees from the small definition above and flattens their alerts into comparable
 * strings. Runner owns one TProcessAlert and counts its completions, and WaitUntil pumps the event
 * loop through which completion arrives after Start. The tests cover the alerts and their
 * replacement, attaching held back by SetAttachWhen, refused starts, Cancel and Stop, destruction
 * mid-run, and UI reads during a run.
 */
#include "engine/instances/ProcessAlert.h"
#include "DataTestSupport.h"
#include "engine/instances/DataXml.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Tables with columns; a table without a primary key, a column without a type
// and a table commented "odd" break a rule each.
const QString AlertDefinition = uR"(<DEFINITION RDBMS="Test">
  <OBJECT NAME="TABLE">
    <DISPLAY TYPE="GRAPH">[NAME]</DISPLAY>
    <FIELD NAME="NAME"/>
    <FIELD NAME="PRIMARY_KEY"/>
    <FIELD NAME="COMMENT"/>
    <RULE NAME="NO_PK" TYPE="Warning">[[PRIMARY_KEY] = '' ? 'Table ' [NAME] ' has no primary key' : '']</RULE>
    <RULE NAME="ODD" TYPE="Bogus">[[COMMENT] = 'odd' ? 'odd comment' : '']</RULE>
    <OBJECT NAME="COLUMN">
      <DISPLAY>[TABLE.NAME] '.' [NAME]</DISPLAY>
      <FIELD NAME="NAME"/>
      <FIELD NAME="TYPE"/>
      <RULE NAME="NO_TYPE" TYPE="Error">[[TYPE] = '' ? 'Column ' [NAME] ' has no type' : '']</RULE>
    </OBJECT>
  </OBJECT>
</DEFINITION>)"_s;

struct AlertTree : datatest::Tree
{
  AlertTree() : Tree(AlertDefinition) {}

  // An empty primary key leaves that field out of the instance, which makes NO_PK fire; an empty
  // comment is left out the same way.
  TcData *Table(const QString &name, const QString &primaryKey, const QString &comment = {})
  {
    TcData *table = Add(&Root, Def(u"TABLE"_s));
    Add(table, Def(u"TABLE.NAME"_s), name);
    if (!primaryKey.isEmpty())
      Add(table, Def(u"TABLE.PRIMARY_KEY"_s), primaryKey);
    if (!comment.isEmpty())
      Add(table, Def(u"TABLE.COMMENT"_s), comment);
    return table;
  }

  // An empty type leaves TYPE out of the column, which makes NO_TYPE fire for it.
  TcData *Column(TcData *table, const QString &name, const QString &type)
  {
    TcData *column = Add(table, Def(u"TABLE.COLUMN"_s));
    Add(column, Def(u"TABLE.COLUMN.NAME"_s), name);
    if (!type.isEmpty())
      Add(column, Def(u"TABLE.COLUMN.TYPE"_s), type);
    return column;
  }

  // Tables T0.. with a column each; every third lacks a primary key, every
  // fifth column its type; each table depends on the one before, so the graph
  // document evaluates display texts.
  void Grow(int tables)
  {
    TcData *previous = nullptr;
    for (int i = 0; i < tables; ++i) {
      // Tables 0, 3, 6 and so on get no primary key, and columns 0, 5, 10 and so on get no type.
      TcData *table = Table(u"T%1"_s.arg(i), i % 3 == 0 ? QString() : u"ID"_s);
      Column(table, u"C%1"_s.arg(i), i % 5 == 0 ? QString() : u"int"_s);
      // The first table has no predecessor to depend on.
      if (previous)
        table->AddDependency(previous);
      previous = table;
    }
  }

  // Counts the i below tables with i % 3 == 0 and with i % 5 == 0, each by ceiling division: for
  // 300 tables that is 302 / 3 = 100 plus 304 / 5 = 60, so 160.
  static int ExpectedAlerts(int tables) { return (tables + 2) / 3 + (tables + 4) / 5; }

  // "instance: name|message|level" for every alert in the tree, in pre-order.
  QStringList Alerts() const
  {
    QStringList alerts;
    // A stack walk: the children are pushed last to first, so the first child pops next, which
    // gives pre-order.
    std::vector<const TcData *> pending{&Root};
    while (!pending.empty()) {
      const TcData *node = pending.back();
      pending.pop_back();
      for (TcBag *item : node->Alerts().Items()) {
        // Every item of Alerts() is taken to be a TcRuleResult.
        auto *alert = static_cast<TcRuleResult *>(item);
        // Each line holds the node's name (TABLE or COLUMN), the alert's name (the instance's
        // display text in the expected lines), the message, the rule's name and the level as a
        // number. In the expected lines the level is 3 for the Warning rule, 4 for the Error rule
        // and 0 for the rule of type Bogus.
        alerts << u"%1: %2|%3|%4|%5"_s
                      .arg(node->Name(), alert->Name(), alert->GetValue(), alert->Rule()->Name())
                      .arg(int(alert->Level()));
      }
      for (qsizetype i = node->GetCount() - 1; i >= 0; --i)
        if (auto *child = dynamic_cast<const TcData *>(node->GetItem(int(i))))
          pending.push_back(child);
    }
    return alerts;
  }
};

// Pumps events in slices of at most 10 ms until done holds or the time runs out, 60 s by default;
// done is asked once more at the end, so a completion delivered by the last pump still counts.
bool WaitUntil(const std::function<bool()> &done, int milliseconds = 60000)
{
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < milliseconds)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

struct Runner
{
  TProcessAlert Alert;
  int Completions = 0;

  explicit Runner(TcData *data)
  {
    Alert.SetData(data);
    // The callback captures this; the Runner owns the TProcessAlert, so the two go together.
    Alert.SetOnComplete([this] { ++Completions; });
  }

  bool RunToEnd()
  {
    // Comparing with the count before Start keeps a completion counted earlier from ending the
    // wait; the result is false if Start refuses or the wait times out.
    const int before = Completions;
    return Alert.Start() && WaitUntil([&] { return Completions > before; });
  }
};

} // namespace

TEST(ProcessAlert, WorkerGivesTheAlertsOfEveryRuleAndReplacesThePreviousOnes)
{
  AlertTree tree;
  TcData *plain = tree.Table(u"PLAIN"_s, u"ID"_s);
  tree.Column(plain, u"ID"_s, u"int"_s);
  TcData *bare = tree.Table(u"BARE"_s, {}, u"odd"_s);
  tree.Column(bare, u"X"_s, {});
  // A stale alert from an earlier computation goes.
  plain->AddRuleResult(tree.Def(u"TABLE"_s)->FindChildByType(ekRule, {}), u"stale"_s);

  // PLAIN has a key and a typed column, so it gives no alert; BARE's own alerts come before its
  // column's, because Alerts() walks in pre-order.
  const QStringList expected{
      u"TABLE: BARE|Table BARE has no primary key|NO_PK|3"_s,
      u"TABLE: BARE|odd comment|ODD|0"_s,
      u"COLUMN: BARE.X|Column X has no type|NO_TYPE|4"_s,
  };
  Runner runner(&tree.Root);
  ASSERT_TRUE(runner.RunToEnd());
  EXPECT_FALSE(runner.Alert.IsRunning());
  EXPECT_FALSE(runner.Alert.WasCancelled());
  EXPECT_FALSE(runner.Alert.Failed());
  EXPECT_EQ(tree.Alerts(), expected);
  EXPECT_EQ(runner.Completions, 1);

  // Each alert belongs to its instance; a second run gives the same alerts.
  for (TcBag *item : bare->Alerts().Items())
    EXPECT_EQ(static_cast<TcRuleResult *>(item)->Instance(), bare);
  // The second run replaces the alerts rather than adding to them, so the list stays the same
  // while the count rises by one.
  ASSERT_TRUE(runner.RunToEnd());
  EXPECT_EQ(tree.Alerts(), expected);
  EXPECT_EQ(runner.Completions, 2);

  // The synchronous computation agrees.
  tree.Root.ClearAlerts();
  // ComputeAlerts evaluates on the calling thread; after ClearAlerts it must rebuild the same list
  // and leave no message text.
  EXPECT_TRUE(ComputeAlerts(&tree.Root));
  EXPECT_EQ(tree.Alerts(), expected);
  EXPECT_EQ(tree.Meta.GetMessagesText(0), QString());
}

TEST(ProcessAlert, TheAlertsWaitForTheOwnersOtherReader)
{
  AlertTree tree;
  TcData *bare = tree.Table(u"BARE"_s, {});
  tree.Column(bare, u"X"_s, u"int"_s);
  Runner runner(&tree.Root);
  bool ready = false;
  // Until this returns true the results are not attached: the run counts as running and no
  // completion fires.
  runner.Alert.SetAttachWhen([&] { return ready; });
  ASSERT_TRUE(runner.Alert.Start());
  // The worker ends, but the tree keeps its alerts untouched meanwhile.
  QElapsedTimer waited;
  waited.start();
  // 300 ms of pumping gives the one-table run time to finish its evaluation.
  while (waited.elapsed() < 300)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(runner.Alert.IsRunning());
  EXPECT_EQ(runner.Completions, 0);
  EXPECT_TRUE(tree.Alerts().isEmpty());
  ready = true;
  // Setting ready lets the held results be attached and the completion fire once.
  ASSERT_TRUE(WaitUntil([&] { return runner.Completions == 1; }));
  EXPECT_EQ(tree.Alerts(), QStringList{u"TABLE: BARE|Table BARE has no primary key|NO_PK|3"_s});
}

TEST(ProcessAlert, NothingStartsWithoutDataOrWhileRunning)
{
  TProcessAlert alert;
  int completions = 0;
  alert.SetOnComplete([&] { ++completions; });
  // Without data Start refuses, and pumping events afterwards shows that no completion was queued.
  EXPECT_FALSE(alert.Start());
  EXPECT_FALSE(alert.IsRunning());
  QCoreApplication::processEvents();
  EXPECT_EQ(completions, 0);

  AlertTree tree;
  // 2000 tables keep the run busy long enough for the second Start to meet a running worker; they
  // give 667 + 400 = 1067 alerts.
  tree.Grow(2000);
  alert.SetData(&tree.Root);
  ASSERT_TRUE(alert.Start());
  EXPECT_FALSE(alert.Start());
  ASSERT_TRUE(WaitUntil([&] { return completions == 1; }));
  EXPECT_EQ(tree.Alerts().size(), AlertTree::ExpectedAlerts(2000));
}

TEST(ProcessAlert, CancelLeavesThePreviousAlertsAndStillCompletes)
{
  AlertTree tree;
  // 20000 tables make the run long enough for Cancel and Stop to land mid-run.
  tree.Grow(20000);
  TcData *first = static_cast<TcData *>(tree.Root.GetItem(0));
  first->AddRuleResult(tree.Def(u"TABLE"_s)->FindChildByType(ekRule, {}), u"earlier"_s);
  const QStringList before = tree.Alerts();

  // Cancel, completion through the event loop.
  Runner runner(&tree.Root);
  ASSERT_TRUE(runner.Alert.Start());
  // Cancel returns at once; the completion comes later through the event loop, and the earlier
  // alert on the first table stays.
  runner.Alert.Cancel();
  ASSERT_TRUE(WaitUntil([&] { return runner.Completions == 1; }));
  EXPECT_TRUE(runner.Alert.WasCancelled());
  EXPECT_EQ(tree.Alerts(), before);

  // Stop: completion before it returns, and only once.
  ASSERT_TRUE(runner.Alert.Start());
  // The pause lets the worker get going before Stop.
  QThread::msleep(20);
  runner.Alert.Stop();
  EXPECT_EQ(runner.Completions, 2);
  EXPECT_FALSE(runner.Alert.IsRunning());
  EXPECT_TRUE(runner.Alert.WasCancelled());
  EXPECT_EQ(tree.Alerts(), before);
  // After a pause, pumping would deliver a queued duplicate completion if one existed.
  QThread::msleep(20);
  QCoreApplication::processEvents();
  EXPECT_EQ(runner.Completions, 2);

  // A stale completion does not end the next run early.
  ASSERT_TRUE(runner.RunToEnd());
  EXPECT_EQ(runner.Completions, 3);
  EXPECT_FALSE(runner.Alert.WasCancelled());
  EXPECT_EQ(tree.Alerts().size(), AlertTree::ExpectedAlerts(20000));
}

TEST(ProcessAlert, DestructionWhileRunningOrBeforeCompletionJoinsAndDropsTheAlerts)
{
  AlertTree tree;
  tree.Grow(20000);
  int completions = 0;
  // Delay 0 destroys the worker right after Start, and 5 and 50 ms destroy it mid-run; each
  // destruction must neither call the callback nor attach results.
  for (int delay : {0, 5, 50}) {
    auto alert = std::make_unique<TProcessAlert>();
    alert->SetData(&tree.Root);
    alert->SetOnComplete([&] { ++completions; });
    ASSERT_TRUE(alert->Start());
    QThread::msleep(delay);
    alert.reset();
  }
  // Finished, its completion still queued when it goes.
  AlertTree small;
  small.Grow(3);
  auto alert = std::make_unique<TProcessAlert>();
  alert->SetData(&small.Root);
  alert->SetOnComplete([&] { ++completions; });
  ASSERT_TRUE(alert->Start());
  // Three tables finish well within 200 ms, so the completion is queued but not yet delivered when
  // the worker is destroyed.
  QThread::msleep(200);
  alert.reset();
  // Delivering events now shows that the queued completion went with its worker.
  QCoreApplication::processEvents();
  EXPECT_EQ(completions, 0);
  EXPECT_TRUE(tree.Alerts().isEmpty());
  EXPECT_TRUE(small.Alerts().isEmpty());
}

// The UI thread keeps writing the instance-data and graph documents (display
// texts evaluated, current alerts read) while the worker computes, run after
// run. Built with ThreadSanitizer this is the race check of the worker.
TEST(ProcessAlert, StressUiReadsTheTreeWhileTheWorkerComputes)
{
  AlertTree tree;
  // 300 tables give 100 + 60 = 160 alerts on every run.
  tree.Grow(300);
  const int expectedAlerts = AlertTree::ExpectedAlerts(300);
  Runner runner(&tree.Root);
  int writes = 0;
  for (int run = 0; run < 15; ++run) {
    const int before = runner.Completions;
    ASSERT_TRUE(runner.Alert.Start());
    // Each pass renders both documents while the worker runs; T299 is the last table, so its
    // presence shows that each render covered the whole tree.
    while (runner.Completions == before) {
      const QString graph = tree.Root.GetGraphXML();
      const QString data = tree.Root.GetXML();
      ASSERT_TRUE(graph.contains(u"<value>T299</value>"_s));
      ASSERT_TRUE(data.contains(u"T299"_s));
      ++writes;
      QCoreApplication::processEvents();
    }
    // Each run replaces the alerts, so the count stays at 160 on every run.
    EXPECT_EQ(tree.Alerts().size(), expectedAlerts) << "run " << run;
  }
  // At least one pass must have overlapped a run, or nothing was raced.
  EXPECT_GT(writes, 0);
  EXPECT_EQ(tree.Meta.GetMessagesText(0), QString());
}
