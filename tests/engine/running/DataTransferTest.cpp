// Export to and import from table data streams, between SQLite and
// PostgreSQL in both directions.
#include "ExecuteTestSupport.h"
#include "TransferTestSupport.h"

#include "engine/definitions/MetaData.h"
#include "engine/running/DataTransfer.h"
#include "foundation/DataStream.h"
#include "support/ShippedConnection.h"

#include <QBuffer>
#include <QDateTime>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

struct Transfer
{
  Product From;
  Product To;
};

std::string TransferName(const testing::TestParamInfo<Transfer> &info)
{
  auto name = [](Product p) {
    return p == Product::SQLite ? std::string("SQLite") : std::string("PostgreSQL");
  };
  return name(info.param.From) + "To" + name(info.param.To);
}

// On PostgreSQL the driver is told to leave a failed statement's transaction
// aborted, as the server itself does, instead of rolling the statement back
// for the import: the import has to keep the rows before a failing one itself.
std::unique_ptr<TestDatabase> OpenDatabase(Product product)
{
  return std::make_unique<TestDatabase>(product == Product::SQLite
                                            ? SqliteConnectionString()
                                            : testenv::postgresConnectionString() + u";Protocol=7.4-0;"_s);
}

// Imports the stream into the table, the import's log going to log.
TcImportResult ImportLogged(TcExecute &runner, const QString &table, TcDataStream &stream, QByteArray &log,
                            const TcMetaData *definition = nullptr)
{
  QBuffer logBuffer(&log);
  logBuffer.open(QIODevice::WriteOnly | QIODevice::Append);
  TcImportResult result;
  runner.ImportFromStream(table, &stream, definition, &logBuffer, result);
  return result;
}

// Imports the stream, from its start, into a new table of the columns:
// every one of its rows, as many as written, goes in. The table's name.
QString ImportWhole(TestDatabase &db, TcExecute &runner, const QString &prefix, const QString &columns,
                    TcDataStream &stream, qlonglong written)
{
  const QString name = TestDatabase::UniqueName(prefix);
  db.Table(name, columns);
  stream.Seek(0);
  QByteArray log;
  const TcImportResult result = ImportLogged(runner, name, stream, log);
  EXPECT_TRUE(result.Succeeded) << log.toStdString();
  EXPECT_EQ(result.RowsInStream, written);
  EXPECT_EQ(result.RowsInserted, written);
  return name;
}

// The name with its double quotes doubled, between double quotes.
QString Quoted(const QString &name)
{
  return u'"' + QString(name).replace(u"\""_s, u"\"\""_s) + u'"';
}

// A table whose name and columns need quoting, with one column per kind.
QString CreateKindsTable(TestDatabase &db, Product product, const QString &name)
{
  const bool pg = product == Product::PostgreSQL;
  db.Table(Quoted(name),
           u"(\"the id\" integer, \"say \"\"hi\"\"\" bigint, amount %1, label "
           "varchar(40), note text, stamp timestamp, day date, flag boolean, "
           "data %2)"_s.arg(pg ? u"double precision"_s : u"double"_s, pg ? u"bytea"_s : u"blob"_s));
  return Quoted(name);
}

class DataTransferTest : public testing::TestWithParam<Transfer>
{
protected:
  void SetUp() override
  {
    if (GetParam().From == Product::PostgreSQL || GetParam().To == Product::PostgreSQL)
      TABULEX_REQUIRE_POSTGRES();
    source = OpenDatabase(GetParam().From);
    target = OpenDatabase(GetParam().To);
    exporter.SetConnection(source->connection.get());
    importer.SetConnection(target->connection.get());
  }

  QByteArray Export(const QString &sql)
  {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    TcDataStream stream(&buffer);
    EXPECT_TRUE(exporter.ExportToStream(sql, stream)) << exporter.ErrorText().toStdString();
    return buffer.data();
  }

  TcImportResult Import(const QString &table, const QByteArray &bytes, const TcMetaData *definition = nullptr)
  {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TcDataStream stream(&buffer);
    return ImportLogged(importer, table, stream, log, definition);
  }

  std::unique_ptr<TestDatabase> source;
  std::unique_ptr<TestDatabase> target;
  TcExecute exporter;
  TcExecute importer;
  QByteArray log;
};

