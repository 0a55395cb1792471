// Export files on real databases: tables of SQLite and PostgreSQL (awkward
// names, non-ASCII text, NULLs, binary, 64-bit integers) are exported, the
// file is read by another tool, and imported into an empty database of each
// product, whose rows are compared after reconnecting. Also a damaged file,
// a cancelled export and the log.
#include "ContentTestSupport.h"

#include "platform/CompoundFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>

using namespace contenttest;

namespace {

// The long caption is longer than a compound-file storage name may be, so the export must give it
// a name of its own and store the caption beside it.
const QString LongName = u"orders_with_a_rather_long_name_abcdefg"_s; // "main." + this: 43 characters
// The "/" in this name would split a storage path in the olefile listing, so it too must get a
// mapped name.
const QString SlashName = u"in/out"_s;
const QString UnicodeName = u"t\u00e4ble_\u4e2d"_s;

QString SqliteSourceScript()
{
  return uR"(create table "%1" (id integer primary key, label text, amount real, big bigint, bytes blob)
--
insert into "%1" values (1, 'plain', 1.5, 9007199254740993, x'00ff10'), (2, NULL, NULL, NULL, NULL), (3, 'gr%4e', -2.25, -9223372036854775808, x'')
--
create table "%2" (id integer primary key, note text)
--
insert into "%2" values (1, 'a/b'), (2, 'line' || char(10) || 'break')
--
create table "%3" (id integer primary key, word text)
--
insert into "%3" values (1, '%5')
--
create table empty_one (id integer primary key)
)"_s.arg(LongName, SlashName, UnicodeName, u"\u00fc"_s, u"\u65e5\u672c\u8a9e \u00e9"_s);
}

// This is the same data in PostgreSQL syntax, with bytea written as '\x...'. It adds "Mixed" and
// mixed: quoted and unquoted names that PostgreSQL keeps apart but that differ only in case.
QString PostgresSourceScript()
{
  return uR"(create table "%1" (id integer primary key, label text, amount real, big bigint, bytes bytea)
--
insert into "%1" values (1, 'plain', 1.5, 9007199254740993, '\x00ff10'), (2, NULL, NULL, NULL, NULL), (3, 'gr%4e', -2.25, -9223372036854775808, '\x')
--
create table "%2" (id integer primary key, note text)
--
insert into "%2" values (1, 'a/b'), (2, 'line' || chr(10) || 'break')
--
create table "%3" (id integer primary key, word text)
--
insert into "%3" values (1, '%5')
--
create table "Mixed" (id integer primary key, word text)
--
insert into "Mixed" values (1, 'upper')
--
create table mixed (id integer primary key, word text)
--
insert into mixed values (1, 'lower'), (2, 'second')
)"_s.arg(LongName, SlashName, UnicodeName, u"\u00fc"_s, u"\u65e5\u672c\u8a9e \u00e9"_s);
}

// The rows of a table as text, ordered by id; binary as hex.
QStringList Rows(TcConnection &connection, const QString &qualifiedTable)
{
  // "order by 1" sorts by the first column (id in these tables), so both sides list rows in the
  // same order. Binary cells become x'..' text, so blobs compare as strings.
  return RowTexts(connection, u"select * from %1 order by 1"_s.arg(qualifiedTable), true);
}

// Every storage and stream of the file as olefile sees it.
QStringList ListWithOlefile(const QString &path)
{
  // olefile reads the file independently of this code. Each entry is a path joined with "/"
  // (storage/stream), printed as one sorted JSON array on standard output.
  const QString script = uR"(
import sys, json, olefile
ole = olefile.OleFileIO(sys.argv[1])
print(json.dumps(sorted('/'.join(e) for e in ole.listdir(streams=True, storages=True))))
)"_s;
  QProcess process;
  process.start(QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s,
                {u"-c"_s, script, path});
  // A missing Python or olefile shows up as a failed wait or a nonzero exit. Stderr is added to
  // the failure message.
  EXPECT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  QStringList names;
  for (const QJsonValue &value : QJsonDocument::fromJson(process.readAllStandardOutput()).array())
    names << value.toString();
  return names;
}

