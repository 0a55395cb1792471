// Recordsets: values and types, NULL against empty, long values, reading as
// you go, nested statements, streaming and write-back.
#include "AdoTestSupport.h"

#include "platform/Exception.h"
#include "platform/ado/AdoCommand.h"

#include <QDate>
#include <QDateTime>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

using namespace Qt::StringLiterals;

namespace {

class AdoRecordsetTest : public AdoDriverTest
{
};
ADO_BOTH_DRIVERS(AdoRecordsetTest);

TEST_P(AdoRecordsetTest, IntegersKeepTheirFullRange)
{
  // The minimum and maximum of each width, plus a row with NULL in the integer column.
  Table(u"ado_ints"_s, u"(s smallint, i integer, b bigint)"_s);
  Exec({u"insert into ado_ints values (-32768, -2147483648, -9223372036854775808)"_s,
        u"insert into ado_ints values (32767, 2147483647, 9223372036854775807)"_s,
        u"insert into ado_ints values (0, null, 0)"_s});
  auto rs = Query(u"select s, i, b from ado_ints"_s);
  // Field types follow the declared widths and are checked before any row is read.
  EXPECT_EQ(rs->Fields().Item(0).Type(), adSmallInt);
  EXPECT_EQ(rs->Fields().Item(1).Type(), adInteger);
  EXPECT_EQ(rs->Fields().Item(2).Type(), adBigInt);
  const QList<QVariantList> rows = rs->GetRows();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0][0].toInt(), -32768);
  EXPECT_EQ(rows[0][1].toInt(), std::numeric_limits<int>::min());
  EXPECT_EQ(rows[0][2].toLongLong(), std::numeric_limits<qlonglong>::min());
  EXPECT_EQ(rows[1][2].toLongLong(), std::numeric_limits<qlonglong>::max());
  // The bigint arrives as LongLong, neither narrowed nor turned into a double.
  EXPECT_EQ(rows[1][2].metaType().id(), QMetaType::LongLong);
  // NULL arrives as an invalid QVariant, while the 0 in the same row compares equal to
  // QVariant(0).
  EXPECT_TRUE(rows[2][1].isNull());
  EXPECT_FALSE(rows[2][1].isValid());
  EXPECT_EQ(rows[2][0], QVariant(0));
  // GetRows with no count reads to the end and leaves the recordset at Eof.
  EXPECT_TRUE(rs->Eof());
}

TEST_P(AdoRecordsetTest, DecimalsDatesBooleansAndText)
{
  Table(u"ado_vals"_s, u"(d numeric(20,4), dt date, ts timestamp, ok boolean, t varchar(40), e varchar(10), "
                       "n varchar(10))"_s);
  auto command = std::make_unique<AdoCommand>();
  command->SetActiveConnection(m_connection.get());
  command->SetCommandText(u"insert into ado_vals values (?, ?, ?, ?, ?, ?, ?)"_s);
  // The decimal "1234567890123456.0125" has 20 significant digits, more than a double holds, so it
  // is bound as text.
  command->Parameters().Append(
      command->CreateParameter("d", adVarWChar, adParamInput, 0, u"1234567890123456.0125"_s));
  // 29 February 2024 is a leap day, and the timestamp carries 125 ms, to check that the fraction
  // survives.
  command->Parameters().Append(command->CreateParameter("dt", adDBDate, adParamInput, 0, QDate(2024, 2, 29)));
  command->Parameters().Append(command->CreateParameter(
      "ts", adDBTimeStamp, adParamInput, 0, QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58, 125))));
  command->Parameters().Append(command->CreateParameter("ok", adBoolean, adParamInput, 0, true));
  const QString text = u"Grüße, 東京 😀 ¶"_s;
  command->Parameters().Append(command->CreateParameter("t", adVarWChar, adParamInput, 0, text));
  command->Parameters().Append(command->CreateParameter("e", adVarWChar, adParamInput, 0, QString("")));
  command->Parameters().Append(command->CreateParameter("n", adVarWChar, adParamInput, 0, QVariant()));
  command->Execute();

  auto rs = Query(u"select d, dt, ts, ok, t, e, n from ado_vals"_s);
  AdoFields &f = rs->Fields();
  EXPECT_EQ(f.Item(0).Type(), IsPostgres() ? adNumeric : adDouble); // SQLite reports numeric as double
  if (IsPostgres()) {
    // PostgreSQL hands the numeric back as its exact text, with precision 20 and scale 4 from
    // numeric(20,4).
    EXPECT_EQ(f.Item(0).Value().toString(), u"1234567890123456.0125"_s);
    EXPECT_EQ(f.Item(0).Precision(), 20);
    EXPECT_EQ(f.Item(0).NumericScale(), 4);
  }
  EXPECT_EQ(f.Item(1).Type(), adDBDate);
  EXPECT_EQ(f.Item(1).Value().toDate(), QDate(2024, 2, 29));
  EXPECT_EQ(f.Item(2).Type(), adDBTimeStamp);
  EXPECT_EQ(f.Item(2).Value().toDateTime(), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58, 125)));
  EXPECT_EQ(f.Item(3).Type(), adBoolean);
  EXPECT_EQ(f.Item(3).Value(), QVariant(true));
  EXPECT_EQ(f.Item(4).Value().toString(), text);
  // ActualSize matches QString::size(), which counts UTF-16 units, so the emoji counts as two.
  EXPECT_EQ(f.Item(4).ActualSize(), text.size());
  // Empty text is not NULL, and NULL is not empty text.
  EXPECT_FALSE(f.Item(5).IsNull());
  EXPECT_EQ(f.Item(5).Value(), QVariant(QString("")));
  EXPECT_TRUE(f.Item(6).IsNull());
  // The server agrees: exactly one row has e equal to '' and n NULL.
  auto count = m_connection->Execute(u"select count(*) from ado_vals where e = '' and n is null"_s);
  EXPECT_EQ(count->Fields().Item(0).Value().toInt(), 1);
}

