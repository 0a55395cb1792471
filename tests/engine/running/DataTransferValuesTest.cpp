// Awkward values through export and import in all four directions between
// SQLite and PostgreSQL, each checked by the target database itself: the
// imported row and a reference row holding the value as the target takes it
// must compare equal by IS NOT DISTINCT FROM on PostgreSQL, and have the same
// typeof() and quote() on SQLite. A value the target cannot hold must fail its
// row, in the log and in the count, rather than arrive changed. Each import
// runs twice: with no definition (rows sent as values) and with the target's
// shipped one (PostgreSQL's bulk form of one array literal per column).
#include "ExecuteTestSupport.h"

#include "engine/definitions/MetaData.h"
#include "engine/running/DataTransfer.h"
#include "foundation/DataStream.h"

#include <QBuffer>

using namespace Qt::StringLiterals;

namespace {

// Columns of the value tables, the same on both products as far as they go.
const QString PgColumns = u"(id integer, tstz timestamptz, ts timestamp, t time, d date, dec numeric, "
                          "f double precision, txt text, bin bytea, big bigint)"_s;
const QString SqliteColumns = u"(id integer, tstz timestamp, ts timestamp, t time, d date, dec numeric, "
                              "f double, txt text, bin blob, big integer)"_s;
const QStringList ValueColumns = {u"tstz"_s, u"ts"_s,  u"t"_s,   u"d"_s,  u"dec"_s,
                                  u"f"_s,    u"txt"_s, u"bin"_s, u"big"_s};

// What the target holds for a source value: its literal in the target's SQL,
// or Fails when the target cannot hold it.
const QString Fails = u"<fails>"_s;
// The target holds the source's literal itself.
const QString Same = u"<same>"_s;

struct Value
{
  QString column;
  QString literal; // in the source's SQL
  QString onPostgres;
  QString onSqlite;
};

QString LongText()
{
  QString text;
  while (text.size() < 60000)
    text += u"Gr\u00fc\u00dfe \u6771\u4eac \U0001F600 \u00b6 caf\u00e9\r\n\tline %1 "_s.arg(text.size());
  return text;
}

QString SqlText(const QString &text)
{
  return u'\'' + QString(text).replace(u"'"_s, u"''"_s) + u'\'';
}

// Exported from a session in Europe/Berlin: a time zone value arrives in
// SQLite as the text that session shows, offset included.
QList<Value> PostgresValues()
{
  const QString text = SqlText(LongText());
  return {
      {u"tstz"_s, u"'2024-01-01 12:00:00.123456+00'"_s, Same, u"'2024-01-01 13:00:00.123456+01'"_s},
      {u"tstz"_s, u"'2024-07-01 12:00:00.5+00'"_s, Same, u"'2024-07-01 14:00:00.5+02'"_s},
      {u"ts"_s, u"'2024-02-29 13:14:15.302199'"_s, Same, Same},
      {u"ts"_s, u"'1900-01-01 00:00:00'"_s, Same, Same},
      {u"t"_s, u"'10:00:00.5'"_s, Same, Same},
      {u"t"_s, u"'23:59:59.999999'"_s, Same, Same},
      {u"d"_s, u"'2024-02-29'"_s, Same, Same},
      // SQLite's numeric affinity turns the decimal's text into its number.
      {u"dec"_s, u"0.1"_s, Same, u"'0.1'"_s},
      // Beyond a double's digits: SQLite would keep another number.
      {u"dec"_s, u"1234567890123456789012345678901234567890"_s, Same, Fails},
      {u"dec"_s, u"1e-30"_s, Same, u"'0.000000000000000000000000000001'"_s},
      {u"dec"_s, u"'NaN'"_s, Same, Fails},
      {u"f"_s, u"'0.30000000000000004'"_s, Same, u"0.30000000000000004"_s},
      {u"f"_s, u"'NaN'"_s, Same, Fails},
      {u"f"_s, u"'Infinity'"_s, Same, u"1e999"_s},
      {u"f"_s, u"'-Infinity'"_s, Same, u"-1e999"_s},
      {u"f"_s, u"'1.7976931348623157e308'"_s, Same, u"1.7976931348623157e308"_s},
      {u"txt"_s, text, Same, Same},
      {u"txt"_s, u"''"_s, Same, Same},
      // What an array literal quotes: a NULL word, quotes, backslashes,
      // braces, commas, blanks at the ends.
      {u"txt"_s, u"'NULL'"_s, Same, Same},
      {u"txt"_s, u"E' \\\\\"{a,b}\\\\ '"_s, Same, u"' \\\"{a,b}\\ '"_s},
      {u"bin"_s, u"'\\x00ff000041'"_s, Same, u"x'00ff000041'"_s},
      {u"bin"_s, u"''"_s, Same, u"x''"_s},
      {u"big"_s, u"9223372036854775807"_s, Same, Same},
      {u"big"_s, u"-9223372036854775807 - 1"_s, Same, u"-9223372036854775808"_s},
  };
}

QList<Value> SqliteValues()
{
  const QString text = SqlText(LongText());
  return {
      {u"tstz"_s, u"'2024-06-30 23:59:59.999999-03:00'"_s, Same, Same},
      // Date texts as SQLite keeps them, not rewritten with a fraction.
      {u"ts"_s, u"'2021-01-01 00:00:00'"_s, Same, Same},
      {u"ts"_s, u"'2021-01-01T00:00:00.123'"_s, Same, Same},
      {u"ts"_s, u"'0000-00-00 00:00:00'"_s, Fails, Same},
      {u"t"_s, u"'10:00:00.5'"_s, Same, Same},
      {u"d"_s, u"'2021-01-01'"_s, Same, Same},
      {u"dec"_s, u"0.1"_s, Same, Same},
      {u"dec"_s, u"1e-30"_s, Same, Same},
      {u"f"_s, u"0.1"_s, Same, Same},
      {u"f"_s, u"1e999"_s, u"'Infinity'"_s, Same},
      {u"f"_s, u"-1e999"_s, u"'-Infinity'"_s, Same},
      {u"f"_s, u"1.5"_s, Same, Same},
      // A double reaches PostgreSQL as its shortest text: the smallest, a
      // large one written with an exponent, a negative fraction.
      {u"f"_s, u"5e-324"_s, Same, Same},
      {u"f"_s, u"1e21"_s, Same, Same},
      {u"f"_s, u"-2.5e-7"_s, Same, Same},
      {u"txt"_s, text, Same, Same},
      // An unpaired surrogate: SQLite keeps it, PostgreSQL refuses it.
      {u"txt"_s, u"char(97, 55296, 98)"_s, Fails, Same},
      {u"txt"_s, u"char(55296)"_s, Fails, Same},
      {u"txt"_s, u"'NULL'"_s, Same, Same},
      {u"txt"_s, u"' \\\"{a,b}\\ '"_s, Same, Same},
      {u"txt"_s, u"''"_s, Same, Same},
      {u"bin"_s, u"x'00ff000041'"_s, u"'\\x00ff000041'"_s, Same},
      {u"bin"_s, u"x''"_s, u"''"_s, Same},
      {u"big"_s, u"9223372036854775807"_s, Same, Same},
      {u"big"_s, u"-9223372036854775808"_s, u"-9223372036854775807 - 1"_s, Same},
  };
}

struct Direction
{
  Product From;
  Product To;
};

std::string DirectionName(const testing::TestParamInfo<Direction> &info)
{
  auto name = [](Product p) {
    return p == Product::SQLite ? std::string("SQLite") : std::string("PostgreSQL");
  };
  return name(info.param.From) + "To" + name(info.param.To);
}

class DataTransferValuesTest : public testing::TestWithParam<Direction>
{
protected:
  void SetUp() override
  {
    if (GetParam().From == Product::PostgreSQL || GetParam().To == Product::PostgreSQL)
      TABULEX_REQUIRE_POSTGRES();
    source = Open(GetParam().From);
    target = Open(GetParam().To);
    // Two session time zones: the values must keep their instant.
    if (GetParam().From == Product::PostgreSQL)
      source->Exec(u"set time zone 'Europe/Berlin'"_s);
    if (GetParam().To == Product::PostgreSQL)
      target->Exec(u"set time zone 'Asia/Kolkata'"_s);
  }

