// A script the user writes runs as the statements the product's own client
// would send: a trigger's or a BEGIN ATOMIC function's body, a statement in
// parentheses and a quote right after an operator stay whole. Read back over a
// new connection, the rows a wrong split would have deleted are still there
// and the object the script made works as written.
#include "ExecuteTestSupport.h"

using namespace Qt::StringLiterals;

namespace {

class ScriptEndTest : public ProductTest
{
protected:
  // A value read over a connection of its own to the test's database.
  qlonglong CountAfterReconnecting(const QString &query) const
  {
    TestDatabase fresh(db->connection->ConnectionString());
    auto rs = fresh.Ado().Execute(query);
    return rs->Fields().Item(0).Value().toLongLong();
  }
};

TEST_P(ScriptEndTest, BodiesParenthesesAndQuotesAfterOperatorsStayInTheirStatement)
{
  const QString y = TestDatabase::UniqueName(u"y_"_s);
  const QString log = TestDatabase::UniqueName(u"log_"_s);
  const QString x = TestDatabase::UniqueName(u"x_"_s);
  db->Table(y, u"(a integer)"_s);
  db->Table(log, u"(a varchar(40))"_s);
  db->Table(x, u"(a integer)"_s);
  db->Exec(u"insert into %1 values (1)"_s.arg(y));
  db->Exec(u"insert into %1 values (2)"_s.arg(y));
  const QString object = TestDatabase::UniqueName(u"o_"_s);

  // Each script: what it makes, then what proves the whole body was kept
  // (run over a new connection), and the log rows that gives.
  struct Case
  {
    const char *label;
    QString script;
    qsizetype statements;
    QString exists;   // counts the object the script made
    QString exercise; // runs the body over a new connection; empty: none
    QString drop = {};
  };
  std::vector<Case> cases;
  if (IsPostgres()) {
    cases = {
        {"BEGIN ATOMIC function",
         u"create function %1() returns void language sql begin atomic insert into %2 values ('f'); "
         u"delete from %3; end; select 1"_s.arg(object, log, y),
         2, u"select count(*) from pg_proc where proname = '%1'"_s.arg(object), u"select %1()"_s.arg(object),
         u"drop function %1()"_s.arg(object)},
        {"BEGIN ATOMIC procedure with CASE ... END",
         u"create or replace procedure %1p(v int) language sql begin atomic\n"
         u"  insert into %2 select case when v > 0 then 'p;' else 'q' end;\n  delete from %3;\nend;\nselect 2"_s
             .arg(object, log, y),
         2, u"select count(*) from pg_proc where proname = '%1p'"_s.arg(object), u"call %1p(1)"_s.arg(object),
         u"drop procedure %1p(int)"_s.arg(object)},
        {"rule with statements in parentheses",
         u"create rule %1r as on insert to %2 do also (insert into %3 values ('r'); delete from %4); select 3"_s
             .arg(object, x, log, y),
         2, u"select count(*) from pg_rules where rulename = '%1r'"_s.arg(object),
         u"insert into %1 values (1)"_s.arg(x), u"drop rule %1r on %2"_s.arg(object, x)},
        {"quotes right after operators",
         u"insert into %1 values ('a'||E'it\\'s; delete from %2;'); insert into %1 values ('b'||$$c; "
         u"delete from %2;$$); insert into %1 values ($\u20ac$d; delete from %2;$\u20ac$)"_s.arg(log, y),
         3,
         u"select case when count(*) = 3 then 1 else 0 end from %1 where a in "
         u"('ait''s; delete from %2;', 'bc; delete from %2;', 'd; delete from %2;')"_s.arg(log, y),
         {}},
    };
  } else {
    cases = {
        {"trigger",
         u"create trigger %1 after insert on %2 begin insert into %3 values ('t'); delete from %4; end; select 1"_s
             .arg(object, x, log, y),
         2, u"select count(*) from sqlite_master where type = 'trigger' and name = '%1'"_s.arg(object),
         u"insert into %1 values (1)"_s.arg(x), u"drop trigger %1"_s.arg(object)},
        {"trigger with CASE ... END and RAISE",
         u"CREATE TRIGGER %1c BEFORE INSERT ON %2 BEGIN\n"
         u"  SELECT CASE WHEN new.a < 0 THEN RAISE(ABORT, 'negative; end;') END;\n"
         u"  INSERT INTO %3 VALUES ('c');\n  DELETE FROM %4;\nEND;\nselect 2"_s.arg(object, x, log, y),
         2, u"select count(*) from sqlite_master where type = 'trigger' and name = '%1c'"_s.arg(object),
         u"insert into %1 values (1)"_s.arg(x), u"drop trigger %1c"_s.arg(object)},
        {"comment running over a CR to the line feed",
         u"-- only a comment\rdelete from %1;\ninsert into %2 values ('n')"_s.arg(y, log),
         1,
         u"select count(*) from %1 where a = 'n'"_s.arg(log),
         {}},
    };
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    db->log.clear();
    TcStringOutput output;
    EXPECT_TRUE(runner.ExecuteEx(c.script, &output, eoReportSuccess)) << output.Text().toStdString();
    EXPECT_EQ(db->log.size(), c.statements);
    // Nothing in the body ran on its own.
    EXPECT_EQ(CountAfterReconnecting(u"select count(*) from %1"_s.arg(y)), 2);
    EXPECT_EQ(CountAfterReconnecting(c.exists), 1);
    if (!c.exercise.isEmpty()) {
      // The whole body runs when it is called.
      const qlonglong logged = CountAfterReconnecting(u"select count(*) from %1"_s.arg(log));
      {
        TestDatabase caller(db->connection->ConnectionString());
        caller.Exec(c.exercise);
      }
      EXPECT_EQ(CountAfterReconnecting(u"select count(*) from %1"_s.arg(y)), 0);
      EXPECT_EQ(CountAfterReconnecting(u"select count(*) from %1"_s.arg(log)), logged + 1);
      db->Exec(u"insert into %1 values (1)"_s.arg(y));
      db->Exec(u"insert into %1 values (2)"_s.arg(y));
    }
    if (!c.drop.isEmpty())
      db->Exec(c.drop);
  }
}

// A statement reaches the product as the script has it, comments and line
// breaks inside it included; a piece holding only comments is sent as no
// statement. The SQLite driver scans the text itself, knowing no comments: a
// comment holding what it misreads there (a parameter marker, a quote, an
// escape, and outside a trigger's body a separator) is left out, so the
// statement runs as written; the log shows what was sent.
TEST_P(ScriptEndTest, CommentsInsideAStatementReachTheProductAsWritten)
{
  const QString log = TestDatabase::UniqueName(u"log_"_s);
  const QString x = TestDatabase::UniqueName(u"x_"_s);
  db->Table(log, u"(a varchar(40))"_s);
  db->Table(x, u"(a integer)"_s);
  const QString object = TestDatabase::UniqueName(u"o_"_s);
  // Kept everywhere; what the SQLite driver misreads stands in comments of
  // its own, each left out there.
  const QString kept = IsPostgres() ? u"it's ? :x {fn now()} $1 \"; end;"_s : u":x $1 ; end;"_s;
  const QString misread = u"it's ? {fn now()} \""_s;
  const QString gone = IsPostgres() ? u"/* %1 */"_s.arg(misread) : u" "_s;

  QString statement;
  QString sent;
  if (IsPostgres()) {
    statement =
        u"create function %1() returns int language sql /* %2 */ return -- %2\n 1 +\n\t/* two */ 1"_s.arg(
            object, kept);
    sent = statement;
  } else {
    const QString trigger =
        u"create trigger %1 after insert on %2 begin -- why %4\n  insert into %3 values ('t');"
        u" %5\n  insert into %3 values ('u?' /* %4 */ -- %4\n);\nend"_s;
    statement = trigger.arg(object, x, log, kept, u"/* %1 */"_s.arg(misread));
    sent = trigger.arg(object, x, log, kept, gone);
  }
  const QString insert = u"insert into %1 /* %2 */ values ('a' -- :x $1\n)"_s.arg(log, misread);
  const QString insertSent = u"insert into %1 %2 values ('a' -- :x $1\n)"_s.arg(log, gone);
  const QString script =
      u"-- %2\n%1; -- only a comment;\n/* %2 */ ;\n%3;\n-- the end"_s.arg(statement, kept, insert);
  TcStringOutput output;
  EXPECT_TRUE(runner.ExecuteEx(script, &output, eoReportSuccess)) << output.Text().toStdString();
  ASSERT_EQ(db->log.size(), 2);
  EXPECT_EQ(db->log[0].Text, sent);
  EXPECT_EQ(db->log[1].Text, insertSent);
  EXPECT_EQ(CountAfterReconnecting(u"select count(*) from %1 where a = 'a'"_s.arg(log)), 1);

  TestDatabase fresh(db->connection->ConnectionString());
  if (IsPostgres()) {
    auto rs = fresh.Ado().Execute(u"select %1()"_s.arg(object));
    EXPECT_EQ(rs->Fields().Item(0).Value().toInt(), 2);
    rs.reset();
    fresh.Exec(u"drop function %1()"_s.arg(object));
    return;
  }
  // SQLite keeps the trigger's text as it was sent (writing its first two
  // words in capitals), the comments its driver takes included, and runs all
  // of it.
  auto rs = fresh.Ado().Execute(
      u"select sql from sqlite_master where type = 'trigger' and name = '%1'"_s.arg(object));
  ASSERT_FALSE(rs->Eof());
  EXPECT_EQ(rs->Fields().Item(0).Value().toString().toStdString(),
            (u"CREATE TRIGGER"_s + sent.mid(14)).toStdString());
  rs.reset();
  fresh.Exec(u"insert into %1 values (1)"_s.arg(x));
  EXPECT_EQ(CountAfterReconnecting(u"select count(*) from %1 where a in ('t', 'u?')"_s.arg(log)), 2);
  fresh.Exec(u"drop trigger %1"_s.arg(object));

  // Outside a trigger, each comment the driver would misread is left out:
  // the statement runs as written and does what it says.
  const struct
  {
    const char *label;
    QString statement;
    QString value; // the row it writes, or the value it reads
  } cases[] = {
      {"parameter marker", u"insert into %1 /* ? */ values ('q')"_s.arg(log), u"q"_s},
      {"separator", u"insert into %1 values ('s' -- ;\n)"_s.arg(log), u"s"_s},
      {"quote before a marker in a string", u"insert into %1 values (/* it's */ 'a?')"_s.arg(log), u"a?"_s},
      {"escape", u"insert into %1 values ('f' /* {fn ucase('x')} */)"_s.arg(log), u"f"_s},
      {"select", u"select a || -- is it ok? it's; {fn x}\n '!' || a from %1 where a = 'q'"_s.arg(log),
       u"q!q"_s},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    db->log.clear();
    TcStringOutput caseOutput;
    EXPECT_TRUE(runner.ExecuteEx(c.statement + u";"_s, &caseOutput, eoReportSuccess))
        << caseOutput.Text().toStdString();
    ASSERT_EQ(db->log.size(), 1);
    EXPECT_FALSE(db->log[0].Text.contains(u"/*"_s) || db->log[0].Text.contains(u"--"_s))
        << db->log[0].Text.toStdString();
    if (c.statement.startsWith(u"select"_s))
      EXPECT_TRUE(caseOutput.Text().contains(c.value)) << caseOutput.Text().toStdString();
    else
      EXPECT_EQ(CountAfterReconnecting(u"select count(*) from %1 where a = '%2'"_s.arg(log, c.value)), 1);
  }

  // Ordinary comments in a table's or a view's text are kept.
  const QString table = TestDatabase::UniqueName(u"t_"_s);
  const QString view = TestDatabase::UniqueName(u"v_"_s);
  const QString create = u"create table %1 (a integer -- the key\n, b text /* a note */)"_s.arg(table);
  const QString createView =
      u"create view %1 as select a -- the key\n from %2 /* all */ where a > 0"_s.arg(view, x);
  EXPECT_TRUE(runner.ExecuteEx(create + u";\n"_s + createView + u";"_s, &output, eoReportSuccess))
      << output.Text().toStdString();
  TestDatabase again(db->connection->ConnectionString());
  auto stored = again.Ado().Execute(
      u"select sql from sqlite_master where name in ('%1', '%2') order by type"_s.arg(table, view));
  ASSERT_FALSE(stored->Eof());
  EXPECT_EQ(stored->Fields().Item(0).Value().toString(), u"CREATE TABLE"_s + create.mid(12));
  stored->MoveNext();
  ASSERT_FALSE(stored->Eof());
  EXPECT_EQ(stored->Fields().Item(0).Value().toString(), u"CREATE VIEW"_s + createView.mid(11));
  stored.reset();
  again.Exec(u"drop view %1"_s.arg(view));
  again.Exec(u"drop table %1"_s.arg(table));
}

} // namespace

BOTH_PRODUCTS(ScriptEnd, ScriptEndTest);
