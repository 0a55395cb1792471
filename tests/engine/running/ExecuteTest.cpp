// The SQL runner's text output, collected errors, logging, run states, the
// single-statement operations and the grid output seam, on SQLite and
// PostgreSQL.
#include "ExecuteTestSupport.h"

#include "engine/running/Command.h"
#include "engine/running/ExecuteInternal.h"
#include "engine/statements/StatementList.h"
#include "foundation/PreferenceLib.h"
#include "platform/Exception.h"

#include <QFile>
#include <QRegularExpression>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// One line of text output: every cell padded to its width, then a blank.
QString Line(std::initializer_list<std::pair<QString, int>> cells)
{
  // leftJustified with truncate pads short text with blanks and cuts long text to the width. For
  // example, {"id", 11} gives "id", nine blanks and the separating blank.
  QString line;
  for (const auto &[text, width] : cells)
    line += text.leftJustified(width, u' ', true) + u' ';
  return line;
}

QString Dashes(std::initializer_list<int> widths)
{
  // For example, {11, 12} gives eleven dashes, a blank, twelve dashes and a blank.
  QString line;
  for (int width : widths)
    line += QString(width, u'-') + u' ';
  return line;
}

class ExecuteTest : public ProductTest
{
protected:
  void SetUp() override
  {
    ProductTest::SetUp();
    // When the base setup skipped (for example, no PostgreSQL server) or failed, nothing of this
    // setup runs.
    if (HasFailure() || IsSkipped())
      return;
    table = TestDatabase::UniqueName(u"run_"_s);
    // A fresh, uniquely named table per test. The name column's size 12 is the width it prints at.
    db->Table(table, u"(id integer, name varchar(12))"_s);
    // Cleared so that creating the table does not count in the log checks.
    db->log.clear();
  }

  QStringList Run(const QString &sql, TeExecuteOptions options = eoReportSuccess)
  {
    // Cleared first so that Lines holds only this run. result keeps ExecuteEx's answer for the
    // test to check.
    output.Clear();
    result = runner.ExecuteEx(sql, &output, options);
    return output.Lines();
  }

  QString table;
  TcStringOutput output;
  bool result = false;
};

TEST_P(ExecuteTest, PrintsHeaderDashesPaddedRowsAndRowCount)
{
  // Integers get the width of their longest value (11), a varchar its size.
  const QString header = Line({{"id", 11}, {"name", 12}});
  const QString dashes = Dashes({11, 12});

  // An empty result still prints its header and dashes; the count line reads "(0 row)" at zero,
  // "(1 row)" at one and "(N rows)" above.
  EXPECT_EQ(Run(u"select id, name from %1"_s.arg(table)), QStringList({header, dashes, "", "(0 row)"}));
  EXPECT_TRUE(result);

  db->Exec(u"insert into %1 values (1, 'alpha')"_s.arg(table));
  EXPECT_EQ(Run(u"select id, name from %1"_s.arg(table)),
            QStringList({header, dashes, Line({{"1", 11}, {"alpha", 12}}), "", "(1 row)"}));

  // NULL, a line break and a tab become "(null)" and blanks; non-ASCII text
  // is ordinary text; a value longer than its column is cut.
  db->Exec(u"insert into %1 values (2, NULL)"_s.arg(table));
  // -2147483648 is eleven characters, exactly the id width. The newline and tab in the name print
  // as blanks.
  db->Exec(u"insert into %1 values (-2147483648, 'ca\nf\u00e9\t\u4e2d')"_s.arg(table));
  // Exactly twelve characters, so this value fills the name column with no padding.
  db->Exec(u"insert into %1 values (4, 'abcdefghijkl')"_s.arg(table));
  EXPECT_EQ(Run(u"select id, name from %1 order by id"_s.arg(table)),
            QStringList({header, dashes, Line({{"-2147483648", 11}, {u"ca f\u00e9 \u4e2d"_s, 12}}),
                         Line({{"1", 11}, {"alpha", 12}}), Line({{"2", 11}, {"(null)", 12}}),
                         Line({{"4", 11}, {"abcdefghijkl", 12}}), "", "(4 rows)"}));
}

TEST_P(ExecuteTest, ColumnWidthsComeFromTheFieldWidthPreferenceAndTheOverrides)
{
  const QString wide = TestDatabase::UniqueName(u"wide_"_s);
  db->Table(wide, u"(description varchar(300), code bigint)"_s);
  db->Exec(u"insert into %1 values ('%2', 9223372036854775807)"_s.arg(wide, QString(300, u'x')));
  const QString sql = u"select description, code from %1"_s.arg(wide);

  // 240 by default; a bigint is as wide as its longest value.
  QStringList lines = Run(sql);
  ASSERT_GE(lines.size(), 3);
  // The code column is 20 wide: the length of -9223372036854775808, the longest bigint.
  EXPECT_EQ(lines[0], Line({{"description", 240}, {"code", 20}}));
  // The 300 x's are cut to the 240-character default.
  EXPECT_EQ(lines[2], Line({{QString(240, u'x'), 240}, {"9223372036854775807", 20}}));

  TcPreferenceList preferences;
  runner.SetPreferences(&preferences);
  // Each field width setting with the width the dashes line must then show: "30" gives 30, "wide"
  // gives 240.
  const std::initializer_list<std::pair<QString, int>> settings = {{"30", 30}, {"wide", 240}};
  for (const auto &[setting, width] : settings) {
    preferences.SetPrefValue(u"SQL Console Field Width"_s, setting);
    lines = Run(sql);
    ASSERT_GE(lines.size(), 2) << setting.toStdString();
    EXPECT_EQ(lines[1], Dashes({width, 20})) << setting.toStdString();
  }

  // Overrides apply by position, whatever the column's name.
  runner.SetColumnWidth(u"Text"_s, 4);
  // Both names differ only in case. The expected output keeps the caption "Text" and takes the
  // width 5 from the second call.
  runner.SetColumnWidth(u"TEXT"_s, 5);
  lines = Run(sql);
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines[0], Line({{"Text", 5}, {"code", 20}}));
  // The 300 x's are now cut to five.
  EXPECT_EQ(lines[2], Line({{"xxxxx", 5}, {"9223372036854775807", 20}}));
  // Clear removes the width overrides along with whatever else it resets.
  runner.Clear();
  EXPECT_TRUE(runner.ColumnWidths().isEmpty());
}

