// Write-back is whole or nothing: one row changed, values stored exactly as
// written (bytes as bytes), or nothing changed at all and the caller's
// transaction left as it was. Every result is read back over a new
// connection.
#include "AdoTestSupport.h"

#include "platform/Exception.h"

using namespace Qt::StringLiterals;

namespace {

class AdoRecordsetWriteTest : public AdoDriverTest
{
protected:
  // The rows of a query, read over a connection of their own.
  QList<QVariantList> ReadBack(const QString &sql) const
  {
    AdoConnection fresh;
    fresh.Open(m_connectionString);
    return fresh.Execute(sql)->GetRows();
  }

  QString BytesAsHex(const QString &column) const
  {
    return IsPostgres() ? u"encode(%1, 'hex')"_s.arg(column) : u"lower(hex(%1))"_s.arg(column);
  }

  // Expects the update to fail with a message containing the text.
  static void ExpectRefused(const std::function<void()> &update, const QString &text)
  {
    try {
      update();
      ADD_FAILURE() << "the update was not refused";
    } catch (const TcException &failure) {
      EXPECT_TRUE(failure.Message().contains(text)) << failure.Message().toStdString();
    }
  }
};
ADO_BOTH_DRIVERS(AdoRecordsetWriteTest);

// SQLite lets a key that is not an integer hold NULL in several rows; a row
// whose key is NULL may then match others. Such an update is undone, in
// autocommit and inside the caller's transaction alike.
TEST_P(AdoRecordsetWriteTest, AnUpdateThatMatchesTwoRowsChangesNothing)
{
  if (IsPostgres())
    GTEST_SKIP() << "a PostgreSQL key column holds no NULL";
  Table(u"w_nullkey"_s, u"(k varchar(10) primary key, v varchar(10))"_s);
  Exec({u"insert into w_nullkey values (null, 'same')"_s, u"insert into w_nullkey values (null, 'same')"_s,
        u"insert into w_nullkey values ('a', 'other')"_s});
  const QString all = u"select coalesce(k, '-'), v from w_nullkey order by k, v"_s;
  const QList<QVariantList> before = ReadBack(all);

  for (const bool userTransaction : {false, true}) {
    SCOPED_TRACE(userTransaction ? "inside the caller's transaction" : "autocommit");
    auto rs = Query(u"select k, v from w_nullkey order by k"_s, adOpenDynamic, adLockOptimistic);
    ASSERT_TRUE(rs->Supports(adUpdate));
    rs->MoveFirst();
    if (userTransaction) {
      m_connection->BeginTrans();
      m_connection->Execute(u"insert into w_nullkey values ('b', 'mine')"_s);
    }
    ExpectRefused([&] { rs->Update(u"v"_s, u"changed"_s); }, u"2 rows"_s);
    EXPECT_EQ(rs->Fields().Item(1).Value().toString(), u"same"_s);
    if (userTransaction) {
      // The caller's transaction is still open, with its own work in it.
      EXPECT_TRUE(m_connection->InTransaction());
      m_connection->CommitTrans();
      EXPECT_EQ(ReadBack(u"select v from w_nullkey where k = 'b'"_s), QList<QVariantList>{{u"mine"_s}});
      m_connection->Execute(u"delete from w_nullkey where k = 'b'"_s);
    } else {
      EXPECT_FALSE(m_connection->InTransaction());
    }
    rs->Close();
    EXPECT_EQ(ReadBack(all), before);
  }
}

// Two rows equal apart from their key: writing one leaves the other alone.
TEST_P(AdoRecordsetWriteTest, ARowEqualToAnotherApartFromItsKeyIsWrittenAlone)
{
  Table(u"w_twins"_s, u"(id integer primary key, v varchar(10), n integer)"_s);
  Exec({u"insert into w_twins values (1, 'x', 5)"_s, u"insert into w_twins values (2, 'x', 5)"_s});
  auto rs = Query(u"select id, v, n from w_twins order by id"_s, adOpenDynamic, adLockOptimistic);
  rs->Move(1, adBookmarkFirst);
  rs->Update(u"v"_s, u"y"_s);
  rs->Update(u"n"_s, u"6"_s);
  EXPECT_EQ(rs->Fields().Item(2).Value().toInt(), 6);
  EXPECT_EQ(ReadBack(u"select id, v, n from w_twins order by id"_s),
            (QList<QVariantList>{{1, u"x"_s, 5}, {2, u"y"_s, 6}}));
}

// Bytes are written as bytes and read back equal; text for a binary column
// has no one byte form and is refused before anything is written.
TEST_P(AdoRecordsetWriteTest, BinaryValuesAreWrittenAsBytesOrNotAtAll)
{
  Table(u"w_bin"_s,
        IsPostgres() ? u"(id integer primary key, b bytea)"_s : u"(id integer primary key, b blob)"_s);
  Exec({IsPostgres() ? u"insert into w_bin values (1, '\\x00010203ff41'::bytea)"_s
                     : u"insert into w_bin values (1, x'00010203FF41')"_s});
  const QString read = u"select %1 from w_bin"_s.arg(BytesAsHex(u"b"_s));
  auto rs = Query(u"select id, b from w_bin"_s, adOpenDynamic, adLockOptimistic);
  ASSERT_TRUE(rs->FieldUpdatable(1));
  ASSERT_EQ(rs->Fields().Item(1).Value().toByteArray(), QByteArray::fromHex("00010203ff41"));

  ExpectRefused([&] { rs->Update(1, QString::fromLatin1(QByteArray::fromHex("00010203ff4142"))); },
                u"bytes"_s);
  EXPECT_EQ(ReadBack(read), QList<QVariantList>{{u"00010203ff41"_s}});

  const QByteArray written = QByteArray::fromHex("41ff4200c3bf5a");
  rs->Update(1, written);
  EXPECT_EQ(rs->Fields().Item(1).Value().toByteArray(), written);
  EXPECT_EQ(ReadBack(read), QList<QVariantList>{{u"41ff4200c3bf5a"_s}});
  if (!IsPostgres()) {
    EXPECT_EQ(ReadBack(u"select typeof(b) from w_bin"_s), QList<QVariantList>{{u"blob"_s}});
  }
}

// A value the database stores other than it was written (here a trigger
// changes it) is a failed write: undone, reported, the row as it was.
TEST_P(AdoRecordsetWriteTest, AValueStoredOtherThanWrittenIsUndone)
{
  Table(u"w_trig"_s, u"(id integer primary key, v varchar(20))"_s);
  Exec({u"insert into w_trig values (1, 'start')"_s});
  if (IsPostgres()) {
    Exec(
        {u"create or replace function w_trig_suffix() returns trigger language plpgsql as "
         "$$ begin new.v := new.v || '!'; return new; end $$"_s,
         u"create trigger w_trig_t before update on w_trig for each row execute function w_trig_suffix()"_s});
  } else {
    Exec({u"create trigger w_trig_t after update of v on w_trig when new.v not like '%!' begin "
          "update w_trig set v = new.v || '!' where id = new.id; end"_s});
  }
  for (const bool userTransaction : {false, true}) {
    SCOPED_TRACE(userTransaction ? "inside the caller's transaction" : "autocommit");
    auto rs = Query(u"select id, v from w_trig"_s, adOpenDynamic, adLockOptimistic);
    if (userTransaction)
      m_connection->BeginTrans();
    ExpectRefused([&] { rs->Update(u"v"_s, u"edited"_s); }, u"differs"_s);
    EXPECT_EQ(rs->Fields().Item(1).Value().toString(), u"start"_s);
    if (userTransaction) {
      // On PostgreSQL the failed part must not leave the transaction aborted.
      EXPECT_TRUE(m_connection->InTransaction());
      m_connection->Execute(u"insert into w_trig values (2, 'kept')"_s);
      m_connection->CommitTrans();
    }
    rs->Close();
    EXPECT_EQ(ReadBack(u"select v from w_trig where id = 1"_s), QList<QVariantList>{{u"start"_s}});
  }
  EXPECT_EQ(ReadBack(u"select v from w_trig where id = 2"_s), QList<QVariantList>{{u"kept"_s}});
  if (IsPostgres())
    Exec({u"drop function w_trig_suffix() cascade"_s});
}

// A statement that fails inside the caller's transaction takes back only
// itself: on PostgreSQL the transaction would otherwise refuse every later
// statement.
TEST_P(AdoRecordsetWriteTest, AFailedUpdateLeavesTheCallersTransactionUsable)
{
  Table(u"w_fail"_s, u"(id integer primary key, n integer check (n < 100))"_s);
  Exec({u"insert into w_fail values (1, 1)"_s});
  auto rs = Query(u"select id, n from w_fail"_s, adOpenDynamic, adLockOptimistic);
  m_connection->BeginTrans();
  m_connection->Execute(u"insert into w_fail values (2, 2)"_s);
  EXPECT_THROW(rs->Update(u"n"_s, u"500"_s), TcException);
  rs->Update(u"n"_s, u"7"_s);
  m_connection->CommitTrans();
  rs->Close();
  EXPECT_EQ(ReadBack(u"select id, n from w_fail order by id"_s), (QList<QVariantList>{{1, 7}, {2, 2}}));
}

// A value the database stores in another text form but judges equal to what
// was written is a good write, kept, and the recordset then holds the
// stored form.
TEST_P(AdoRecordsetWriteTest, ValuesStoredInTheirTypesOwnFormAreKept)
{
  const struct
  {
    const char *label;
    QString type;
    QString written;
    QString stored; // as text over a new connection
    bool postgresOnly;
  } cases[] = {
      {"integer with leading zeros", u"integer"_s, u"007"_s, u"7"_s, false},
      {"decimal given short", u"numeric(10,2)"_s, u"1.5"_s, IsPostgres() ? u"1.50"_s : u"1.5"_s, false},
      {"real", u"real"_s, u"1.25"_s, u"1.25"_s, false},
      {"timestamp with microseconds", u"timestamp"_s, u"2024-01-02 03:04:05.123456"_s,
       u"2024-01-02 03:04:05.123456"_s, false},
      {"padded char", u"char(5)"_s, u"ab"_s, u"ab"_s, false},
      {"boolean", u"boolean"_s, u"true"_s, u"1"_s, true},
      {"json, no equality of its own", u"json"_s, u"{\"a\": [1, 2]}"_s, u"{\"a\": [1, 2]}"_s, true},
      {"jsonb in its own form", u"jsonb"_s, u"{\"a\": 2, \"b\": 1}"_s, u"{\"a\": 2, \"b\": 1}"_s, true},
  };
  for (const auto &c : cases) {
    if (c.postgresOnly && !IsPostgres())
      continue;
    SCOPED_TRACE(c.label);
    Table(u"w_types"_s, u"(id integer primary key, v %1)"_s.arg(c.type));
    Exec({u"insert into w_types values (1, null)"_s});
    auto rs = Query(u"select id, v from w_types"_s, adOpenDynamic, adLockOptimistic);
    try {
      rs->Update(1, c.written);
    } catch (const TcException &failure) {
      ADD_FAILURE() << failure.Message().toStdString();
    }
    rs->Close();
    const QString text = IsPostgres()
                             ? u"select case when v::text = 'true' then '1' else v::text end from w_types"_s
                             : u"select cast(v as text) from w_types"_s;
    EXPECT_EQ(ReadBack(text), QList<QVariantList>{{c.stored}});
  }

  // A type the driver does not know is compared as text: one that stores
  // another form of what was written (jsonb orders its keys) is refused, and
  // nothing is written.
  if (IsPostgres()) {
    Table(u"w_types"_s, u"(id integer primary key, v jsonb)"_s);
    Exec({u"insert into w_types values (1, '[1]')"_s});
    auto rs = Query(u"select id, v from w_types"_s, adOpenDynamic, adLockOptimistic);
    ExpectRefused([&] { rs->Update(1, u"{\"b\":1,  \"a\":2}"_s); }, u"differs"_s);
    rs->Close();
    EXPECT_EQ(ReadBack(u"select v::text from w_types"_s), QList<QVariantList>{{u"[1]"_s}});
  }
}

} // namespace
