/*
 * Drives a SQL Console window through what a user does with it and checks each outcome in the
 * editor, the result pane or grid, the recorded prompts, the frame's status line and log, and a
 * second connection that reads the database. The areas covered are running the selection or the
 * statement under the caret, commit and rollback with and without auto-commit, the describe and
 * analyze features, text and grid output, spooling, saved queries, find and replace, case changes
 * and keyboard shortcuts. Each test opens its console through the ConsoleTest fixture, mostly on
 * SQLite through SqliteConsole or ManualCommitConsole. Questions are answered ahead of time by
 * queueing replies with TcPrompt, and its records then show what was asked. Reading back through
 * Scalar on the console's connection string shows only committed work, which is how pending work
 * is told apart from committed work. Several tests set auto-commit back on, or close their
 * console, before going on.
 */
#include "SqlConsoleWindowTestSupport.h"

#include "../ui/ResultGridTestSupport.h"
#include "engine/statements/Favorite.h"
#include "windows/query/SavedQueriesWindow.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

using namespace Qt::StringLiterals;

using namespace consoletest;

namespace {

// The paragraph mark as a one-character string, used to build the exact editor text expected after
// a log entry is sent back or a mark is inserted.
const QString Pilcrow = QString(PilcrowChar);

// Reads a file as UTF-8. A file that cannot be opened gives the text "<missing>" rather than an
// empty string, so an expectation on an absent spool or favorites file fails with a visible value.
QString FileText(const QString &path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : u"<missing>"_s;
}

// Closed windows are freed from the event loop.
void ProcessPending()
{
  // Repeated because handling one round's events can post new deferred deletions, and a single
  // pass would leave those queued with a QPointer to the closed window still set.
  for (int i = 0; i < 3; ++i) {
    // Deferred deletes are sent explicitly, because deleteLater requests queued at the current
    // loop level are not delivered by processEvents alone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
}

} // namespace

using QueryWindowTest = ConsoleTest;

// The console's session is a connection of its own: its ADO connection differs from the
// workspace's, only it holds an open transaction, and both the result grid and the executor work
// on it.
TEST_F(QueryWindowTest, OpensOnASessionOfItsOwnWithATransactionOpen)
{
  TfrmQuery *console = SqliteConsole();
  ASSERT_TRUE(console);
  TcFormSet *workspace = console->FormSet();
  EXPECT_TRUE(console->Session()->GetConnected());
  EXPECT_NE(console->Session()->GetADOConnection(), workspace->Connection()->GetADOConnection());
  EXPECT_TRUE(console->Session()->InTransaction());
  EXPECT_FALSE(workspace->Connection()->InTransaction());
  EXPECT_EQ(console->ResultGrid()->Connection(), console->Session()->GetADOConnection());
  EXPECT_EQ(console->Executor()->Connection(), console->Session());
  EXPECT_TRUE(console->AutoCommit());
  // The session's connect went to the workspace's log, under the one title
  // the workspace has.
  EXPECT_EQ(LogTexts(Frame()).filter(u"Connected to"_s),
            QStringList(2, u"Connected to '%1'"_s.arg(workspace->GetText())));
  // The log check above expects two identical lines, the workspace's connect and the session's,
  // under GetText. That check would pass with an '@'-prefixed title too, so this line rules one
  // out.
  EXPECT_FALSE(workspace->GetText().startsWith(u'@'));

  // The menus merged into the frame, in order, are exactly the console's four, with their
  // access-key ampersands in the captions.
  QStringList captions;
  for (QMenu *menu : Frame().MergedMenus())
    captions << menu->title();
  EXPECT_EQ(captions, QStringList({"&Edit", "&Tools", "Act&ion", "F&avorites"}));
  EXPECT_TRUE(console->ToolBar()->isVisible());
  // A fresh console starts in text output: the result pane is shown, the grid is hidden and no
  // busy indicator is up.
  EXPECT_FALSE(console->BusyShown());
  EXPECT_FALSE(console->ResultGrid()->isVisible());
  EXPECT_TRUE(console->ResultPane()->isVisible());

  // Text output lines up its columns whatever face the preference names.
  TcFont proportional;
  // A proportional face is named on purpose, so the width check below tells whether the pane kept
  // the named face or put a fixed-pitch one in its place.
  proportional.Name = u"DejaVu Sans"_s;
  Frame().Preferences()->SetPrefFont(u"SQL Console & SQL Plan Console Font"_s, proportional);
  // Called directly so the changed preference is applied before the font is measured.
  console->onPreferenceChange();
  const QFontMetrics metrics(console->ResultPane()->font());
  // Equal advances for 'i' and 'W' hold in a fixed-pitch font and not in DejaVu Sans.
  EXPECT_EQ(metrics.horizontalAdvance(u'i'), metrics.horizontalAdvance(u'W'));
}

// Only the exact upper-case text FALSE turns auto-commit off. Empty text, lower-case false, TRUE
// and 0 all leave it on.
TEST_F(QueryWindowTest, TransactionAutoCommitIsOffOnlyForExactlyFalse)
{
  const struct
  {
    const char *value;
    bool autoCommit;
  } cases[] = {{"", true}, {"FALSE", false}, {"false", true}, {"TRUE", true}, {"0", true}};
  for (const auto &c : cases) {
    Frame().Preferences()->SetPrefValue(u"Transaction AutoCommit"_s, QString::fromLatin1(c.value));
    TfrmQuery *console = SqliteConsole();
    ASSERT_TRUE(console) << c.value;
    EXPECT_EQ(console->AutoCommit(), c.autoCommit) << c.value;
    // The console of the FALSE case is put back into auto-commit before the next preference value
    // is tried.
    console->SetAutoCommit(true);
  }
}

TEST_F(QueryWindowTest, RunsTheSelectionOrTheStatementUnderTheCaret)
{
  TfrmQuery *console = SqliteConsole();
  ASSERT_TRUE(console);
  // Non-ASCII text before the caret: QScintilla counts bytes, the console characters.
  const QString text = u"select 1 as a;\nselect 'ü€𝄞' as b;\nselect 3 as c"_s;
  // Character index of "as b": a caret inside the second statement, and, plus four, the end of a
  // selection that stops right after it.
  const int second = int(text.indexOf(u"as b"_s));
  // Each case is a caret index, an optional selection end (both counted in characters) and the
  // text GetCurrentStatement must give. A caret at 0 with an empty selection still picks the first
  // statement.
  const struct
  {
    int caret;
    int selectionEnd; // -1: nothing selected
    QString expected;
  } cases[] = {
      {3, -1, u"select 1 as a"_s},
      {second, -1, u"select 'ü€𝄞' as b"_s},
      {int(text.size()), -1, u"select 3 as c"_s},
      {0, 0, u"select 1 as a"_s},
      // A selection runs exactly as selected, across separators too.
      {7, second + 4, u"1 as a;\nselect 'ü€𝄞' as b"_s},
  };
  for (const auto &c : cases) {
    console->SqlEditor()->setText(text);
    // Without a selection end the caret is passed as both ends, an empty selection at that index.
    // The emoji and accented letters before the second statement make byte and character positions
    // differ from there on.
    EditorSelectIndexes(console->SqlEditor(), c.caret, c.selectionEnd < 0 ? c.caret : c.selectionEnd);
    EXPECT_EQ(TrimText(console->GetCurrentStatement(SplitAtSemicolon)), c.expected) << c.caret;
  }

  // Both selected statements run; without a selection only the caret's does.
  const QString script = u"select 1 as first_col; select 'ü' as second_col"_s;
  // Run with the whole script: both column headings appear, so both statements ran.
  QString output = Run(console, script);
  EXPECT_TRUE(output.contains(u"first_col"_s)) << output.toStdString();
  EXPECT_TRUE(output.contains(u"second_col"_s)) << output.toStdString();
  // Caret at the script's end with nothing selected: only the last statement runs, so first_col is
  // absent while the second's ü shows.
  PlaceCaret(console, script, int(script.size()));
  // The action is triggered directly rather than through Run, so only the caret placed above
  // decides what runs.
  console->Action(TfrmQuery::actActionStart)->trigger();
  output = console->ResultText();
  EXPECT_FALSE(output.contains(u"first_col"_s)) << output.toStdString();
  EXPECT_TRUE(output.contains(u"ü"_s)) << output.toStdString();
}

TEST_F(QueryWindowTest, ScriptsRunAsSqliteReadsThemAndNothingIsLost)
{
  QString connectionString;
  TfrmQuery *console = SqliteConsole(&connectionString);
  ASSERT_TRUE(console);
  // Auto-commit must be on so every insert is committed and visible to the second connection
  // below.
  ASSERT_TRUE(console->AutoCommit());
  // Both quoted-name forms, a block comment that ends at its first close, and
  // "//", which is no comment: every insert runs, each once.
  const QString script = u"create table probe (n int, s text);\n"
                         "insert into [probe] values (1, 'a;b');\n"
                         "insert into `probe` values (2, 'c -- d'); -- it's done\n"
                         "/* a /* b */ insert into \"probe\" values (3, 'e/*f');\n"
                         "select 1 // 2; insert into probe values (4, 'g')"_s;
  const QString output = Run(console, script);
  // SQLite does not treat // as a comment, so "select 1 // 2" fails as one statement and is
  // reported exactly once. The insert after its semicolon still runs.
  EXPECT_TRUE(output.contains(u"Error Executing [select 1 // 2]"_s)) << output.toStdString();
  EXPECT_EQ(output.count(u"Error Executing"_s), 1) << output.toStdString();
  // group_concat over the rows ordered by n gives one string. All four inserts are there, each
  // once, with the semicolons, dashes and comment openers inside their literals kept.
  EXPECT_EQ(Scalar(connectionString,
                   u"select group_concat(n || '=' || s, '|') from (select n, s from probe order by n)"_s),
            u"1=a;b|2=c -- d|3=e/*f|4=g"_s);

  // The statement under the caret is the one the product sees there.
  const QString text = u"select 1 // 2; select 'caret' as here"_s;
  // The splitter used for the caret agrees with the script runner: the // hides nothing, so the
  // statement after the semicolon is the current one.
  PlaceCaret(console, text, int(text.size()));
  EXPECT_EQ(console->GetCurrentStatement(SplitAtSemicolon), u"select 'caret' as here"_s);
}

TEST_F(QueryWindowTest, DescribeRunsTheDefinitionsTextForTheNamedTable)
{
  TfrmQuery *console = SqliteConsole();
  ASSERT_TRUE(console);
  // The second table's name holds a quote, for the doubling checked below.
  Run(console, u"create table items (id integer primary key, label text not null); "
               "create table \"it's\" (quoted_col int)"_s);
  // desc with a table name is replaced by the definition's describe text. The Nullable heading in
  // the output shows the rewritten statement ran, not the typed one.
  QString output = Run(console, u"desc items"_s);
  EXPECT_TRUE(output.contains(u"Nullable"_s)) << output.toStdString();
  EXPECT_TRUE(output.contains(u"label"_s)) << output.toStdString();
  // The name goes into the definition's literal with its quote doubled.
  output = Run(console, u"describe \"it's\""_s);
  EXPECT_TRUE(output.contains(u"quoted_col"_s)) << output.toStdString();
  // No name: the statement runs as typed (and fails as such).
  output = Run(console, u"desc"_s);
  EXPECT_FALSE(output.contains(u"Nullable"_s)) << output.toStdString();

  // Without the feature the statement runs as typed.
  TfrmQuery *plain = SqliteConsole(nullptr, SqliteDefinitionWith({}));
  ASSERT_TRUE(plain);
  Run(plain, u"create table items (id integer)"_s);
  output = Run(plain, u"desc items"_s);
  EXPECT_FALSE(output.contains(u"Nullable"_s)) << output.toStdString();
  // The output quotes the unchanged text, which the database then rejects.
  EXPECT_TRUE(output.contains(u"desc items"_s)) << output.toStdString();
  EXPECT_FALSE(plain->Action(TfrmQuery::actActionAnalyze)->isEnabled());
}

TEST_F(QueryWindowTest, AnalyzeShowsOnlyTheLastVisibleStep)
{
  // Three steps: a visible select, a hidden create table, and a last step without VISIBLE whose
  // [SQL] is replaced by the user's statement. With "select 6 * 7" that last step yields "last
  // step: 42", and only its rows reach the output, under the Step heading.
  const QString definition =
      SqliteDefinitionWith(u"<FEATURE TYPE=\"ANALYZE\">\n"
                           "  <FIELD NAME=\"Step\" WIDTH=\"30\"/>\n"
                           "  <SQL VISIBLE=\"TRUE\">select 'first step' as s</SQL>\n"
                           "  <SQL VISIBLE=\"FALSE\">create table seen_by_hidden_step (x int)</SQL>\n"
                           "  <SQL>select 'last step: ' || ([SQL]) as s</SQL>\n"
                           "</FEATURE>"_s);
  QString connection;
  TfrmQuery *console = SqliteConsole(&connection, definition);
  ASSERT_TRUE(console);
  QAction *analyze = console->Action(TfrmQuery::actActionAnalyze);
  ASSERT_TRUE(analyze->isEnabled());
  // Checking the action turns analyze mode on. The same trigger further down turns it off.
  analyze->trigger();
  EXPECT_TRUE(console->AnalyzeMode());
  EXPECT_TRUE(analyze->isChecked());

  const QString output = Run(console, u"select 6 * 7"_s);
  EXPECT_TRUE(output.contains(u"last step: 42"_s)) << output.toStdString();
  // The output begins with the Step heading and has no Success. line: neither the first step's
  // rows nor a plain run's status is shown.
  EXPECT_TRUE(output.startsWith(u"Step "_s)) << output.toStdString();
  EXPECT_FALSE(output.contains(u"first step"_s)) << output.toStdString();
  EXPECT_FALSE(output.contains(u"Success."_s)) << output.toStdString();
  // The hidden step ran, on the console's session.
  EXPECT_EQ(Scalar(connection, u"select count(*) from sqlite_master where name = "
                               "'seen_by_hidden_step'"_s),
            u"1"_s);

  // Off again, a run shows the statement's own column heading.
  analyze->trigger();
  EXPECT_FALSE(console->AnalyzeMode());
  EXPECT_TRUE(Run(console, u"select 6 * 7 as answer"_s).contains(u"answer"_s));
}

TEST_F(QueryWindowTest, AnalyzeWithTheShippedDefinitionShowsTheQueryPlan)
{
  TfrmQuery *console = SqliteConsole();
  ASSERT_TRUE(console);
  Run(console, u"create table items (id integer primary key, label text)"_s);
  console->Action(TfrmQuery::actActionAnalyze)->trigger();
  // With the default definition, analyze returns SQLite's query-plan rows, whose detail column
  // names the table searched.
  const QString output = Run(console, u"select label from items where id = 3"_s);
  EXPECT_TRUE(output.contains(u"detail"_s)) << output.toStdString();
  EXPECT_TRUE(output.contains(u"items"_s)) << output.toStdString();
}

TEST_F(QueryWindowTest, CommitAndRollbackWithAutoCommitOff)
{
  QString connection;
  TfrmQuery *console = SqliteConsole(&connection);
  ASSERT_TRUE(console);
  Run(console, u"create table t (x int)"_s);
  QAction *commit = console->Action(TfrmQuery::actActionCommit);
  QAction *rollback = console->Action(TfrmQuery::actActionRollback);
  // Under auto-commit there is nothing to commit, so Commit is disabled. Turning auto-commit off
  // enables both Commit and Rollback.
  EXPECT_FALSE(commit->isEnabled());
  console->Action(TfrmQuery::actActionAutoCommit)->trigger();
  EXPECT_FALSE(console->AutoCommit());
  EXPECT_TRUE(commit->isEnabled());
  EXPECT_TRUE(rollback->isEnabled());

  Run(console, u"insert into t values (1)"_s);
  // The insert stays invisible to the other connection until it is committed.
  EXPECT_EQ(Scalar(connection, u"select count(*) from t"_s), u"0"_s);
  // Answering No keeps the work.
  TcPrompt::QueueAnswer(TePromptAnswer::No);
  rollback->trigger();
  EXPECT_TRUE(console->Session()->InTransaction());
  TcPrompt::ClearRecords();
  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  // Yes rolls back. The question is recorded with its kind, the success message as a separate
  // record, and the session is at once in a new transaction.
  rollback->trigger();
  EXPECT_EQ(PromptTexts(TePromptKind::Question), QStringList({"Information: Rollback Transaction?"}));
  EXPECT_EQ(PromptTexts(), QStringList({"Information: Transaction Rollback Successful."}));
  EXPECT_TRUE(console->Session()->InTransaction());
  EXPECT_EQ(Scalar(connection, u"select count(*) from t"_s), u"0"_s);

  Run(console, u"insert into t values (2)"_s);
  TcPrompt::ClearRecords();
  // Commit records only its success message, opens a new transaction, and the other connection
  // then reads row 2.
  commit->trigger();
  EXPECT_EQ(PromptTexts(), QStringList({"Information: Transaction Commit Successful."}));
  EXPECT_TRUE(console->Session()->InTransaction());
  EXPECT_EQ(Scalar(connection, u"select group_concat(x) from t"_s), u"2"_s);

  // With auto-commit every run commits.
  console->SetAutoCommit(true);
  // With auto-commit back on Commit is disabled, and the next insert is visible at once next to
  // the committed 2.
  EXPECT_FALSE(commit->isEnabled());
  Run(console, u"insert into t values (3)"_s);
  EXPECT_EQ(Scalar(connection, u"select group_concat(x) from t"_s), u"2,3"_s);
}

TEST_F(QueryWindowTest, WithoutTransactionsEveryStatementCommitsAndNothingIsAsked)
{
  QString connection;
  // The definition without transactions: even with auto-commit set off the session opens none, and
  // the three transaction actions are disabled.
  TfrmQuery *console = SqliteConsole(&connection, SqliteDefinitionWith({}, false));
  ASSERT_TRUE(console);
  console->SetAutoCommit(false);
  EXPECT_FALSE(console->Session()->InTransaction());
  for (const TfrmQuery::TeAction id :
       {TfrmQuery::actActionAutoCommit, TfrmQuery::actActionCommit, TfrmQuery::actActionRollback})
    EXPECT_FALSE(console->Action(id)->isEnabled()) << id;
  // Both statements are committed as they run, so the other connection counts the row.
  Run(console, u"create table t (x int); insert into t values (1)"_s);
  EXPECT_EQ(Scalar(connection, u"select count(*) from t"_s), u"1"_s);
  TcPrompt::ClearRecords();
  // Switching to grid output and back, then closing, are the points where pending work would be
  // asked about. Here nothing is asked at any of them.
  console->Action(TfrmQuery::actActionReportOutput)->trigger();
  console->Action(TfrmQuery::actActionReportOutput)->trigger();
  EXPECT_FALSE(console->Session()->InTransaction());
  EXPECT_TRUE(console->CloseWindow());
  EXPECT_TRUE(TcPrompt::Records().isEmpty());
}

TEST_F(QueryWindowTest, ClosingWithPendingWorkAsksWhatToDoWithIt)
{
  const struct
  {
    TePromptAnswer answer;
    bool closes;
    const char *rows;
  } cases[] = {{TePromptAnswer::Cancel, false, "0"},
               {TePromptAnswer::No, true, "0"},
               {TePromptAnswer::Yes, true, "1"}};
  for (const auto &c : cases) {
    QString connection;
    // Auto-commit is off and table t exists, since the insert below runs without creating it.
    TfrmQuery *console = ManualCommitConsole(&connection);
    ASSERT_TRUE(console);
    Run(console, u"insert into t values (1)"_s);
    const QPointer<TfrmQuery> alive(console);
    TcPrompt::ClearRecords();
    TcPrompt::QueueAnswer(c.answer);
    // CloseWindow returns whether the window went away. Exactly one question is asked in every
    // case.
    EXPECT_EQ(console->CloseWindow(), c.closes);
    QApplication::processEvents();
    EXPECT_EQ(PromptTexts(TePromptKind::Question).size(), 1);
    if (c.closes) {
      // The closed window is deleted later, so pending deletions are processed before the QPointer
      // is checked.
      ProcessPending();
      EXPECT_FALSE(alive);
    } else {
      ASSERT_TRUE(alive);
      EXPECT_TRUE(console->Session()->InTransaction());
      EXPECT_TRUE(console->Action(TfrmQuery::actActionCommit)->isEnabled());
    }
    // Only Yes leaves a row for the other connection. No rolls back, and Cancel leaves the insert
    // uncommitted.
    EXPECT_EQ(Scalar(connection, u"select count(*) from t"_s), QString::fromLatin1(c.rows));
    // A window kept by Cancel is closed with No, so no open transaction carries over into the next
    // case.
    if (alive) {
      TcPrompt::QueueAnswer(TePromptAnswer::No);
      EXPECT_TRUE(console->CloseWindow());
      ProcessPending();
    }
  }
}

// Keys typed just before the commit question came up (Enter, "y", Space
// meant for the editor) do not answer it; a key pressed once the box has been
// up for a moment does.
TEST_F(QueryWindowTest, KeysTypedBeforeTheCommitQuestionAppearsDoNotAnswerIt)
{
  enum TeTrigger { GridOutput, Closing };
  const struct
  {
    const char *name;
    TeTrigger trigger;
  } cases[] = {{"switching to grid output", GridOutput}, {"closing", Closing}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QString connection;
    TfrmQuery *console = ManualCommitConsole(&connection);
    ASSERT_TRUE(console);
    Run(console, u"insert into t values (1)"_s);
    // The editor takes focus and gets typed text, so early keys would land there if the box did
    // not take them.
    QsciScintilla *editor = FocusEditor(console, {});
    QTest::keyClicks(editor, u"select 1"_s);
    const QPointer<TfrmQuery> alive(console);
    TcPrompt::ClearRecords();
    // The next question is shown as a real message box rather than answered from the queue.
    TcPrompt::QueueShowBox();

    QPointer<QMessageBox> box;
    bool shown = false;
    bool earlyKeysLeftItOpen = false;
    // Polls every 5 ms while the trigger below waits inside the box's own event loop. It first
    // waits for the box, then sends the early keys, then waits out the guard and answers with N.
    QTimer watch;
    QElapsedTimer waited;
    waited.start();
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!box) {
        // Up means shown with the keyboard focus: where typed keys now go.
        box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // A modal box that does not hold the focus is not up yet, so it is dropped and looked for
        // again on the next tick.
        if (box && !box->isAncestorOf(QApplication::focusWidget()))
          box = nullptr;
        if (!box) {
          // After five seconds without a box the polling stops, and the assertion on shown then
          // fails.
          if (waited.elapsed() > 5000)
            watch.stop();
          return;
        }
        shown = true;
        // Return, Y, Space and Escape are each a key that could answer a message box. Each is sent
        // only while the box still holds the focus.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Y, Qt::Key_Space, Qt::Key_Escape})
          if (box && box->isAncestorOf(QApplication::focusWidget()))
            QTest::keyClick(QApplication::focusWidget(), key);
        QApplication::processEvents();
        // The box is still visible only if none of the early keys answered it.
        earlyKeysLeftItOpen = box && box->isVisible();
        // The clock restarts so the guard is timed from the moment the box was up.
        waited.restart();
        return;
      }
      // The guard's length plus 100 ms of margin, so the N key arrives once the guard has surely
      // passed.
      if (waited.elapsed() < TcPrompt::TypeAheadGuardMs + 100)
        return;
      watch.stop();
      if (box && box->isAncestorOf(QApplication::focusWidget()))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N);
      // Never leave the test waiting on a box the key did not close.
      QTimer::singleShot(2000, [box] {
        if (box && box->isVisible())
          box->reject();
      });
    });
    watch.start();
    // Both triggers block until the question is answered, and the timer above runs inside that
    // wait.
    if (c.trigger == GridOutput)
      console->Action(TfrmQuery::actActionReportOutput)->trigger();
    else
      EXPECT_TRUE(console->CloseWindow());
    watch.stop();
    ASSERT_TRUE(shown) << "the question was never shown";
    // No queued reply is left over, so the box was answered by the key.
    EXPECT_EQ(TcPrompt::PendingReplies(), 0);
    EXPECT_TRUE(earlyKeysLeftItOpen) << "keys typed before it came up answered it";
    EXPECT_EQ(PromptTexts(TePromptKind::Question).size(), 1);
    // N answered No: the insert is rolled back and the window goes on.
    EXPECT_EQ(Scalar(connection, u"select count(*) from t"_s), u"0"_s);
    // In grid output no transaction is reopened after the rollback. The editor still holds only
    // what was typed before the box, so no early key reached it.
    if (c.trigger == GridOutput) {
      EXPECT_EQ(console->OutputMode(), eomGrid);
      EXPECT_FALSE(console->Session()->InTransaction());
      EXPECT_EQ(editor->text(), u"select 1"_s);
      EXPECT_TRUE(console->CloseWindow()) << "nothing pending in grid output";
    }
    ProcessPending();
    EXPECT_FALSE(alive);
  }
}