TEST_P(DataTransferTest, EveryKindOfValueSurvivesTheRoundTrip)
{
  const Product from = GetParam().From;
  const Product to = GetParam().To;
  // Source and target tables differ: on one product they share a database.
  const QString name = TestDatabase::UniqueName(u"odd \"name\" "_s);
  const QString sourceTable = CreateKindsTable(*source, from, TestDatabase::UniqueName(u"kinds_"_s));
  const QString targetTable = CreateKindsTable(*target, to, name);

  const bool pg = from == Product::PostgreSQL;
  const QString bytes = pg ? u"'\\x00ff0041'::bytea"_s : u"x'00ff0041'"_s;
  const QString empty = pg ? u"''::bytea"_s : u"x''"_s;
  source->Exec(u"insert into %1 values (1, 9223372036854775807, 1.5, 'caf\u00e9 \u4e2d\u6587', "
               "'line1\nline2', '2024-02-29 13:14:15.123', '2024-01-02', %2, %3)"_s.arg(
                   sourceTable, pg ? u"true"_s : u"1"_s, bytes));
  source->Exec(u"insert into %1 values (2, -9223372036854775807 - 1, -0.25, '', NULL, NULL, NULL, "
               "%2, %3)"_s.arg(sourceTable, pg ? u"false"_s : u"0"_s, empty));
  source->Exec(u"insert into %1 (\"the id\") values (3)"_s.arg(sourceTable));

  const QByteArray stream = Export(u"select * from %1 order by 1"_s.arg(sourceTable));
  EXPECT_EQ(exporter.RowCount(), 3);
  const TcImportResult result = Import(name, stream);
  EXPECT_TRUE(result.Succeeded) << log.toStdString();
  EXPECT_EQ(result.RowsInStream, 3);
  EXPECT_EQ(result.RowsInserted, 3);
  EXPECT_TRUE(log.isEmpty()) << log.toStdString();

  AdoRecordsetPtr rs = target->Ado().Execute(u"select * from %1 order by 1"_s.arg(targetTable));
  const QList<QVariantList> rows = rs->GetRows();
  ASSERT_EQ(rows.size(), 3);

  const QVariantList &first = rows[0];
  EXPECT_EQ(first[1].toLongLong(), std::numeric_limits<qint64>::max());
  EXPECT_EQ(first[2].toDouble(), 1.5);
  EXPECT_EQ(first[3].toString(), u"caf\u00e9 \u4e2d\u6587"_s);
  EXPECT_EQ(first[4].toString(), u"line1\nline2"_s);
  EXPECT_EQ(first[5].toDateTime().date(), QDate(2024, 2, 29));
  EXPECT_EQ(first[5].toDateTime().time(), QTime(13, 14, 15, 123));
  EXPECT_EQ(first[6].toDate(), QDate(2024, 1, 2));
  EXPECT_TRUE(VariantToBoolean(first[7]));
  EXPECT_EQ(first[8].toByteArray(), QByteArray("\x00\xff\x00\x41", 4));

  const QVariantList &second = rows[1];
  EXPECT_EQ(second[1].toLongLong(), std::numeric_limits<qint64>::min());
  EXPECT_EQ(second[2].toDouble(), -0.25);
  EXPECT_FALSE(second[3].isNull()); // an empty text is not NULL
  EXPECT_EQ(second[3].toString(), QString());
  for (int column : {4, 5, 6})
    EXPECT_TRUE(second[column].isNull()) << column;
  EXPECT_FALSE(VariantToBoolean(second[7]));
  EXPECT_FALSE(second[8].isNull());
  EXPECT_TRUE(second[8].toByteArray().isEmpty());

  // NULL stays NULL in every kind of column: not 0, not false, not 1899-12-30.
  for (int column = 1; column <= 8; ++column)
    EXPECT_TRUE(rows[2][column].isNull()) << column;

  if (to == Product::SQLite) {
    // SQLite keeps what it is given: the values must arrive with their types.
    AdoRecordsetPtr types = target->Ado().Execute(
        u"select typeof(\"say \"\"hi\"\"\"), typeof(label), typeof(data) from %1 order by 1"_s.arg(
            targetTable));
    EXPECT_EQ(types->GetRows(1).value(0), QVariantList({"integer", "text", "blob"}));
  }
}

TEST_P(DataTransferTest, AFailingRowIsLoggedAndTheRowsBeforeItStay)
{
  const QString from = TestDatabase::UniqueName(u"rows_"_s);
  const QString name = TestDatabase::UniqueName(u"keys_"_s);
  source->Table(from, u"(id integer, label varchar(20))"_s);
  target->Table(name, u"(id integer primary key, label varchar(20))"_s);
  for (int id = 1; id <= 6; ++id)
    source->Exec(u"insert into %1 values (%2, 'row %2')"_s.arg(from).arg(id));
  target->Exec(u"insert into %1 values (4, 'already there')"_s.arg(name));

  // One transaction for all: on PostgreSQL the failure must not abort it.
  importer.SetCommitInterval(100);
  const TcImportResult result = Import(name, Export(u"select * from %1 order by id"_s.arg(from)));
  EXPECT_FALSE(result.Succeeded);
  EXPECT_EQ(result.RowsInStream, 6);
  EXPECT_EQ(result.RowsInserted, 5);
  EXPECT_EQ(target->Count(name), 6);
  AdoRecordsetPtr kept = target->Ado().Execute(u"select label from %1 where id = 4"_s.arg(name));
  EXPECT_EQ(kept->Fields().Item(0).Value().toString(), u"already there"_s);

  const QString text = QString::fromUtf8(log);
  const QStringList lines = text.split(u"\r\n"_s);
  ASSERT_GE(lines.size(), 6) << text.toStdString();
  EXPECT_EQ(lines[0], u"[%1]"_s.arg(name));
  EXPECT_EQ(lines.filter(u"insert into \"%1\" (\"id\", \"label\") values (:p1, :p2)"_s.arg(name)).size(), 1)
      << text.toStdString();
  EXPECT_TRUE(lines.contains(u"p1: 4"_s));
  EXPECT_TRUE(lines.contains(u"p2: row 4"_s));
  EXPECT_TRUE(importer.ErrorText().isEmpty());
}