// Times as the database gives them: every fraction digit and, for a type
// with a time zone, the offset in the session's zone; SQLite's own texts
// unchanged.
TEST_P(ExecuteTest, TimesPrintAsTheDatabaseGivesThem)
{
  const QString times = TestDatabase::UniqueName(u"times_"_s);
  // Session time zone (PostgreSQL), then the first line of output expected.
  QList<std::pair<QString, QString>> cases;
  if (IsPostgres()) {
    db->Table(times, u"(stamp timestamptz, plain timestamp, clock time)"_s);
    db->Exec(u"insert into %1 values ('2022-06-21 07:41:50.707316+00', '2022-06-21 07:41:50.707316', "
             "'10:00:00.5')"_s.arg(times));
    // The stamp is one instant, 07:41:50 UTC. It shows as 13:11:50 at +05:30 and as 05:11:50 at
    // -02:30, while plain and clock do not depend on the zone.
    cases = {
        {u"UTC"_s, u"2022-06-21 07:41:50.707316+00 2022-06-21 07:41:50.707316 10:00:00.5"_s},
        {u"Asia/Kolkata"_s, u"2022-06-21 13:11:50.707316+05:30 2022-06-21 07:41:50.707316 10:00:00.5"_s},
        {u"America/St_Johns"_s, u"2022-06-21 05:11:50.707316-02:30 2022-06-21 07:41:50.707316 10:00:00.5"_s}};
  } else {
    db->Table(times, u"(stamp timestamp, plain timestamp, clock time)"_s);
    db->Exec(u"insert into %1 values ('2022-06-21T07:41:50.707316+00:00', '2021-01-01 00:00:00', "
             "'10:00:00.5')"_s.arg(times));
    // SQLite prints the inserted texts unchanged, T and offset included. The empty zone means no
    // set time zone is run.
    cases = {{QString(), u"2022-06-21T07:41:50.707316+00:00 2021-01-01 00:00:00 10:00:00.5"_s}};
  }
  for (const auto &[zone, expected] : cases) {
    if (!zone.isEmpty())
      db->Exec(u"set time zone '%1'"_s.arg(zone));
    const QStringList lines = Run(u"select stamp, plain, clock from %1"_s.arg(times));
    // Header, dashes, the row, an empty line and the count line.
    ASSERT_EQ(lines.size(), 5) << lines.join(u'\n').toStdString();
    // simplified collapses the column padding to single blanks, so the expected text is the three
    // values separated by one blank.
    EXPECT_EQ(lines[2].simplified(), expected) << zone.toStdString();
  }
}

TEST_P(ExecuteTest, StatementWithoutRowsReportsSuccessAndIsLogged)
{
  EXPECT_EQ(Run(u"update %1 set name = 'x'"_s.arg(table)), QStringList({"", "Success.", ""}));
  EXPECT_TRUE(result);
  ASSERT_EQ(db->log.size(), 1);
  EXPECT_EQ(db->log[0].Text, u"update %1 set name = 'x'"_s.arg(table));
  EXPECT_EQ(db->log[0].Flag, 1);
  // ElapsedDays is measured in days, so the upper bound 10/86400 means ten seconds.
  EXPECT_GT(db->log[0].ElapsedDays, 0.0);
  EXPECT_LT(db->log[0].ElapsedDays, 10.0 / 86400.0);

  // Without eoReportSuccess only the empty footer line is printed.
  EXPECT_EQ(Run(u"update %1 set name = 'y'"_s.arg(table), {}), QStringList({""}));
}

