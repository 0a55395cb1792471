// PostgreSQL's operators ?, ?| and ?& (jsonb, hstore), which the PostgreSQL
// driver would take for parameter markers: statements holding them run, the
// server keeps them as written, and statements with bound parameters and a
// "?" inside quotes, comments and dollar quotes go as they always went.
#include "AdoTestSupport.h"

#include "platform/Exception.h"
#include "platform/ado/AdoCommand.h"

#include <QRegularExpression>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

class AdoQuestionOperatorTest : public AdoDriverTest
{
protected:
  // A database of its own with hstore in it, so that the extension reaches
  // no other test; dropped at the end.
  void UseDatabaseWithHstore()
  {
    m_database = u"tabulex_q"_s + QUuid::createUuid().toString(QUuid::Id128).left(10);
    m_connection->Execute(u"create database "_s + m_database);
    m_admin = std::move(m_connection);
    m_connectionString.replace(QRegularExpression(u"Database=[^;]*"_s), u"Database="_s + m_database);
    m_connection = std::make_unique<AdoConnection>();
    m_connection->Open(m_connectionString);
    m_connection->Execute(u"create extension hstore"_s);
  }

  void TearDown() override
  {
    if (!m_admin)
      return AdoDriverTest::TearDown();
    m_connection.reset();
    m_admin->Execute(u"drop database if exists %1 with (force)"_s.arg(m_database));
  }

  // The first value of the first row, as text.
  QString Scalar(AdoConnection &connection, const QString &sql)
  {
    AdoRecordsetPtr rs = connection.Execute(sql);
    if (!rs || !(rs->State() & adStateOpen) || rs->Eof())
      return u"<no row>"_s;
    return rs->Fields().Item(0).Value().toString();
  }

  QString m_database;
  std::unique_ptr<AdoConnection> m_admin;
};
ADO_BOTH_DRIVERS(AdoQuestionOperatorTest);

struct OperatorCase
{
  const char *column;   // column and type
  const char *check;    // the CHECK as written
  const char *readBack; // as the server gives it back
  const char *select;   // a SELECT with the operator, true
};

const OperatorCase Operators[] = {
    {"j jsonb", "j ? 'a'", "CHECK ((j ? 'a'::text))", "select '{\"a\":1}'::jsonb ? 'a'"},
    {"k jsonb", "k ?| array['x','y']", "CHECK ((k ?| ARRAY['x'::text, 'y'::text]))",
     "select '{\"y\":1}'::jsonb ?| array['x','y']"},
    {"l jsonb", "l ?& array['p','q']", "CHECK ((l ?& ARRAY['p'::text, 'q'::text]))",
     "select '{\"p\":1,\"q\":2}'::jsonb ?& array['p','q']"},
    {"h hstore", "h ? 'z'", "CHECK ((h ? 'z'::text))", "select 'z=>1'::hstore ? 'z'"},
};