TEST_F(QueryWindowTest, AnExceptionDuringARunIsShownAndSaysWhatHappenedToTheTransaction)
{
  QString connection;
  TfrmQuery *console = SqliteConsole(&connection);
  ASSERT_TRUE(console);
  Run(console, u"create table t (x int)"_s);

  // An unterminated string in the selection fails while the runner splits it.
  TcPrompt::ClearRecords();
  // Row 1 does not survive. Splitting fails on the unterminated string, one exception prompt
  // reports it, and because auto-commit is on the prompt notes the rollback.
  Run(console, u"insert into t values (1); select 'open"_s);
  ASSERT_EQ(TcPrompt::Records().size(), 1);
  EXPECT_EQ(TcPrompt::Records().at(0).Caption, TcPrompt::CaptionException);
  EXPECT_TRUE(TcPrompt::Records().at(0).Text.contains(u"Unterminated String"_s));
  EXPECT_TRUE(TcPrompt::Records().at(0).Text.contains(u"The transaction was rolled back."_s));
  // A new transaction is open and Start is enabled again, so the console can take the next
  // statement.
  EXPECT_TRUE(console->Session()->InTransaction());
  EXPECT_TRUE(console->Action(TfrmQuery::actActionStart)->isEnabled());

  // Without auto-commit the transaction and its work stay for the user.
  console->SetAutoCommit(false);
  Run(console, u"insert into t values (2)"_s);
  TcPrompt::ClearRecords();
  Run(console, u"select 'open"_s);
  ASSERT_EQ(TcPrompt::Records().size(), 1);
  EXPECT_EQ(TcPrompt::Records().at(0).Caption, TcPrompt::CaptionException);
  // With auto-commit off the message has no rollback note, and the commit below keeps row 2.
  EXPECT_FALSE(TcPrompt::Records().at(0).Text.contains(u"rolled back"_s));
  console->Action(TfrmQuery::actActionCommit)->trigger();
  EXPECT_EQ(Scalar(connection, u"select group_concat(x) from t"_s), u"2"_s);

  // Under the caret the statement cannot even be found: shown, and nothing runs.
  TcPrompt::ClearRecords();
  PlaceCaret(console, u"select 'open"_s, 3);
  console->Action(TfrmQuery::actActionStart)->trigger();
  ASSERT_EQ(TcPrompt::Records().size(), 1);
  EXPECT_EQ(TcPrompt::Records().at(0).Caption, TcPrompt::CaptionException);
  // After the failure the console is not left running, and the override cursor set for a run has
  // been removed.
  EXPECT_FALSE(console->Running());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  console->SetAutoCommit(true);
}