TEST_P(DataTransferTest, CommitsEveryIntervalAndReportsProgress)
{
  const QString from = TestDatabase::UniqueName(u"rows_"_s);
  const QString name = TestDatabase::UniqueName(u"progress_"_s);
  source->Table(from, u"(id integer)"_s);
  target->Table(name, u"(id integer)"_s);
  for (int id = 1; id <= 25; ++id)
    source->Exec(u"insert into %1 values (%2)"_s.arg(from).arg(id));
  QList<int> progress;
  importer.SetOnProgress([&](int rows) { progress << rows; });
  importer.SetCommitInterval(-1); // unchanged: 10
  const TcImportResult result = Import(name, Export(u"select id from %1"_s.arg(from)));
  EXPECT_TRUE(result.Succeeded);
  EXPECT_EQ(result.RowsInserted, 25);
  EXPECT_EQ(progress, QList<int>({10, 20, 25}));
  EXPECT_EQ(target->Count(name), 25);
  EXPECT_FALSE(target->connection->InTransaction());
}

// Thousands of rows go in calls of several statements; texts change length
// from call to call (some past what a call keeps room for, some long
// values), and a column is NULL for whole calls before it holds text.
TEST_P(DataTransferTest, ManyRowsOfChangingShapeArriveExactly)
{
  const Product from = GetParam().From;
  const QString origin = TestDatabase::UniqueName(u"shapes_"_s);
  const QString name = TestDatabase::UniqueName(u"shapes_copy_"_s);
  const QString columns = u"(id integer, label text, amount %1, note text)"_s.arg(
      from == Product::PostgreSQL ? u"double precision"_s : u"double"_s);
  source->Table(origin, columns);
  target->Table(name, u"(id integer, label text, amount %1, note text)"_s.arg(
                          GetParam().To == Product::PostgreSQL ? u"double precision"_s : u"double"_s));
  constexpr int Rows = 2600;
  // label: 0 to 48 characters, an accent and a pair of surrogates now and
  // then, and 3,000 and 5,000 characters around row 1,200.
  if (from == Product::PostgreSQL)
    source->Exec(u"insert into %1 select g, case when g between 1200 and 1204 then repeat('w', 3000) "
                 "when g between 1205 and 1209 then repeat('v', 5000) "
                 "else repeat(chr(97 + g % 26), (g * 37) % 49) || case when g % 7 = 0 then chr(233) || "
                 "chr(128512) else '' end end, "
                 "case when g % 500 < 260 then null else g / 8.0 end, "
                 "case when g > 1100 then repeat('n', g % 13) end from generate_series(1, %2) g"_s.arg(origin)
                     .arg(Rows));
  else
    source->Exec(u"with recursive s(g) as (select 1 union all select g + 1 from s where g < %2) "
                 "insert into %1 select g, case when g between 1200 and 1204 then "
                 "replace(hex(zeroblob(1500)), '0', 'w') when g between 1205 and 1209 then "
                 "replace(hex(zeroblob(2500)), '0', 'v') "
                 "else substr(replace(hex(zeroblob(25)), '0', char(97 + g % 26)), 1, (g * 37) % 49) || "
                 "case when g % 7 = 0 then char(233) || char(128512) else '' end end, "
                 "case when g % 500 < 260 then null else g / 8.0 end, "
                 "case when g > 1100 then substr('nnnnnnnnnnnnn', 1, g % 13) end from s"_s.arg(origin)
                     .arg(Rows));
  const QString select = u"select id, label, amount, note from %1 order by id"_s;
  const QList<QVariantList> expected = source->Ado().Execute(select.arg(origin))->GetRows();
  ASSERT_EQ(expected.size(), Rows);

  importer.SetCommitInterval(Rows * 2);
  const TcImportResult result = Import(name, Export(select.arg(origin)));
  EXPECT_TRUE(result.Succeeded) << log.toStdString();
  EXPECT_EQ(result.RowsInserted, Rows);

  const QList<QVariantList> rows = target->Ado().Execute(select.arg(name))->GetRows();
  ASSERT_EQ(rows.size(), Rows);
  for (int r = 0; r < Rows; ++r) {
    SCOPED_TRACE(r + 1);
    ASSERT_EQ(rows[r][0].toInt(), r + 1);
    EXPECT_EQ(rows[r][1].toString(), expected[r][1].toString());
    EXPECT_EQ(rows[r][2].isNull(), expected[r][2].isNull());
    EXPECT_EQ(rows[r][2].toDouble(), expected[r][2].toDouble());
    EXPECT_EQ(rows[r][3].isNull(), expected[r][3].isNull());
    EXPECT_EQ(rows[r][3].toString(), expected[r][3].toString());
  }
  EXPECT_EQ(expected[1199][1].toString().size(), 3000);
  EXPECT_EQ(expected[1204][1].toString().size(), 5000);
  EXPECT_EQ(expected[6][1].toString().right(3), u"\u00e9\U0001F600"_s);
}

TEST_P(DataTransferTest, AnEmptyResultIsJustTheRowCount)
{
  const QString name = TestDatabase::UniqueName(u"empty_"_s);
  source->Table(name, u"(id integer)"_s);
  target->Table(name, u"(id integer)"_s);
  const QByteArray stream = Export(u"select id from %1"_s.arg(name));
  EXPECT_EQ(stream, QByteArray("\x03\x00\x00\x00\x00\x00", 6));
  const TcImportResult result = Import(name, stream);
  EXPECT_TRUE(result.Succeeded);
  EXPECT_EQ(result.RowsInStream, 0);
  EXPECT_EQ(result.RowsInserted, 0);
}