TEST_P(AdoQuestionOperatorTest, PostgresOperatorsRunAndTheServerKeepsThemAsWritten)
{
  if (!IsPostgres())
    GTEST_SKIP() << "PostgreSQL's operators";
  UseDatabaseWithHstore();
  // With the definition's cursor fetching and without, and asynchronously.
  for (const QString &connectionString : {m_connectionString, CursorConnectionString()}) {
    SCOPED_TRACE(connectionString.toStdString());
    m_connection = std::make_unique<AdoConnection>();
    m_connection->Open(connectionString);
    m_connection->Execute(u"drop table if exists ops"_s);
    QStringList columns;
    for (const OperatorCase &c : Operators)
      columns << u"%1 check (%2)"_s.arg(QLatin1String(c.column), QLatin1String(c.check));
    m_connection->Execute(u"create table ops (%1)"_s.arg(columns.join(u", "_s)));

    for (const OperatorCase &c : Operators) {
      SCOPED_TRACE(c.select);
      EXPECT_EQ(Scalar(*m_connection, QString::fromUtf8(c.select)), u"true"_s);
      auto rs = std::make_shared<AdoRecordset>();
      rs->Open(QString::fromUtf8(c.select) + u" as later"_s, *m_connection, adOpenStatic, adLockReadOnly,
               adAsyncExecute);
      ASSERT_TRUE(AdoWaitFor([&] { return !(rs->State() & adStateExecuting); }));
      ASSERT_TRUE(rs->State() & adStateOpen);
      EXPECT_EQ(rs->Fields().Item(0).Name(), u"later"_s);
      EXPECT_EQ(rs->Fields().Item(0).Value(), QVariant(true));
    }

    // The checks hold, and a data-changing statement with an operator gives
    // its count.
    qlonglong affected = -1;
    m_connection->Execute(u"insert into ops values ('{\"a\":1}', '{\"x\":1}', '{\"p\":1,\"q\":1}', 'z=>1'), "
                          "('{\"a\":2}', '{\"y\":1}', '{\"p\":1,\"q\":2}', 'z=>2')"_s);
    m_connection->Execute(u"update ops set j = j || '{\"b\":1}' where k ? 'x' and h ? 'z'"_s, &affected);
    EXPECT_EQ(affected, 1);
    EXPECT_THROW(m_connection->Execute(u"insert into ops (j) values ('{\"b\":1}')"_s), TcException);
    EXPECT_TRUE(m_connection->Errors().Item(0).Description.contains(u"ops_j_check"_s))
        << m_connection->Errors().Item(0).Description.toStdString();
    // A statement with rows and an operator, read through the recordset.
    AdoRecordsetPtr rows = m_connection->Execute(u"select j ? 'b' as has_b from ops order by j -> 'a'"_s);
    const QList<QVariantList> got = rows->GetRows();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0][0], QVariant(true));
    EXPECT_EQ(got[1][0], QVariant(false));
    rows.reset();

    // The server's own error, and the session goes on; nothing is left
    // prepared behind the statements.
    EXPECT_THROW(m_connection->Execute(u"select 1 ? 'a'"_s), TcException);
    EXPECT_TRUE(m_connection->Errors().Item(0).Description.contains(u"operator does not exist"_s))
        << m_connection->Errors().Item(0).Description.toStdString();
    EXPECT_EQ(Scalar(*m_connection, u"select count(*) from pg_prepared_statements"_s), u"0"_s);
  }

  // Read back through a new connection: the checks as psql would show them.
  m_connection = std::make_unique<AdoConnection>();
  m_connection->Open(m_connectionString);
  AdoRecordsetPtr defs = m_connection->Execute(
      u"select pg_get_constraintdef(oid) from pg_constraint where conrelid = 'ops'::regclass order by conname"_s);
  QStringList readBack;
  for (const QVariantList &row : defs->GetRows())
    readBack << row[0].toString();
  QStringList expected;
  for (const OperatorCase &c : Operators)
    expected << QString::fromUtf8(c.readBack);
  expected.sort();
  readBack.sort();
  EXPECT_EQ(readBack, expected);
}

// A "?" in quotes, an identifier, comments or a dollar quote is text: the
// statement reaches the server as it stands. Bound parameters bind.
TEST_P(AdoQuestionOperatorTest, QuotedMarksAndBoundParametersGoAsBefore)
{
  if (IsPostgres()) {
    const QString text = u"select current_query() as q, '?' as \"?\", $t$?|$t$ as d -- ?\n/* ?& */"_s;
    AdoRecordsetPtr rs = m_connection->Execute(text);
    ASSERT_TRUE(rs && !rs->Eof());
    EXPECT_EQ(rs->Fields().Item(0).Value().toString(), text);
    EXPECT_EQ(rs->Fields().Item(1).Name(), u"?"_s);
    EXPECT_EQ(rs->Fields().Item(2).Value().toString(), u"?|"_s);
  }

  AdoCommand command;
  command.SetActiveConnection(m_connection.get());
  command.SetCommandText(u"select cast(? as varchar(20)) || '?', cast(? as integer) + 1"_s);
  command.Parameters().Append(command.CreateParameter("s", adBSTR, adParamInput, 0, u"it's ?"_s));
  command.Parameters().Append(command.CreateParameter("n", adInteger, adParamInput, 0, 41));
  AdoRecordsetPtr rs = command.Execute();
  ASSERT_TRUE(rs && !rs->Eof());
  EXPECT_EQ(rs->Fields().Item(0).Value().toString(), u"it's ??"_s);
  EXPECT_EQ(rs->Fields().Item(1).Value().toInt(), 42);
}

} // namespace
