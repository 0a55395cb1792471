/*
 * Tests of the SQL Console against the PostgreSQL test server: stopping a running statement,
 * transaction visibility, errors from a failed commit or rollback, the desc and Analyze features,
 * grid cell edits, script splitting, and the question-mark operators. Most tests open a console
 * with PostgresConsole on the shared server and create uniquely named tables there; the last one
 * makes and drops a database of its own. Statements go through Run, as the user would send them,
 * while results are checked with Scalar over a separate connection, so only committed data is
 * seen. Tests that turn auto-commit off turn it back on before they end.
 */
#include "SqlConsoleWindowTestSupport.h"

#include "../ui/ResultGridTestSupport.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

using namespace Qt::StringLiterals;

using namespace consoletest;

namespace {

// What the window showed while a statement ran.
struct DuringRun
{
  // Each default is the opposite of what the test expects, so if the timer never fires during the
  // run, every expectation on these fields fails.
  bool Busy = false;
  bool StartEnabled = true;
  bool StopEnabled = false;
  bool CommitEnabled = true;
  bool ReportOutputEnabled = true;
  bool Closes = true;
};

} // namespace

using QueryWindowPostgresTest = ConsoleTest;

TEST_F(QueryWindowPostgresTest, StopDuringASleepReturnsAtOnceAndTheSessionGoesOn)
{
  TABULEX_REQUIRE_POSTGRES();
  // Both output modes are checked, each with a console of its own.
  for (const TeOutputMode mode : {eomText, eomGrid}) {
    TfrmQuery *console = PostgresConsole();
    ASSERT_TRUE(console);
    // Without auto-commit the sleep runs inside an open transaction, which the cancellation then
    // leaves in need of a rollback.
    console->SetAutoCommit(false);
    if (mode == eomGrid) {
      // The switch to grid output may prompt; the queued Yes answers it.
      TcPrompt::QueueAnswer(TePromptAnswer::Yes);
      console->Action(TfrmQuery::actActionReportOutput)->trigger();
    }
    ASSERT_EQ(console->OutputMode(), mode);

    DuringRun seen;
    // Fires 400 ms into the 10-second sleep: it records the window's state while the statement is
    // running, checks that the form refuses to close, and then presses Stop.
    QTimer::singleShot(400, console, [&] {
      seen.Busy = console->BusyShown();
      seen.StartEnabled = console->Action(TfrmQuery::actActionStart)->isEnabled();
      seen.StopEnabled = console->Action(TfrmQuery::actActionStop)->isEnabled();
      seen.CommitEnabled = console->Action(TfrmQuery::actActionCommit)->isEnabled();
      seen.ReportOutputEnabled = console->Action(TfrmQuery::actActionReportOutput)->isEnabled();
      seen.Closes = console->CloseForm();
      console->Action(TfrmQuery::actActionStop)->trigger();
    });
    QElapsedTimer timer;
    timer.start();
    Run(console, u"select pg_sleep(10)"_s);
    // 4000 ms is far below the 10-second sleep, so a run that returns this soon was cut short by
    // Stop.
    EXPECT_LT(timer.elapsed(), 4000) << int(mode);
    EXPECT_TRUE(seen.Busy);
    EXPECT_FALSE(seen.StartEnabled);
    EXPECT_TRUE(seen.StopEnabled);
    EXPECT_FALSE(seen.CommitEnabled);
    EXPECT_FALSE(seen.ReportOutputEnabled);
    EXPECT_FALSE(seen.Closes);
    EXPECT_FALSE(console->BusyShown());
    EXPECT_FALSE(console->Running());

    // The cancelled statement spoilt the transaction it ran in; rolling back
    // gives a session that works.
    if (console->Session()->InTransaction())
      console->onRollback(false);
    const QString output = Run(console, u"select 6 * 7 as answer"_s);
    if (mode == eomText)
      EXPECT_TRUE(output.contains(u"42"_s)) << output.toStdString();
    else
      EXPECT_EQ(console->ResultGrid()->Model()->Text(0, 0), u"42"_s);
    // Restored so that the next iteration and the teardown find the default.
    console->SetAutoCommit(true);
  }
}