TEST_P(AdoRecordsetTest, BinaryWithNulBytesAndLongValuesArriveWhole)
{
  Table(u"ado_long"_s,
        u"(id integer primary key, b %1, t text, v varchar(5))"_s.arg(IsPostgres() ? "bytea" : "blob"));
  // The value opens with NUL bytes and holds 100000 zero bytes before "end", so a read that
  // stopped at a NUL would come back short.
  QByteArray binary("\0\1\2\0\xff", 5);
  binary += QByteArray(100000, '\0') + QByteArray("end");
  // 70000 copies of é at two UTF-8 bytes each, plus an emoji and "tail", come to well over 140000
  // bytes.
  const QString longText = QString(70000, QChar(0x00e9)) + u"😀tail"_s;
  // SQLite keeps whatever length a varchar column is given.
  const QString overlong = IsPostgres() ? u"abcde"_s : QString(3000, QLatin1Char('x'));
  AdoCommand command;
  command.SetActiveConnection(m_connection.get());
  command.SetCommandText(u"insert into ado_long values (?, ?, ?, ?)"_s);
  // The command is reused for 300 rows, and its parameters are cleared and appended again each
  // time. Only id 7 carries the large binary and only id 200 the long text, so both sit among
  // short values.
  for (int id = 1; id <= 300; ++id) {
    command.Parameters().Clear();
    command.Parameters().Append(command.CreateParameter("id", adInteger, adParamInput, 0, id));
    command.Parameters().Append(command.CreateParameter("b", adLongVarBinary, adParamInput, 0,
                                                        id == 7 ? binary : QByteArray("x", 1)));
    command.Parameters().Append(
        command.CreateParameter("t", adLongVarWChar, adParamInput, 0, id == 200 ? longText : u"short"_s));
    command.Parameters().Append(command.CreateParameter("v", adVarWChar, adParamInput, 0, overlong));
    command.Execute();
  }
  auto rs = Query(u"select id, b, t, v from ado_long order by id"_s);
  // The SQLite driver reports blob as binary with a size, PostgreSQL bytea as long.
  EXPECT_EQ(rs->Fields().Item(1).Type(), IsPostgres() ? adLongVarBinary : adBinary);
  // adFldLong is set on the bytea column only, while the text column is long on both drivers.
  EXPECT_EQ(bool(rs->Fields().Item(1).Attributes() & adFldLong), IsPostgres());
  EXPECT_TRUE(rs->Fields().Item(2).Attributes() & adFldLong);
  const QList<QVariantList> rows = rs->GetRows();
  ASSERT_EQ(rows.size(), 300);
  // rows is zero-based: rows[6] is id 7 and rows[199] is id 200.
  EXPECT_EQ(rows[6][1].toByteArray(), binary);
  EXPECT_EQ(rows[199][2].toString(), longText);
  EXPECT_EQ(rows[0][2].toString(), u"short"_s);
  EXPECT_EQ(rows[299][3].toString(), overlong);

  // Chunks hand out the value in pieces of the size asked.
  rs->Move(199, adBookmarkFirst);
  // Moving 199 rows from the first one lands on id 200, the row with the long text.
  AdoField &t = rs->Fields().Item(2);
  EXPECT_EQ(t.ActualSize(), longText.size());
  QString joined;
  // Each GetChunk(1000) call gives the next piece, and a null QVariant once the value is used up;
  // the pieces joined must equal the whole text.
  for (QVariant piece = t.GetChunk(1000); !piece.isNull(); piece = t.GetChunk(1000))
    joined += piece.toString();
  EXPECT_EQ(joined, longText);
}

