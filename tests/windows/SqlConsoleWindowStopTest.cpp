// Stop, clicked on the console's tool bar, ends a statement that would run for
// long, in text and grid output on both products, and the session goes on.
#include "SqlConsoleWindowTestSupport.h"

#include "../ui/ResultGridTestSupport.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QToolButton>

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