TEST_F(QueryWindowPostgresTest, CommitAndRollbackOnTheSessionAreSeenByOthersOnlyWhenCommitted)
{
  TABULEX_REQUIRE_POSTGRES();
  // Each Scalar call on this string reads over a connection of its own, so it sees only what the
  // console has committed.
  const QString other = testenv::postgresConnectionString();
  const QString table = UniqueName(u"tx_"_s);
  TfrmQuery *console = PostgresConsole();
  ASSERT_TRUE(console);
  Run(console, u"create table %1 (x int)"_s.arg(table));
  console->SetAutoCommit(false);
  const QString count = u"select count(*) from %1"_s.arg(table);

  Run(console, u"insert into %1 values (1)"_s.arg(table));
  // The insert is still uncommitted, so the other connection counts 0.
  EXPECT_EQ(Scalar(other, count), u"0"_s);
  // Rollback asks for confirmation first; the queued Yes accepts it.
  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  console->Action(TfrmQuery::actActionRollback)->trigger();
  EXPECT_EQ(Scalar(other, count), u"0"_s);
  EXPECT_TRUE(Run(console, count).contains(u"0"_s));

  Run(console, u"insert into %1 values (2)"_s.arg(table));
  TcPrompt::ClearRecords();
  console->Action(TfrmQuery::actActionCommit)->trigger();
  EXPECT_EQ(PromptTexts(), QStringList({"Information: Transaction Commit Successful."}));
  EXPECT_EQ(Scalar(other, u"select string_agg(x::text, ',') from %1"_s.arg(table)), u"2"_s);
  console->SetAutoCommit(true);
}

TEST_F(QueryWindowPostgresTest, AFailedCommitShowsTheProvidersError)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString table = UniqueName(u"deferred_"_s);
  TfrmQuery *console = PostgresConsole();
  ASSERT_TRUE(console);
  // The unique check is deferred, so both duplicate inserts succeed and the violation only
  // surfaces when the commit runs.
  Run(console, u"create table %1 (x int unique deferrable initially deferred)"_s.arg(table));

  // From the action, without auto-commit.
  console->SetAutoCommit(false);
  Run(console, u"insert into %1 values (1); insert into %1 values (1)"_s.arg(table));
  TcPrompt::ClearRecords();
  console->Action(TfrmQuery::actActionCommit)->trigger();
  ASSERT_EQ(TcPrompt::Records().size(), 1);
  EXPECT_EQ(TcPrompt::Records().at(0).Caption, TcPrompt::CaptionError);
  EXPECT_TRUE(TcPrompt::Records().at(0).Text.startsWith(u"Transaction Commit failed:"_s));
  EXPECT_TRUE(TcPrompt::Records().at(0).Text.contains(u"duplicate key"_s))
      << TcPrompt::Records().at(0).Text.toStdString();
  // After the failed commit the session may still be in a transaction; rolling back lets the next
  // statement run.
  if (console->Session()->InTransaction())
    console->onRollback(false);
  EXPECT_TRUE(Run(console, u"select 1 as still_here"_s).contains(u"still_here"_s));

  // The commit after a run with auto-commit.
  console->SetAutoCommit(true);
  TcPrompt::ClearRecords();
  Run(console, u"insert into %1 values (2); insert into %1 values (2)"_s.arg(table));
  ASSERT_EQ(TcPrompt::Records().size(), 1);
  EXPECT_TRUE(TcPrompt::Records().at(0).Text.contains(u"duplicate key"_s));
  if (console->Session()->InTransaction())
    console->onRollback(false);
  // Count 0: the duplicate pair of 1s was rolled back, and so was the auto-committed pair of 2s.
  EXPECT_EQ(Scalar(testenv::postgresConnectionString(), u"select count(*) from %1"_s.arg(table)), u"0"_s);
}

TEST_F(QueryWindowPostgresTest, AFailedRollbackShowsTheProvidersError)
{
  TABULEX_REQUIRE_POSTGRES();
  TfrmQuery *console = PostgresConsole();
  ASSERT_TRUE(console);
  console->SetAutoCommit(false);
  // The console's own backend pid is read, then that backend is terminated from another
  // connection, so the rollback that follows meets a dead session.
  AdoRecordsetPtr pid = console->Session()->GetADOConnection()->Execute(u"select pg_backend_pid()"_s);
  ASSERT_TRUE(pid && !pid->Eof());
  const QString backend = pid->Fields().Item(0).Value().toString();
  // Releases the recordset before the backend it came from is ended.
  pid.reset();
  Execute(testenv::postgresConnectionString(), u"select pg_terminate_backend(%1)"_s.arg(backend));

  TcPrompt::ClearRecords();
  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  console->Action(TfrmQuery::actActionRollback)->trigger();
  const QStringList messages = PromptTexts();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages.at(0).startsWith(u"Error: Transaction Rollback failed:"_s))
      << messages.at(0).toStdString();
  console->SetAutoCommit(true);
}