// Sorting by caption fixes the order in which storage names are handed out. "public.Mixed" sorts
// before "public.mixed" ('M' < 'm'), so the upper-case table keeps the plain name.
QString Export(Database &source, const QString &path)
{
  return ExportAll(source, path, true);
}

struct TableCase
{
  QString SourceSchema;
  QString Table;
};

// Each table is read as "schema"."table" on both sides, so mixed-case and odd names are quoted and
// not folded.
void CompareTables(const QString &sourceConnection, const QString &sourceSchema,
                   const QString &targetConnection, const QString &targetSchema, const QStringList &tables)
{
  // Fresh connections: what was written must be there for anyone.
  std::unique_ptr<TcConnection> source = Connect(sourceConnection);
  std::unique_ptr<TcConnection> target = Connect(targetConnection);
  for (const QString &table : tables) {
    const QStringList expected = Rows(*source, u"\"%1\".\"%2\""_s.arg(sourceSchema, table));
    // This stops two empty results from passing as equal. Only empty_one is meant to have no rows.
    EXPECT_FALSE(expected.isEmpty() && table != u"empty_one"_s) << table.toStdString();
    EXPECT_EQ(Rows(*target, u"\"%1\".\"%2\""_s.arg(targetSchema, table)), expected) << table.toStdString();
  }
}

// Inside this unnamed namespace, unqualified calls find this function before
// contenttest::SqliteConnection. The column-name test below names the shared one explicitly.
QString SqliteConnection(const QString &path)
{
  return u"Driver=SQLite3;Database=%1;"_s.arg(path);
}

TEST(ContentTransfer, SqliteTablesExportAndImportIntoBothProducts)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  const QString sourcePath = folder + u"/source.db"_s;
  {
    // The seed's Database reads the schema before the script creates any table. A second Database
    // is needed to see the new tables.
    Database seed(SqliteConnection(sourcePath), u"sqlite.xml"_s);
    Exec(*seed.Connection, SqliteSourceScript());
  }
  Database source(SqliteConnection(sourcePath), u"sqlite.xml"_s);
  const QString file = Export(source, folder + u"/sqlite.export"_s);

  // The file is checked from outside before any import reads it back.
  const QStringList listed = ListWithOlefile(file);
  // Plain captions are storage names as they are; the long one and the one
  // with "/" get names of their own and carry their caption.
  EXPECT_TRUE(listed.contains(u"\u0001Application"_s));
  // Each plain caption is a storage named exactly like the caption, holding Reference, Data and
  // Row Count streams.
  EXPECT_TRUE(listed.contains(u"\u0001Definition"_s));
  for (const QString &plain : {u"main.empty_one"_s, u"main."_s + UnicodeName})
    for (const QString &stream : {u"Reference"_s, u"Data"_s, u"Row Count"_s})
      EXPECT_TRUE(listed.contains(plain + u"/"_s + stream)) << (plain + u"/"_s + stream).toStdString();
  // A caption usable as a name needs no Caption stream.
  EXPECT_FALSE(listed.contains(u"main.empty_one/\u0001Caption"_s));
  // Exactly two storages carry a caption: the long name and the slash name.
  EXPECT_EQ(listed.filter(u"\u0001Caption"_s).size(), 2) << listed.join(u' ').toStdString();
  // Only the first path part is the storage chosen from a caption, and that part must fit the
  // compound-name limit.
  for (const QString &name : listed)
    EXPECT_LE(name.section(u'/', 0, 0).size(), MaxCompoundNameLength) << name.toStdString();

  const QStringList tables{LongName, SlashName, UnicodeName, u"empty_one"_s};
  {
    const QString targetPath = folder + u"/target.db"_s;
    Database target(SqliteConnection(targetPath), u"sqlite.xml"_s);
    TcContentImport importer;
    // The import runs with creation on, so every table is made in the empty target.
    EXPECT_TRUE(ImportAll(target, file, importer)) << importer.Log().toStdString();
    EXPECT_EQ(importer.FailedObjects(), 0);
    // The rows are compared from the source file itself, not from the export.
    CompareTables(SqliteConnection(sourcePath), u"main"_s, SqliteConnection(targetPath), u"main"_s, tables);
  }
  {
    PostgresDatabase pg;
    Database target(pg.ConnectionString(), u"postgresql.xml"_s);
    TcContentImport importer;
    EXPECT_TRUE(ImportAll(target, file, importer)) << importer.Log().toStdString();
    // The log names the object as the file has it (schema main), although the rows land in the
    // target's public schema.
    EXPECT_TRUE(importer.Log().contains("Created object main." + LongName.toUtf8()));
    // This closes the import's connection before reading, so only what reached the database can
    // match.
    target.Connection.reset();
    CompareTables(SqliteConnection(sourcePath), u"main"_s, pg.ConnectionString(), u"public"_s, tables);
  }
}