TEST_F(QueryWindowTest, SwitchingToGridOutputWithPendingWorkAsks)
{
  // Cancel stays in text output with the insert pending. No and Yes switch to grid output, which
  // holds no transaction, after rolling back or committing.
  const struct
  {
    TePromptAnswer answer;
    TeOutputMode mode;
    const char *rows;
  } cases[] = {{TePromptAnswer::Cancel, eomText, "0"},
               {TePromptAnswer::No, eomGrid, "0"},
               {TePromptAnswer::Yes, eomGrid, "1"}};
  for (const auto &c : cases) {
    QString connection;
    TfrmQuery *console = ManualCommitConsole(&connection);
    ASSERT_TRUE(console);
    Run(console, u"insert into t values (1)"_s);
    TcPrompt::ClearRecords();
    TcPrompt::QueueAnswer(c.answer);
    console->Action(TfrmQuery::actActionReportOutput)->trigger();
    EXPECT_EQ(PromptTexts(TePromptKind::Question).size(), 1);
    EXPECT_EQ(console->OutputMode(), c.mode);
    // The action's check mark follows the mode actually reached, so after Cancel it is unchecked.
    EXPECT_EQ(console->Action(TfrmQuery::actActionReportOutput)->isChecked(), c.mode == eomGrid);
    // Grid output holds no transaction; text output still has the one Cancel kept.
    EXPECT_EQ(console->Session()->InTransaction(), c.mode == eomText);
    EXPECT_EQ(Scalar(connection, u"select count(*) from t"_s), QString::fromLatin1(c.rows));
    // Back to text output: a transaction again.
    if (c.mode == eomGrid) {
      // Switching back to text output opens a transaction again.
      console->Action(TfrmQuery::actActionReportOutput)->trigger();
      EXPECT_TRUE(console->Session()->InTransaction());
    }
    console->SetAutoCommit(true);
  }

  // Without auto-commit but nothing run since the last commit or rollback:
  // no question, and the empty transaction ends quietly.
  const struct
  {
    const char *name;
    TfrmQuery::TeAction settle;
  } settled[] = {{"nothing run", TfrmQuery::actActionReportOutput},
                 {"committed", TfrmQuery::actActionCommit},
                 {"rolled back", TfrmQuery::actActionRollback}};
  for (const auto &c : settled) {
    SCOPED_TRACE(c.name);
    QString connection;
    TfrmQuery *console = ManualCommitConsole(&connection);
    ASSERT_TRUE(console);
    if (c.settle != TfrmQuery::actActionReportOutput) {
      Run(console, u"insert into t values (1)"_s);
      if (c.settle == TfrmQuery::actActionRollback)
        TcPrompt::QueueAnswer(TePromptAnswer::Yes); // the rollback asks first
      console->Action(c.settle)->trigger();
      // The queued Yes must have been used up by the rollback, so it cannot answer the switch's
      // question by mistake.
      ASSERT_EQ(TcPrompt::PendingReplies(), 0);
    }
    TcPrompt::ClearRecords();
    console->Action(TfrmQuery::actActionReportOutput)->trigger();
    EXPECT_TRUE(PromptTexts(TePromptKind::Question).isEmpty());
    EXPECT_EQ(console->OutputMode(), eomGrid);
    EXPECT_FALSE(console->Session()->InTransaction());
    // Only the committed case left a row for the other connection to count.
    EXPECT_EQ(Scalar(connection, u"select count(*) from t"_s),
              c.settle == TfrmQuery::actActionCommit ? u"1"_s : u"0"_s);
    console->Action(TfrmQuery::actActionReportOutput)->trigger();
    console->SetAutoCommit(true);
  }

  // With auto-commit nothing is pending: no question.
  TfrmQuery *console = SqliteConsole();
  TcPrompt::ClearRecords();
  console->Action(TfrmQuery::actActionReportOutput)->trigger();
  EXPECT_TRUE(TcPrompt::Records().isEmpty());
  EXPECT_EQ(console->OutputMode(), eomGrid);
  EXPECT_FALSE(console->Session()->InTransaction());
  // In grid output, with auto-commit on, the auto-commit, commit and spool actions are all
  // disabled.
  EXPECT_FALSE(console->Action(TfrmQuery::actActionAutoCommit)->isEnabled());
  EXPECT_FALSE(console->Action(TfrmQuery::actActionCommit)->isEnabled());
  EXPECT_FALSE(console->Action(TfrmQuery::actActionSpool)->isEnabled());
}

