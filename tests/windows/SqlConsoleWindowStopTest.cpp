// Stop, clicked on the console's tool bar, ends a statement that would run for
// long, in text and grid output on both products, and the session goes on.
#include "SqlConsoleWindowTestSupport.h"

#include "../ui/ResultGridTestSupport.h"

#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

using namespace consoletest;

namespace {

struct StopCase
{
  const char *Label;
  bool Postgres;
  TeOutputMode Mode;
};

// Half a minute of work or more on either product, far beyond the time to
// Stop, yet short enough that a Stop that cannot reach it fails the test
// instead of holding it up: SQLite does the work while the first row is
// fetched, PostgreSQL while the statement executes.
QString LongStatement(bool postgres)
{
  return postgres ? u"select pg_sleep(60)"_s
                  : u"with recursive g(x) as (select 1 union all select x + 1 from g where x < 100000000) "
                    "select count(*) from g"_s;
}

} // namespace

using QueryWindowStopTest = ConsoleTest;

TEST_F(QueryWindowStopTest, StopOnTheToolBarEndsARunningStatementAtOnce)
{
  const StopCase cases[] = {
      {"SQLite, text", false, eomText},
      {"SQLite, grid", false, eomGrid},
      {"PostgreSQL, text", true, eomText},
      {"PostgreSQL, grid", true, eomGrid},
  };
  for (const StopCase &c : cases) {
    if (c.Postgres) {
      TABULEX_REQUIRE_POSTGRES();
    }
    TfrmQuery *console = c.Postgres ? PostgresConsole() : SqliteConsole();
    ASSERT_TRUE(console) << c.Label;
    console->SetAutoCommit(true);
    if (c.Mode == eomGrid)
      console->Action(TfrmQuery::actActionReportOutput)->trigger();
    ASSERT_EQ(console->OutputMode(), c.Mode) << c.Label;

    QAction *stop = console->Action(TfrmQuery::actActionStop);
    auto *button = qobject_cast<QToolButton *>(console->ToolBar()->widgetForAction(stop));
    ASSERT_TRUE(button) << c.Label;
    bool wasRunning = false;
    bool clickable = false;
    QElapsedTimer sinceStop;
    TcPrompt::ClearRecords();
    // Long enough for the statement to be well under way.
    QTimer::singleShot(700, console, [&] {
      wasRunning = console->Running();
      clickable = button->isVisible() && button->isEnabled();
      sinceStop.start();
      QTest::mouseClick(button, Qt::LeftButton);
    });
    QElapsedTimer total;
    total.start();
    const QString output = Run(console, LongStatement(c.Postgres));
    ASSERT_TRUE(sinceStop.isValid()) << c.Label << ": the run ended after " << total.elapsed() << " ms";
    // A generous bound: Stop takes milliseconds; seconds mean it waited for
    // the statement or polled.
    EXPECT_LT(sinceStop.elapsed(), 2000) << c.Label;
    EXPECT_TRUE(wasRunning) << c.Label;
    EXPECT_TRUE(clickable) << c.Label;
    EXPECT_FALSE(console->Running()) << c.Label;
    if (c.Mode == eomText)
      EXPECT_TRUE(output.contains(u"Stopped by User"_s)) << c.Label << ": " << output.toStdString();
    else
      EXPECT_TRUE(PromptTexts().contains(u"Information: Execution stopped by User."_s))
          << c.Label << ": " << PromptTexts().join(u" | "_s).toStdString();

    // The session answers the next statement.
    const QString next = Run(console, u"select 6 * 7 as answer"_s);
    if (c.Mode == eomText)
      EXPECT_TRUE(next.contains(u"42"_s)) << c.Label << ": " << next.toStdString();
    else
      EXPECT_EQ(console->ResultGrid()->Model()->Text(0, 0), u"42"_s) << c.Label;
  }
}