TEST(ContentTransfer, PostgresTablesExportAndImportIntoBothProducts)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  PostgresDatabase pgSource;
  // The source tables are created on a plain connection before the definition is read, so the
  // Database below sees them all.
  Exec(*pgSource.connection, PostgresSourceScript());
  Database source(pgSource.ConnectionString(), u"postgresql.xml"_s);
  const QString file = Export(source, folder + u"/pg.export"_s);
  const QStringList listed = ListWithOlefile(file);
  // "Mixed" and "mixed" differ only in case: the second gets a name of its own.
  EXPECT_TRUE(listed.contains(u"public.Mixed/Data"_s)) << listed.join(u' ').toStdString();
  // Three captions are mapped: the long name, the slash name and lower-case "mixed".
  EXPECT_EQ(listed.filter(u"\u0001Caption"_s).size(), 3) << listed.join(u' ').toStdString();

  {
    PostgresDatabase pg;
    Database target(pg.ConnectionString(), u"postgresql.xml"_s);
    TcContentImport importer;
    EXPECT_TRUE(ImportAll(target, file, importer)) << importer.Log().toStdString();
    target.Connection.reset();
    CompareTables(pgSource.ConnectionString(), u"public"_s, pg.ConnectionString(), u"public"_s,
                  {LongName, SlashName, UnicodeName, u"Mixed"_s, u"mixed"_s});
  }
  {
    // SQLite ignores case in table names: of "Mixed" and "mixed" only the
    // first can be created, and the second must fail visibly without
    // pouring its rows into the first.
    const QString targetPath = folder + u"/from-pg.db"_s;
    Database target(SqliteConnection(targetPath), u"sqlite.xml"_s);
    TcContentImport importer;
    // One failed object makes the whole import return false. The other tables are still imported.
    EXPECT_FALSE(ImportAll(target, file, importer));
    EXPECT_EQ(importer.FailedObjects(), 1) << importer.Log().toStdString();
    EXPECT_TRUE(
        importer.Log().endsWith("Import presented warning and/or errors. Check log file for details.\r\n"));
    // Only "Mixed" is compared. It must still read exactly "1|upper", so no row of mixed went into
    // it.
    CompareTables(pgSource.ConnectionString(), u"public"_s, SqliteConnection(targetPath), u"main"_s,
                  {LongName, SlashName, UnicodeName, u"Mixed"_s});
  }
}