TEST_F(QueryWindowTest, TextFromTheLogRunsAsLoggedAndSavedQueriesComeBackExactly)
{
  TfrmQuery *console = SqliteConsole();
  ASSERT_TRUE(console);
  TcFormSet *workspace = console->FormSet();
  // Neither entity references nor backslash sequences of a statement change.
  const QString statement = u"select 'a&amp;b' as v, 'x\\ty' as w"_s;
  // LoadSQL appends the statement with a semicolon, selects what it added and runs it. Entity
  // references and backslashes reach the database as written.
  EXPECT_TRUE(console->LoadSQL(statement, false));
  EXPECT_TRUE(console->SqlEditor()->text().endsWith(statement + QLatin1Char(';')));
  EXPECT_EQ(console->SqlEditor()->selectedText(), statement + QLatin1Char(';'));
  QString output = console->ResultText();
  EXPECT_TRUE(output.contains(u"a&amp;b"_s)) << output.toStdString();
  EXPECT_TRUE(output.contains(u"x\\ty"_s)) << output.toStdString();
  // Text of only whitespace loads nothing and returns false.
  EXPECT_FALSE(console->LoadSQL(u"  \n "_s, false));

  // An entry sent back from the SQL log holds a pilcrow: appended as it is.
  TcStatementList *log = workspace->LogEntries();
  TcStatement *entry = nullptr;
  // Finds the log entry of the statement just run; if several match, the last one wins.
  for (int i = 0; i < log->GetCount(); ++i)
    if (log->Statement(i)->GetValue().contains(u"a&amp;b"_s))
      entry = log->Statement(i);
  ASSERT_TRUE(entry);
  console->SqlEditor()->clear();
  // SendLogEntry returns the console it filled. The cleared editor gets a newline, the statement,
  // CRLF and the paragraph mark.
  ASSERT_EQ(workspace->SendLogEntry(entry, true), console);
  EXPECT_EQ(console->SqlEditor()->text(), u"\n"_s + statement + u"\r\n"_s + Pilcrow);

  // A saved query: stored encoded, given back exactly.
  TcFavorite favorites;
  const QString saved = u"select '<&>' as v, 'x\\ny' as w"_s;
  // The saved text is stored XML-encoded, and loading decodes it, so the selection equals the
  // original with a semicolon added.
  TcFavoriteItem *item = favorites.AddSQL(u"Saved"_s, XmlEncode(saved));
  console->SqlEditor()->clear();
  EXPECT_TRUE(console->LoadFavorite(item, true));
  EXPECT_EQ(console->SqlEditor()->selectedText(), saved + QLatin1Char(';'));
  // A null item loads nothing and returns false.
  EXPECT_FALSE(console->LoadFavorite(nullptr, true));
}