TEST_P(AdoRecordsetTest, PostgresNumbersArriveExactlyAsTheirTypes)
{
  if (!IsPostgres())
    GTEST_SKIP() << "SQLite's driver hands out doubles as 15-digit text; its exports read literals instead";
  // Every case beside its own text, across several fetch blocks, so a value
  // that landed in the wrong slot or lost a digit shows.
  struct Case
  {
    const char *text;
    double expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Each text is paired with the double it must read back as, bit for bit. "9007199254740993" is
  // 2^53 + 1 and rounds to 9007199254740992; "5e-324" is the smallest denormal; "-0" must keep its
  // sign bit, which == would not see.
  const std::vector<Case> cases = {
      {"NaN", std::numeric_limits<double>::quiet_NaN()},
      {"Infinity", inf},
      {"-Infinity", -inf},
      {"-0", -0.0},
      {"0.30000000000000004", 0.1 + 0.2},
      {"0.3333333333333333", 1.0 / 3.0},
      {"9007199254740993", 9007199254740992.0},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"5e-324", std::numeric_limits<double>::denorm_min()},
  };
  QStringList values;
  std::map<QString, double> expected;
  // The texts become a VALUES list, and expected maps each text to its double, looked up later
  // through column x.
  for (const Case &c : cases) {
    values << u"('%1')"_s.arg(QLatin1String(c.text));
    expected[QString::fromLatin1(c.text)] = c.expected;
  }
  // The 9 texts are crossed with g from 1 to 700, giving 6300 rows ordered by g, then x. The
  // integer columns shift g toward each type's limit; for g = 1, i is 1 - 2147483647 =
  // -2147483646. money and oid are two more types to read back.
  const QString sql =
      u"select g::int8, g::int2 % 100 as s, g::int4 - 2147483647 as i, g - 9223372036854775807 as b, "
      "x::float8 as f, (g * 1.5)::money as m, g::oid as o, x from (values %1) v(x), "
      "generate_series(1, 700) g order by g, x"_s.arg(values.join(u", "_s));
  // The driver's whole-result reading, and the cursor reading that the
  // shipped connection string turns on.
  AdoConnection cursor;
  cursor.Open(CursorConnectionString());
  // The same query runs on the fixture's connection and on one opened with the cursor string, and
  // both must give the same values.
  for (AdoConnection *connection : {m_connection.get(), &cursor}) {
    SCOPED_TRACE(connection == &cursor ? "through a cursor" : "whole result");
    auto rs = std::make_shared<AdoRecordset>();
    rs->Open(sql, *connection, adOpenForwardOnly, adLockReadOnly);
    EXPECT_EQ(rs->Fields().Item(4).Type(), adDouble);
    const QList<QVariantList> rows = rs->GetRows();
    // 700 × 9 = 6300 rows.
    ASSERT_EQ(rows.size(), qsizetype(700 * cases.size()));
    for (const QVariantList &row : rows) {
      const qlonglong g = row[0].toLongLong();
      SCOPED_TRACE(row[7].toString().toStdString() + " in row " + std::to_string(g));
      EXPECT_EQ(row[0].metaType().id(), QMetaType::LongLong);
      // s, i and b are worked out again from g with the same arithmetic the query uses.
      EXPECT_EQ(row[1], QVariant(int(g % 100)));
      EXPECT_EQ(row[2], QVariant(int(g - 2147483647)));
      EXPECT_EQ(row[3], QVariant(qlonglong(g - 9223372036854775807LL)));
      ASSERT_EQ(row[4].metaType().id(), QMetaType::Double);
      // The expected double is found through x, the text that produced the row.
      const double want = expected[row[7].toString()];
      const double got = row[4].toDouble();
      // memcmp compares bit patterns, so 0 and -0, or a denormal read as 0, are told apart; NaN is
      // only checked to be NaN.
      EXPECT_TRUE(std::isnan(want) ? std::isnan(got) : std::memcmp(&want, &got, sizeof got) == 0)
          << "read " << got;
      // Types the driver would misread as numbers keep their text.
      EXPECT_EQ(row[5].metaType().id(), QMetaType::QString);
      // The money column stays text and keeps its decimal point; for g = 1 the amount is 1.5.
      EXPECT_TRUE(row[5].toString().contains(u'.')) << row[5].toString().toStdString();
      EXPECT_EQ(row[6].toLongLong(), g);
    }
  }
}

TEST_P(AdoRecordsetTest, SqliteKeepsTextStoredInAnIntegerColumn)
{
  if (IsPostgres())
    GTEST_SKIP() << "only SQLite stores any value in any column";
  // SQLite cannot turn 'abc' into an integer or 'x' into a double, so it stores them as text, and
  // the recordset must return that text.
  Table(u"ado_loose"_s, u"(i integer, d double)"_s);
  Exec({u"insert into ado_loose values ('abc', 'x')"_s});
  auto rs = Query(u"select i, d from ado_loose"_s);
  EXPECT_EQ(rs->Fields().Item(0).Value(), QVariant(u"abc"_s));
  EXPECT_EQ(rs->Fields().Item(1).Value(), QVariant(u"x"_s));
}

// Rows numbered g from 1 to rows, each labelled "row g"; SQLite gets the same rows from a
// recursive CTE that counts g up to rows.
QString bigSelect(bool postgres, int rows)
{
  if (postgres)
    return u"select g, 'row ' || g as label from generate_series(1, %1) g"_s.arg(rows);
  return u"with recursive r(g) as (select 1 union all select g + 1 from r where g < %1) "
         "select g, 'row ' || g as label from r"_s.arg(rows);
}

