// Values that the drivers' own text would change, moved through export files
// between real databases and read back after reconnecting: doubles that need
// 17 digits, the extremes and subnormals, infinities; a SQLite column without
// a type holding every storage class; a decimal wider than a double going
// into SQLite.
#include "ContentTestSupport.h"

#include "engine/running/DataTransfer.h"

#include <cstring>

using namespace contenttest;

namespace {

// Imports the objects whose caption ends with one of the names, creating
// them; the import's own result.
bool Import(Database &target, const QString &path, const QStringList &names, TcContentImport &importer)
{
  ReadForImport(importer, target.Connection.get(), target.Definition.get(), target.Root.get(), path,
                [&](TcImport *item) {
                  for (const QString &name : names)
                    if (item->Name().endsWith(u'.' + name))
                      return true;
                  return false;
                });
  QString error;
  return importer.Run(path, u"100"_s, true, {}, &error);
}

// A value as its exact kind and bits: doubles by their 64 bits, so 0.3 and
// 0.1 + 0.2, or 0 and -0, differ.
QString Exact(const QVariant &value)
{
  if (!value.isValid() || value.isNull())
    return u"null"_s;
  switch (value.typeId()) {
  case QMetaType::Double: {
    const double d = value.toDouble();
    quint64 bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return u"real:%1 (%2)"_s.arg(bits, 16, 16, QChar(u'0')).arg(d, 0, 'g', 17);
  }
  case QMetaType::Int:
  case QMetaType::LongLong:
    return u"integer:"_s + value.toString();
  case QMetaType::QByteArray:
    return u"blob:"_s + QString::fromLatin1(value.toByteArray().toHex());
  default:
    return u"text:"_s + value.toString();
  }
}

// One column by id, from a fresh connection. SQLite's values are read with
// their storage class and every digit (quote); PostgreSQL's as the driver
// gives them typed.
QStringList Column(const QString &connectionString, const QString &table, const QString &column)
{
  std::unique_ptr<TcConnection> connection = Connect(connectionString);
  const bool sqlite = connectionString.startsWith(u"Driver=SQLite3"_s);
  TcExecute runner;
  runner.SetConnection(connection.get());
  const QString sql = sqlite
                          ? u"select typeof(%1) || ':' || quote(%1) from %2 order by id"_s.arg(column, table)
                          : u"select %1 from %2 order by id"_s.arg(column, table);
  AdoRecordsetPtr result = runner.OpenQuery(sql);
  EXPECT_TRUE(result) << runner.GetErrors().toStdString();
  QStringList values;
  if (!result)
    return values;
  for (const QVariantList &row : result->GetRows())
    values << Exact(sqlite ? StorageClassLiteralValue(row.at(0).toString()) : row.at(0));
  result->Close();
  return values;
}

const QString SqliteDoubles = uR"(create table doubles (id integer primary key, r real)
--
insert into doubles values (1, 0.1 + 0.2), (2, 1.0 / 3), (3, 9007199254740992.0), (4, 1.7976931348623157e308),
  (5, -1.7976931348623157e308), (6, 4.9406564584124654e-324), (7, 2.2250738585072009e-308), (8, 9e999),
  (9, -9e999), (10, NULL), (11, -0.30000000000000004), (12, 123456789.12345678)
--
create table classes (id integer primary key, u)
--
insert into classes values (1, x'0102'), (2, 42), (3, 1.5), (4, 'text'), (5, NULL), (6, ''), (7, x''),
  (8, 'it''s'), (9, 9223372036854775807), (10, 0.1 + 0.2), (11, '42'), (12, '1.5'), (13, 'X''01'''),
  (14, -9e999), (15, 'null:NULL')
)"_s;

const QString PostgresDoubles = uR"(create table doubles (id integer primary key, r double precision)
--
insert into doubles values (1, 0.1::float8 + 0.2::float8), (2, 1::float8 / 3), (3, 9007199254740992),
  (4, 1.7976931348623157e308), (5, -1.7976931348623157e308), (6, 4.9406564584124654e-324),
  (7, 2.2250738585072009e-308), (8, 'Infinity'), (9, '-Infinity'), (10, NULL), (11, -0.30000000000000004),
  (12, 123456789.12345678), (13, '-0')
--
create table wide (id integer primary key, v numeric(40,20))
--
insert into wide values (1, 1.5), (2, 12345678901234567890.12345678901234567890), (3, 0.1), (4, NULL),
  (5, 9007199254740993)
)"_s;

} // namespace

