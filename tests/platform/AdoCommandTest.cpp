// Commands with parameters, and stored functions with output parameters.
#include "AdoTestSupport.h"

#include "platform/Exception.h"
#include "platform/ado/AdoCommand.h"

using namespace Qt::StringLiterals;

namespace {

class AdoCommandTest : public AdoDriverTest
{
};
ADO_BOTH_DRIVERS(AdoCommandTest);

TEST_P(AdoCommandTest, ParametersBindByPositionAndNullOnlyForNull)
{
  Table(u"ado_cmd"_s,
        u"(i integer, s varchar(20), d double precision, b %1)"_s.arg(IsPostgres() ? "bytea" : "blob"));
  AdoCommand command;
  command.SetActiveConnection(m_connection.get());
  command.SetCommandText(u"insert into ado_cmd values (?, ?, ?, ?)"_s);
  struct Row
  {
    QVariant i, s, d, b;
  } rows[] = {
      {7, u"it's"_s, 2.5, QByteArray("\0a", 2)},
      {QVariant(), QString(""), QVariant(), QByteArray()},
      {QVariant(), QVariant(), -1e300, QVariant()},
  };
  for (const Row &row : rows) {
    command.Parameters().Clear();
    // Untyped NULLs (adBSTR, as the import sends them) reach typed columns.
    command.Parameters().Append(command.CreateParameter("i", adBSTR, adParamInput, 0, row.i));
    command.Parameters().Append(command.CreateParameter("s", adBSTR, adParamInput, 0, row.s));
    command.Parameters().Append(command.CreateParameter("d", adDouble, adParamInput, 0, row.d));
    command.Parameters().Append(command.CreateParameter("b", adBinary, adParamInput, 0, row.b));
    qlonglong affected = -1;
    auto rs = command.Execute(&affected);
    EXPECT_EQ(affected, 1);
    EXPECT_EQ(rs->State(), adStateClosed);
  }
  auto rs = m_connection->Execute(u"select i, s, d, b from ado_cmd"_s);
  const QList<QVariantList> got = rs->GetRows();
  ASSERT_EQ(got.size(), 3);
  EXPECT_EQ(got[0][0].toInt(), 7);
  EXPECT_EQ(got[0][1].toString(), u"it's"_s);
  EXPECT_EQ(got[0][3].toByteArray(), QByteArray("\0a", 2));
  EXPECT_TRUE(got[1][0].isNull());
  EXPECT_FALSE(got[1][1].isNull());
  EXPECT_EQ(got[1][1].toString(), QString(""));
  EXPECT_FALSE(got[1][3].isNull());
  EXPECT_TRUE(got[2][1].isNull());
  EXPECT_TRUE(got[2][3].isNull());
  EXPECT_DOUBLE_EQ(got[2][2].toDouble(), -1e300);
}

TEST_P(AdoCommandTest, FailureFillsErrorsAndRaises)
{
  Table(u"ado_cmd_pk"_s, u"(id integer primary key)"_s);
  AdoCommand command;
  command.SetActiveConnection(m_connection.get());
  command.SetCommandText(u"insert into ado_cmd_pk values (?)"_s);
  command.Parameters().Append(command.CreateParameter("id", adInteger, adParamInput, 0, 1));
  command.Execute();
  EXPECT_THROW(command.Execute(), TcException);
  ASSERT_GE(m_connection->Errors().Count(), 1);
  EXPECT_EQ(m_connection->Errors().Item(0).SQLState, IsPostgres() ? u"23505"_s : u"HY000"_s);
}

TEST(AdoCommand, StoredFunctionWithOutputParametersOnPostgres)
{
  TABULEX_REQUIRE_POSTGRES();
  AdoConnection connection;
  connection.Open(testenv::postgresConnectionString());
  connection.Execute(u"drop function if exists ado_addmul_text(int, int)"_s);
  connection.Execute(u"create or replace function ado_addmul_text(a int, b int, out s int, out p text) "
                     "as $$ select a + b, 'produit ' || (a * b) || ' é' $$ language sql"_s);
  AdoCommand command;
  command.SetActiveConnection(&connection);
  command.SetCommandType(adCmdStoredProc);
  command.SetCommandText(u"ado_addmul_text"_s);
  command.Parameters().Append(command.CreateParameter("A", adInteger, adParamInput, 0, 6));
  command.Parameters().Append(command.CreateParameter("B", adInteger, adParamInput, 0, 7));
  command.Parameters().Append(command.CreateParameter("S", adInteger, adParamOutput, 0));
  command.Parameters().Append(command.CreateParameter("P", adVarWChar, adParamOutput, 100));
  command.Execute();
  EXPECT_EQ(command.Parameters().Find("s")->Value(), QVariant(13));
  EXPECT_EQ(command.Parameters().Find("p")->Value().toString(), u"produit 42 é"_s);
  connection.Execute(u"drop function ado_addmul_text"_s);
}

// A PostgreSQL session reading through a cursor, as the shipped definition
// has it, and a table of the columns made anew on it.
void OpenCursorSession(AdoConnection &connection, const QString &table, const QString &columns)
{
  connection.Open(testenv::postgresConnectionString() + u";UseDeclareFetch=1;Fetch=1000;"_s);
  connection.Execute(u"drop table if exists %1"_s.arg(table));
  connection.Execute(u"create table %1 (%2)"_s.arg(table, columns));
}

// A result of columns of every kind, through a command with the plain
// description and without: the same names, types, sizes and values.
TEST(AdoCommand, PlainColumnsReadAsDescribedOnes)
{
  TABULEX_REQUIRE_POSTGRES();
  AdoConnection connection;
  OpenCursorSession(
      connection, u"ado_plain"_s,
      u"i2 smallint not null, i4 serial, i8 bigint, r real, f double precision, "
      "n numeric(10,3), b boolean, d date, t time(3), ts timestamp, tz timestamptz, tt timetz, v "
      "varchar(20), "
      "c char(4), tx text, nm name, o oid, by bytea, u uuid, iv interval, j json, a int[], x xml"_s);
  connection.Execute(
      u"insert into ado_plain values (-32768, default, 9007199254740993, 1.5, 0.1, 1234567.125, true, "
      "'2024-02-29', '23:59:58.123', '2024-02-29 01:02:03.456789', '2024-02-29 01:02:03+05', '10:11:12+02', "
      "'väl''ue', 'ab', repeat('long ', 400), 'a name', 4294967295, '\\x00ff41', "
      "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '1 day 02:03:04', '{\"k\": [1, 2]}', '{1,NULL,3}', "
      "'<a>é</a>'), "
      "(0, default, null, null, null, null, null, null, null, null, null, null, null, null, null, null, "
      "null, "
      "null, null, null, null, null, null)"_s);
  const auto read = [&](bool plain) {
    AdoCommand command;
    command.SetActiveConnection(&connection);
    command.SetCommandText(u"select * from ado_plain order by i2, i4"_s);
    command.SetPlainColumns(plain);
    return command.Execute();
  };
  const AdoRecordsetPtr described = read(false);
  const AdoRecordsetPtr plain = read(true);
  ASSERT_EQ(plain->Fields().Count(), described->Fields().Count());
  for (int i = 0; i < plain->Fields().Count(); ++i) {
    const AdoField &p = plain->Fields().Item(i);
    const AdoField &d = described->Fields().Item(i);
    SCOPED_TRACE(d.Name().toStdString());
    EXPECT_EQ(p.Name(), d.Name());
    EXPECT_EQ(p.Type(), d.Type());
    // A type the driver does not know (an array) has the size of its
    // longest value read, as a computed column of it has; described, a
    // table's column of it has the driver's largest size.
    if (d.Name() != u"a"_s) {
      EXPECT_EQ(p.DefinedSize(), d.DefinedSize());
    }
    EXPECT_EQ(p.Precision(), d.Precision());
    EXPECT_EQ(p.NumericScale(), d.NumericScale());
    // A serial column's type name is the driver's lookup's: int4 otherwise.
    if (d.Name() != u"i4"_s) {
      EXPECT_EQ(p.TypeName(), d.TypeName());
    }
  }
  EXPECT_EQ(plain->GetRows(), described->GetRows());
  connection.Execute(u"drop table ado_plain"_s);
}

// A result read whole at its execution (a catalogue's) holds the values a
// cursor's fetching reads, row by row, with and without reading ahead:
// more rows than one fetch of the cursor and one block of bound rows,
// texts longer than their slots, NULLs and texts beyond ASCII. The
// connection's cursor fetching is off for that execution only.
TEST(AdoCommand, WholeResultReadsAsCursorFetching)
{
  TABULEX_REQUIRE_POSTGRES();
  AdoConnection connection;
  OpenCursorSession(connection, u"ado_whole"_s,
                    u"k integer primary key, s text, n name, b boolean, f float8"_s);
  connection.Execute(u"insert into ado_whole select g, case when g % 7 = 0 then repeat('lång ', 300) "
                     "when g % 5 = 0 then null else 'välue ' || g end, 'n' || g, g % 2 = 0, g / 8.0 "
                     "from generate_series(1, 2600) g"_s);
  const QString select = u"select k, s, n, b, f from ado_whole order by k"_s;
  const auto open = [&](const QString &text, bool whole) {
    AdoCommand command;
    command.SetActiveConnection(&connection);
    command.SetCommandText(text);
    command.SetPlainColumns(true);
    command.SetWholeResult(whole);
    return command.Execute();
  };
  const auto rows = [&](bool whole, bool ahead) {
    const AdoRecordsetPtr result = open(select, whole);
    if (ahead) {
      EXPECT_TRUE(result->ReadAhead());
    }
    QList<QVariantList> read;
    while (!result->Eof()) {
      QVariantList row;
      for (int i = 0; i < result->Fields().Count(); ++i)
        row << result->Fields().Item(i).Value();
      read << row;
      result->MoveNext();
    }
    return read;
  };
  const QList<QVariantList> fetched = rows(false, false);
  ASSERT_EQ(fetched.size(), 2600);
  EXPECT_EQ(fetched[6][1].toString(), QString(u"lång "_s).repeated(300));
  EXPECT_TRUE(fetched[4][1].isNull());
  EXPECT_EQ(fetched[0][1].toString(), u"välue 1"_s);
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "read ahead" : "read as asked");
    EXPECT_EQ(rows(true, ahead), fetched);
  }

  // A statement fetched through a cursor sees it among the session's
  // named ones (the server lists an execution's unnamed portal too).
  connection.BeginTrans();
  const auto cursors = [&](bool whole) {
    return open(u"select pg_catalog.count(*) from pg_catalog.pg_cursors where name <> ''"_s, whole)
        ->Fields()
        .Item(0)
        .Value()
        .toLongLong();
  };
  EXPECT_EQ(cursors(false), 1);
  EXPECT_EQ(cursors(true), 0);
  EXPECT_EQ(cursors(false), 1);
  connection.RollbackTrans();
  connection.Execute(u"drop table ado_whole"_s);
}