INSTANTIATE_TEST_SUITE_P(DataTransfer, DataTransferTest,
                         testing::Values(Transfer{Product::SQLite, Product::PostgreSQL},
                                         Transfer{Product::PostgreSQL, Product::SQLite},
                                         Transfer{Product::SQLite, Product::SQLite},
                                         Transfer{Product::PostgreSQL, Product::PostgreSQL}),
                         TransferName);

// ---- one product

class DataTransferOneTest : public ProductTest
{
protected:
  TcImportResult Import(const QString &table, QByteArray bytes, const TcMetaData *definition = nullptr)
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TcDataStream stream(&buffer);
    return ImportLogged(runner, table, stream, log, definition);
  }

  QByteArray log;
};

TEST_P(DataTransferOneTest, AFailingQueryExportsAValidEmptyStream)
{
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  TcDataStream stream(&buffer);
  EXPECT_FALSE(runner.ExportToStream(u"select * from nosuch_export"_s, stream));
  EXPECT_EQ(buffer.data(), QByteArray("\x03\x00\x00\x00\x00\x00", 6));
  EXPECT_TRUE(runner.ErrorText().startsWith(u"[select * from nosuch_export]\r\n"_s));
  ASSERT_EQ(db->log.size(), 1);
  EXPECT_EQ(db->log[0].Flag, 1);
  EXPECT_EQ(runner.State(), esIdle);
  EXPECT_TRUE(runner.Idle());
}

TEST_P(DataTransferOneTest, ADamagedStreamGivesAClearErrorAndImportsNothing)
{
  const QString name = TestDatabase::UniqueName(u"damaged_"_s);
  db->Table(name, u"(id integer, label varchar(40))"_s);
  for (int id = 1; id <= 30; ++id)
    db->Exec(u"insert into %1 values (%2, 'a label long enough %2')"_s.arg(name).arg(id));
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  TcDataStream stream(&buffer);
  ASSERT_TRUE(runner.ExportToStream(u"select * from %1 order by id"_s.arg(name), stream));
  db->Exec(u"delete from %1"_s.arg(name));
  const QByteArray whole = buffer.data();
  // Row 20's id (tag 3, then 20) and row 25's label (tag 2, its length, its
  // bytes), both past the middle of the stream.
  const qsizetype id20 = whole.indexOf(QByteArray::fromHex("030014000000"));
  const qsizetype label25 = whole.indexOf(QByteArray::fromHex("020016000000") + "a label long enough 25");
  ASSERT_GT(id20, whole.size() / 2);
  ASSERT_GT(label25, id20);

  // Whatever is wrong with the rows, not one of them goes in, even those
  // before the damage, however often the import commits.
  struct Damage
  {
    const char *label;
    QByteArray bytes;
  };
  QByteArray changedTag = whole;
  changedTag[id20] = char(0x63);
  QByteArray longerText = whole;
  longerText[label25 + 5] = char(0x7f);
  const QList<Damage> damages{
      {"cut in the middle", whole.left(whole.size() / 2)},
      {"a tag of row 20 changed", changedTag},
      {"a text's length changed", longerText},
      {"bytes after the last row", whole + QByteArray::fromHex("0100")},
  };
  runner.SetCommitInterval(5);
  for (const Damage &damage : damages) {
    SCOPED_TRACE(damage.label);
    log.clear();
    TcImportResult result = Import(name, damage.bytes);
    EXPECT_FALSE(result.Succeeded);
    EXPECT_EQ(result.RowsInStream, 30);
    EXPECT_EQ(result.RowsInserted, 0);
    EXPECT_EQ(db->Count(name), 0);
    EXPECT_TRUE(runner.ErrorText().startsWith(u"[%1]\r\nDamaged data stream: "_s.arg(name)))
        << runner.ErrorText().toStdString();
    EXPECT_TRUE(QString::fromUtf8(log).contains(u"none of its rows was imported"_s)) << log.toStdString();
  }

  // Bytes that are no table data stream at all, and a stream claiming an
  // absurd field count: an error, nothing inserted.
  db->Exec(u"delete from %1"_s.arg(name));
  QBuffer absurd;
  absurd.open(QIODevice::ReadWrite);
  TcDataStream forged(&absurd);
  forged.WriteInteger(1);
  forged.WriteInteger(1000000);
  for (const QByteArray &bytes : {QByteArray("This is not a table data stream."), absurd.data()}) {
    const TcImportResult result = Import(name, bytes);
    EXPECT_FALSE(result.Succeeded);
    EXPECT_EQ(result.RowsInserted, 0);
    EXPECT_TRUE(runner.ErrorText().contains(u"Damaged data stream: "_s)) << runner.ErrorText().toStdString();
  }
  EXPECT_EQ(db->Count(name), 0);
}