TEST_P(AdoRecordsetTest, RowsAreFetchedAsTheyAreRead)
{
  // RecordCount is 0 straight after opening, so no row has been fetched yet.
  auto rs = Query(bigSelect(IsPostgres(), 100000));
  EXPECT_EQ(rs->RecordCount(), 0);
  EXPECT_FALSE(rs->Eof());
  // Reading the first value fetches a first block, after which the count lies between 1 and 256.
  EXPECT_EQ(rs->Fields().Item(0).Value().toInt(), 1);
  const qlonglong first = rs->RecordCount();
  EXPECT_GE(first, 1);
  EXPECT_LE(first, 256);
  // After 200 rows the count stays under 1000, so the rest of the 100000 rows has not been read.
  const QList<QVariantList> page = rs->GetRows(200);
  ASSERT_EQ(page.size(), 200);
  EXPECT_EQ(page[199][1].toString(), u"row 200"_s);
  EXPECT_LT(rs->RecordCount(), 1000);
  // Going back finds the rows read, by bookmark and by position.
  rs->Move(49, adBookmarkFirst);
  const qlonglong bookmark = rs->Bookmark();
  EXPECT_EQ(rs->Fields().Item(0).Value().toInt(), 50);
  // MoveLast reads to the end, so the count becomes the full 100000.
  rs->MoveLast();
  EXPECT_EQ(rs->RecordCount(), 100000);
  EXPECT_EQ(rs->Fields().Item(0).Value().toInt(), 100000);
  // The bookmark goes back to row 50 among rows already read; MoveNext then gives position 51,
  // counted from 1.
  rs->SetBookmark(bookmark);
  EXPECT_EQ(rs->Fields().Item(0).Value().toInt(), 50);
  rs->MoveNext();
  EXPECT_EQ(rs->AbsolutePosition(), 51);
  // Moving back 100 rows from 51 passes the first row and leaves the recordset at Bof.
  rs->Move(-100);
  EXPECT_TRUE(rs->Bof());
}

TEST_P(AdoRecordsetTest, ForwardOnlyStreamsWithoutKeepingRows)
{
  auto rs = Query(bigSelect(IsPostgres(), 5000), adOpenForwardOnly);
  EXPECT_FALSE(rs->Supports(adMovePrevious));
  EXPECT_FALSE(rs->Supports(adBookmark));
  qlonglong sum = 0, rows = 0;
  // GetRows(1) takes one row at a time until Eof; the sum of 1 to 5000 is 5000 × 5001 / 2 =
  // 12502500.
  while (!rs->Eof()) {
    const QList<QVariantList> piece = rs->GetRows(1);
    for (const QVariantList &row : piece) {
      sum += row[0].toLongLong();
      ++rows;
    }
  }
  EXPECT_EQ(rows, 5000);
  EXPECT_EQ(sum, 5000LL * 5001 / 2);
  // A forward-only recordset cannot go back to its first row.
  EXPECT_THROW(rs->MoveFirst(), TcException);
}

TEST_P(AdoRecordsetTest, NestedStatementRunsWhileOuterResultIsOpen)
{
  Table(u"ado_outer"_s, u"(id integer primary key, v varchar(10))"_s);
  for (int i = 1; i <= 600; ++i)
    Exec({u"insert into ado_outer values (%1, 'v%1')"_s.arg(i)});
  // The outer result stays open while an inner statement runs on the same connection for each of
  // its rows.
  auto outer = Query(u"select id from ado_outer order by id"_s);
  int checked = 0;
  while (!outer->Eof() && checked < 600) {
    const int id = outer->Fields().Item(0).Value().toInt();
    auto inner = m_connection->Execute(u"select v from ado_outer where id = %1"_s.arg(id));
    // At every hundredth id the loop rewrites the next row to 'u' followed by its id. At id 100,
    // for example, row 101 becomes 'u101', and the inner query must see that on the next turn.
    // changed is true for 101, 201 and so on up to 501.
    const bool changed = id > 1 && (id - 1) % 100 == 0;
    EXPECT_EQ(inner->Fields().Item(0).Value().toString(), u"%1%2"_s.arg(changed ? "u" : "v").arg(id));
    if (id % 100 == 0)
      m_connection->Execute(u"update ado_outer set v = 'u%1' where id = %1"_s.arg(id + 1));
    outer->MoveNext();
    ++checked;
  }
  EXPECT_EQ(checked, 600);
}

