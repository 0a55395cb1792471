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
// breaks inside it included, whatever those comments hold; a piece holding
// only comments is sent as no statement.
TEST_P(ScriptEndTest, CommentsInsideAStatementReachTheProductAsWritten)
{
  const QString log = TestDatabase::UniqueName(u"log_"_s);
  const QString x = TestDatabase::UniqueName(u"x_"_s);
  db->Table(log, u"(a varchar(40))"_s);
  db->Table(x, u"(a integer)"_s);
  const QString object = TestDatabase::UniqueName(u"o_"_s);
  // The SQLite driver reads a statement's text itself, comments as SQL: it
  // counts a "?" in one as a parameter, and rewrites an ODBC escape in one
  // (see below). In a trigger's body it takes the rest.
  const QString noise = IsPostgres() ? u"it's ? :x {fn now()} $1 \"; end;"_s : u"it's :x $1 \"; end;"_s;

  QString statement;
  if (IsPostgres())
    statement =
        u"create function %1() returns int language sql /* %2 */ return -- %2\n 1 +\n\t/* two */ 1"_s.arg(
            object, noise);
  else
    statement = u"create trigger %1 after insert on %2 begin -- why %4\n  insert into %3 values ('t');"
                u" /* %4 */\n  insert into %3 values ('u' -- %4\n);\nend"_s.arg(object, x, log, noise);
  const QString insert = u"insert into %1 /* it's */ values ('a' -- :x $1\n)"_s.arg(log);
  const QString script =
      u"-- %2\n%1; -- only a comment;\n/* %2 */ ;\n%3;\n-- the end"_s.arg(statement, noise, insert);
  TcStringOutput output;
  EXPECT_TRUE(runner.ExecuteEx(script, &output, eoReportSuccess)) << output.Text().toStdString();
  ASSERT_EQ(db->log.size(), 2);
  EXPECT_EQ(db->log[0].Text, statement);
  EXPECT_EQ(db->log[1].Text, insert);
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
  // words in capitals), and runs all of it.
  auto rs = fresh.Ado().Execute(
      u"select sql from sqlite_master where type = 'trigger' and name = '%1'"_s.arg(object));
  ASSERT_FALSE(rs->Eof());
  EXPECT_EQ(rs->Fields().Item(0).Value().toString().toStdString(),
            (u"CREATE TRIGGER"_s + statement.mid(14)).toStdString());
  rs.reset();
  fresh.Exec(u"insert into %1 values (1)"_s.arg(x));
  EXPECT_EQ(CountAfterReconnecting(u"select count(*) from %1 where a in ('t', 'u')"_s.arg(log)), 2);
  fresh.Exec(u"drop trigger %1"_s.arg(object));

  // Outside a trigger, a comment holding what the SQLite driver takes for a
  // parameter or a separator makes it refuse the statement: nothing of it
  // runs, and the failure is reported.
  for (const QString &comment : {u"/* ? */"_s, u"/* ; */"_s, u"-- ;\n"_s}) {
    SCOPED_TRACE(comment.toStdString());
    db->log.clear();
    EXPECT_FALSE(
        runner.ExecuteEx(u"insert into %1 %2 values ('r')"_s.arg(log, comment), &output, eoReportSuccess));
    EXPECT_EQ(CountAfterReconnecting(u"select count(*) from %1 where a = 'r'"_s.arg(log)), 0);
  }
}

} // namespace

BOTH_PRODUCTS(ScriptEnd, ScriptEndTest);