// The driver asks the server for the columns of a table a result reads from
// before it tells a column's type: a plain description asks nothing. What a
// session's transaction read of the catalogue so far shows it.
TEST(AdoCommand, PlainColumnsCostTheServerNoLookUp)
{
  TABULEX_REQUIRE_POSTGRES();
  AdoConnection setup;
  setup.Open(testenv::postgresConnectionString());
  setup.Execute(u"drop table if exists ado_plain_a, ado_plain_b"_s);
  setup.Execute(u"create table ado_plain_a (k integer primary key, s text)"_s);
  setup.Execute(u"create table ado_plain_b (k integer primary key, s text)"_s);
  setup.Execute(u"insert into ado_plain_a values (1, 'a')"_s);
  setup.Execute(u"insert into ado_plain_b values (1, 'b')"_s);

  // A new session: the driver has looked no table up yet.
  AdoConnection connection;
  connection.Open(testenv::postgresConnectionString());
  connection.BeginTrans();
  const auto attributeReads = [&] {
    AdoRecordsetPtr read = connection.Execute(u"select coalesce(sum(seq_scan), 0) + coalesce(sum(idx_scan), "
                                              u"0) from pg_catalog.pg_stat_xact_sys_tables "
                                              "where relname = 'pg_attribute'"_s);
    return read->Fields().Item(0).Value().toLongLong();
  };
  const auto query = [&](const QString &table, bool plain) {
    AdoCommand command;
    command.SetActiveConnection(&connection);
    command.SetCommandText(u"select k, s from %1"_s.arg(table));
    command.SetPlainColumns(plain);
    const AdoRecordsetPtr result = command.Execute();
    EXPECT_EQ(result->GetRows().size(), 1);
  };
  // Each query once before counting, so that the server's own catalogue
  // caches hold what planning it needs.
  query(u"ado_plain_a"_s, true);
  query(u"ado_plain_b"_s, true);
  attributeReads();
  const qlonglong before = attributeReads();
  query(u"ado_plain_a"_s, true);
  const qlonglong afterPlain = attributeReads();
  EXPECT_EQ(afterPlain, before);
  // The same count sees the driver's look-up of a described result's table.
  query(u"ado_plain_b"_s, false);
  EXPECT_GT(attributeReads(), afterPlain);
  connection.RollbackTrans();
  setup.Execute(u"drop table ado_plain_a, ado_plain_b"_s);
}

} // namespace