// A stream as a writer of the original format makes it: 32-bit integers, a
// binary marker without content, NULL for a value of an unclassified type,
// and a Kind of 0 that the reader computes.
TEST_P(DataTransferOneTest, ImportsAStreamOfTheOriginalFormat)
{
  const QString name = TestDatabase::UniqueName(u"original_"_s);
  db->Table(name, u"(id integer, label varchar(20), data %1, other varchar(36))"_s.arg(
                      IsPostgres() ? u"bytea"_s : u"blob"_s));
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  TcDataStream stream(&buffer);
  stream.WriteInteger(2);
  stream.WriteInteger(4);
  WriteFieldDefinition(stream, {u"id"_s, 0x78, 4, adInteger, 10, 255, edkOther});
  WriteFieldDefinition(stream, {u"label"_s, 0x68, 20, adVarChar, 255, 255, edkString});
  WriteFieldDefinition(stream, {u"data"_s, 0x78, 255, adVarBinary, 255, 255, edkBinary});
  WriteFieldDefinition(stream, {u"other"_s, 0x78, 16, adGUID, 255, 255, edkOther});
  for (int id = 1; id <= 2; ++id) {
    stream.WriteInteger(id);
    stream.WriteString(u"label %1"_s.arg(id));
    stream.WriteBinaryMarker();
    stream.WriteTag(edkNull);
  }
  const TcImportResult result = Import(name, buffer.data());
  EXPECT_TRUE(result.Succeeded) << log.toStdString();
  AdoRecordsetPtr rs = db->Ado().Execute(u"select * from %1 order by id"_s.arg(name));
  const QList<QVariantList> rows = rs->GetRows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[1][0].toInt(), 2);
  EXPECT_EQ(rows[1][1].toString(), u"label 2"_s);
  EXPECT_TRUE(rows[1][2].isNull()); // content that was never stored is NULL, not empty
  EXPECT_TRUE(rows[1][3].isNull());
}

// Square brackets quote names in SQLite only.
TEST(DataTransferSQLite, NamesAreQuotedWithTheDefinitionsDelimiters)
{
  TestDatabase database(SqliteConnectionString());
  TestDatabase *db = &database;
  TcExecute runner;
  runner.SetConnection(db->connection.get());
  const QString name = TestDatabase::UniqueName(u"bracket "_s);
  db->Table(u'[' + name + u']', u"([key \"1\"] integer primary key, [the value] varchar(20))"_s);
  db->Exec(u"insert into [%1] values (2, 'x')"_s.arg(name));
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  TcDataStream stream(&buffer);
  stream.WriteInteger(2);
  stream.WriteInteger(2);
  WriteFieldDefinition(stream, {u"key \"1\""_s, 0, 4, adInteger, 10, 0, edkInteger});
  WriteFieldDefinition(stream, {u"the value"_s, 0, 20, adVarChar, 255, 255, edkString});
  for (int id = 1; id <= 2; ++id) {
    stream.WriteInteger(id);
    stream.WriteString(u"value %1"_s.arg(id));
  }
  TcMetaData definition;
  definition.AddOption(u"Column Name Delimiter"_s, u"[,]"_s);
  QByteArray log;
  buffer.seek(0);
  const TcImportResult result = ImportLogged(runner, name, stream, log, &definition);
  EXPECT_EQ(result.RowsInserted, 1);
  EXPECT_EQ(db->Count(u'[' + name + u']'), 2);
  EXPECT_TRUE(QString::fromUtf8(log).contains(
      u"insert into [%1] ([key \"1\"], [the value]) values (:p1, :p2)"_s.arg(name)))
      << log.toStdString();
}

// A device whose reads fail past a byte once it has been read through:
// the stream passes the check before the import, then breaks while rows
// are read for it.
class FailingOnSecondReading final : public QBuffer
{
public:
  FailingOnSecondReading(const QByteArray &bytes, qint64 failAt) : m_failAt(failAt)
  {
    setData(bytes);
    open(QIODevice::ReadOnly);
  }

protected:
  qint64 readData(char *data, qint64 maxSize) override
  {
    if (pos() + maxSize >= size())
      m_readThrough = true;
    else if (m_readThrough && pos() + maxSize > m_failAt)
      return -1;
    return QBuffer::readData(data, maxSize);
  }

private:
  qint64 m_failAt;
  bool m_readThrough = false;
};

// A SQLite database with a table of (id, label).
class DataTransferSQLiteTable : public testing::Test
{
protected:
  void SetUp() override
  {
    runner.SetConnection(database.connection.get());
    database.Table(name, u"(id integer, label varchar(40))"_s);
  }

  TestDatabase database{SqliteConnectionString()};
  TcExecute runner;
  const QString name = TestDatabase::UniqueName(u"rows_"_s);
};

// A file that fills up while rows are exported: the export says so.
TEST_F(DataTransferSQLiteTable, AnExportThatCannotWriteFails)
{
  database.Exec(u"with recursive s(g) as (select 1 union all select g + 1 from s where g < 5000) "
                "insert into %1 select g, 'row ' || g from s"_s.arg(name));
  class Full final : public QBuffer
  {
  protected:
    qint64 writeData(const char *data, qint64 size) override
    {
      return pos() + size > 20000 ? -1 : QBuffer::writeData(data, size);
    }
  } device;
  device.open(QIODevice::ReadWrite);
  TcDataStream stream(&device);
  EXPECT_FALSE(runner.ExportToStream(u"select * from %1"_s.arg(name), stream));
  EXPECT_TRUE(runner.ErrorText().contains(u"Cannot write the data stream"_s))
      << runner.ErrorText().toStdString();
}