  static std::unique_ptr<TestDatabase> Open(Product product)
  {
    return std::make_unique<TestDatabase>(product == Product::SQLite ? SqliteConnectionString()
                                                                     : testenv::postgresConnectionString());
  }

  static QString Columns(Product product) { return product == Product::SQLite ? SqliteColumns : PgColumns; }

  std::unique_ptr<TestDatabase> source;
  std::unique_ptr<TestDatabase> target;
};

TEST_P(DataTransferValuesTest, AwkwardValuesArriveEqualByTheTargetsOwnComparison)
{
  const Product from = GetParam().From;
  const Product to = GetParam().To;
  const QList<Value> values = from == Product::PostgreSQL ? PostgresValues() : SqliteValues();
  const QString sourceTable = TestDatabase::UniqueName(u"awkward_"_s);
  QString importTable = TestDatabase::UniqueName(u"imported_"_s);
  const QString referenceTable = TestDatabase::UniqueName(u"reference_"_s);
  source->Table(sourceTable, Columns(from));
  target->Table(importTable, Columns(to));
  target->Table(referenceTable, Columns(to));

  QList<int> failing;
  for (int i = 0; i < values.size(); ++i) {
    const Value &v = values[i];
    const int id = i + 1;
    source->Exec(
        u"insert into %1 (id, %2) values (%3, %4)"_s.arg(sourceTable, v.column).arg(id).arg(v.literal));
    QString expected = to == Product::PostgreSQL ? v.onPostgres : v.onSqlite;
    if (from == to)
      expected = Same;
    if (expected == Fails) {
      failing << id;
      continue;
    }
    target->Exec(u"insert into %1 (id, %2) values (%3, %4)"_s.arg(referenceTable, v.column)
                     .arg(id)
                     .arg(expected == Same ? v.literal : expected));
  }

  TcExecute exporter;
  exporter.SetConnection(source->connection.get());
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  TcDataStream stream(&buffer);
  ASSERT_TRUE(exporter.ExportToStream(u"select * from %1 order by id"_s.arg(sourceTable), stream))
      << exporter.ErrorText().toStdString();

  TcMetaData shipped(nullptr);
  ASSERT_TRUE(shipped.LoadFromFile(QCoreApplication::applicationDirPath() +
                                   (to == Product::PostgreSQL ? u"/postgresql.xml"_s : u"/sqlite.xml"_s)));
  for (const TcMetaData *definition :
       {static_cast<const TcMetaData *>(nullptr), static_cast<const TcMetaData *>(&shipped)}) {
    SCOPED_TRACE(definition ? "with the shipped definition" : "without a definition");
    if (definition) {
      importTable = TestDatabase::UniqueName(u"imported_"_s);
      target->Table(importTable, Columns(to));
    }
    TcExecute importer;
    importer.SetConnection(target->connection.get());
    QByteArray log;
    QBuffer logBuffer(&log);
    logBuffer.open(QIODevice::WriteOnly);
    TcImportResult result;
    stream.Seek(0);
    importer.ImportFromStream(importTable, &stream, definition, &logBuffer, result);
    EXPECT_EQ(result.RowsInStream, values.size());
    EXPECT_EQ(result.RowsInserted, values.size() - failing.size()) << log.toStdString();
    EXPECT_EQ(result.Succeeded, failing.isEmpty()) << log.toStdString();

    // Every failing row is in the log with its id, and no other row is.
    const QString text = QString::fromUtf8(log);
    for (int id = 1; id <= values.size(); ++id)
      EXPECT_EQ(text.contains(u"\r\np1: %1\r\n"_s.arg(id)), failing.contains(id))
          << "row " << id << " (" << values[id - 1].column.toStdString() << " "
          << values[id - 1].literal.left(40).toStdString() << ")\n"
          << text.toStdString();

    // The target compares each imported value with its reference.
    QStringList differ;
    for (const QString &column : ValueColumns)
      differ << (to == Product::PostgreSQL
                     ? u"r.%1 is distinct from i.%1"_s.arg(column)
                     : u"typeof(r.%1) <> typeof(i.%1) or quote(r.%1) is not quote(i.%1)"_s.arg(column));
    AdoRecordsetPtr rs = target->Ado().Execute(
        u"select r.id from %1 r left join %2 i on i.id = r.id where i.id is null or %3 order by r.id"_s.arg(
            referenceTable, importTable, differ.join(u" or "_s)));
    QStringList wrong;
    for (const QVariantList &row : rs->GetRows()) {
      const int id = row.at(0).toInt();
      const Value &v = values[id - 1];
      AdoRecordsetPtr got = target->Ado().Execute(
          to == Product::PostgreSQL
              ? u"select cast(i.%1 as text), cast(r.%1 as text) from %2 r left join %3 i on i.id = r.id where r.id = %4"_s
                    .arg(v.column, referenceTable, importTable)
                    .arg(id)
              : u"select typeof(i.%1) || ' ' || quote(i.%1), typeof(r.%1) || ' ' || quote(r.%1) from %2 r "
                u"left "
                u"join "
                "%3 i on i.id = r.id where r.id = %4"_s.arg(v.column, referenceTable, importTable)
                    .arg(id));
      const QVariantList pair = got->GetRows(1).value(0);
      wrong << u"row %1 (%2 %3): got %4, expected %5"_s.arg(id).arg(
          v.column, v.literal.left(40), pair.value(0).toString().left(60), pair.value(1).toString().left(60));
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
    EXPECT_EQ(target->Count(importTable), values.size() - failing.size());
  }
}

INSTANTIATE_TEST_SUITE_P(DataTransfer, DataTransferValuesTest,
                         testing::Values(Direction{Product::SQLite, Product::PostgreSQL},
                                         Direction{Product::PostgreSQL, Product::SQLite},
                                         Direction{Product::SQLite, Product::SQLite},
                                         Direction{Product::PostgreSQL, Product::PostgreSQL}),
                         DirectionName);

} // namespace