TEST_F(QueryWindowTest, SavedQueriesAreAddedListedAndOpened)
{
  TcFavorite &shared = TcFavorite::Shared();
  // The shared favorites are pointed at a file in the test directory; the previous path is
  // restored at the end.
  const QString previousPath = shared.FilePath();
  shared.SetFilePath(Dir() + u"/favorites.xml"_s);
  shared.LoadFromFile();
  TfrmFavorite::Install();

  TfrmQuery *console = SqliteConsole();
  ASSERT_TRUE(console);
  QMenu *menu = console->FavoritesMenu();
  QAction *add = console->Action(TfrmQuery::actFavoritesAdd);
  console->SqlEditor()->clear();
  // aboutToShow is emitted directly so the menu refreshes its actions' state as it does when
  // opened. With an empty editor, Add is disabled.
  emit menu->aboutToShow();
  EXPECT_FALSE(add->isEnabled());

  const QString statement = u"select 'a < b & ü' as saved_col"_s;
  PlaceCaret(console, statement, 3);
  emit menu->aboutToShow();
  ASSERT_TRUE(add->isEnabled());
  // The queued text answers the name prompt that Add opens, and the new item is written to the
  // file at once.
  TcPrompt::QueueText(u"My query"_s);
  add->trigger();
  ASSERT_EQ(shared.GetCount(), 1);
  EXPECT_EQ(shared.Favorite(0)->Name(), u"My query"_s);
  EXPECT_TRUE(FileText(shared.FilePath()).contains(u"My query"_s));

  // An empty heading saves nothing.
  TcPrompt::QueueText(QString());
  add->trigger();
  EXPECT_EQ(shared.GetCount(), 1);

  emit menu->aboutToShow();
  QAction *listed = nullptr;
  for (QAction *action : menu->actions())
    if (action->text().contains(u"My query"_s))
      listed = action;
  ASSERT_TRUE(listed);
  // The file read again gives the same statement, run in the console.
  shared.LoadFromFile();
  console->SqlEditor()->clear();
  emit menu->aboutToShow();
  // Looked up again after aboutToShow rebuilt the list from the file that was just reloaded.
  for (QAction *action : menu->actions())
    if (action->text().contains(u"My query"_s))
      listed = action;
  // Triggering the item loads the statement with a semicolon, selects it and runs it in the
  // console.
  listed->trigger();
  EXPECT_EQ(console->SqlEditor()->selectedText(), statement + QLatin1Char(';'));
  EXPECT_TRUE(console->ResultText().contains(u"a < b & ü"_s)) << console->ResultText().toStdString();

  // Edit opens the manager; a title renamed there is what the menu lists.
  bool managed = false;
  // The manager runs an event loop until it is closed, so this work is queued to run from inside
  // it: select the first item, rename it through a queued prompt, then close.
  QTimer::singleShot(0, [&managed] {
    for (QWidget *window : QApplication::topLevelWidgets())
      if (auto *manager = qobject_cast<TfrmFavorite *>(window); manager && manager->isVisible()) {
        managed = true;
        manager->List()->setCurrentRow(0);
        TcPrompt::QueueText(u"Renamed query"_s);
        manager->Rename();
        manager->CloseButton()->click();
      }
  });
  console->Action(TfrmQuery::actFavoritesEdit)->trigger();
  EXPECT_TRUE(managed);
  emit menu->aboutToShow();
  QStringList titles;
  for (QAction *action : menu->actions())
    titles << action->text();
  // The menu numbers its items, so the renamed first one is listed as "&1 Renamed query".
  EXPECT_TRUE(titles.contains(u"&1 Renamed query"_s)) << titles.join(u'|').toStdString();

  // A title with "&" is listed as typed, not as an access key: the menu is
  // opened with a click on its title in the frame's menu bar.
  PlaceCaret(console, statement, 3);
  emit menu->aboutToShow();
  TcPrompt::QueueText(u"Sales & Costs"_s);
  add->trigger();
  QMenuBar *bar = Frame().menuBar();
  // A click at the menu's title in the frame's bar opens the menu as a user would.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
  QApplication::processEvents();
  EXPECT_TRUE(menu->isVisible());
  QStringList shown;
  for (QAction *action : menu->actions())
    shown << action->iconText();
  menu->close();
  EXPECT_TRUE(shown.contains(u"2 Sales & Costs"_s)) << shown.join(u'|').toStdString();

  // Cleanup: the manage hook is reset, every saved query is deleted and the shared list returns to
  // its previous file.
  TcFavorite::SetManageHook({});
  while (shared.GetCount() > 0)
    shared.Delete(0);
  shared.SetFilePath(previousPath);
}