// Reading ahead hands over what reading row by row would, in order: every
// row, a failure after exactly the rows before it, with the driver's own
// errors, and a connection that goes on working after a close midway and
// while other statements run in between.
TEST_P(AdoRecordsetTest, ReadingAheadGivesWhatReadingInTurnGives)
{
  if (!IsPostgres()) {
    // Its driver keeps one connection's stepping statement to itself.
    auto rs = Query(bigSelect(false, 300), adOpenForwardOnly);
    // On SQLite, ReadAhead declines and the rows are read as usual.
    EXPECT_FALSE(rs->ReadAhead());
    EXPECT_EQ(rs->GetRows().size(), 300);
    return;
  }
  // The whole-result reading, and the cursor reading of the shipped string.
  AdoConnection cursor;
  cursor.Open(CursorConnectionString());

  // The rows read before any failure, the failure's message, and the error count at that moment.
  struct Read
  {
    QList<QVariantList> rows;
    QString failure;
    int errors = 0;
  };
  // Clears Errors, opens forward-only and read-only, turns on ReadAhead if asked, and reads two
  // fields per row. Every nestEvery rows it runs another statement on the same connection. A throw
  // is caught and recorded, not passed on, so two readings can be compared.
  auto read = [](AdoConnection &connection, const QString &sql, bool ahead, int nestEvery = 0) {
    Read result;
    connection.Errors().Clear();
    auto rs = std::make_shared<AdoRecordset>();
    try {
      // Without a cursor the driver reads the whole result here.
      rs->Open(sql, connection, adOpenForwardOnly, adLockReadOnly);
      if (ahead) {
        EXPECT_TRUE(rs->ReadAhead());
      }
      while (!rs->Eof()) {
        result.rows << QVariantList{rs->Fields().Item(0).Value(), rs->Fields().Item(1).Value()};
        // With nestEvery 700 over 6000 rows, inner statements run after 700, 1400, up to 5600
        // rows: eight times.
        if (nestEvery > 0 && result.rows.size() % nestEvery == 0) {
          auto inner = connection.Execute(u"select %1 + 1"_s.arg(result.rows.size()));
          EXPECT_EQ(inner->Fields().Item(0).Value().toLongLong(), result.rows.size() + 1);
        }
        rs->MoveNext();
      }
    } catch (const TcException &failure) {
      result.failure = failure.Message();
      result.errors = connection.Errors().Count();
    }
    return result;
  };
  // "failing midway" divides by 12345 - g, which is zero at g = 12345; "long texts" repeats x up
  // to 2999 times.
  const struct
  {
    const char *name;
    QString sql;
    int nestEvery;
  } cases[] = {
      {"many rows", bigSelect(true, 30000), 0},
      {"long texts", u"select g, repeat('x', g % 3000) || g from generate_series(1, 3000) g"_s, 0},
      {"failing midway", u"select g, 100000 / (12345 - g) from generate_series(1, 30000) g"_s, 0},
      {"other statements between", bigSelect(true, 6000), 700},
  };
  for (AdoConnection *connection : {m_connection.get(), &cursor})
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (connection == &cursor ? " through a cursor" : " whole result"));
      // Both readings of a case run inside one transaction, which is rolled back at the end.
      connection->BeginTrans();
      const Read inTurn = read(*connection, c.sql, false, c.nestEvery);
      const Read ahead = read(*connection, c.sql, true, c.nestEvery);
      connection->RollbackTrans();
      // Reading ahead must give exactly the rows, message and error count that reading in turn
      // gives.
      ASSERT_EQ(ahead.rows.size(), inTurn.rows.size());
      EXPECT_TRUE(ahead.rows == inTurn.rows);
      EXPECT_EQ(ahead.failure, inTurn.failure);
      EXPECT_EQ(ahead.errors, inTurn.errors);
      if (QByteArray(c.name) == "failing midway") {
        EXPECT_TRUE(ahead.failure.contains(u"division by zero"_s)) << ahead.failure.toStdString();
        EXPECT_GE(ahead.errors, 1);
        // Through a cursor, the rows before the failure at g = 12345 arrive first, and more than
        // 10000 of them must.
        if (connection == &cursor) {
          EXPECT_GT(ahead.rows.size(), 10000);
        }
      } else {
        EXPECT_TRUE(ahead.failure.isEmpty()) << ahead.failure.toStdString();
      }
    }

  // Closed with rows still to come: nothing waits, and the session goes on.
  for (int i = 0; i < 3; ++i) {
    // The three passes close after 10, 2010 and 4010 rows, and each time the connection must then
    // answer a count of 7.
    auto rs = std::make_shared<AdoRecordset>();
    rs->Open(bigSelect(true, 50000), cursor, adOpenForwardOnly, adLockReadOnly);
    ASSERT_TRUE(rs->ReadAhead());
    EXPECT_EQ(rs->GetRows(10 + i * 2000).size(), 10 + i * 2000);
    rs->Close();
    auto after = cursor.Execute(u"select count(*) from generate_series(1, 7)"_s);
    EXPECT_EQ(after->Fields().Item(0).Value().toInt(), 7);
  }
  // Only a forward-only, read-only result is read ahead.
  auto kept = Query(bigSelect(true, 300), adOpenStatic);
  EXPECT_FALSE(kept->ReadAhead());
}

// Equal as values: an int and a qlonglong of the same number, doubles bit
// for bit (NaN included).
bool sameValue(const QVariant &a, const QVariant &b)
{
  // Numbers held as int or qlonglong compare by value, and doubles compare by bits, so NaN equals
  // NaN and -0 differs from 0; anything else needs the same type and ==.
  const auto whole = [](const QVariant &v) {
    const int id = v.typeId();
    return id == QMetaType::Int || id == QMetaType::LongLong;
  };
  if (whole(a) && whole(b))
    return a.toLongLong() == b.toLongLong();
  if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double) {
    const double x = a.toDouble(), y = b.toDouble();
    return std::memcmp(&x, &y, sizeof x) == 0;
  }
  return a.typeId() == b.typeId() && a == b;
}