TEST_F(QueryWindowPostgresTest, DescribeAndAnalyzeWithTheShippedDefinition)
{
  TABULEX_REQUIRE_POSTGRES();
  // The mixed-case name is quoted in every statement so that the server keeps its case.
  const QString table = UniqueName(u"Described_"_s);
  TfrmQuery *console = PostgresConsole();
  ASSERT_TRUE(console);
  Run(console, u"create table \"%1\" (id int primary key, label varchar(20) not null)"_s.arg(table));
  QString output = Run(console, u"desc \"%1\""_s.arg(table));
  EXPECT_TRUE(output.contains(u"character varying(20)"_s)) << output.toStdString();
  EXPECT_TRUE(output.contains(u"label"_s)) << output.toStdString();

  // With Analyze on, the next run returns the executed query plan instead of rows.
  console->Action(TfrmQuery::actActionAnalyze)->trigger();
  output = Run(console, u"select * from \"%1\""_s.arg(table));
  EXPECT_TRUE(output.startsWith(u"QUERY PLAN"_s)) << output.toStdString();
  EXPECT_TRUE(output.contains(u"Execution Time"_s)) << output.toStdString();
}

TEST_F(QueryWindowPostgresTest, AnEditedGridCellIsInTheDatabase)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString table = UniqueName(u"grid_"_s);
  TfrmQuery *console = PostgresConsole();
  ASSERT_TRUE(console);
  Run(console, u"create table %1 (id int primary key, name text); "
               "insert into %1 select i, 'row ' || i from generate_series(1, 1000) i"_s.arg(table));
  // Grid output loads only the first page, so just PageSize of the 1000 rows are present.
  console->Action(TfrmQuery::actActionReportOutput)->trigger();
  Run(console, u"select id, name from %1 order by id"_s.arg(table));
  TDBListView *grid = console->ResultGrid();
  ASSERT_EQ(grid->Model()->rowCount(), TcDBListViewModel::PageSize);

  // The scripted editor stands in for the user and types Edited into the cell.
  gridtest::EditorScript script;
  script.Edited = u"renamed ü"_s;
  grid->SetEditorFactory(
      [&script](QWidget *) { return std::make_unique<gridtest::ScriptedEditor>(&script); });
  // Row 4 of a result ordered by id starting at 1 is id 5, the row read back below.
  gridtest::ClickCell(*grid, 1, 4);
  grid->EditCurrentCell();
  EXPECT_EQ(Scalar(testenv::postgresConnectionString(), u"select name from %1 where id = 5"_s.arg(table)),
            u"renamed ü"_s);
}

TEST_F(QueryWindowPostgresTest, ScriptsRunAsPostgresReadsThemAndNothingIsLost)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString table = UniqueName(u"split_"_s);
  TfrmQuery *console = PostgresConsole();
  ASSERT_TRUE(console);
  console->SetAutoCommit(true);
  // Brackets are no quotes here, E'...' takes a backslash, dollar quotes and
  // nested comments hold separators: every insert runs, each once.
  const QString script = u"create table %1 (n int, s text);\n"
                         "insert into %1 values (1, (array['a]b'])[1]);\n"
                         "insert into %1 values (2, E'it\\'s; --'); -- it's done\n"
                         "insert into %1 values (3, $$x; y$$);\n"
                         "/* a /* nested; */ still a comment; */ insert into %1 values (4, 'd')"_s.arg(table);
  // Each of the four inserts must run exactly once, giving one value per n in the aggregate below.
  QString output = Run(console, script);
  EXPECT_FALSE(output.contains(u"Error"_s)) << output.toStdString();
  EXPECT_EQ(Scalar(testenv::postgresConnectionString(),
                   u"select string_agg(n || '=' || s, '|' order by n) from %1"_s.arg(table)),
            u"1=a]b|2=it's; --|3=x; y|4=d"_s);

  // "//" is no comment: the server refuses it, and the statement after it is
  // sent rather than swallowed.
  console->SetAutoCommit(false);
  // Without auto-commit the failing statement leaves the transaction open, hence the rollback
  // further down.
  output = Run(console, u"select 7 // 2; select 'after' as tail"_s);
  EXPECT_TRUE(output.contains(u"Error Executing [select 7 // 2]"_s)) << output.toStdString();
  EXPECT_TRUE(output.contains(u"tail"_s)) << output.toStdString();
  if (console->Session()->InTransaction())
    console->onRollback(false);

  // The statement under the caret is the one the product sees there.
  const QString text = u"select array['a]b'] as x; select 'caret' as here"_s;
  // With the caret at the very end of the text, the current statement is the one after the last
  // semicolon.
  PlaceCaret(console, text, int(text.size()));
  EXPECT_EQ(console->GetCurrentStatement(SplitAtSemicolon), u"select 'caret' as here"_s);
  console->SetAutoCommit(true);
}