// A statement that changes data takes effect whatever word it begins with,
// once, inside a transaction or not, as the runner and a command run it; a
// second connection sees it.
TEST_P(ExecuteTest, DataChangingStatementsBeginningWithWithTakeEffectOnce)
{
  // Reads through a second connection, so it sees only what has been committed. It formats the
  // rows as "id:name" joined by commas.
  const auto contents = [&] {
    TcConnection reader;
    reader.SetConnectionString(db->connection->ConnectionString());
    EXPECT_TRUE(reader.Connect());
    auto rs = reader.GetADOConnection()->Execute(u"select id, name from %1 order by id"_s.arg(table), nullptr,
                                                 adOpenStatic);
    QStringList rows;
    for (; !rs->Eof(); rs->MoveNext())
      rows << rs->Fields().Item(0).Value().toString() + u':' + rs->Fields().Item(1).Value().toString();
    return rows.join(u',');
  };
  struct Step
  {
    const char *sql;
    const char *after;
  };
  // Each step builds on the one before. A statement run twice would show, for example four rows
  // after the first step instead of two.
  const Step steps[] = {
      {"with s(n) as (select 1 union all select 2) insert into %1 (id, name) select n, 'row ' || n from s",
       "1:row 1,2:row 2"},
      {"with s(n) as (select 2) update %1 set name = 'two' where id in (select n from s)", "1:row 1,2:two"},
      {"with s(n) as (select 1) delete from %1 where id in (select n from s)", "2:two"},
      {"with s(n) as (select 3) insert into %1 (id, name) select n, 'three' from s returning id",
       "2:two,3:three"},
  };
  enum class Way { Synchronous, Asynchronous, Command };
  // Three ways, each with and without a transaction, make six passes over the steps.
  for (const Way way : {Way::Synchronous, Way::Asynchronous, Way::Command}) {
    for (const bool transaction : {false, true}) {
      const std::string label = std::string(way == Way::Synchronous    ? "runner"
                                            : way == Way::Asynchronous ? "asynchronous runner"
                                                                       : "command") +
                                (transaction ? ", in a transaction" : "");
      // Empties the table so that each pass starts from what the first step expects.
      db->Exec(u"delete from %1"_s.arg(table));
      runner.SetAsynchronous(way == Way::Asynchronous);
      for (const Step &step : steps) {
        const QString sql = QString::fromLatin1(step.sql).arg(table);
        if (transaction) {
          ASSERT_TRUE(db->connection->BeginTrans()) << label;
        }
        if (way == Way::Command) {
          TcCommand command;
          command.SetConnection(db->connection.get());
          command.SetSQL(TcCommand::eckText, sql);
          AdoRecordsetPtr returned = command.Execute();
          // Only the statement with returning gives an open recordset here. It is closed before
          // the check reads through the other connection.
          if (returned && (returned->State() & adStateOpen))
            returned->Close();
        } else {
          const QStringList lines = Run(sql);
          EXPECT_TRUE(result) << label << ": " << lines.join(u'\n').toStdString();
          if (sql.contains(u"returning"_s)) {
            // The returning statement's row is printed as a result, "(1 row)", and not just
            // reported as success.
            EXPECT_TRUE(lines.contains(u"(1 row)"_s)) << label << ": " << lines.join(u'\n').toStdString();
          }
        }
        if (transaction) {
          ASSERT_TRUE(db->connection->CommitTrans()) << label;
        }
        EXPECT_EQ(contents(), QString::fromLatin1(step.after)) << label << ": " << step.sql;
      }
    }
  }
  // Put back so the later part and other tests run synchronously.
  runner.SetAsynchronous(false);

  // A setting SQLite takes from a PRAGMA without result columns.
  if (!IsPostgres()) {
    // Checked through a second connection, then set back to 0, SQLite's default user_version.
    Run(u"pragma user_version = 7"_s);
    TcConnection reader;
    reader.SetConnectionString(db->connection->ConnectionString());
    ASSERT_TRUE(reader.Connect());
    EXPECT_EQ(reader.GetADOConnection()->Execute(u"pragma user_version"_s)->Fields().Item(0).Value().toInt(),
              7);
    Run(u"pragma user_version = 0"_s);
  }
}

TEST_P(ExecuteTest, FailedStatementsAreCollectedPrintedAfterTheNextResultAndLogged)
{
  db->Exec(u"insert into %1 values (7, 'seven')"_s.arg(table));
  const QString bad1 = u"select * from nosuch_one"_s;
  const QString bad2 = u"select * from nosuch_two"_s;
  const QString good = u"select id from %1"_s.arg(table);
  // Two failing statements before one good one, so the run's result is false.
  const QStringList lines = Run(bad1 + u';' + bad2 + u';' + good);
  EXPECT_FALSE(result);

  ASSERT_GE(lines.size(), 9) << lines.join(u'\n').toStdString();
  // The good statement's listing and an empty line come first: the two collected errors are
  // printed after it, not where they happened.
  EXPECT_EQ(lines.mid(0, 6),
            QStringList({Line({{"id", 11}}), Dashes({11}), Line({{"7", 11}}), "", "(1 row)", ""}));
  // One block per failed statement, each on lines of its own.
  EXPECT_EQ(lines[6], u"Error Executing [%1]"_s.arg(bad1));
  EXPECT_TRUE(lines[7].contains(u"nosuch_one"_s)) << lines[7].toStdString();
  // Found by search, since its position depends on how many lines the first error's message takes.
  const int second = int(lines.indexOf(u"Error Executing [%1]"_s.arg(bad2)));
  ASSERT_GT(second, 7) << lines.join(u'\n').toStdString();
  EXPECT_TRUE(lines[second + 1].contains(u"nosuch_two"_s));

  // A failed open still counts as completed: its errors are in the output.
  ASSERT_EQ(db->log.size(), 3);
  // All three statements are logged with flag 1, the failing ones included.
  for (const LogEntry &entry : db->log)
    EXPECT_EQ(entry.Flag, 1) << entry.Text.toStdString();
  EXPECT_EQ(db->log[0].Text, bad1);
  // The collected errors went to the output, so ErrorText stays empty.
  EXPECT_TRUE(runner.ErrorText().isEmpty());

  // A failure with nothing after it is printed at the end of the run.
  const QStringList last = Run(bad1);
  EXPECT_FALSE(result);
  ASSERT_GE(last.size(), 3);
  EXPECT_EQ(last[0], QString());
  EXPECT_EQ(last[1], u"Error Executing [%1]"_s.arg(bad1));
}