TEST_F(QueryWindowTest, GridOutputPagesEditsAndReportsItsCell)
{
  QString connection;
  TfrmQuery *console = SqliteConsole(&connection);
  ASSERT_TRUE(console);
  // 500 rows, enough that paging and sorting act on fewer rows than the table holds.
  Run(console, u"create table g (id integer primary key, name text); "
               "insert into g with recursive n(i) as (select 1 union all select i + 1 from n "
               "where i < 500) select i, 'row ' || i from n"_s);
  console->Action(TfrmQuery::actActionReportOutput)->trigger();
  ASSERT_EQ(console->OutputMode(), eomGrid);
  TDBListView *grid = console->ResultGrid();
  EXPECT_TRUE(grid->isVisible());
  EXPECT_FALSE(console->ResultPane()->isVisible());

  Run(console, u"select id, name from g order by id"_s);
  // A run fetches one page, and each FetchPage adds one more.
  EXPECT_EQ(grid->Model()->rowCount(), TcDBListViewModel::PageSize);
  grid->FetchPage();
  EXPECT_EQ(grid->Model()->rowCount(), 2 * TcDBListViewModel::PageSize);
  // Two clicks on the header: ascending, then descending; the edit below
  // reaches the row shown, not the one fetched there.
  gridtest::ClickHeader(*grid, 0);
  EXPECT_EQ(grid->Model()->Text(0, 0), u"1"_s);
  gridtest::ClickHeader(*grid, 0);
  // Sorting acts on the rows fetched so far: descending, the top row is 400, the last id fetched
  // in the two pages.
  EXPECT_EQ(grid->Model()->Text(0, 0), u"400"_s);

  // The grid's cell position goes to the frame's status line.
  gridtest::EditorScript script;
  script.Edited = u"renamed ü"_s;
  grid->SetEditorFactory(
      [&script](QWidget *) { return std::make_unique<gridtest::ScriptedEditor>(&script); });
  gridtest::ClickCell(*grid, 1, 0);
  EXPECT_EQ(Frame().PanelText(3), u" Line 1, Column 2"_s);
  // EditCurrentCell shows the factory's editor once and writes its text back to the row shown, id
  // 400.
  grid->EditCurrentCell();
  EXPECT_EQ(script.Shown, 1);
  EXPECT_EQ(Scalar(connection, u"select name from g where id = 400"_s), u"renamed ü"_s);

  // Copy in the grid copies the cell.
  console->SetActiveControl(grid);
  QAction *copy = console->Action(TfrmQuery::actEditCopy);
  ASSERT_TRUE(copy->isEnabled());
  copy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), u"renamed ü"_s);

  // Another window activated: the grid forgets its clicked cell.
  ASSERT_TRUE(grid->CellClicked());
  console->FormSet()->OpenTool(etlSQLConsole);
  // Lets the second console's activation reach the grid before its clicked cell is checked.
  QApplication::processEvents();
  ASSERT_EQ(console->FormSet()->GetFormList(etlSQLConsole)->GetCount(), 2);
  EXPECT_FALSE(grid->CellClicked());
}

TEST_F(QueryWindowTest, SpoolAppendsEveryTextRunToTheFile)
{
  TfrmQuery *console = SqliteConsole();
  ASSERT_TRUE(console);
  QAction *spool = console->Action(TfrmQuery::actActionSpool);
  // The queued text answers the file dialog, and .txt is added to a name given without an
  // extension.
  TcPrompt::QueueText(Dir() + u"/spool"_s);
  spool->trigger();
  const QString path = Dir() + u"/spool.txt"_s;
  EXPECT_EQ(console->SpoolFileName(), path);
  EXPECT_TRUE(spool->isChecked());

  const QString first = Run(console, u"  select 1 as one  "_s);
  // Each run appends the statement with its outer spaces dropped, a blank line, the run's output
  // and a newline.
  EXPECT_EQ(FileText(path), u"select 1 as one\n\n"_s + first + QLatin1Char('\n'));
  const QString second = Run(console, u"select 'zwei ü' as two"_s);
  EXPECT_EQ(FileText(path), u"select 1 as one\n\n"_s + first + QLatin1Char('\n') +
                                u"select 'zwei ü' as two\n\n"_s + second + QLatin1Char('\n'));

  // Triggered again, Spool stops: the file name is cleared and later runs leave the file as it
  // was.
  spool->trigger();
  EXPECT_TRUE(console->SpoolFileName().isEmpty());
  EXPECT_FALSE(spool->isChecked());
  const QString before = FileText(path);
  Run(console, u"select 3 as three"_s);
  EXPECT_EQ(FileText(path), before);

  // A cancelled dialog spools nothing.
  TcPrompt::QueueAnswer(TePromptAnswer::Cancel);
  spool->trigger();
  EXPECT_TRUE(console->SpoolFileName().isEmpty());

  // A file that cannot be written is reported; the output stays.
  ASSERT_TRUE(QDir(Dir()).mkdir(u"folder.txt"_s));
  TcPrompt::QueueText(Dir() + u"/folder.txt"_s);
  spool->trigger();
  ASSERT_TRUE(spool->isChecked());
  TcPrompt::ClearRecords();
  const QString output = Run(console, u"select 4 as four"_s);
  EXPECT_TRUE(output.contains(u"four"_s));
  ASSERT_EQ(TcPrompt::Records().size(), 1);
  EXPECT_TRUE(TcPrompt::Records().at(0).Text.startsWith(u"Spooling failed: "_s));
  EXPECT_EQ(TcPrompt::Records().at(0).Caption, TcPrompt::CaptionInformation);
}

TEST_F(QueryWindowTest, FindAndReplaceInTheEditor)
{
  TfrmQuery *console = SqliteConsole();
  ASSERT_TRUE(console);
  QsciScintilla *editor = console->SqlEditor();
  const QString text = u"alpha beta ülpha alpha ALPHA"_s;
  editor->setText(text);
  console->SetActiveControl(editor);
  // Nothing has been searched for yet, so Find Next is disabled.
  EXPECT_FALSE(console->Action(TfrmQuery::actEditFindNext)->isEnabled());

  // The selection becomes the search text.
  EditorSelectIndexes(editor, 0, 5);
  console->Action(TfrmQuery::actEditFind)->trigger();
  TcFindDialog *find = console->FindDialog();
  EXPECT_TRUE(find->isVisible());
  EXPECT_EQ(find->FindText(), u"alpha"_s);
  find->FindNextButton()->click();
  int start = 0;
  int end = 0;
  EditorSelectionIndexes(editor, start, end);
  EXPECT_EQ(start, 0); // a first search starts at the top
  QAction *next = console->Action(TfrmQuery::actEditFindNext);
  ASSERT_TRUE(next->isEnabled());
  QList<int> found;
  for (int i = 0; i < 3; ++i) {
    next->trigger();
    EditorSelectionIndexes(editor, start, end);
    found << start;
  }
  // Matching ignores case here: 17 is the second lower-case alpha and 23 is ALPHA, while ülpha at
  // 11 is not a match. The third search finds nothing after 23, and the caret goes to 0.
  EXPECT_EQ(found, QList<int>({17, 23, 0}));
  EXPECT_FALSE(editor->hasSelectedText()); // not found: the caret went to the start
  find->close();

  // Replace All: every match, one undo step, the count in the status line.
  console->Action(TfrmQuery::actEditReplace)->trigger();
  TcFindDialog *replace = console->ReplaceDialog();
  replace->SetFindText(u"alpha"_s);
  replace->SetReplaceText(u"alpha-alpha"_s);
  replace->ReplaceAllButton()->click();
  // All three matches, ALPHA included, are replaced as one undo step, so a single undo restores
  // the original text.
  EXPECT_EQ(editor->text(), u"alpha-alpha beta ülpha alpha-alpha alpha-alpha"_s);
  EXPECT_EQ(Frame().PanelText(3), u"Replaced 3 instances"_s);
  editor->undo();
  EXPECT_EQ(editor->text(), text);

  // With these options the search matches case: only the two lower-case alpha change, and ALPHA is
  // then replaced alone as one instance.
  replace->SetOptions({true, true, false});
  replace->SetSearched(false);
  replace->SetReplaceText(u"omega"_s);
  replace->ReplaceAllButton()->click();
  EXPECT_EQ(editor->text(), u"omega beta ülpha omega ALPHA"_s);
  replace->SetFindText(u"ALPHA"_s);
  replace->SetSearched(false);
  replace->ReplaceAllButton()->click();
  EXPECT_EQ(Frame().PanelText(3), u"Replaced 1 instance"_s);

  // A single Replace of a selection that does not match changes nothing.
  editor->setText(text);
  // The selection 6 to 10 is beta, which does not match, so Replace changes nothing. With the
  // first alpha selected, Replace changes only that one.
  EditorSelectIndexes(editor, 6, 10);
  replace->SetFindText(u"alpha"_s);
  replace->ReplaceButton()->click();
  EXPECT_EQ(editor->text(), text);
  EditorSelectIndexes(editor, 0, 5);
  replace->ReplaceButton()->click();
  EXPECT_EQ(editor->text(), u"omega beta ülpha alpha ALPHA"_s);
  replace->close();

  // The read-only pane can be searched, not replaced in.
  Run(console, u"select 'needle' as hay"_s);
  // With the read-only pane active, Find stays enabled while Replace and Paste are disabled, and
  // the find dialog searches the pane.
  console->SetActiveControl(console->ResultPane());
  EXPECT_TRUE(console->Action(TfrmQuery::actEditFind)->isEnabled());
  EXPECT_FALSE(console->Action(TfrmQuery::actEditReplace)->isEnabled());
  EXPECT_FALSE(console->Action(TfrmQuery::actEditPaste)->isEnabled());
  find->SetFindText(u"needle"_s);
  find->SetSearched(false);
  find->FindNextButton()->click();
  EXPECT_EQ(console->ResultPane()->selectedText(), u"needle"_s);
  EXPECT_FALSE(console->Action(TfrmQuery::actEditCut)->isEnabled());
  EXPECT_FALSE(console->Action(TfrmQuery::actEditUpperCase)->isEnabled());
}