TEST_P(AdoRecordsetTest, CellsGiveWhatRowsGive)
{
  const bool pg = IsPostgres();
  // Twelve columns; SQLite has no bytea or uuid, so it gets blob and text.
  Table(u"ado_cells"_s, pg ? u"(id integer, s smallint, b bigint, f real, d double precision, ok boolean, "
                             "t text, v varchar(5), ts timestamp, n numeric(40,10), bin bytea, u uuid)"_s
                           : u"(id integer, s smallint, b bigint, f real, d double, ok boolean, "
                             "t text, v varchar(5), ts timestamp, n numeric(40,10), bin blob, u text)"_s);
  const QString longText = QString(5000, QChar(0x00e9)) + u"😀"_s;
  // The rows cover NULL in every column, the type limits, -0, empty strings, a doubled quote, a
  // backslash, a newline and a 5000-character text.
  QStringList rows = {
      u"1, 2, 3, 1.5, 0.1, true, 'plain', 'abc', '2024-01-01 00:00:00', 12345678901234567890.0123456789, "
      "null, null"_s,
      u"2, null, null, null, null, null, null, null, null, null, null, null"_s,
      u"3, -32768, -9223372036854775808, -0.5, -0, false, '', '', '2024-02-29 10:11:12.123456', -0.5, "
      "null, null"_s,
      u"4, 32767, 9223372036854775807, 3.25e10, 1.7976931348623157e308, true, 'Grüße 東京 😀 ''q'' \\ ,', "
      "'ünï', '1999-12-31 23:59:59', 0.0000000001, null, null"_s,
      u"5, 0, 1000000007, 5e-40, 5e-324, false, '%1', 'x', '0001-01-01 00:00:00', 1e20, null, null"_s.arg(
          longText),
      u"6, 1, -1, 2.5, 2.2250738585072014e-308, true, 'line\nbreak', 'a b', '2024-06-30 12:00:00', "
      "-99999999999999999999.9999999999, null, null"_s,
  };
  if (pg) {
    // PostgreSQL's seventh row adds NaN and Infinity, bytea and a uuid.
    rows << u"7, 1, 1, 'NaN', 'Infinity', true, 'x', 'y', '2024-01-01 00:00:00', 'NaN', '\\x00ff41'::bytea, "
            "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'"_s;
  } else {
    // SQLite keeps what it is given, whatever the column declares.
    rows << u"7, '007', 'abc', '1e3', 'Inf', 't', 12, 'too long for five', 'not a date', 'NaN', x'00ff41', "
            "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'"_s
         << u"8, ' 5', '-0', '.5', '1.', 2, x'ff41', 1.5, 20240101, '1,5', '', 12"_s
         << u"9, 9223372036854775808, 123456789012345678901, 1e400, '-1e-400', 'true', 'e\u0301', char(97, "
            u"55296, 98), '', "
            "'', x'', x'41'"_s;
  }
  for (const QString &row : rows)
    Exec({u"insert into ado_cells values (%1)"_s.arg(row)});
  const QString sql = u"select * from ado_cells order by id"_s;
  // expected comes from GetRows on a fresh forward-only query, and every way of reading cells is
  // compared with it.
  const QList<QVariantList> expected = Query(sql, adOpenForwardOnly)->GetRows();
  ASSERT_EQ(expected.size(), rows.size());

  // Cells read in turn, read ahead (where the driver allows it), and after
  // a row already looked at.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    auto rs = Query(sql, adOpenForwardOnly);
    if (way == 1) {
      EXPECT_EQ(rs->ReadAhead(true), pg);
    } else if (way == 2) {
      EXPECT_FALSE(rs->Eof());
    }
    QList<QVariantList> read;
    // Counts how many cells came in each AdoCells::Form.
    std::map<AdoCells::Form, int> forms;
    AdoCells cells;
    // GetCells fills the next block and returns false once none is left.
    while (rs->GetCells(cells)) {
      ASSERT_EQ(cells.Columns(), 12);
      for (int r = 0; r < cells.Rows(); ++r) {
        QVariantList row;
        for (int c = 0; c < cells.Columns(); ++c) {
          row << cells.AsVariant(r, c);
          ++forms[cells.FormAt(r, c)];
        }
        read << row;
      }
    }
    EXPECT_TRUE(rs->Eof());
    // Rows not looked at before come as numbers and texts, not values.
    if (way < 2) {
      EXPECT_GT(forms[AdoCells::Form::Integer], 0);
      EXPECT_GT(forms[AdoCells::Form::Double], 0);
      EXPECT_GT(forms[AdoCells::Form::Utf8], 0);
    }
    ASSERT_EQ(read.size(), expected.size());
    for (qsizetype r = 0; r < read.size(); ++r)
      for (qsizetype c = 0; c < read[r].size(); ++c)
        EXPECT_TRUE(sameValue(read[r][c], expected[r][c]))
            << "row " << r << " column " << c << ": " << read[r][c].toString().left(40).toStdString() << " ("
            << read[r][c].typeName() << ") against " << expected[r][c].toString().left(40).toStdString()
            << " (" << expected[r][c].typeName() << ")";
  }
  // The long text comes back whole, in the t column of the row with id 5.
  EXPECT_EQ(expected[4][6].toString(), longText);
  if (!pg) {
    // The t column of SQLite's row with id 9 was built by char(97, 55296, 98) and keeps the lone
    // surrogate between a and b.
    EXPECT_EQ(expected[8][7].toString(), u"a"_s + QChar(0xD800) + u"b"_s);
  }
}