// The rows are written on a thread of their own while the next ones are
// read: a read that fails after thousands of rows, and a Stop from the
// progress, leave a stream of exactly the rows written, in order, whose
// count is the runner's and, for a Stop, the last one reported.
TEST_F(DataTransferSQLiteTable, AnExportEndedMidwayKeepsExactlyTheRowsWritten)
{
  constexpr int Rows = 7000;
  database.Exec(u"with recursive s(g) as (select 1 union all select g + 1 from s where g < %2) "
                "insert into %1 select g, 'row ' || g from s"_s.arg(name)
                    .arg(Rows));
  // abs() of the smallest integer fails with an integer overflow; the table
  // is read in the order its rows were inserted (a sort would fail at once).
  const QString failing =
      u"select id, label, abs(case when id = 4321 then -9223372036854775807 - 1 else id end) as a "
      "from %1"_s.arg(name);
  const QString whole = u"select id, label, id as a from %1"_s.arg(name);
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "failing");
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    TcDataStream stream(&buffer);
    TcExecute exporter;
    exporter.SetConnection(database.connection.get());
    QList<int> progress;
    exporter.SetOnProgress([&](int rows) {
      progress << rows;
      if (stop && rows >= 2500)
        exporter.Stop();
    });
    const bool opened = exporter.ExportToStream(stop ? whole : failing, stream);
    const int written = exporter.RowCount();
    if (stop) {
      EXPECT_TRUE(opened) << exporter.ErrorText().toStdString();
      ASSERT_FALSE(progress.isEmpty());
      EXPECT_EQ(progress.last(), written);
      EXPECT_GE(written, 2500);
    } else {
      EXPECT_FALSE(opened);
      EXPECT_TRUE(exporter.ErrorText().contains(u"integer overflow"_s)) << exporter.ErrorText().toStdString();
      EXPECT_GT(written, 0);
    }
    EXPECT_LT(written, stop ? Rows : 4321);

    const QString copy = ImportWhole(database, runner, u"copy_"_s,
                                     u"(id integer, label varchar(40), a integer)"_s, stream, written);
    const QList<QVariantList> rows =
        database.Ado().Execute(u"select id, label, a from %1 order by rowid"_s.arg(copy))->GetRows();
    ASSERT_EQ(rows.size(), written);
    for (int r = 0; r < rows.size(); ++r) {
      ASSERT_EQ(rows[r][0].toInt(), r + 1);
      ASSERT_EQ(rows[r][1].toString(), u"row %1"_s.arg(r + 1));
      ASSERT_EQ(rows[r][2].toInt(), r + 1);
    }
  }
}

TEST_F(DataTransferSQLiteTable, AStreamThatBreaksWhileRowsAreReadKeepsTheRowsBeforeIt)
{
  constexpr int Rows = 20000;
  const QByteArray written = RowsStream(Rows);
  FailingOnSecondReading device(written, written.size() / 2);
  TcDataStream stream(&device);
  QByteArray log;
  runner.SetCommitInterval(Rows);
  const TcImportResult result = ImportLogged(runner, name, stream, log);

  EXPECT_FALSE(result.Succeeded);
  EXPECT_TRUE(QString::fromUtf8(log).contains(u"cut short"_s)) << log.toStdString();
  // Whole rows, in their order, up to the break.
  const QList<QVariantList> rows =
      database.Ado().Execute(u"select id, label from %1 order by rowid"_s.arg(name))->GetRows();
  EXPECT_EQ(result.RowsInserted, rows.size());
  EXPECT_GT(rows.size(), Rows / 4);
  EXPECT_LT(rows.size(), Rows);
  for (int r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r][0].toInt(), r + 1);
    ASSERT_EQ(rows[r][1].toString(), u"row %1"_s.arg(r + 1));
  }
}

TEST(DataTransferPostgres, AFailedCommitTakesBackTheRowsOfItsTransaction)
{
  TABULEX_REQUIRE_POSTGRES();
  TestDatabase db(testenv::postgresConnectionString());
  const QString parent = TestDatabase::UniqueName(u"parent_"_s);
  const QString child = TestDatabase::UniqueName(u"child_"_s);
  db.Table(parent, u"(id integer primary key)"_s);
  db.Table(child, u"(id integer, parent integer references %1 deferrable initially deferred)"_s.arg(parent));
  db.Exec(u"insert into %1 values (1)"_s.arg(parent));

  // Row 15 refers to a parent that is missing: the commit after row 20 fails.
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  TcDataStream stream(&buffer);
  stream.WriteInteger(25);
  stream.WriteInteger(2);
  WriteFieldDefinition(stream, {u"id"_s, 0, 4, adInteger, 10, 0, edkInteger});
  WriteFieldDefinition(stream, {u"parent"_s, 0, 4, adInteger, 10, 0, edkInteger});
  for (int id = 1; id <= 25; ++id) {
    stream.WriteInteger(id);
    stream.WriteInteger(id == 15 ? 99 : 1);
  }
  TcExecute runner;
  runner.SetConnection(db.connection.get());
  QList<int> progress;
  runner.SetOnProgress([&](int rows) { progress << rows; });
  QByteArray log;
  const TcImportResult result = ImportLogged(runner, child, stream, log);
  EXPECT_FALSE(result.Succeeded);
  EXPECT_EQ(result.RowsInserted, 15);
  EXPECT_EQ(db.Count(child), 15);
  EXPECT_EQ(progress, QList<int>({10, 10, 15}));
  EXPECT_TRUE(QString::fromUtf8(log).startsWith(u"[%1]\r\n"_s.arg(child)));
  EXPECT_FALSE(runner.ErrorText().isEmpty());
  EXPECT_FALSE(db.connection->InTransaction());
}