TEST_P(ExecuteTest, SplitsAtPilcrowsOrSemicolonsUnquotesAndSkipsEmptyStatements)
{
  QList<TeRunState> states;
  // Records every run state the runner reports, in order.
  runner.SetOnRunState([&](TeRunState state) { states << state; });

  // Blanks and semicolons only: nothing runs or is logged, the run still ends.
  EXPECT_TRUE(Run(u"  ; ;\n ;"_s).isEmpty());
  EXPECT_TRUE(db->log.isEmpty());
  // An empty state when the run begins and rsStart when it ends, with nothing in between since no
  // statement ran.
  EXPECT_EQ(states, QList<TeRunState>({TeRunState(), TeRunState(rsStart)}));

  // With a pilcrow the script is cut there only, so a semicolon inside one
  // piece stays with it (and fails as one statement).
  states.clear();
  const QString insert = u"insert into %1 values (1, 'a')"_s.arg(table);
  // An insert, a pilcrow between line breaks, the same insert in double quotes, and a final
  // pilcrow. The script is parted into two statements.
  Run(insert + u"\r\n\u00b6\r\n\""_s + insert + u"\"\r\n\u00b6"_s);
  ASSERT_EQ(db->log.size(), 2);
  EXPECT_EQ(db->log[0].Text, insert);
  EXPECT_EQ(db->log[1].Text, insert); // the enclosing quotes are gone
  EXPECT_EQ(db->Count(table), 2);
  // Each statement reports rsStop | rsBusy while it runs.
  EXPECT_EQ(states, QList<TeRunState>({TeRunState(), rsStop | rsBusy, rsStop | rsBusy, TeRunState(rsStart)}));

  db->log.clear();
  // Without a pilcrow the semicolon parts the script, so this is two more inserts: 4 rows in all.
  Run(insert + u"; "_s + insert);
  EXPECT_EQ(db->log.size(), 2);
  EXPECT_EQ(db->Count(table), 4);
  EXPECT_TRUE(runner.Idle());
  EXPECT_EQ(runner.State(), esIdle);
}

// Separators inside comments, quoted texts and quoted names never cut a
// statement; a generated script runs as the statements its pilcrows part.
TEST_P(ExecuteTest, SeparatorsInsideCommentsQuotesAndBodiesNeverCut)
{
  const QString p(u'\u00b6');
  // A table that only one of the hidden statements would drop. Its count working afterwards shows
  // nothing was cut there.
  const QString victim = TestDatabase::UniqueName(u"victim_"_s);
  db->Table(victim, u"(id integer)"_s);
  if (IsPostgres()) {
    // A function body holding what would be a statement if the script were
    // cut at the pilcrow, as its generated CREATE script shows it.
    const QString function = TestDatabase::UniqueName(u"fn_"_s);
    // A function body whose comment holds a pilcrow and a drop of victim. The script ends with
    // ";", a line break and a pilcrow, so the generated splitter parts only at the end.
    const QString create = u"CREATE OR REPLACE FUNCTION %1()\r\n RETURNS integer\r\n LANGUAGE plpgsql\r\n"
                           u"AS $function$\r\nbegin\r\n  /* %2 drop table %3; -- */\r\n  return 1;\r\n"
                           u"end\r\n$function$\r\n;\r\n%2"_s.arg(function, p, victim);
    Run(create);
    auto answer = db->Ado().Execute(u"select %1()"_s.arg(function));
    EXPECT_EQ(answer->Fields().Item(0).Value().toInt(), 1);
    // The result is released before the same script runs a second time.
    answer.reset();
    // The same text is split as a generated script and run again; CREATE OR REPLACE allows the
    // second creation.
    ASSERT_TRUE(runner.ExecuteStatements(SplitGeneratedScript(create, runner.SqlSyntax()), &output))
        << output.Text().toStdString();
    EXPECT_EQ(db->Count(victim), 0); // the table is still there
    db->Exec(u"drop function %1()"_s.arg(function));

    // A DO block, an E-string with an escaped quote and a nested comment.
    db->log.clear();
    // Three statements: the DO block, the insert with a semicolon in its E-string, and the insert
    // after the nested comment that holds a semicolon and a pilcrow.
    Run(u"do $$ begin insert into %1 values (1); insert into %1 values (2); end $$; "
        u"insert into %2 values (3, E'a\\';b'); /* one /* two; */ "_s.arg(victim, table) +
        p + u" */ insert into %1 values (4)"_s.arg(victim));
    EXPECT_EQ(db->log.size(), 3);
    // The DO block inserted 1 and 2, and the last statement inserted 4.
    EXPECT_EQ(db->Count(victim), 3);
    auto rs = db->Ado().Execute(u"select name from %1 where id = 3"_s.arg(table));
    // The escaped quote and semicolon are kept in the stored text.
    EXPECT_EQ(rs->Fields().Item(0).Value().toString(), u"a';b"_s);
  } else {
    // A trigger's body holds semicolons: generated, it runs whole.
    const QString trigger =
        u"create trigger %1_t after insert on %1 begin insert into %2 values (new.id, 'x;y'); "
        u"delete from %1 where id < 0; end"_s.arg(victim, table);
    // The trigger text ends with ";", a line break and a pilcrow, so the generated splitter keeps
    // its body's semicolons inside one statement.
    ASSERT_TRUE(
        runner.ExecuteStatements(SplitGeneratedScript(trigger + u";\r\n"_s + p, runner.SqlSyntax()), &output))
        << output.Text().toStdString();
    // The trigger fires: it puts (5, 'x;y') into table, and its delete finds no negative id.
    Run(u"insert into %1 values (5)"_s.arg(victim));
    EXPECT_EQ(db->Count(table), 1);

    // Names in brackets and backticks may hold separators. (The driver
    // itself refuses a semicolon in them: it knows only quotes.)
    db->log.clear();
    // A table name that ends in a pilcrow.
    const QString odd = TestDatabase::UniqueName(u"odd"_s) + p;
    // Three statements parted by pilcrows: a bracketed table with a backtick column, both holding
    // a pilcrow, an insert into that table, and an insert whose trailing comment also holds a
    // pilcrow.
    Run(u"create table [%1] (`a%3b` integer)%3insert into [%1] (`a%3b`) values (7)%3"
        u"insert into %2 values (8) /* %3 */"_s.arg(odd, victim, p));
    EXPECT_EQ(db->log.size(), 3) << output.Text().toStdString();
    auto rs = db->Ado().Execute(u"select `a%1b` from [%2]"_s.arg(p, odd));
    EXPECT_EQ(rs->Fields().Item(0).Value().toInt(), 7);
    rs.reset();
    db->Exec(u"drop table [%1]"_s.arg(odd));
    // Two rows in victim: 5 from the trigger check and 8 from the last statement.
    EXPECT_EQ(db->Count(victim), 2);
  }
}