TEST_P(AdoRecordsetTest, CellsReadAheadStopAtAFailureAfterTheRowsBeforeIt)
{
  if (!IsPostgres())
    GTEST_SKIP() << "only PostgreSQL's results are read ahead";
  AdoConnection cursor;
  cursor.Open(CursorConnectionString());
  const QString sql = u"select g, 100000 / (12345 - g) from generate_series(1, 30000) g"_s;
  // What reading in turn gets before the failure.
  qlonglong inTurn = 0;
  {
    auto rs = std::make_shared<AdoRecordset>();
    rs->Open(sql, cursor, adOpenForwardOnly, adLockReadOnly);
    try {
      // inTurn ends as the last g that reading in turn got before the division by zero.
      for (; !rs->Eof(); rs->MoveNext())
        inTurn = rs->Fields().Item(0).Value().toLongLong();
    } catch (const TcException &) {
    }
  }
  ASSERT_GT(inTurn, 0);
  // Cleared, so that the count checked below belongs to this reading alone.
  cursor.Errors().Clear();
  auto rs = std::make_shared<AdoRecordset>();
  rs->Open(sql, cursor, adOpenForwardOnly, adLockReadOnly);
  ASSERT_TRUE(rs->ReadAhead(true));
  // Rows go by cells only, once read ahead as cells.
  EXPECT_THROW(rs->GetRows(1), TcException);
  qlonglong last = 0;
  QString failure;
  AdoCells cells;
  try {
    while (rs->GetCells(cells))
      for (int r = 0; r < cells.Rows(); ++r) {
        // The first column must count up by one from 1, with no gap and no repeat, and stop
        // exactly where reading in turn stopped.
        EXPECT_EQ(cells.Integer(r, 0), last + 1);
        last = cells.Integer(r, 0);
      }
  } catch (const TcException &error) {
    failure = error.Message();
  }
  EXPECT_TRUE(failure.contains(u"division by zero"_s)) << failure.toStdString();
  EXPECT_EQ(last, inTurn);
  EXPECT_GE(cursor.Errors().Count(), 1);
  // Closed after the failure, and the same connection must still run a statement.
  rs->Close();
  auto after = cursor.Execute(u"select 7"_s);
  EXPECT_EQ(after->Fields().Item(0).Value().toInt(), 7);
}

TEST_P(AdoRecordsetTest, UpdateWritesBackByPrimaryKey)
{
  Table(u"ado_upd"_s, u"(k1 integer, k2 varchar(10), v varchar(20), n integer, "
                      "primary key (k1, k2))"_s);
  Exec({u"insert into ado_upd values (1, 'a', 'one', 10)"_s,
        u"insert into ado_upd values (1, 'b', 'two', 20)"_s,
        u"insert into ado_upd values (2, 'a', 'three', null)"_s});
  // Columns are out of table order and rows run by v descending: "two", "three", "one".
  auto rs = Query(u"select v, k2, n, k1 from ado_upd order by v desc"_s, adOpenDynamic, adLockOptimistic);
  ASSERT_TRUE(rs->Supports(adUpdate | adBookmark));
  // Row "three" is second in this order; its bookmark reaches it later.
  rs->Move(1, adBookmarkFirst);
  ASSERT_EQ(rs->Fields().Item(0).Value().toString(), u"three"_s);
  const qlonglong bookmark = rs->Bookmark();
  rs->MoveFirst();
  rs->SetBookmark(bookmark);
  // The text "33" goes into the integer column and reads back as the number 33.
  rs->Update(u"n"_s, u"33"_s);
  EXPECT_EQ(rs->Fields().Item(2).Value(), QVariant(33));
  rs->Update(u"v"_s, QString(""));
  rs->MoveFirst();
  rs->Update(2, QVariant()); // row "two": NULL is written as NULL
  auto check = m_connection->Execute(
      u"select k1, k2, coalesce(v, '<null>'), coalesce(n, -1) from ado_upd order by k1, k2"_s);
  // Ordered by key: (1,a) keeps 10, (1,b) has NULL shown as -1, and (2,a) has '' and 33.
  const QList<QVariantList> rows = check->GetRows();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0][3].toInt(), 10);
  EXPECT_EQ(rows[1][3].toInt(), -1);
  EXPECT_EQ(rows[2][2].toString(), QString(""));
  EXPECT_EQ(rows[2][3].toInt(), 33);

  // A row changed behind the recordset's back is not overwritten.
  m_connection->Execute(u"update ado_upd set n = 99 where k1 = 1 and k2 = 'a'"_s);
  rs->Move(2, adBookmarkFirst);
  ASSERT_EQ(rs->Fields().Item(0).Value().toString(), u"one"_s);
  // Row "one" was changed to 99 by another statement, so this Update must throw instead of
  // overwriting it.
  EXPECT_THROW(rs->Update(u"n"_s, 11), TcException);
}

TEST_P(AdoRecordsetTest, NoKeyOrReadOnlyMeansNoUpdate)
{
  Table(u"ado_nokey"_s, u"(a integer, b varchar(5))"_s);
  Table(u"ado_key"_s, u"(id integer primary key, b varchar(5))"_s);
  Exec({u"insert into ado_nokey values (1, 'x')"_s, u"insert into ado_key values (1, 'x')"_s});
  struct Case
  {
    const char *sql;
    int lock;
  } cases[] = {
      {"select a, b from ado_nokey", adLockOptimistic},
      {"select b from ado_key", adLockOptimistic},                // key not in the result
      {"select id, b from ado_key", adLockReadOnly},              // read-only lock
      {"select a, id from ado_nokey, ado_key", adLockOptimistic}, // two tables
  };
  for (const Case &c : cases) {
    auto rs = Query(QString::fromLatin1(c.sql), adOpenDynamic, c.lock);
    EXPECT_FALSE(rs->Supports(adUpdate)) << c.sql;
    // Each case must refuse Update on column 0, and say so before trying.
    EXPECT_THROW(rs->Update(0, u"z"_s), TcException) << c.sql;
  }
  // The key is in the result, so the recordset can update, but the computed column twice cannot be
  // written.
  auto rs = Query(u"select id, b, id * 2 as twice from ado_key"_s, adOpenDynamic, adLockOptimistic);
  EXPECT_TRUE(rs->Supports(adUpdate));
  EXPECT_THROW(rs->Update(u"twice"_s, 4), TcException); // computed
}