// Column names that the drivers' own result labels would shorten or change
// (a dot, which the SQLite driver takes for a table prefix; spaces, quotes,
// non-ASCII) name the same columns in the export file, so their rows arrive
// in every direction.
TEST(ContentTransfer, AnyColumnNameTravels)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  // The dots test the SQLite driver's table-prefix handling. The names also cover a space, a
  // double quote, an apostrophe and non-ASCII text.
  const QStringList names{
      u"a.b"_s, u"x.y.z"_s, u".lead"_s, u"with space"_s, u"quo\"te"_s, u"it's"_s, u"na\u00efve_\u4e2d"_s};
  QStringList columns{u"id integer primary key"_s};
  QStringList quoted{u"id"_s};
  QStringList values{u"1"_s};
  for (qsizetype i = 0; i < names.size(); ++i) {
    QString name = names[i];
    // name is a copy, so doubling an embedded quote changes only the quoted identifier. For
    // example, quo"te becomes "quo""te".
    quoted << u'"' + name.replace(u"\""_s, u"\"\""_s) + u'"';
    columns << quoted.last() + u" text"_s;
    // Values are built from names[i], not from the altered copy. Single quotes are doubled for the
    // string literal: column 5 gets 'v5 it''s'.
    values << u"'v%1 %2'"_s.arg(i).arg(QString(names[i]).replace(u"'"_s, u"''"_s));
  }
  // Row 1 holds one text per column and row 2 holds NULL in each column after id. The same script
  // runs unchanged on both products.
  const QString script =
      u"create table odd_columns (%1)\n--\ninsert into odd_columns values (%2), (2, %3)"_s.arg(
          columns.join(u", "_s), values.join(u", "_s), QStringList(names.size(), u"NULL"_s).join(u", "_s));

  const QString sqliteSource = contenttest::SqliteConnection(folder + u"/names.db"_s);
  // The temporary connection is released at the end of the statement, after the script has run.
  Exec(*Connect(sqliteSource), script);
  PostgresDatabase pgSource;
  Exec(*pgSource.connection, script);

  // The target's column names in order, and its rows.
  const auto read = [](const QString &connectionString, const QString &schema) {
    std::unique_ptr<TcConnection> connection = Connect(connectionString);
    // This tells the two products apart by the connection string's prefix, to choose the catalogue
    // query that lists columns.
    const bool sqlite = connectionString.startsWith(u"Driver=SQLite3"_s);
    QStringList lines = RowTexts(
        *connection, sqlite ? u"select name from pragma_table_info('odd_columns') order by cid"_s
                            : u"select column_name from information_schema.columns where table_name = "
                              "'odd_columns' and table_schema = 'public' order by ordinal_position"_s);
    lines += Rows(*connection, u"\"%1\".odd_columns"_s.arg(schema));
    return lines;
  };
  const struct
  {
    const char *Label;
    QString Source;
    QString SourceDefinition;
    bool TargetIsSqlite;
  } cases[] = {
      {"SQLite to SQLite", sqliteSource, u"sqlite.xml"_s, true},
      {"SQLite to PostgreSQL", sqliteSource, u"sqlite.xml"_s, false},
      {"PostgreSQL to SQLite", contenttest::PostgresConnection(pgSource), u"postgresql.xml"_s, true},
      {"PostgreSQL to PostgreSQL", contenttest::PostgresConnection(pgSource), u"postgresql.xml"_s, false},
  };
  // Each case gets its own export file and its own SQLite target, numbered 1 to 4.
  int number = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Label);
    const QString file = folder + u"/names%1.export"_s.arg(++number);
    {
      // The source Database is scoped so its connection closes once the file is written.
      Database source(c.Source, c.SourceDefinition);
      ExportAll(source, file);
    }
    // A PostgreSQL target database is created only for PostgreSQL cases. pg keeps it alive until
    // the case ends.
    std::unique_ptr<PostgresDatabase> pg;
    const QString target =
        c.TargetIsSqlite ? contenttest::SqliteConnection(folder + u"/names%1.db"_s.arg(number))
                         : contenttest::PostgresConnection(*(pg = std::make_unique<PostgresDatabase>()));
    {
      Database database(target, c.TargetIsSqlite ? u"sqlite.xml"_s : u"postgresql.xml"_s);
      TcContentImport importer;
      EXPECT_TRUE(ImportAll(database, file, importer)) << importer.Log().toStdString();
    }
    const QStringList expected =
        read(c.Source, c.SourceDefinition == u"sqlite.xml"_s ? u"main"_s : u"public"_s);
    // This confirms the source itself has id followed by every odd name, so the target comparison
    // starts from the intended columns.
    EXPECT_EQ(expected.mid(0, names.size() + 1), QStringList{u"id"_s} + names);
    EXPECT_TEXT(read(target, c.TargetIsSqlite ? u"main"_s : u"public"_s), expected);
  }
}