TEST_F(QueryWindowTest, CaseChangesTouchOnlyAsciiLettersAndKeepTheSelection)
{
  TfrmQuery *console = SqliteConsole();
  ASSERT_TRUE(console);
  QsciScintilla *editor = console->SqlEditor();
  console->SetActiveControl(editor);
  editor->setText(u"select 'äbc ß' from t"_s);
  // 7 to 14 selects the quoted literal. Under upper case, ä and ß stay as they are, and the same
  // span is still selected afterwards.
  EditorSelectIndexes(editor, 7, 14);
  console->Action(TfrmQuery::actEditUpperCase)->trigger();
  EXPECT_EQ(editor->text(), u"select 'äBC ß' from t"_s);
  EXPECT_EQ(editor->selectedText(), u"'äBC ß'"_s);
  // Upper case over everything, then lower case, gives back the original, since only ASCII letters
  // were changed.
  editor->selectAll(true);
  console->Action(TfrmQuery::actEditUpperCase)->trigger();
  EXPECT_EQ(editor->text(), u"SELECT 'äBC ß' FROM T"_s);
  console->Action(TfrmQuery::actEditLowerCase)->trigger();
  EXPECT_EQ(editor->text(), u"select 'äbc ß' from t"_s);
  EXPECT_EQ(editor->selectedText(), editor->text());
}

TEST_F(QueryWindowTest, AParagraphMarkSplitsTheScriptThere)
{
  TfrmQuery *console = SqliteConsole();
  ASSERT_TRUE(console);
  QsciScintilla *editor = console->SqlEditor();
  console->SetActiveControl(editor);
  // Index 13 is the end of the first line, just before its newline.
  PlaceCaret(console, u"select 1 as a\n"_s, 13);
  console->Action(TfrmQuery::actAddParagraph)->trigger();
  // The mark goes in at the caret, and the newline stays after it.
  EXPECT_EQ(editor->text(), u"select 1 as a"_s + Pilcrow + QLatin1Char('\n'));
  editor->append(u"select 2 as b"_s);
  // With 7 to 8 selected (the 1), the mark goes after the selection, at index 8.
  EditorSelectIndexes(editor, 7, 8);
  console->Action(TfrmQuery::actAddParagraph)->trigger();
  EXPECT_EQ(editor->text(), u"select 1"_s + Pilcrow + u" as a"_s + Pilcrow + u"\nselect 2 as b"_s);
  // No semicolon: the two statements run one after the other because of the mark.
  editor->setText(u"select 1 as first_col"_s + Pilcrow + u"\nselect 2 as second_col"_s);
  editor->selectAll(true);
  console->Action(TfrmQuery::actActionStart)->trigger();
  const QString output = console->ResultText();
  EXPECT_TRUE(output.contains(u"first_col"_s)) << output.toStdString();
  EXPECT_TRUE(output.contains(u"second_col"_s)) << output.toStdString();
}

TEST_F(QueryWindowTest, KeyboardShortcutsActInTheConsoleInPlaceOfTheFramesEditCommands)
{
  TfrmQuery *console = SqliteConsole();
  ASSERT_TRUE(console);
  TfrmMain &frame = Frame();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  // One Edit menu in the bar, the console's, where the frame's stood.
  EXPECT_FALSE(frame.ShownFrameMenus().contains(frame.EditMenu()));
  // Index 1 of the bar, where the frame's Edit menu stood, now holds the console's Edit menu.
  const QList<QAction *> bar = frame.menuBar()->actions();
  ASSERT_GE(bar.size(), 2);
  EXPECT_EQ(bar.at(1), console->EditMenu()->menuAction());
  int frameCopies = 0;
  // Counting the frame's Copy triggers shows whether its shortcut took the key instead of the
  // console's.
  QObject::connect(frame.Action(TfrmMain::actEditCopy), &QAction::triggered, [&] { ++frameCopies; });
  QClipboard *clipboard = QApplication::clipboard();
  int clipboardChanges = 0;
  QObject::connect(clipboard, &QClipboard::dataChanged, [&] { ++clipboardChanges; });

  QsciScintilla *editor = console->SqlEditor();
  editor->setText(u"select 'typed' as keyboard"_s);
  editor->selectAll(true);
  // Focus is moved to the pane and back, with events processed each time, so the editor is the
  // focus widget before any key is sent.
  console->ResultPane()->setFocus();
  QApplication::processEvents();
  editor->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), editor);

  QTest::keyClick(editor, Qt::Key_E, Qt::ControlModifier);
  EXPECT_TRUE(console->ResultText().contains(u"keyboard"_s));

  EditorSelectIndexes(editor, 0, 6);
  clipboard->clear();
  clipboardChanges = 0;
  QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(), u"select"_s);
  // One clipboard change: the copy was made once, not by both the editor and the console.
  EXPECT_EQ(clipboardChanges, 1);
  // The editor's own binding of Ctrl+U lowers the case; the console's raises it.
  QTest::keyClick(editor, Qt::Key_U, Qt::ControlModifier);
  EXPECT_TRUE(editor->text().startsWith(u"SELECT 'typed'"_s));

  // The read-only pane leaves its keys to the console's shortcuts.
  QsciScintilla *pane = console->ResultPane();
  pane->selectAll(true);
  pane->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), pane);
  clipboard->clear();
  clipboardChanges = 0;
  // In the read-only pane, Ctrl+C copies the whole selected text through the console's command,
  // and the frame's Copy is not triggered.
  QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(), pane->text());
  EXPECT_EQ(clipboardChanges, 1);
  EXPECT_EQ(frameCopies, 0);
}

TEST_F(QueryWindowTest, StartAfterSelectAllAndTypingRunsTheTypedStatement)
{
  TfrmQuery *console = SqliteConsole();
  ASSERT_TRUE(console);
  QsciScintilla *editor = FocusEditor(console, u"select 1 as old_col"_s);

  // Everything selected and typed over: the caret stands at the very end.
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, u"select 2 as typed_col"_s);
  // Typing replaced the selection, so none remains, and Start takes the statement under the caret
  // at the text's end.
  EXPECT_FALSE(EditorHasSelection(editor));
  QTest::keyClick(editor, Qt::Key_E, Qt::ControlModifier);
  EXPECT_TRUE(console->ResultText().contains(u"typed_col"_s)) << console->ResultText().toStdString();
  // The run reached the log under exactly the typed text.
  EXPECT_TRUE(LogTexts(Frame()).contains(u"select 2 as typed_col"_s));

  // After Return too, and with a statement before it.
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, u"select 3 as first_col;"_s);
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClicks(editor, u"select '"_s);
  // ü has no key code of its own, so it is sent as a key event carrying the text.
  QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, u"\u00fc"_s, Qt::NoModifier);
  QTest::keyClicks(editor, u"' as second_col"_s);
  // After the last Return the caret stands on an empty line below the second statement, which is
  // still the one that runs.
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClick(editor, Qt::Key_E, Qt::ControlModifier);
  const QString output = console->ResultText();
  EXPECT_TRUE(output.contains(u"second_col"_s)) << output.toStdString();
  EXPECT_FALSE(output.contains(u"first_col"_s)) << output.toStdString();
}