TEST_P(AdoRecordsetTest, AJoinWithEveryKeyWritesEachFieldToItsOwnTable)
{
  Table(u"ado_jb"_s, u"(id integer primary key, a_id integer, y varchar(10))"_s);
  Table(u"ado_ja"_s, u"(id integer primary key, x varchar(10))"_s);
  Exec({u"insert into ado_ja values (1, 'p')"_s, u"insert into ado_ja values (2, 'q')"_s,
        u"insert into ado_jb values (10, 1, 'r')"_s, u"insert into ado_jb values (11, 2, 's')"_s});
  // Both tables' keys, a.id and b.id, are in the result; both_ is an expression.
  auto rs = Query(u"select a.id, a.x, b.id, b.y, a.x || b.y as both_ from ado_ja a, ado_jb b "
                  "where b.a_id = a.id order by b.id"_s,
                  adOpenDynamic, adLockOptimistic);
  ASSERT_TRUE(rs->Supports(adUpdate)) << rs->UpdateRefusal().toStdString();
  EXPECT_EQ(rs->UpdateRefusal(), QString());
  EXPECT_TRUE(rs->FieldUpdatable(1));
  EXPECT_TRUE(rs->FieldUpdatable(3));
  EXPECT_FALSE(rs->FieldUpdatable(4)); // an expression
  // The second row in b.id order is b 11 joined to a 2.
  rs->Move(1, adBookmarkFirst);
  rs->Update(1, u"Q"_s); // a.x of the row of a 2
  rs->Update(3, u"S"_s); // b.y of the row of b 11
  // Updating x and y together in one call throws, while each single-field Update above went
  // through.
  EXPECT_THROW(rs->Update(QStringList{u"x"_s, u"y"_s}, QVariantList{u"1"_s, u"2"_s}), TcException);
  auto check = m_connection->Execute(u"select (select x from ado_ja where id = 1) || (select x from ado_ja "
                                     "where id = 2) || (select y from ado_jb where id = 10) || "
                                     "(select y from ado_jb where id = 11)"_s);
  // Only the x of a 2 and the y of b 11 changed, which gives "pQrS".
  EXPECT_EQ(check->Fields().Item(0).Value().toString(), u"pQrS"_s);
}

TEST_P(AdoRecordsetTest, UnkeyableResultsSayWhy)
{
  Table(u"ado_rk"_s, u"(id integer primary key, x varchar(10))"_s);
  Table(u"ado_rn"_s, u"(x varchar(10))"_s);
  Exec({u"insert into ado_rk values (1, 'p')"_s, u"insert into ado_rn values ('n')"_s});
  const struct
  {
    const char *sql;
    const char *refusal;
  } cases[] = {
      {"select count(*) from ado_rk", "No column of the result comes from a table."},
      {"select k.id, n.x from ado_rk k, ado_rn n", "Table ado_rn has no primary key."},
      {"select k.x from ado_rk k", "The key column id of table ado_rk is not among the result columns."},
      {"select k.id, k.x, k2.x from ado_rk k, ado_rk k2",
       "Column x of table ado_rk appears twice in the result, so a change to it could not be matched to one "
       "row of ado_rk."},
      {"select id, x, id from ado_rk",
       "Column id of table ado_rk appears twice in the result, so a change to it could not be matched to one "
       "row of ado_rk."},
  };
  for (const auto &c : cases) {
    // Each case must refuse updates, give the expected reason and mark even column 0 as not
    // updatable.
    auto rs = Query(QString::fromLatin1(c.sql), adOpenDynamic, adLockOptimistic);
    EXPECT_FALSE(rs->Supports(adUpdate)) << c.sql;
    // PostgreSQL names the schema of a base table.
    EXPECT_EQ(rs->UpdateRefusal().remove(u"public."_s), QString::fromLatin1(c.refusal)) << c.sql;
    EXPECT_FALSE(rs->FieldUpdatable(0)) << c.sql;
  }
  auto readOnly = Query(u"select id, x from ado_rk"_s, adOpenStatic, adLockReadOnly);
  // A read-only lock gives its own reason, apart from any key check.
  EXPECT_EQ(readOnly->UpdateRefusal(), u"The result was opened read-only."_s);
}

TEST_P(AdoRecordsetTest, QuotedIdentifiersInWriteBack)
{
  // Table and column names hold spaces and doubled quotes, and the value written holds a quote and
  // a semicolon, yet it must read back unchanged.
  Table(u"\"ado odd\"\"name\""_s, u"(\"my id\" integer primary key, \"the \"\"v\"\"\" varchar(5))"_s);
  Exec({u"insert into \"ado odd\"\"name\" values (1, 'a')"_s});
  auto rs = Query(u"select * from \"ado odd\"\"name\""_s, adOpenStatic, adLockOptimistic);
  ASSERT_TRUE(rs->Supports(adUpdate));
  rs->Update(1, u"b'; x"_s);
  auto check = m_connection->Execute(u"select \"the \"\"v\"\"\" from \"ado odd\"\"name\""_s);
  EXPECT_EQ(check->Fields().Item(0).Value().toString(), u"b'; x"_s);
}

} // namespace