// Rows of a partitioned table and of an inheritance parent are exported once,
// from the table that holds them; date-times PostgreSQL holds and its driver
// cannot show (infinity, before Christ, past 9999) arrive as they are.
TEST(ContentTransfer, PostgresPartitionsInheritanceAndSpecialDateTimesArriveOnce)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  PostgresDatabase pgSource;
  // The script includes rows of the partitioned table that go to both partitions, inheritance
  // parent and child, a domain column, and special values such as infinity, BC dates, a year past
  // 9999, 24:00 and fractional offsets.
  Exec(*pgSource.connection, uR"(create domain day as date
--
create table measure (id integer, at date not null, v numeric) partition by range (at)
--
create table measure_old partition of measure for values from (minvalue) to ('2024-01-01')
--
create table measure_new partition of measure for values from ('2024-01-01') to (maxvalue)
--
insert into measure values (1, '2023-05-01', 0.1), (2, '2024-05-01', 2), (3, 'infinity', 3), (4, '4713-01-01 BC', 4)
--
create table parent (id integer primary key, at timestamp)
--
create table child (extra text) inherits (parent)
--
insert into parent values (1, 'infinity'), (2, '-infinity'), (3, '294276-01-01 00:00:00'), (4, '2021-01-01 10:00:00.123456')
--
insert into child values (5, '0044-03-15 12:00:00 BC', 'x')
--
create table stamps (id integer primary key, z timestamptz, d day, t time, tz timetz)
--
insert into stamps values (1, 'infinity', 'infinity', '24:00:00', '24:00:00+00'), (2, '-infinity', '-infinity', '00:00:00.000001', '12:00:00.5-03:30'), (3, '2021-06-01 12:00:00.654321+00', '1999-12-31', '23:59:59.999999', '00:00:00+14'), (4, NULL, NULL, NULL, NULL)
)"_s);
  Database source(pgSource.ConnectionString(), u"postgresql.xml"_s);
  const QString file = Export(source, folder + u"/special.export"_s);

  // The target starts empty, apart from the domain the stamps table needs.
  PostgresDatabase pg;
  // The import creates the tables chosen, not the types they use.
  Exec(*pg.connection, u"create domain day as date"_s);
  {
    Database target(pg.ConnectionString(), u"postgresql.xml"_s);
    TcContentImport importer;
    EXPECT_TRUE(ImportAll(target, file, importer)) << importer.Log().toStdString();
    EXPECT_EQ(importer.FailedObjects(), 0) << importer.Log().toStdString();
  }
  // Compared by the server as text, so that the driver's own rewriting of
  // date-times does not hide a difference.
  const auto serverRows = [](const QString &connection, const QString &table) {
    std::unique_ptr<TcConnection> database = Connect(connection);
    // Rows wraps this as "select * from (select t::text from stamps t order by 1) r order by 1",
    // so each row is one server-made text.
    return Rows(*database, u"(select t::text from %1 t order by 1) r"_s.arg(table));
  };
  // "only" reads a table without its children. "only parent" must hold 4 rows and "parent" 5 (with
  // child's row), so a row copied into both tables would show up as a difference.
  for (const QString &table : {u"measure"_s, u"only measure_old"_s, u"only measure_new"_s, u"only parent"_s,
                               u"parent"_s, u"child"_s, u"stamps"_s}) {
    const QStringList expected = serverRows(pgSource.ConnectionString(), table);
    EXPECT_FALSE(expected.isEmpty()) << table.toStdString();
    EXPECT_EQ(serverRows(pg.ConnectionString(), table), expected) << table.toStdString();
  }
}