TEST_P(ExecuteTest, AScriptThatCannotBeSplitEndsTheRunWithTheException)
{
  QStringList messages;
  runner.SetOnException([&](const QString &message) { messages << message; });
  QList<TeRunState> states;
  runner.SetOnRunState([&](TeRunState state) { states << state; });
  // Splitting fails on the open quote before anything runs, so not even "select 1" is executed or
  // logged.
  EXPECT_FALSE(runner.Execute(u"select 1; select 'open"_s, &output));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(u"Unterminated String"_s)) << messages[0].toStdString();
  EXPECT_TRUE(db->log.isEmpty());
  // The run still ends in the idle state, rsStart, after the exception.
  EXPECT_EQ(states.last(), TeRunState(rsStart));
  EXPECT_TRUE(runner.Idle());
}

TEST(ExecuteOutput, DeviceOutputWritesUtf8LinesAndClearEmptiesAFile)
{
  QFile file(testenv::scratchDir() + u"/spool.txt"_s);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  TcDeviceOutput output(&file);
  output.Print(u"old"_s);
  // Clear after "old" empties the file, so only the later prints remain.
  output.Clear();
  output.Print(u"caf\u00e9 \u4e2d"_s);
  output.Print(u"\r\nSuccess.\r\n"_s);
  file.flush();
  // Size equal to the write position shows nothing is left past what was written.
  EXPECT_EQ(file.size(), file.pos());
  file.seek(0);
  // UTF-8 bytes for é and 中. Each Print ends with a line break, and CRLF is written as LF:
  // "\r\nSuccess.\r\n" gives "\nSuccess.\n\n".
  EXPECT_EQ(file.readAll(), QByteArray("caf\xc3\xa9 \xe4\xb8\xad\n\nSuccess.\n\n"));

  TcStringOutput lines;
  lines.Print(u"\r\nSuccess.\r\n"_s);
  lines.Print(QString());
  // "\r\nSuccess.\r\n" gives an empty line, "Success." and an empty line. The empty Print adds one
  // more empty line.
  EXPECT_EQ(lines.Lines(), QStringList({"", "Success.", "", ""}));
}