// A driver set to roll back the whole transaction on an error takes the rows
// before a failing one along, and leaves the transaction aborted: whatever
// happens, the rows counted must be the rows that are there.
TEST(DataTransferPostgres, CountsOnlyTheRowsThatAreReallyThere)
{
  TABULEX_REQUIRE_POSTGRES();
  TestDatabase db(testenv::postgresConnectionString() + u";Protocol=7.4-1;"_s);
  const QString name = TestDatabase::UniqueName(u"aborting_"_s);
  db.Table(name, u"(id integer primary key)"_s);
  db.Exec(u"insert into %1 values (250)"_s.arg(name));
  // More rows than one insert statement takes, all in one transaction.
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  TcDataStream stream(&buffer);
  stream.WriteInteger(300);
  stream.WriteInteger(1);
  WriteFieldDefinition(stream, {u"id"_s, 0, 4, adInteger, 10, 0, edkInteger});
  for (int id = 1; id <= 300; ++id)
    stream.WriteInteger(id);

  TcExecute runner;
  runner.SetConnection(db.connection.get());
  runner.SetCommitInterval(1000);
  QByteArray log;
  const TcImportResult result = ImportLogged(runner, name, stream, log);
  EXPECT_FALSE(result.Succeeded);
  EXPECT_EQ(result.RowsInserted, db.Count(name) - 1) << log.toStdString();
  EXPECT_TRUE(runner.ErrorText().contains(u"rows since the last commit were rolled back"_s))
      << runner.ErrorText().toStdString();
  EXPECT_FALSE(db.connection->InTransaction());
}

// A query that fails after thousands of rows, read through the cursor of the
// shipped connection string: the export fails, and its stream holds exactly
// the rows before the failure, in order, ready to import.
TEST(DataTransferPostgres, AnExportThatFailsMidwayKeepsTheRowsBeforeIt)
{
  TABULEX_REQUIRE_POSTGRES();
  TestDatabase db(testenv::postgresShippedConnectionString());
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  TcDataStream stream(&buffer);
  TcExecute runner;
  runner.SetConnection(db.connection.get());
  EXPECT_FALSE(runner.ExportToStream(
      u"select g as id, 100000 / (12345 - g) as q from generate_series(1, 30000) g"_s, stream));
  EXPECT_TRUE(runner.ErrorText().contains(u"division by zero"_s)) << runner.ErrorText().toStdString();
  const qlonglong written = runner.RowCount();
  EXPECT_GT(written, 10000);
  EXPECT_LT(written, 12345);

  const QString name = ImportWhole(db, runner, u"halfway_"_s, u"(id integer, q integer)"_s, stream, written);
  auto check = db.Ado().Execute(
      u"select count(*), min(id), max(id), sum(q) = sum(100000 / (12345 - id)) from %1"_s.arg(name));
  EXPECT_EQ(check->Fields().Item(0).Value().toLongLong(), written);
  EXPECT_EQ(check->Fields().Item(1).Value().toInt(), 1);
  EXPECT_EQ(check->Fields().Item(2).Value().toLongLong(), written);
  EXPECT_TRUE(check->Fields().Item(3).Value().toBool());
}

// A decimal beyond a double's digits and a value of a type the kinds do not
// classify travel as their text rather than rounded or as NULL.
TEST(DataTransferPostgres, ExactDecimalsAndGuidsArriveUnchanged)
{
  TABULEX_REQUIRE_POSTGRES();
  TestDatabase db(testenv::postgresConnectionString());
  const QString from = TestDatabase::UniqueName(u"exact_"_s);
  const QString to = TestDatabase::UniqueName(u"exact_"_s);
  for (const QString &table : {from, to})
    db.Table(table, u"(amount numeric(30,10), small numeric(12,2), id uuid)"_s);
  db.Exec(u"insert into %1 values (12345678901234567890.0123456789, 1234.50, "
          "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11')"_s.arg(from));
  TcExecute runner;
  runner.SetConnection(db.connection.get());
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  TcDataStream stream(&buffer);
  ASSERT_TRUE(runner.ExportToStream(u"select * from %1"_s.arg(from), stream));
  TcImportResult result;
  runner.ImportFromStream(to, &stream, nullptr, nullptr, result);
  EXPECT_TRUE(result.Succeeded);
  AdoRecordsetPtr rs = db.Ado().Execute(u"select amount::text, small::text, id::text from %1"_s.arg(to));
  EXPECT_EQ(rs->GetRows(1).value(0), QVariantList({"12345678901234567890.0123456789", "1234.50",
                                                   "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"}));
}