// "Recreate" of a table that was dropped behind the explorer's back: the
// drop fails and is reported, the table is created and its rows arrive. A
// table whose creation fails gets none (they would go into the old one).
TEST(ContentTransfer, RecreatingATableThatIsGoneStillImportsItsRows)
{
  const QString folder = testenv::scratchDir();
  const QString sourcePath = folder + u"/source.db"_s;
  {
    Database seed(SqliteConnection(sourcePath), u"sqlite.xml"_s);
    // The source has gone with two rows and a text column, and stays with row 5.
    Exec(*seed.Connection, u"create table gone (id integer primary key, v text)\n--\n"
                           "insert into gone values (1, 'a'), (2, 'b')\n--\n"
                           "create table stays (id integer primary key)\n--\n"
                           "insert into stays values (5)"_s);
  }
  Database source(SqliteConnection(sourcePath), u"sqlite.xml"_s);
  const QString file = Export(source, folder + u"/recreate.export"_s);

  const QString targetPath = folder + u"/target.db"_s;
  {
    Database seed(SqliteConnection(targetPath), u"sqlite.xml"_s);
    // The target has its own gone without v, and stays with row 9.
    Exec(*seed.Connection, u"create table gone (id integer primary key)\n--\n"
                           "create table stays (id integer primary key)\n--\ninsert into stays values (9)"_s);
  }
  // The target's definition is read while gone still exists, so the import takes it for present.
  Database target(SqliteConnection(targetPath), u"sqlite.xml"_s);
  // Dropping it afterwards makes the import's drop statement fail.
  Exec(*target.Connection, u"drop table gone"_s);
  TcContentImport importer;
  importer.SetConnection(target.Connection.get());
  importer.SetMetaData(target.Definition.get());
  importer.SetTargetData(target.Root.get());
  QString error;
  ASSERT_TRUE(importer.ReadExportFile(file, &error)) << error.toStdString();
  for (int i = 0; i < importer.Imports().GetCount(); ++i) {
    TcImport *item = importer.Import(i);
    EXPECT_TRUE(item->Flags & eifExists) << item->Name().toStdString();
    // Chosen plus create means drop and recreate each object marked as existing.
    item->Flags |= eifChosen | eifCreate;
    // "stays" cannot be created again: its drop is left out.
    if (item->Name() == u"main.stays"_s)
      item->Flags &= quint8(~eifExists);
  }
  // Run reports failure because two objects failed, even though gone was imported.
  EXPECT_FALSE(importer.Run(file, u"100"_s, true, {}, &error));
  const QByteArray log = importer.Log();
  EXPECT_TRUE(log.contains("Drop SQL statement for object main.gone failed")) << log.toStdString();
  EXPECT_TRUE(log.contains("Created object main.gone")) << log.toStdString();
  EXPECT_TRUE(log.contains("main.gone: Imported successfuly 2 records")) << log.toStdString();
  EXPECT_TRUE(log.contains("Create SQL statement for object main.stays failed")) << log.toStdString();
  EXPECT_TRUE(log.contains("main.stays: Imported 0 out of 1 records")) << log.toStdString();
  // The failures are gone's drop and stays' creation. gone still counts, although its rows
  // arrived.
  EXPECT_EQ(importer.FailedObjects(), 2);
  target.Connection.reset();
  std::unique_ptr<TcConnection> again = Connect(SqliteConnection(targetPath));
  // The recreated gone has the source's columns, so "1|a" and "2|b" arrive whole.
  EXPECT_EQ(Rows(*again, u"main.gone"_s), QStringList({u"1|a"_s, u"2|b"_s}));
  // Only row 9 remains: the failed creation kept row 5 out of the old table.
  EXPECT_EQ(Rows(*again, u"main.stays"_s), QStringList({u"9"_s}));
}