// File > Exit (Alt+F4 sent to the focused window) while a console runs a
// statement: the user is asked before any window closes. Yes stops the run
// and the frame closes once it has ended; No leaves every window of every
// workspace as it was and the run going on.
TEST_F(QueryWindowStopTest, ExitWhileAStatementRunsAsksStopsAndExits)
{
  struct ExitCase
  {
    const char *Label;
    TePromptAnswer Answer;
  };
  const ExitCase cases[] = {{"stop and exit", TePromptAnswer::Yes}, {"stay", TePromptAnswer::No}};
  for (const ExitCase &c : cases) {
    TfrmQuery *other = SqliteConsole();
    TfrmQuery *console = SqliteConsole();
    ASSERT_TRUE(other && console) << c.Label;
    console->SetAutoCommit(true);
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame())) << c.Label;
    const QPointer<TfrmQuery> otherAlive(other);
    const QString caption = console->Caption();
    bool otherOpenAfterNo = false;
    bool consoleShownAfterNo = false;
    int workspacesAfterNo = -1;
    TcPrompt::ClearRecords();
    TcPrompt::QueueAnswer(c.Answer);
    QTimer::singleShot(700, console, [&] {
      QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : &Frame();
      QTest::keyClick(focus, Qt::Key_F4, Qt::AltModifier);
      if (c.Answer == TePromptAnswer::No) {
        otherOpenAfterNo = otherAlive && otherAlive->FormSet() && !otherAlive->SubWindow()->isMinimized();
        consoleShownAfterNo = !console->SubWindow()->isMinimized();
        workspacesAfterNo = Frame().FormSetList()->GetCount();
        // The user stops the run himself.
        QTest::mouseClick(qobject_cast<QToolButton *>(
                              console->ToolBar()->widgetForAction(console->Action(TfrmQuery::actActionStop))),
                          Qt::LeftButton);
      }
    });
    Run(console, LongStatement(false));
    const QStringList questions = PromptTexts(TePromptKind::Question);
    ASSERT_EQ(questions.size(), 1) << c.Label << ": " << questions.join(u" | "_s).toStdString();
    // The caption quotes its workspace ('...' - SQL Console): no quote is doubled.
    EXPECT_EQ(questions.first(),
              u"Information: A statement is running in %1.\nStop it and exit?"_s.arg(caption))
        << c.Label;
    EXPECT_FALSE(questions.first().contains(u"''"_s)) << c.Label;
    if (c.Answer == TePromptAnswer::Yes) {
      QElapsedTimer waited;
      waited.start();
      while (Frame().isVisible() && waited.elapsed() < 5000)
        QTest::qWait(20);
      EXPECT_FALSE(Frame().isVisible()) << c.Label << ": the exit was not resumed";
      EXPECT_EQ(Frame().FormSetList(), nullptr) << c.Label;
      CloseFrame();
    } else {
      EXPECT_TRUE(otherOpenAfterNo) << c.Label;
      EXPECT_TRUE(consoleShownAfterNo) << c.Label;
      EXPECT_EQ(workspacesAfterNo, 2) << c.Label;
      QTest::qWait(300);
      EXPECT_TRUE(Frame().isVisible()) << c.Label;
      EXPECT_TRUE(otherAlive && otherAlive->FormSet()) << c.Label;
      EXPECT_FALSE(console->SubWindow()->isMinimized()) << c.Label;
      EXPECT_EQ(Frame().FormSetList()->GetCount(), 2) << c.Label;
      CloseFrame();
    }
  }
}

// The time the SQL log gives a grid run that was stopped is the run's own:
// the message that says so waits for the user outside it.
TEST_F(QueryWindowStopTest, TheLoggedTimeOfAStoppedGridRunLeavesOutTheMessage)
{
  TfrmQuery *console = SqliteConsole();
  ASSERT_TRUE(console);
  console->SetAutoCommit(true);
  console->Action(TfrmQuery::actActionReportOutput)->trigger();
  ASSERT_EQ(console->OutputMode(), eomGrid);
  QAction *stop = console->Action(TfrmQuery::actActionStop);
  auto *button = qobject_cast<QToolButton *>(console->ToolBar()->widgetForAction(stop));
  ASSERT_TRUE(button);
  TcPrompt::ClearRecords();
  TcPrompt::QueueShowBox();
  bool boxShown = false;
  QTimer::singleShot(500, console, [&] { QTest::mouseClick(button, Qt::LeftButton); });
  // The user reads the message for two seconds, then clicks OK.
  QTimer::singleShot(2500, console, [&] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
      boxShown = true;
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    }
  });
  const QString statement = LongStatement(false);
  Run(console, statement);
  ASSERT_TRUE(boxShown);
  QTreeWidget *log = Frame().SQLLog()->List();
  ASSERT_GT(log->topLevelItemCount(), 0);
  QTreeWidgetItem *entry = log->topLevelItem(0);
  ASSERT_EQ(entry->text(TfrmSQLLog::colSQL), statement);
  bool ok = false;
  const double seconds = entry->text(TfrmSQLLog::colTime).trimmed().toDouble(&ok);
  ASSERT_TRUE(ok) << entry->text(TfrmSQLLog::colTime).toStdString();
  EXPECT_LT(seconds, 1.5);
}