// The shipped PostgreSQL definition's bulk form against rows sent as values:
// a block with a failing row in it must leave the same rows in the table and
// the same log as the rows sent one statement at a time, with the shipped
// driver setting (it undoes a failed statement) and with one that leaves the
// transaction aborted (the import's own savepoint undoes the block), committing
// every 1,000 rows and once. A column the form cannot carry (an array, a bit
// string) keeps the table on the values path.
TEST(DataTransferPostgres, ABulkBlockWithAFailingRowLogsAndKeepsWhatRowsSentAsValuesDo)
{
  TABULEX_REQUIRE_POSTGRES();
  TcMetaData definition(nullptr);
  ASSERT_TRUE(definition.LoadFromFile(QCoreApplication::applicationDirPath() + u"/postgresql.xml"_s));
  struct Case
  {
    const char *label;
    QString connection;
    int interval;
    QString extraColumn; // with its value in the source
    // Rows of the largest insert statement: a block without a failing row
    // goes in one; the whole stream is one block when committed once, and is
    // sent again row by row for its failing rows.
    qlonglong largestStatement;
  };
  const QString shipped = testenv::postgresShippedConnectionString();
  const QString aborting = testenv::postgresConnectionString() + u";Protocol=7.4-0;"_s;
  const QList<Case> cases = {
      {"shipped driver setting, commit every 1000", shipped, 1000, {}, 1000},
      {"shipped driver setting, commit once", shipped, 0, {}, 1},
      {"transaction left aborted, commit every 1000", aborting, 1000, {}, 1000},
      {"transaction left aborted, commit once", aborting, 0, {}, 1},
      {"an array column", shipped, 0, u"arr integer[]"_s, 250},
      {"a bit string column", shipped, 0, u"bits bit(3)"_s, 250},
  };

  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    TestDatabase db(c.connection);
    const QString extra = c.extraColumn.isEmpty() ? QString() : u", "_s + c.extraColumn;
    const QString columns = u"(id integer primary key, label text, amount numeric(12,2)%1)"_s.arg(extra);
    const QString from = TestDatabase::UniqueName(u"bulk_from_"_s);
    db.Table(from, u"(id integer, label text, amount numeric(12,2)%1)"_s.arg(extra));
    db.Exec(u"insert into %1 select g, 'row ' || g || case when g % 3 = 0 then ' \"{q},\\' else '' end, "
            "g / 7.0%2 from generate_series(1, 3500) g"_s.arg(from, c.extraColumn.isEmpty() ? QString()
                                                                    : c.extraColumn.startsWith(u"arr"_s)
                                                                        ? u", array[g, -g]"_s
                                                                        : u", (g % 8)::bit(3)"_s));
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    TcDataStream stream(&buffer);
    TcExecute runner;
    runner.SetConnection(db.connection.get());
    ASSERT_TRUE(runner.ExportToStream(u"select * from %1 order by id"_s.arg(from), stream));

    // Each insert statement notes how many rows it inserted (a failed one's
    // note goes with it): the bulk form takes a block in one statement.
    const QString statements = TestDatabase::UniqueName(u"bulk_statements_"_s);
    const QString counter = TestDatabase::UniqueName(u"bulk_counter_"_s);
    db.Table(statements, u"(rows_inserted bigint)"_s);
    db.Exec(u"create function %1() returns trigger language plpgsql as $$ begin "
            "insert into %2 select count(*) from inserted; return null; end $$"_s.arg(counter, statements));

    // Rows 1,500 and 3,000 are already there: each fails in its block.
    QList<QByteArray> logs;
    QStringList tables;
    QList<TcImportResult> results;
    QList<qlonglong> largestStatement;
    for (const TcMetaData *used :
         {static_cast<const TcMetaData *>(nullptr), static_cast<const TcMetaData *>(&definition)}) {
      const QString table = TestDatabase::UniqueName(u"bulk_to_"_s);
      db.Table(table, columns);
      db.Exec(u"insert into %1 (id, label) values (1500, 'there'), (3000, 'there')"_s.arg(table));
      db.Exec(u"delete from %1"_s.arg(statements));
      db.Exec(u"create trigger counted after insert on %1 referencing new table as inserted "
              "for each statement execute function %2()"_s.arg(table, counter));
      runner.SetCommitInterval(c.interval);
      stream.Seek(0);
      logs << QByteArray();
      results << ImportLogged(runner, table, stream, logs.last(), used);
      logs.last().replace(table.toUtf8(), "<table>");
      // The definition's form for identity columns is the one other difference.
      if (used)
        logs.last().replace("OVERRIDING SYSTEM VALUE ", "");
      tables << table;
      largestStatement << db.Ado()
                              .Execute(u"select max(rows_inserted) from %1"_s.arg(statements))
                              ->Fields()
                              .Item(0)
                              .Value()
                              .toLongLong();
    }
    db.Exec(u"drop function %1() cascade"_s.arg(counter));
    // Without the form, 250 rows a statement.
    EXPECT_EQ(largestStatement[0], 250);
    EXPECT_EQ(largestStatement[1], c.largestStatement);
    EXPECT_FALSE(results[1].Succeeded);
    EXPECT_EQ(results[1].RowsInserted, 3498);
    EXPECT_EQ(results[0].RowsInserted, results[1].RowsInserted);
    EXPECT_EQ(QString::fromUtf8(logs[1]).toStdString(), QString::fromUtf8(logs[0]).toStdString());
    const QString log = QString::fromUtf8(logs[1]);
    EXPECT_TRUE(log.contains(u"\r\np1: 1500\r\np2: row 1500 \"{q},\\\r\np3: 214.29"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"\r\np1: 3000\r\np2: row 3000 \"{q},\\\r\np3: 428.57"_s)) << log.toStdString();
    EXPECT_EQ(log.count(u"\r\np1: "_s), 2) << log.toStdString();
    // Both tables hold the same rows, and the source's where nothing failed.
    AdoRecordsetPtr differ = db.Ado().Execute(
        u"select count(*) from (select * from %1 except select * from %2) a"_s.arg(tables[0], tables[1]));
    EXPECT_EQ(differ->Fields().Item(0).Value().toInt(), 0);
    differ = db.Ado().Execute(
        u"select count(*) from (select * from %1 where id not in (1500, 3000) except select * from %2) a"_s
            .arg(from, tables[1]));
    EXPECT_EQ(differ->Fields().Item(0).Value().toInt(), 0);
    EXPECT_EQ(db.Count(tables[1]), 3500);
  }
}

BOTH_PRODUCTS(DataTransfer, DataTransferOneTest);

} // namespace