// Every double arrives with all its bits, whichever way it travels; a SQLite
// column without a type keeps each value's storage class.
TEST(ContentValues, DoublesAndStorageClassesArriveExactly)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  const QString sqliteSource = SqliteConnection(folder + u"/source.db"_s);
  Exec(*Connect(sqliteSource), SqliteDoubles);
  PostgresDatabase pgSource;
  Exec(*pgSource.connection, PostgresDoubles);

  struct Case
  {
    const char *label;
    QString sourceConnection;
    QString sourceDefinition;
    bool targetIsSqlite;
    QStringList tables;
  };
  const QList<Case> cases{
      {"SQLite to SQLite", sqliteSource, u"sqlite.xml"_s, true, {u"doubles"_s, u"classes"_s}},
      {"SQLite to PostgreSQL", sqliteSource, u"sqlite.xml"_s, false, {u"doubles"_s}},
      {"PostgreSQL to SQLite", PostgresConnection(pgSource), u"postgresql.xml"_s, true, {u"doubles"_s}},
      {"PostgreSQL to PostgreSQL",
       PostgresConnection(pgSource),
       u"postgresql.xml"_s,
       false,
       {u"doubles"_s, u"wide"_s}},
  };
  int number = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const QString file = folder + u"/values%1.export"_s.arg(++number);
    {
      Database source(c.sourceConnection, c.sourceDefinition);
      ExportAll(source, file);
    }
    std::unique_ptr<PostgresDatabase> pg;
    const QString targetConnection = c.targetIsSqlite
                                         ? SqliteConnection(folder + u"/target%1.db"_s.arg(number))
                                         : PostgresConnection(*(pg = std::make_unique<PostgresDatabase>()));
    {
      Database target(targetConnection, c.targetIsSqlite ? u"sqlite.xml"_s : u"postgresql.xml"_s);
      TcContentImport importer;
      EXPECT_TRUE(Import(target, file, c.tables, importer)) << importer.Log().toStdString();
    }
    const QString sourceSchema = c.sourceDefinition == u"sqlite.xml"_s ? u"main"_s : u"public"_s;
    const QString targetSchema = c.targetIsSqlite ? u"main"_s : u"public"_s;
    for (const QString &table : c.tables) {
      const QString column = table == u"doubles"_s ? u"r"_s : table == u"wide"_s ? u"v"_s : u"u"_s;
      QStringList expected = Column(c.sourceConnection, sourceSchema + u'.' + table, column);
      // SQLite keeps no negative zero: a REAL column stores an integral
      // value as an integer.
      if (c.targetIsSqlite && table == u"doubles"_s && expected.size() == 13)
        expected[12] = Exact(0.0);
      EXPECT_EQ(Column(targetConnection, targetSchema + u'.' + table, column).join(u'\n').toStdString(),
                expected.join(u'\n').toStdString())
          << table.toStdString();
    }
  }
}

// A decimal that SQLite would keep only as a nearby double is not inserted
// into SQLite: the row is logged with its value, the others arrive, and the
// import does not say it was successful.
TEST(ContentValues, WideDecimalIntoSqliteIsReportedNotRounded)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  PostgresDatabase pgSource;
  Exec(*pgSource.connection, PostgresDoubles);
  const QString file = folder + u"/wide.export"_s;
  {
    Database source(PostgresConnection(pgSource), u"postgresql.xml"_s);
    ExportAll(source, file);
  }
  const QString targetConnection = SqliteConnection(folder + u"/wide.db"_s);
  {
    Database target(targetConnection, u"sqlite.xml"_s);
    TcContentImport importer;
    EXPECT_FALSE(Import(target, file, {u"wide"_s}, importer));
    const QString log = QString::fromUtf8(importer.Log());
    EXPECT_TRUE(log.contains(u"12345678901234567890.12345678901234567890"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"9007199254740993"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"Imported 3 out of 5 records"_s)) << log.toStdString();
    EXPECT_TRUE(log.endsWith(u"Import presented warning and/or errors. Check log file for details.\r\n"_s));
  }
  EXPECT_EQ(Column(targetConnection, u"main.wide"_s, u"v"_s).join(u'\n').toStdString(),
            QStringList({Exact(1.5), Exact(0.1), u"null"_s}).join(u'\n').toStdString());
}

// From SQLite into PostgreSQL, a value keeps its kind or is reported: a text
// in a column whose declared type names a blob but reads as text arrives as
// the same text; bytes meant for a text column and a text meant for a bytea
// column are logged with their rows, never stored converted.
TEST(ContentValues, BytesAndTextKeepTheirKindIntoPostgres)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  const QString sqliteSource = SqliteConnection(folder + u"/kinds.db"_s);
  Exec(*Connect(sqliteSource),
       uR"(create table kinds (id integer primary key, note BLOB SUB_TYPE TEXT, u, b blob)
--
insert into kinds values (1, 'it''s \x41 \\', 'plain', x'00ff5c78'), (2, x'00ff', NULL, NULL), (3, NULL, x'0102', NULL),
  (4, NULL, NULL, 'text \x41'), (5, NULL, 'x', x''), (6, NULL, NULL, NULL))"_s);
  const QString file = folder + u"/kinds.export"_s;
  {
    Database source(sqliteSource, u"sqlite.xml"_s);
    ExportAll(source, file);
  }
  PostgresDatabase pg;
  const QString target = PostgresConnection(pg);
  {
    Database database(target, u"postgresql.xml"_s);
    TcContentImport importer;
    EXPECT_FALSE(Import(database, file, {u"kinds"_s}, importer));
    const QString log = QString::fromUtf8(importer.Log());
    EXPECT_EQ(log.count(u"The column does not hold binary values"_s), 2) << log.toStdString();
    EXPECT_EQ(log.count(u"The column holds binary values only"_s), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(u"Imported 3 out of 6 records"_s)) << log.toStdString();
  }
  std::unique_ptr<TcConnection> to = Connect(target);
  EXPECT_EQ(RowTexts(*to, u"select id, note, u, encode(b, 'hex') from public.kinds order by id"_s)
                .join(u'\n')
                .toStdString(),
            QStringList({u"1|it's \\x41 \\\\|plain|00ff5c78"_s, u"5|NULL|x|"_s, u"6|NULL|NULL|NULL"_s})
                .join(u'\n')
                .toStdString());
}