TEST_F(QueryWindowTest, TheEditorsOwnBindingsNeverActOnTheConsolesKeys)
{
  TfrmQuery *console = SqliteConsole();
  ASSERT_TRUE(console);
  const QString text = u"select 1;\nselect 2;"_s;
  QsciScintilla *editor = FocusEditor(console, text);
  // An empty selection at index 3; SetState then updates the actions' enabled state for it.
  EditorSelectIndexes(editor, 3, 3);
  console->SetState();

  // Nothing selected: Lower Case is disabled; nothing runs: Stop is. The
  // editor would cut the line on Ctrl+L and duplicate it on Ctrl+D.
  ASSERT_FALSE(console->Action(TfrmQuery::actEditLowerCase)->isEnabled());
  ASSERT_FALSE(console->Action(TfrmQuery::actActionStop)->isEnabled());
  // With their console actions disabled, Ctrl+L, Ctrl+D and Ctrl+U leave the text as it was, so
  // the editor's own bindings for those keys did not act.
  for (Qt::Key key : {Qt::Key_L, Qt::Key_D, Qt::Key_U}) {
    QTest::keyClick(editor, key, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), text) << key;
  }

  // Enabled, the console's command acts, not the editor's.
  EditorSelectIndexes(editor, 0, 6);
  console->SetState();
  ASSERT_TRUE(console->Action(TfrmQuery::actEditUpperCase)->isEnabled());
  QTest::keyClick(editor, Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(editor->text(), u"SELECT 1;\nselect 2;"_s);
  // Ctrl+L now lowers the selected word back, restoring the original text.
  QTest::keyClick(editor, Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(editor->text(), text);
}

TEST_F(QueryWindowTest, EachRunShowsItsOutputFromTheLeftEdge)
{
  TfrmQuery *console = SqliteConsole();
  ASSERT_TRUE(console);
  QsciScintilla *pane = console->ResultPane();
  // SCI_GETXOFFSET is the pane's horizontal scroll in pixels; 0 means the left edge is shown.
  const auto offset = [pane] { return pane->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET); };
  struct Case
  {
    const char *label;
    QString sql;
    QString shown;
  };
  // Both a narrow result and another wide one must bring the scroll back to the left edge.
  for (const Case &c :
       {Case{"a narrow result", u"select 42 as narrow"_s, u"42"_s},
        Case{"another wide one", u"select 'start ' || printf('%.300c', 'y') || ' end' as again"_s,
             u"start yyy"_s}}) {
    SCOPED_TRACE(c.label);
    QsciScintilla *editor =
        FocusEditor(console, u"select 'begin ' || printf('%.300c', 'x') || ' end' as wide"_s);
    QTest::keyClick(editor, Qt::Key_E, Qt::ControlModifier);
    // The user goes to the end of the wide line: the pane scrolls right.
    pane->setFocus();
    QApplication::processEvents();
    // The wide row's line is found by its text, since the heading lines come before it.
    int wideLine = 0;
    while (wideLine < pane->lines() && !pane->text(wideLine).contains(u"begin"_s))
      ++wideLine;
    ASSERT_LT(wideLine, pane->lines()) << console->ResultText().toStdString();
    pane->setCursorPosition(wideLine, 0);
    QTest::keyClick(pane, Qt::Key_End);
    QApplication::processEvents();
    ASSERT_GT(offset(), 0);

    editor = FocusEditor(console, c.sql);
    QTest::keyClick(editor, Qt::Key_E, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(console->ResultText().contains(c.shown)) << console->ResultText().toStdString();
    // Both the editor's offset and the scroll bar are back at 0 after the new run.
    EXPECT_EQ(offset(), 0);
    EXPECT_EQ(pane->horizontalScrollBar()->value(), 0);
  }
}

TEST_F(QueryWindowTest, AGridNotReadToItsEndLetsAnotherWriterIn)
{
  QString connection;
  TfrmQuery *console = SqliteConsole(&connection);
  ASSERT_TRUE(console);
  Run(console, u"create table g (id integer primary key, name text); "
               "insert into g with recursive n(i) as (select 1 union all select i + 1 from n "
               "where i < 1000) select i, 'row ' || i from n"_s);
  console->Action(TfrmQuery::actActionReportOutput)->trigger();
  ASSERT_EQ(console->OutputMode(), eomGrid);
  TDBListView *grid = console->ResultGrid();
  Run(console, u"select id, name from g order by id"_s);
  ASSERT_EQ(grid->Model()->rowCount(), TcDBListViewModel::PageSize);

  // Another program writes while the grid shows its pages; it waits half a
  // second at most for a lock.
  const QString database = ConnectionStringValue(connection, u"Database"_s);
  AdoConnection writer;
  writer.Open(testenv::shippedConnectionString(u"sqlite.xml"_s,
                                               {{u"Database"_s, database}, {u"Timeout"_s, u"500"_s}}));
  struct Step
  {
    const char *label;
    int changedId;
  };
  for (const Step &step : {Step{"beyond the first page", 700}, Step{"beyond the second page", 900}}) {
    SCOPED_TRACE(step.label);
    // The update must succeed within the timeout while the grid has only part of its result read.
    EXPECT_NO_THROW(writer.Execute(u"update g set name = 'changed' where id = %1"_s.arg(step.changedId)));
    // The grid shows its next page.
    ASSERT_TRUE(grid->FetchPage());
  }
  // Fetch to the end, so all 1000 rows can be compared.
  while (grid->FetchPage())
    ;
  ASSERT_EQ(grid->Model()->rowCount(), 1000);
  // Every row once, in order, as the database holds it when it was read.
  for (int row = 0; row < 1000; ++row) {
    ASSERT_EQ(grid->Model()->Text(row, 0), QString::number(row + 1)) << row;
    // Rows 700 and 900 lay beyond the pages fetched when they were updated, so they show the
    // changed name.
    const bool changed = row + 1 == 700 || row + 1 == 900;
    EXPECT_EQ(grid->Model()->Text(row, 1), changed ? u"changed"_s : u"row %1"_s.arg(row + 1)) << row;
  }
  writer.Close();
}

// The status line after Replace All keeps its count until the caret moves;
// the caret's position follows it also into the virtual space past a line's
// end, as the keys move it there.
TEST_F(QueryWindowTest, TheStatusLineFollowsReplaceAllAndTheCaretInVirtualSpace)
{
  TfrmQuery *console = SqliteConsole();
  ASSERT_TRUE(console);
  QsciScintilla *editor = FocusEditor(console, u"alpha beta alpha"_s);
  console->Action(TfrmQuery::actEditReplace)->trigger();
  TcFindDialog *replace = console->ReplaceDialog();
  replace->SetFindText(u"alpha"_s);
  replace->SetReplaceText(u"omega"_s);
  QTest::mouseClick(replace->ReplaceAllButton(), Qt::LeftButton);
  ASSERT_EQ(editor->text(), u"omega beta omega"_s);
  replace->close();
  // The wait lets pending events run; the count must still be shown afterwards, since the caret
  // has not moved.
  QTest::qWait(200);
  EXPECT_EQ(Frame().PanelText(3), u"Replaced 2 instances"_s);

  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_End);
  QTest::qWait(50);
  // Columns count from one: End on a 16-character line shows Col 17.
  EXPECT_EQ(Frame().PanelText(3), u"Line 1, Col 17"_s);
  QTest::keyClick(editor, Qt::Key_Home);
  QTest::qWait(50);
  EXPECT_EQ(Frame().PanelText(3), u"Line 1, Col 1"_s);
  QTest::keyClick(editor, Qt::Key_End);
  QTest::qWait(50);
  // Two Right presses past the end move into virtual space, so a 16-character line shows Col 19.
  QTest::keyClick(editor, Qt::Key_Right);
  QTest::keyClick(editor, Qt::Key_Right);
  QTest::qWait(50);
  EXPECT_EQ(Frame().PanelText(3), u"Line 1, Col 19"_s);
}