TEST(ContentTransfer, CancelledExportLeavesNoFileAndDamagedFilesAreRefused)
{
  const QString folder = testenv::scratchDir();
  const QString sourcePath = folder + u"/big.db"_s;
  {
    Database seed(SqliteConnection(sourcePath), u"sqlite.xml"_s);
    // A recursive query makes 5000 rows, enough for several progress reports.
    Exec(*seed.Connection, u"create table numbers (id integer primary key, word text)\n--\n"
                           "with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000) "
                           "insert into numbers select i, 'row ' || i from n"_s);
  }
  Database source(SqliteConnection(sourcePath), u"sqlite.xml"_s);
  QList<TcExportEntry> entries = ExportEntries(source, true);
  ASSERT_EQ(entries.size(), 1);
  TcContentExport exporter(source.Root.get(), source.Definition.get(), source.Connection.get());
  int reports = 0;
  TcContentExport::Hooks hooks;
  hooks.Rows = [&](int, int) { ++reports; };
  // Cancelling once two reports have arrived stops the export between batches, not at its start or
  // end.
  hooks.Cancelled = [&] { return reports >= 2; };
  const QString path = folder + u"/cancelled.export"_s;
  EXPECT_EQ(exporter.Run(path, entries, hooks), TcContentExport::ecCancelled);
  EXPECT_EQ(reports, 2) << "stopped between batches";
  // No file matching *.export*, hidden ones included, may be left in the folder.
  EXPECT_EQ(QDir(folder).entryList({u"*.export*"_s}, QDir::Files | QDir::Hidden), QStringList());

  // A complete one, then damaged copies of it.
  const QString good = folder + u"/good.export"_s;
  // The same exporter, without hooks, then writes a complete file.
  ASSERT_EQ(exporter.Run(good, entries), TcContentExport::ecCompleted);
  EXPECT_EQ(entries[0].Rows, 5000);
  QFile file(good);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // Every damaged copy overwrites the same damaged.export and returns its path.
  const auto write = [&](const QByteArray &content) {
    const QString name = folder + u"/damaged.export"_s;
    QFile out(name);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(content);
    return name;
  };
  TcContentImport importer;
  // No target data is set, because these calls only read files.
  importer.SetConnection(source.Connection.get());
  importer.SetMetaData(source.Definition.get());
  QString error;
  // Plain text is refused with a message, and no import entries are left behind.
  EXPECT_FALSE(importer.ReadExportFile(write("not an export file at all"), &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(importer.Imports().GetCount(), 0);
  // An empty compound file is a compound file but no export file.
  {
    // Committing with nothing added gives a valid compound file with no export content.
    std::unique_ptr<TcCompoundWriter> writer = TcCompoundWriter::Create(folder + u"/empty.export"_s);
    ASSERT_TRUE(writer->Commit());
  }
  EXPECT_FALSE(importer.ReadExportFile(folder + u"/empty.export"_s, &error));
  EXPECT_TRUE(error.endsWith(u"is not an export file."_s)) << error.toStdString();
  // Cut or changed anywhere: read or refused with a message, never a crash.
  for (qsizetype cut = 512; cut < bytes.size(); cut += 4093) {
    // Cuts fall at 512, 4605, 8698 and so on. The step of 4093 is 509 bytes short of eight
    // 512-byte sectors, so each cut lands at a different place within a sector. A cut file may
    // still be read; a refusal must carry a message.
    if (!importer.ReadExportFile(write(bytes.left(cut)), &error)) {
      EXPECT_FALSE(error.isEmpty());
    }
  }
  // A fixed seed makes the damaged copies the same on every run.
  QRandomGenerator generator(11);
  for (int round = 0; round < 60; ++round) {
    QByteArray damaged = bytes;
    for (int n = 0; n < 6; ++n)
      damaged[generator.bounded(int(damaged.size()))] = char(generator.bounded(256));
    if (!importer.ReadExportFile(write(damaged), &error)) {
      EXPECT_FALSE(error.isEmpty());
    }
  }
}

TEST(ContentTransfer, StorageNamesAreValidUniqueAndPlainCaptionsStay)
{
  // One used set is shared by every call, so each name must differ from all earlier ones.
  QSet<QString> used;
  const struct
  {
    QString Caption;
    QString Expected; // empty: a mapped name
  } cases[] = {
      {u"main.orders"_s, u"main.orders"_s},
      {u"MAIN.ORDERS"_s, {}},
      {u"main.in/out"_s, {}},
      {QString(40, u'x'), {}},
      {QString(40, u'x'), {}},
      {u"a:b!c\\d"_s, {}},
      {u"t\u00e4ble"_s, u"t\u00e4ble"_s},
  };
  QStringList names;
  for (const auto &c : cases) {
    // The cases check that "MAIN.ORDERS" differs from "main.orders" only by case, and that the
    // second 40-x caption repeats the first. Both must be mapped.
    const QString name = ExportStorageName(c.Caption, used);
    EXPECT_TRUE(IsValidCompoundName(name)) << name.toStdString();
    if (!c.Expected.isEmpty())
      EXPECT_EQ(name, c.Expected);
    else
      EXPECT_NE(name, c.Caption);
    // Comparing in upper case checks uniqueness without regard to case. All seven names must
    // survive removeDuplicates.
    names << name.toUpper();
  }
  names.removeDuplicates();
  EXPECT_EQ(names.size(), int(std::size(cases)));
}

} // namespace
