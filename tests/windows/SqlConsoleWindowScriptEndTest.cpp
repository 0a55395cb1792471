// The SQL Console runs a trigger's or a BEGIN ATOMIC function's body as the
// product's own client does: the statement under the caret is the whole
// CREATE, and a selected script runs it whole. Read back over a connection of
// its own, the rows a cut body would have deleted are still there.
#include "SqlConsoleWindowTestSupport.h"

using namespace Qt::StringLiterals;

using namespace consoletest;

namespace {

class QueryWindowScriptEndTest : public ConsoleTest
{
protected:
  // The script's statements: select 1, the CREATE whose body would delete
  // from y if cut, select 2. Run once under the caret (inside the body) and
  // once selected whole after the object is dropped.
  void RunBodyBothWays(TfrmQuery *console, const QString &other, const QString &create, const QString &drop,
                       const QString &y, const QString &call)
  {
    const QString script = u"select 1 as first_col;\n"_s + create + u";\nselect 2 as last_col"_s;
    const QString count = u"select count(*) from %1"_s.arg(y);
    QsciScintilla *editor = FocusEditor(console, script);
    EditorSelectIndexes(editor, int(script.indexOf(u"delete"_s)), int(script.indexOf(u"delete"_s)));
    EXPECT_EQ(console->GetCurrentStatement(SplitAtSemicolon), create);
    QTest::keyClick(editor, Qt::Key_E, Qt::ControlModifier);
    QString output = console->ResultText();
    EXPECT_FALSE(output.contains(u"Error"_s)) << output.toStdString();
    EXPECT_FALSE(output.contains(u"first_col"_s)) << output.toStdString();
    EXPECT_EQ(Scalar(other, count), u"2"_s);

    // The body is whole: called, it deletes.
    Execute(other, call);
    EXPECT_EQ(Scalar(other, count), u"0"_s);
    Execute(other, u"insert into %1 values (1), (2)"_s.arg(y));
    // Dropped by the console's own session, which may keep the schema it read.
    Run(console, drop);

    // Everything selected: three statements, each once.
    editor = FocusEditor(console, script);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_E, Qt::ControlModifier);
    output = console->ResultText();
    EXPECT_FALSE(output.contains(u"Error"_s)) << output.toStdString();
    EXPECT_TRUE(output.contains(u"first_col"_s)) << output.toStdString();
    EXPECT_TRUE(output.contains(u"last_col"_s)) << output.toStdString();
    EXPECT_EQ(Scalar(other, count), u"2"_s);
    Execute(other, call);
    EXPECT_EQ(Scalar(other, count), u"0"_s);
    Run(console, drop);
  }
};

} // namespace

TEST_F(QueryWindowScriptEndTest, SqliteTriggerBodyRunsWhole)
{
  QString other;
  TfrmQuery *console = SqliteConsole(&other);
  ASSERT_TRUE(console);
  Execute(other, u"create table y (a int)"_s);
  Execute(other, u"insert into y values (1), (2)"_s);
  Execute(other, u"create table x (a int)"_s);
  Execute(other, u"create table log (a text)"_s);
  RunBodyBothWays(console, other,
                  u"create trigger tr after insert on x begin\n"
                  u"  insert into log values (case when new.a > 0 then 'a;' end);\n"
                  u"  delete from y;\nend"_s,
                  u"drop trigger tr"_s, u"y"_s, u"insert into x values (1)"_s);
}

TEST_F(QueryWindowScriptEndTest, PostgresBeginAtomicBodyRunsWhole)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString other = testenv::postgresConnectionString();
  TfrmQuery *console = PostgresConsole();
  ASSERT_TRUE(console);
  const QString y = UniqueName(u"y_"_s);
  const QString log = UniqueName(u"log_"_s);
  const QString f = UniqueName(u"f_"_s);
  Execute(other, u"create table %1 (a int)"_s.arg(y));
  Execute(other, u"insert into %1 values (1), (2)"_s.arg(y));
  Execute(other, u"create table %1 (a text)"_s.arg(log));
  RunBodyBothWays(console, other,
                  u"create function %1() returns void language sql begin atomic\n"
                  u"  insert into %2 values (case when true then 'a;' end);\n"
                  u"  delete from %3;\nend"_s.arg(f, log, y),
                  u"drop function %1()"_s.arg(f), y, u"select %1()"_s.arg(f));
  Execute(other, u"drop table %1"_s.arg(y));
  Execute(other, u"drop table %1"_s.arg(log));
}