TEST(ExecuteUnquote, RemovesOnePairOfEnclosingDoubleQuotesAfterTrimming)
{
  // Trimming comes first. Only one enclosing pair is removed, a lone quote gives an empty text,
  // and an opening quote with no closing one stays.
  const std::pair<const char *, const char *> cases[] = {
      {"  select 1 \r\n", "select 1"},
      {"\"select 1\"", "select 1"},
      {"\"\"a\"\"", "\"a\""},
      {"\"", ""},
      {"\"\"", ""},
      {"\"a", "\"a"},
      {"", ""},
  };
  for (const auto &[text, expected] : cases)
    EXPECT_EQ(TcExecute::Unquote(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

TEST_P(ExecuteTest, OpenSchemaTextFormOpensTheSchemaRowsetByNumber)
{
  // Prints the tables schema rowset as a listing. Its header names TABLE_NAME, and the fixture's
  // table appears on exactly one line.
  QStringList lines = Run(u"openschema 20"_s);
  ASSERT_GE(lines.size(), 4);
  EXPECT_TRUE(lines[0].contains(u"TABLE_NAME"_s));
  EXPECT_TRUE(lines.filter(table).size() == 1) << lines.join(u'\n').toStdString();
  // The last line is the row count.
  EXPECT_TRUE(lines.last().startsWith(u"("_s));

  // Not followed by a number: nothing is opened or printed for it.
  EXPECT_TRUE(Run(u"OpenSchema tables"_s).isEmpty());
}

TEST_P(ExecuteTest, OpenQueryCollectsItsErrorAndLogsEveryStatement)
{
  db->Exec(u"insert into %1 values (3, 'c')"_s.arg(table));
  // The statement is given in double quotes, which OpenQuery removes before running it.
  AdoRecordsetPtr rs = runner.OpenQuery(u"\"select name from %1\""_s.arg(table));
  ASSERT_TRUE(rs);
  ASSERT_TRUE(rs->State() & adStateOpen);
  EXPECT_EQ(rs->Fields().Item(0).Value().toString(), u"c"_s);
  rs->Close();

  // A failure gives no recordset. GetErrors holds the statement in brackets with CRLF, then the
  // message, while ErrorText stays empty.
  EXPECT_FALSE(runner.OpenQuery(u"select * from nosuch_q"_s));
  const QString errors = runner.GetErrors();
  EXPECT_TRUE(errors.startsWith(u"[select * from nosuch_q]\r\n"_s)) << errors.toStdString();
  EXPECT_TRUE(errors.contains(u"nosuch_q"_s, Qt::CaseInsensitive));
  EXPECT_TRUE(runner.ErrorText().isEmpty());

  // A statement without rows gives a closed recordset.
  rs = runner.OpenQuery(u"delete from %1"_s.arg(table));
  ASSERT_TRUE(rs);
  EXPECT_FALSE(rs->State() & adStateOpen);

  // A blank statement gives no recordset and is not logged: the three entries are the select, the
  // failing select and the delete.
  EXPECT_FALSE(runner.OpenQuery(u"  "_s));
  ASSERT_EQ(db->log.size(), 3);
  for (const LogEntry &entry : db->log)
    EXPECT_EQ(entry.Flag, 1);
}

// A failure whose provider left no error records is told by its own text;
// records, when there are any, are the text.
TEST(ExecuteFailureText, TheFailuresOwnTextWhenTheProviderLeftNoRecords)
{
  const TcException failure(u"Not connected."_s);
  const struct
  {
    const char *label;
    QString providerErrors;
    QString expected;
  } cases[] = {
      {"no records", QString(), u"Not connected.\r\n"_s},
      {"records", u"no such table: t\r\n"_s, u"no such table: t\r\n"_s},
      {"two records", u"first\r\nsecond\r\n"_s, u"first\r\nsecond\r\n"_s},
  };
  for (const auto &c : cases)
    EXPECT_EQ(executeinternal::FailureText(c.providerErrors, failure), c.expected) << c.label;

  // The runner collects such a failure like any other.
  TcExecute runner;
  // This runner has no connection set. Its error holds "Not connected.", as in the case without
  // records.
  EXPECT_FALSE(runner.OpenQuery(u"select 1"_s));
  const QString errors = runner.GetErrors();
  EXPECT_TRUE(errors.startsWith(u"[select 1]"_s)) << errors.toStdString();
  EXPECT_TRUE(errors.contains(u"Not connected.\r\n"_s)) << errors.toStdString();
}

TEST_P(ExecuteTest, OpenSchemaRestrictsByTheThirdValueAndLogsTheNumber)
{
  // The table name restricts the third column, TABLE_NAME at index 2, so only the fixture's table
  // comes back.
  AdoRecordsetPtr rs = runner.OpenSchema(adSchemaTables, table);
  ASSERT_TRUE(rs);
  const QList<QVariantList> rows = rs->GetRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rs->Fields().Item(u"TABLE_NAME"_s).Index(), 2);
  EXPECT_EQ(rows[0][2].toString(), table);
  ASSERT_EQ(db->log.size(), 1);
  // The log names the schema by its number, not by a statement text.
  EXPECT_EQ(db->log[0].Text, u"OpenSchema 20"_s);
  // An unknown schema number throws instead of returning no recordset.
  EXPECT_THROW(runner.OpenSchema(9999), TcException);
}

TEST_P(ExecuteTest, ExecuteGeneratedKeepsEveryErrorAndFailsWhenAnyStatementFails)
{
  const QString generator = TestDatabase::UniqueName(u"gen_"_s);
  db->Table(generator, u"(seq integer, statement varchar(200))"_s);
  const QString query = u"select statement from %1 order by seq"_s.arg(generator);
  auto add = [&](int seq, const QString &statement) {
    // The statement is put between quotes as it stands, so statements given to add hold no single
    // quote.
    db->Exec(u"insert into %1 values (%2, '%3')"_s.arg(generator).arg(seq).arg(statement));
  };
  add(1, u"insert into %1 values (1, null)"_s.arg(table));
  add(2, u"insert into %1 values (2, null)"_s.arg(table));
  EXPECT_TRUE(runner.ExecuteGenerated(query));
  EXPECT_TRUE(runner.ErrorText().isEmpty());
  EXPECT_EQ(db->Count(table), 2);

  // The failing statement is not the last: its error must survive the ones
  // that run after it, and the result tells of it.
  add(3, u"insert into nosuch_gen values (3)"_s);
  add(4, u"insert into %1 values (4, null)"_s.arg(table));
  // All four statements run again: 2 existing rows, 2 more from seq 1 and 2, and 1 from seq 4 make
  // 5.
  EXPECT_FALSE(runner.ExecuteGenerated(query));
  EXPECT_EQ(db->Count(table), 5);
  EXPECT_TRUE(runner.ErrorText().startsWith(u"[insert into nosuch_gen values (3)]"_s))
      << runner.ErrorText().toStdString();

  // The generating query itself fails, and its error names the missing table.
  EXPECT_FALSE(runner.ExecuteGenerated(u"select statement from nosuch_generator"_s));
  EXPECT_TRUE(runner.ErrorText().contains(u"nosuch_generator"_s));
}

// ---- stopping

// Stops the runner once it has printed the given number of lines.
class StoppingOutput final : public TcTextOutput
{
public:
  StoppingOutput(TcExecute &runner, int stopAfter) : m_runner(runner), m_stopAfter(stopAfter) {}
  void Clear() override { inner.Clear(); }
  void Print(const QString &piece) override
  {
    inner.Print(piece);
    // Stops on the exact count, so only the one Print that reaches stopAfter calls Stop.
    if (++m_printed == m_stopAfter)
      m_runner.Stop();
  }
  TcStringOutput inner;

private:
  TcExecute &m_runner;
  int m_stopAfter;
  int m_printed = 0;
};

TEST_P(ExecuteTest, StopWhileRowsPrintEndsTheListingAndTheRun)
{
  for (int i = 1; i <= 30; ++i)
    db->Exec(u"insert into %1 values (%2, 'n')"_s.arg(table).arg(i));
  db->log.clear();
  // Five prints: the header, the dashes and three rows.
  StoppingOutput stopping(runner, 5); // header, dashes and three rows
  const QString select = u"select id from %1 order by id"_s.arg(table);
  runner.Execute(select + u"; delete from %1"_s.arg(table), &stopping);
  EXPECT_EQ(stopping.inner.Lines(),
            QStringList({Line({{"id", 11}}), Dashes({11}), Line({{"1", 11}}), Line({{"2", 11}}),
                         Line({{"3", 11}}), "", "([Fetch] Stopped by User)"}));
  EXPECT_EQ(db->Count(table), 30); // the delete never ran
  ASSERT_EQ(db->log.size(), 1);
  EXPECT_EQ(db->log[0].Text, select);
  // Logged as completed because the statement was opened before the stop.
  EXPECT_EQ(db->log[0].Flag, 1); // it had been opened
  EXPECT_TRUE(runner.Idle());
}

TEST_P(ExecuteTest, StopBetweenStatementsRunsNothingMore)
{
  const QString first = u"insert into %1 values (1, 'a')"_s.arg(table);
  // Replaces the fixture's log hook, so db->log is filled here by hand.
  db->connection->SetOnLog([&](const QString &text, quint8 flag, double elapsed) {
    db->log.append({text, flag, elapsed});
    // The stop arrives while the runner looks at events before the next one.
    QTimer::singleShot(0, [&] { runner.Stop(); });
    return 0;
  });
  const QStringList lines = Run(first + u"; delete from %1"_s.arg(table));
  // The insert's success block, then an empty line and the execution stop note.
  EXPECT_EQ(lines, QStringList({"", "Success.", "", "", "([Execution] Stopped by User)"}));
  EXPECT_EQ(db->Count(table), 1);
  ASSERT_EQ(db->log.size(), 1);
  EXPECT_EQ(db->log[0].Text, first);
}

// ---- asynchronous runs

TEST_P(ExecuteTest, AsynchronousRunPrintsWhatASynchronousOnePrints)
{
  db->Exec(u"insert into %1 values (5, 'five')"_s.arg(table));
  const QString sql =
      u"select id, name from %1; select * from nosuch_async; update %1 set id = id"_s.arg(table);
  const QStringList synchronous = Run(sql);
  runner.SetAsynchronous(true);
  const QStringList asynchronous = Run(sql);
  EXPECT_EQ(asynchronous, synchronous);
  EXPECT_TRUE(asynchronous.contains(u"Error Executing [select * from nosuch_async]"_s));
  EXPECT_TRUE(runner.Completed());
  // Three statements run twice, once synchronously and once asynchronously, make six log entries.
  EXPECT_EQ(db->log.size(), 6);

  // A schema rowset is there at once: the run must not wait for a completion.
  QObject guard;
  // Ties the stop to guard, so the timer cannot fire after the test. It stops the run after five
  // seconds should it wait for a completion.
  QTimer::singleShot(5000, &guard, [&] { runner.Stop(); });
  const QStringList schema = Run(u"openschema 20"_s);
  // Matches "(N row)" or "(N rows)", so the listing ended with its count rather than a stop note.
  EXPECT_TRUE(QRegularExpression(u"^\\(\\d+ rows?\\)$"_s).match(schema.last()).hasMatch())
      << schema.join(u'\n').toStdString();
}

TEST(ExecutePostgres, StopCancelsALongAsynchronousQueryAndTheConnectionStaysUsable)
{
  TABULEX_REQUIRE_POSTGRES();
  TestDatabase db(testenv::postgresConnectionString());
  TcExecute runner;
  runner.SetConnection(db.connection.get());
  runner.SetAsynchronous(true);
  TcStringOutput output;

  // Stops the 30-second sleep after 300 ms, so the run must end well before it.
  QTimer::singleShot(300, [&] { runner.Stop(); });
  QElapsedTimer timer;
  timer.start();
  runner.Execute(u"select pg_sleep(30); select 1 as one"_s, &output);
  EXPECT_LT(timer.elapsed(), 10000);
  EXPECT_EQ(output.Lines(), QStringList({"", "([Execution] Stopped by User)"}));
  ASSERT_EQ(db.log.size(), 1);
  EXPECT_EQ(db.log[0].Text, u"select pg_sleep(30)"_s);
  // Flag 0 marks a statement that did not complete. Its elapsed time, over 0.2 seconds, covers the
  // wait until the stop.
  EXPECT_EQ(db.log[0].Flag, 0); // stopped before it completed
  EXPECT_GT(db.log[0].ElapsedDays, 0.2 / 86400.0);

  db.log.clear();
  // The same runner and connection then run a short sleep to completion.
  EXPECT_TRUE(runner.Execute(u"select pg_sleep(0.2)"_s, &output));
  ASSERT_EQ(db.log.size(), 1);
  EXPECT_EQ(db.log[0].Flag, 1);
  EXPECT_GE(db.log[0].ElapsedDays, 0.2 / 86400.0);
  EXPECT_TRUE(output.Lines().endsWith(u"(1 row)"_s));
}

TEST(ExecutePostgres, RunnerOrConnectionGoingAwayDuringAnAsynchronousOpenEndsTheRun)
{
  TABULEX_REQUIRE_POSTGRES();
  {
    TestDatabase db(testenv::postgresConnectionString());
    auto *runner = new TcExecute;
    runner->SetConnection(db.connection.get());
    runner->SetAsynchronous(true);
    TcStringOutput output;
    // Deletes the runner while its first statement is still sleeping.
    QTimer::singleShot(200, [&] {
      delete runner;
      runner = nullptr;
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(runner->Execute(u"select pg_sleep(20); select 1"_s, &output));
    // The null pointer shows the timer fired while Execute was running.
    EXPECT_EQ(runner, nullptr);
    EXPECT_LT(timer.elapsed(), 10000);
  }
  {
    TestDatabase db(testenv::postgresConnectionString());
    TcExecute runner;
    runner.SetConnection(db.connection.get());
    runner.SetAsynchronous(true);
    TcStringOutput output;
    // Drops the connection itself while the sleep runs.
    QTimer::singleShot(200, [&] { db.connection.reset(); });
    QElapsedTimer timer;
    timer.start();
    runner.Execute(u"select pg_sleep(20); select 1"_s, &output);
    EXPECT_LT(timer.elapsed(), 10000);
    // The runner lets go of the connection that went away and returns to idle.
    EXPECT_EQ(runner.Connection(), nullptr);
    EXPECT_TRUE(runner.Idle());
    EXPECT_EQ(runner.State(), esIdle);
  }
}

TEST_P(ExecuteTest, RunnerFreedBetweenStatementsEndsTheRun)
{
  auto *owned = new TcExecute;
  owned->SetConnection(db->connection.get());
  // After the first statement is logged, a zero timer deletes the runner before the second
  // statement starts.
  db->connection->SetOnLog([&](const QString &, quint8, double) {
    QTimer::singleShot(0, [&] {
      delete owned;
      owned = nullptr;
    });
    return 0;
  });
  EXPECT_FALSE(owned->Execute(u"update %1 set id = 1; delete from %1"_s.arg(table), &output));
  EXPECT_EQ(owned, nullptr);
}

// ---- grid output

class FakeGrid final : public TcGridOutput
{
public:
  void SetIsUpdatable(bool updatable) override { calls << u"updatable %1"_s.arg(updatable); }
  void SetIsAsynchronous(bool asynchronous) override { calls << u"asynchronous %1"_s.arg(asynchronous); }
  void ClearColumnSettings() override { calls << u"clear"_s; }
  void SetColumnCaption(int index, const QString &caption) override
  {
    calls << u"caption %1 %2"_s.arg(index).arg(caption);
  }
  void SetColumnWidthChars(int index, int chars) override { calls << u"width %1 %2"_s.arg(index).arg(chars); }
  void Open(const QString &sql) override
  {
    calls << u"open "_s + sql;
    // StopRequested then answers from stopOnOpen once the statement has been opened.
    stopRequested = stopOnOpen;
  }
  void CloseRecordset() override { calls << u"close"_s; }
  bool StopRequested() const override { return stopRequested; }
  void ShowErrors(const QString &text) override { shown << text; }

  QStringList calls;
  QStringList shown;
  bool stopOnOpen = false;
  bool stopRequested = false;
};

TEST_P(ExecuteTest, GridOutputHandsEachStatementToTheGrid)
{
  FakeGrid grid;
  // Read-only shows as "updatable 0" on the grid; the width override is handed over as column 0's
  // caption and width.
  runner.SetReadOnly(true);
  runner.SetColumnWidth(u"Key"_s, 8);
  const QString select = u"select id from %1"_s.arg(table);
  EXPECT_TRUE(runner.Execute(select + u"; select * from nosuch_grid"_s, &grid));
  EXPECT_EQ(grid.calls.mid(0, 6), QStringList({"updatable 0", "asynchronous 0", "clear", "caption 0 Key",
                                               "width 0 8", "open " + select}));
  // Twelve calls in all for the select and the failing select.
  EXPECT_EQ(grid.calls.size(), 12);
  // The failing select is logged with flag 1, and its error is not passed to ShowErrors.
  EXPECT_TRUE(grid.shown.isEmpty()); // the grid reports its own errors
  ASSERT_EQ(db->log.size(), 2);
  EXPECT_EQ(db->log[1].Flag, 1);

  // The grid's own stop ends the statement as not completed, and the run.
  FakeGrid stopping;
  stopping.stopOnOpen = true;
  db->log.clear();
  // The grid asks to stop on the first open: that select is logged as not completed, and the
  // second never runs.
  runner.Execute(select + u';' + select, &stopping);
  ASSERT_EQ(db->log.size(), 1);
  EXPECT_EQ(db->log[0].Flag, 0);
}

TEST_P(ExecuteTest, GridOutputShowsTheErrorsOfStatementsRunWithoutDisplay)
{
  FakeGrid grid;
  QList<TeRunState> states;
  runner.SetOnRunState([&](TeRunState state) { states << state; });
  const QString bad = u"insert into nosuch_hidden values (1)"_s;
  const QString good = u"insert into %1 values (1, 'x')"_s.arg(table);
  // With eoHideRows the grid only gets a close per statement. The one failure is passed to
  // ShowErrors, and the good insert still runs.
  EXPECT_FALSE(runner.ExecuteEx(bad + u';' + good, &grid, eoHideRows));
  EXPECT_EQ(grid.calls, QStringList({"close", "close"}));
  ASSERT_EQ(grid.shown.size(), 1);
  EXPECT_TRUE(grid.shown[0].startsWith(u"Error Executing [%1]"_s.arg(bad))) << grid.shown[0].toStdString();
  EXPECT_EQ(db->Count(table), 1);
  // Each statement reports rsStop | rsBusy while running and rsBusy after; the run ends with
  // rsStart.
  EXPECT_EQ(states, QList<TeRunState>({TeRunState(), rsStop | rsBusy, TeRunState(rsBusy), rsStop | rsBusy,
                                       TeRunState(rsBusy), TeRunState(rsStart)}));
}

BOTH_PRODUCTS(Execute, ExecuteTest);

} // namespace