// PostgreSQL's operators ?, ?| and ?& on jsonb and ? on hstore from the
// console: a script with Start, a query with Ctrl+E in text output and with
// Start in grid output. A new connection reads the checks as they were written.
TEST_F(QueryWindowPostgresTest, QuestionOperatorsRunAndTheChecksReadBackAsWritten)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString admin = testenv::postgresConnectionString();
  // Lower-cased because the unquoted name in create database is folded to lower case by the
  // server.
  const QString database = UniqueName(u"tabulex_q"_s).toLower();
  Execute(admin, u"create database "_s + database);
  QMap<QString, QString> values;
  // The server, port, user and password are copied from the admin string into the shipped
  // definition's connection string; only the database differs.
  for (const QString &key : {u"Server"_s, u"Port"_s, u"Uid"_s, u"Pwd"_s})
    values.insert(key, ConnectionStringValue(admin, key));
  values.insert(u"Database"_s, database);
  const QString shipped = testenv::shippedConnectionString(u"postgresql.xml"_s, values);
  TfrmQuery *console = Console(ConnectTo(ProgramFolder() + u"postgresql.xml"_s, shipped));
  ASSERT_TRUE(console);

  const QString script = u"create extension hstore;\n"
                         "create table docs (j jsonb constraint has_a check (j ? 'a'),\n"
                         "  k jsonb constraint any_xy check (k ?| array['x', 'y']),\n"
                         "  l jsonb constraint all_pq check (l ?& array['p', 'q']),\n"
                         "  h hstore constraint has_z check (h ? 'z'));\n"
                         "insert into docs values ('{\"a\":1}', '{\"x\":1}', '{\"p\":1,\"q\":1}', 'z=>1')"_s;
  const QString output = Run(console, script);
  // "rror" catches both "Error" and "error".
  EXPECT_FALSE(output.contains(u"rror"_s)) << output.toStdString();

  const QString query =
      u"select j ? 'a' as q1, k ?| array['y'] as q2, l ?& array['p', 'q'] as q3, h ? 'z' as q4 from docs"_s;
  QsciScintilla *editor = FocusEditor(console, query);
  // Ctrl+E runs the query in the text output mode the new console starts in.
  QTest::keyClick(editor, Qt::Key_E, Qt::ControlModifier);
  // The expected row is true false true true: k holds only the key x, so ?| array['y'] is false,
  // while each other check matches its key.
  static const QRegularExpression row(u"\\ntrue\\s+false\\s+true\\s+true\\s*\\n"_s);
  EXPECT_TRUE(row.match(console->ResultText()).hasMatch()) << console->ResultText().toStdString();

  TcPrompt::QueueAnswer(TePromptAnswer::Yes);
  console->Action(TfrmQuery::actActionReportOutput)->trigger();
  ASSERT_EQ(console->OutputMode(), eomGrid);
  Run(console, query);
  QStringList cells;
  for (int column = 0; column < 4; ++column)
    cells << console->ResultGrid()->Model()->Text(0, column);
  EXPECT_EQ(cells, QStringList({"true", "false", "true", "true"}));

  // The checks come back in the server's canonical form, with explicit text casts and ARRAY
  // written in capitals.
  EXPECT_EQ(Scalar(shipped, u"select string_agg(conname || ': ' || pg_get_constraintdef(oid), ' | ' "
                            "order by conname) from pg_constraint where conrelid = 'docs'::regclass"_s),
            u"all_pq: CHECK ((l ?& ARRAY['p'::text, 'q'::text])) | any_xy: CHECK ((k ?| ARRAY['x'::text, "
            "'y'::text])) | has_a: CHECK ((j ? 'a'::text)) | has_z: CHECK ((h ? 'z'::text))"_s);
  // The frame is closed first so the console's connection to the database ends before the drop;
  // with (force) ends any other connection still open.
  CloseFrame();
  Execute(admin, u"drop database %1 with (force)"_s.arg(database));
}
