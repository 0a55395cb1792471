// An export file is outside input: a file exported from a real database is
// changed here as an attacker or a broken disk would change it (a value of
// its schema that ends the statement, a Row Count or a Data stream that do
// not agree, a schema that is no XML) and imported into a real database with
// "Create Missing Database Objects". The object is refused before anything
// of it runs, and the target's other tables and rows are read back unharmed
// over a new connection.
#include "ContentTestSupport.h"

#include "engine/running/Connection.h"
#include "platform/CompoundFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <functional>
#include <optional>

using namespace contenttest;

namespace {

// The bytes of a stream, by its path in the file: "Stream" or
// "Storage/Stream".
using Change = std::function<QByteArray(const QString &path, const QByteArray &bytes)>;

void CopyStorage(const TcStorageReader &from, TcStorageWriter &to, const QString &prefix,
                 const Change &change)
{
  for (const TcStorageReader::Element &element : from.Elements()) {
    QString error;
    if (element.IsStorage) {
      std::unique_ptr<TcStorageReader> source = from.OpenStorage(element.Name, &error);
      ASSERT_TRUE(source) << error.toStdString();
      std::unique_ptr<TcStorageWriter> copy = to.CreateStorage(element.Name, &error);
      ASSERT_TRUE(copy) << error.toStdString();
      CopyStorage(*source, *copy, prefix + element.Name + u'/', change);
      ASSERT_TRUE(copy->Close(&error)) << error.toStdString();
      continue;
    }
    std::unique_ptr<QIODevice> source = from.OpenStream(element.Name, &error);
    ASSERT_TRUE(source) << error.toStdString();
    const QByteArray bytes = change(prefix + element.Name, source->readAll());
    std::unique_ptr<QIODevice> copy = to.CreateStream(element.Name, &error);
    ASSERT_TRUE(copy) << error.toStdString();
    ASSERT_EQ(copy->write(bytes), bytes.size());
    copy->close();
  }
}

// A copy of the export file with the streams change() gives.
QString Rewrite(const QString &from, const QString &to, const Change &change)
{
  QString error;
  std::unique_ptr<TcCompoundReader> reader = TcCompoundReader::Open(from, &error);
  EXPECT_TRUE(reader) << error.toStdString();
  std::unique_ptr<TcCompoundWriter> writer = TcCompoundWriter::Create(to, &error);
  EXPECT_TRUE(writer) << error.toStdString();
  if (!reader || !writer)
    return to;
  CopyStorage(reader->Root(), writer->Root(), QString(), change);
  EXPECT_TRUE(writer->Commit(&error)) << error.toStdString();
  return to;
}

// The one integer of a "Row Count" stream, or the row count that opens a
// "Data" stream (tag 3, then 32 bits): both are the first value.
QByteArray WithFirstInteger(QByteArray bytes, qint32 value)
{
  EXPECT_GE(bytes.size(), 6);
  const qint16 tag = qFromLittleEndian<qint16>(bytes.constData());
  EXPECT_EQ(tag, edkInteger);
  qToLittleEndian<qint32>(value, bytes.data() + 2);
  return bytes;
}

// The schema's document with its first `find` replaced.
QByteArray WithSchemaChanged(const QByteArray &bytes, const QString &find, const QString &replacement)
{
  QByteArray copy = bytes;
  QBuffer in(&copy);
  in.open(QIODevice::ReadOnly);
  TcDataStream reading(&in);
  QString xml = reading.ReadString();
  const qsizetype at = xml.indexOf(find, 0, Qt::CaseInsensitive);
  EXPECT_GE(at, 0) << find.toStdString() << " is not in the schema:\n" << xml.toStdString();
  xml.replace(at, find.size(), replacement);
  QByteArray changed;
  QBuffer out(&changed);
  out.open(QIODevice::WriteOnly);
  TcDataStream writing(&out);
  writing.WriteString(xml);
  return changed;
}

// A change of the file's schema: its first `find` replaced.
Change SchemaChange(const QString &find, const QString &replacement)
{
  return [=](const QString &path, const QByteArray &bytes) {
    return path == DefinitionStreamName ? WithSchemaChanged(bytes, find, replacement) : bytes;
  };
}

const Change Untouched = [](const QString &, const QByteArray &bytes) { return bytes; };

// A changed file and why it is refused; no reason: the file imports.
struct ListedCase
{
  const char *label;
  Change change;
  QString reason;
};

struct Product
{
  const char *label;
  QString source;
  QString target;
  QString definition;
  QString victimRows; // 300 rows into victim
  QString tableCount; // how many of the tables victim and zz there are
};

QList<Product> Products(const QString &folder, const PostgresDatabase &source, const PostgresDatabase &target)
{
  return {
      {"SQLite", SqliteConnection(folder + u"/source.db"_s), SqliteConnection(folder + u"/target.db"_s),
       u"sqlite.xml"_s,
       u"insert into victim with recursive s(i) as (select 1 union all select i + 1 from s where i < 300) "
       "select i, 'row ' || i, i from s"_s,
       u"select count(*) from sqlite_master where type = 'table' and name in ('victim', 'zz')"_s},
      {"PostgreSQL", PostgresConnection(source), PostgresConnection(target), u"postgresql.xml"_s,
       u"insert into victim select i, 'row ' || i, i from generate_series(1, 300) i"_s,
       u"select count(*) from pg_class where relkind = 'r' and relname in ('victim', 'zz')"_s},
  };
}

// Imports the file into the target, creating what is missing. Without a
// reason it imports; with one, the object victim is refused for it and
// nothing of victim is created.
void ExpectImportOrRefusal(const QString &target, const QString &definition, const QString &path,
                           const QString &reason)
{
  Database database(target, definition);
  TcContentImport importer;
  const bool imported = ImportAll(database, path, importer, true);
  const QString log = QString::fromUtf8(importer.Log());
  if (reason.isEmpty()) {
    EXPECT_TRUE(imported) << log.toStdString();
    return;
  }
  EXPECT_FALSE(imported) << log.toStdString();
  EXPECT_TRUE(log.contains(u"victim was refused; nothing of it was imported: "_s)) << log.toStdString();
  EXPECT_TRUE(log.contains(reason)) << log.toStdString();
  EXPECT_FALSE(log.contains(QRegularExpression(u"Created object \\S*victim"_s))) << log.toStdString();
}

const QStringList OtherRows{u"1|keep me"_s, u"2|and me"_s, u"3|me too"_s};

// The table other_victim with its OtherRows, which no import may touch.
void MakeOtherVictim(const QString &connection)
{
  Exec(*Connect(connection),
       u"create table other_victim (id integer primary key, y text)\n--\n"
       "insert into other_victim values (1, 'keep me'), (2, 'and me'), (3, 'me too')"_s);
}

} // namespace

// Each file below is the export of the table victim (a default, a check, a
// partial index, 300 rows), changed in one place. The untouched file imports
// whole; every changed one is refused before anything of victim runs, the
// log names victim and says why, and the target's other_victim keeps its
// rows.
TEST(ContentImportCheck, AChangedFileCreatesNothingOfTheObjectAndHarmsNothingElse)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  PostgresDatabase sourcePg;
  PostgresDatabase targetPg;
  const QString injection = u"; DROP TABLE other_victim; CREATE TABLE zz (id int, y text"_s;

  struct Case
  {
    const char *label;
    Change change;
    // In the log, besides the object's name; empty for a file that imports.
    QString reason;
    // What SQLite keeps of the imported table's text, as written.
    QString kept = {};
    // The reason on PostgreSQL where it reads the value otherwise.
    std::optional<QString> postgresReason = std::nullopt;
  };
  const auto rowCount = [](qint32 rows) {
    return [=](const QString &path, const QByteArray &bytes) {
      return path.endsWith(u"/Row Count"_s) ? WithFirstInteger(bytes, rows) : bytes;
    };
  };
  const auto rowCounts = [](qint32 rows) {
    return [=](const QString &path, const QByteArray &bytes) {
      return path.endsWith(u"/Row Count"_s) || path.endsWith(u"/Data"_s) ? WithFirstInteger(bytes, rows)
                                                                         : bytes;
    };
  };
  const QList<Case> cases{
      {"the untouched file", Untouched, QString()},
      {"a type that ends the statement",
       SchemaChange(u"<DATATYPE>text</DATATYPE>"_s, u"<DATATYPE>text)"_s + injection + u"</DATATYPE>"_s),
       u"the DATATYPE of y of "_s},
      {"a default that ends the statement",
       SchemaChange(u"<DEFAULT>"_s, u"<DEFAULT>1; DROP TABLE other_victim; SELECT "_s),
       u"the DEFAULT of y of "_s},
      {"a check that ends the statement",
       SchemaChange(u"<EXPRESSION>"_s, u"<EXPRESSION>1)"_s + injection + u", c int CHECK ("_s),
       u"is not one piece of SQL"_s},
      {"an index condition that ends the statement",
       SchemaChange(u"<PREDICATE>"_s, u"<PREDICATE>n > 0; DROP TABLE other_victim; SELECT "_s),
       u"the PREDICATE of "_s},
      {"a value that starts a comment",
       SchemaChange(u"<DATATYPE>text</DATATYPE>"_s, u"<DATATYPE>text --</DATATYPE>"_s),
       u"would start a comment"_s},
      // A value as the database keeps it may hold comments: one it closes
      // itself is part of it; one that would take in what follows, or hold
      // what a driver reading comments as SQL acts on, is not.
      {"a check holding a closed block comment",
       SchemaChange(u"<EXPRESSION>"_s, u"<EXPRESSION>/* it's > 0 */ "_s), QString(), u"/* it's > 0 */ "_s},
      {"a check holding a line comment a line feed ends",
       SchemaChange(u"<EXPRESSION>"_s, u"<EXPRESSION>-- positive, it's said&#13;&#10;"_s), QString(),
       u"-- positive, it's said\r\n"_s},
      {"a default holding both", SchemaChange(u"<DEFAULT>"_s, u"<DEFAULT>/* d */ -- \"d\"&#10;"_s), QString(),
       u"/* d */ -- \"d\"\n"_s},
      {"a default whose line comment runs to its end", SchemaChange(u"</DEFAULT>"_s, u" -- note</DEFAULT>"_s),
       u"would start a comment that no line feed ends"_s},
      // Each product reads the value its own way: SQLite's line comment runs
      // on past a carriage return; on PostgreSQL it ends there, and the ")"
      // after it closes nothing.
      {"a check whose line comment only a carriage return ends",
       SchemaChange(u"<EXPRESSION>"_s, u"<EXPRESSION>-- x&#13;1) OR (1 = 1"_s),
       u"would start a comment that no line feed ends"_s,
       {},
       u"a ) closes no parenthesis"_s},
      {"a check whose block comment is left open", SchemaChange(u"<EXPRESSION>"_s, u"<EXPRESSION>/* open "_s),
       u"would start a comment that is not closed"_s},
      // PostgreSQL nests block comments; SQLite closes this one.
      {"a check whose block comment one product reads as nested",
       SchemaChange(u"<EXPRESSION>"_s, u"<EXPRESSION>/* a /* b */ "_s), QString(), u"/* a /* b */ "_s,
       u"would start a comment that is not closed"_s},
      {"a check whose comment holds a separator",
       SchemaChange(u"<EXPRESSION>"_s, u"<EXPRESSION>/* x; DROP TABLE other_victim; */ "_s),
       u"the comment /* x; DROP TABLE other_victim; */ holds ;"_s},
      {"a check whose comment holds a parameter marker",
       SchemaChange(u"<EXPRESSION>"_s, u"<EXPRESSION>-- why?&#10;"_s), u"holds ?"_s},
      {"a Row Count of 2,000,000,000 for 300 rows", rowCount(2000000000),
       u"its Row Count says 2000000000 rows and its Data stream 300"_s},
      {"a Row Count one more than the complete stream's rows", rowCount(301),
       u"its Row Count says 301 rows and its Data stream 300"_s},
      {"a Row Count one less than the complete stream's rows", rowCount(299),
       u"its Row Count says 299 rows and its Data stream 300"_s},
      {"a Data stream that claims a row it does not hold", rowCounts(301), u"Damaged data stream: "_s},
      {"a Data stream that holds a row it does not claim", rowCounts(299),
       u"bytes follow the last of its 299 rows"_s},
      {"bytes after the last row",
       [](const QString &path, const QByteArray &bytes) {
         return path.endsWith(u"/Data"_s) ? bytes + QByteArray("\x01\x00", 2) : bytes;
       },
       u"Damaged data stream: 2 bytes follow the last of its 300 rows"_s},
      {"a string length bent",
       [](const QString &path, const QByteArray &bytes) {
         if (!path.endsWith(u"/Data"_s))
           return bytes;
         QByteArray changed = bytes;
         const qsizetype at = changed.indexOf("row 150");
         EXPECT_GT(at, 4);
         qToLittleEndian<qint32>(qFromLittleEndian<qint32>(changed.constData() + at - 4) + 3,
                                 changed.data() + at - 4);
         return changed;
       },
       u"Damaged data stream: "_s},
  };

  for (const Product &product : Products(folder, sourcePg, targetPg)) {
    SCOPED_TRACE(product.label);
    Exec(*Connect(product.source), u"create table victim (id integer primary key, y text default 'd', "
                                   "n integer check (n > 0))\n--\n"
                                   "create index victim_n on victim (n) where n > 1\n--\n"_s +
                                       product.victimRows);
    MakeOtherVictim(product.target);
    const QString exported = folder + u"/victim-%1.export"_s.arg(QString::fromLatin1(product.label));
    {
      Database source(product.source, product.definition);
      ExportAll(source, exported);
    }
    int number = 0;
    for (Case c : cases) {
      SCOPED_TRACE(c.label);
      if (c.postgresReason && product.definition == u"postgresql.xml"_s)
        c.reason = *c.postgresReason;
      const QString path = Rewrite(
          exported, folder + u"/changed-%1-%2.export"_s.arg(QString::fromLatin1(product.label)).arg(++number),
          c.change);
      ExpectImportOrRefusal(product.target, product.definition, path, c.reason);
      // Read back over a new connection.
      std::unique_ptr<TcConnection> check = Connect(product.target);
      EXPECT_EQ(RowTexts(*check, u"select id, y from other_victim order by id"_s), OtherRows);
      if (c.reason.isEmpty()) {
        EXPECT_EQ(RowTexts(*check, u"select count(*), sum(n) from victim"_s), QStringList{u"300|45150"_s});
        if (!c.kept.isEmpty() && product.definition == u"sqlite.xml"_s) {
          const QStringList stored =
              RowTexts(*check, u"select sql from sqlite_master where type = 'table' and name = 'victim'"_s);
          ASSERT_EQ(stored.size(), 1);
          EXPECT_TRUE(stored[0].contains(c.kept)) << stored[0].toStdString();
        }
      } else {
        EXPECT_EQ(RowTexts(*check, product.tableCount), QStringList{u"0"_s});
      }
      Exec(*check, u"drop table if exists victim\n--\ndrop table if exists zz"_s);
    }

    // A schema that is no XML is a damaged file: nothing is read of it.
    const QString broken =
        Rewrite(exported, folder + u"/broken-%1.export"_s.arg(QString::fromLatin1(product.label)),
                SchemaChange(u"<COLUMN"_s, u"<COL<UMN"_s));
    Database target(product.target, product.definition);
    TcContentImport importer;
    importer.SetConnection(target.Connection.get());
    importer.SetMetaData(target.Definition.get());
    importer.SetTargetData(target.Root.get());
    QString error;
    EXPECT_FALSE(importer.ReadExportFile(broken, &error));
    EXPECT_EQ(importer.ReadFailure(), TcContentImport::erfDamaged);
    EXPECT_TRUE(error.startsWith(u"The file is damaged: its schema cannot be read: "_s))
        << error.toStdString();
    EXPECT_EQ(importer.Imports().GetCount(), 0);
  }
}

// A value the scripts take only from a fixed list (an ON DELETE, an
// identity) and a table renamed in the schema alone are damage too: each
// changed file is refused by the object's name and the field before anything
// of it runs, where the scripts would have dropped the value without a word or
// sent the rows to a table the schema does not describe.
TEST(ContentImportCheck, AValueOutsideItsListOrARenamedTableIsRefused)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  PostgresDatabase sourcePg;
  PostgresDatabase targetPg;
  const QString injection = u"; DROP TABLE other_victim; --"_s;
  const ListedCase cases[] = {
      {"the untouched file", Untouched, QString()},
      {"an ON DELETE outside its list",
       SchemaChange(u"<ONDELETE>CASCADE</ONDELETE>"_s, u"<ONDELETE>CASCADE"_s + injection + u"</ONDELETE>"_s),
       u"the ONDELETE of "_s},
      {"an ON UPDATE outside its list",
       SchemaChange(u"<ONUPDATE>RESTRICT</ONUPDATE>"_s,
                    u"<ONUPDATE>RESTRICT"_s + injection + u"</ONUPDATE>"_s),
       u"the ONUPDATE of "_s},
      {"a DEFERRABLE outside its list",
       SchemaChange(u"<DEFERRABLE>DEFERRED</DEFERRABLE>"_s,
                    u"<DEFERRABLE>DEFERRED"_s + injection + u"</DEFERRABLE>"_s),
       u"the DEFERRABLE of "_s},
      {"an IDENTITY outside its list",
       SchemaChange(u"<IDENTITY>d</IDENTITY>"_s, u"<IDENTITY>d"_s + injection + u"</IDENTITY>"_s),
       u"the IDENTITY of "_s},
      {"a table renamed in the schema", SchemaChange(u"<NAME>victim</NAME>"_s, u"<NAME>renamed</NAME>"_s),
       u"the file's schema has no object named "_s},
  };
  struct Product
  {
    const char *label;
    QString source;
    QString target;
    QString definition;
    QString identity;   // the id column
    QString onDelete;   // victim's key's ON DELETE as read back
    QString tableCount; // how many of the tables victim and renamed there are
  };
  const QList<Product> products{
      {"SQLite", SqliteConnection(folder + u"/source.db"_s), SqliteConnection(folder + u"/target.db"_s),
       u"sqlite.xml"_s, u"id integer primary key autoincrement"_s,
       u"select on_delete from pragma_foreign_key_list('victim')"_s,
       u"select count(*) from sqlite_master where type = 'table' and name in ('victim', 'renamed')"_s},
      {"PostgreSQL", PostgresConnection(sourcePg), PostgresConnection(targetPg), u"postgresql.xml"_s,
       u"id integer generated by default as identity primary key"_s,
       u"select confdeltype from pg_constraint where conrelid = 'victim'::regclass and contype = 'f'"_s,
       u"select count(*) from pg_class where relkind = 'r' and relname in ('victim', 'renamed')"_s},
  };
  for (const Product &product : products) {
    SCOPED_TRACE(product.label);
    Exec(
        *Connect(product.source),
        u"create table owner (id integer primary key)\n--\n"
        "create table victim (%1, o integer, y text, constraint victim_owner foreign key (o) references "
        "owner "
        "(id) on delete cascade on update restrict deferrable initially deferred)\n--\n"
        "insert into owner values (1), (2)\n--\n"
        "insert into victim (id, o, y) values (1, 1, 'a'), (2, 2, 'b'), (3, 1, 'c')"_s.arg(product.identity));
    MakeOtherVictim(product.target);
    const QString exported = folder + u"/listed-%1.export"_s.arg(QString::fromLatin1(product.label));
    {
      Database source(product.source, product.definition);
      ExportAll(source, exported);
    }
    int number = 0;
    for (const auto &c : cases) {
      SCOPED_TRACE(c.label);
      const QString path = Rewrite(
          exported, folder + u"/listed-%1-%2.export"_s.arg(QString::fromLatin1(product.label)).arg(++number),
          c.change);
      ExpectImportOrRefusal(product.target, product.definition, path, c.reason);
      // Read back over a new connection.
      std::unique_ptr<TcConnection> check = Connect(product.target);
      EXPECT_EQ(RowTexts(*check, u"select id, y from other_victim order by id"_s), OtherRows);
      if (c.reason.isEmpty()) {
        EXPECT_EQ(RowTexts(*check, u"select id, o, y from victim order by id"_s),
                  (QStringList{u"1|1|a"_s, u"2|2|b"_s, u"3|1|c"_s}));
        const QStringList onDelete = RowTexts(*check, product.onDelete);
        EXPECT_TRUE(onDelete == QStringList{u"CASCADE"_s} || onDelete == QStringList{u"c"_s})
            << onDelete.join(u',').toStdString();
      } else {
        EXPECT_EQ(RowTexts(*check, product.tableCount), QStringList{u"0"_s});
      }
      Exec(*check, u"drop table if exists victim\n--\ndrop table if exists renamed\n--\n"
                   "drop table if exists owner"_s);
    }
  }
}

// Row security, policies, an unlogged table and a key's INCLUDE columns come
// from the file too: a switch or a policy's kind or command outside its list,
// and a policy's condition or roles or the INCLUDE list that end the
// statement, refuse the table before anything of it runs.
TEST(ContentImportCheck, ARowSecurityOrPolicyValueChangedIsRefused)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  PostgresDatabase sourcePg;
  PostgresDatabase targetPg;
  const QString source = PostgresConnection(sourcePg);
  const QString target = PostgresConnection(targetPg);
  const QString injection = u"; DROP TABLE other_victim; --"_s;
  const ListedCase cases[] = {
      {"the untouched file", Untouched, QString()},
      {"an UNLOGGED outside its list",
       SchemaChange(u"<UNLOGGED>TRUE</UNLOGGED>"_s, u"<UNLOGGED>TRUE"_s + injection + u"</UNLOGGED>"_s),
       u"the UNLOGGED of "_s},
      {"a ROWSECURITY outside its list",
       SchemaChange(u"<ROWSECURITY>TRUE</ROWSECURITY>"_s, u"<ROWSECURITY>on</ROWSECURITY>"_s),
       u"the ROWSECURITY of "_s},
      {"a FORCEROWSECURITY outside its list",
       SchemaChange(u"<FORCEROWSECURITY>TRUE</FORCEROWSECURITY>"_s,
                    u"<FORCEROWSECURITY>yes</FORCEROWSECURITY>"_s),
       u"the FORCEROWSECURITY of "_s},
      {"a policy's KIND outside its list",
       SchemaChange(u"<KIND>RESTRICTIVE</KIND>"_s, u"<KIND>RESTRICTIVE"_s + injection + u"</KIND>"_s),
       u"the KIND of "_s},
      {"a policy's COMMAND outside its list",
       SchemaChange(u"<COMMAND>INSERT</COMMAND>"_s, u"<COMMAND>INSERT"_s + injection + u"</COMMAND>"_s),
       u"the COMMAND of "_s},
      {"a policy's USING that ends the statement", SchemaChange(u"<USING>"_s, u"<USING>true)"_s + injection),
       u"the USING of "_s},
      {"a policy's WITH CHECK that ends the statement",
       SchemaChange(u"<WITHCHECK>"_s, u"<WITHCHECK>true); DROP TABLE other_victim; SELECT (1"_s),
       u"the WITHCHECK of "_s},
      {"a policy's roles that end the statement",
       SchemaChange(u"<ROLES>PUBLIC"_s, u"<ROLES>PUBLIC"_s + injection), u"the ROLES of "_s},
      {"an INCLUDE list that ends the statement", SchemaChange(u"<INCLUDE>"_s, u"<INCLUDE>y)"_s + injection),
       u"the INCLUDE of "_s},
  };
  Exec(*Connect(source),
       u"create unlogged table victim (id integer primary key, o integer, y text,\n"
       "  unique (o) include (y))\n--\n"
       "alter table victim enable row level security\n--\n"
       "alter table victim force row level security\n--\n"
       "create policy victim_read on victim using (o > 0)\n--\n"
       "create policy victim_insert on victim as restrictive for insert to public with check (o < 10)\n--\n"
       "insert into victim values (1, 1, 'a'), (2, 2, 'b')"_s);
  MakeOtherVictim(target);
  const QString exported = folder + u"/secured.export"_s;
  {
    Database database(source, u"postgresql.xml"_s);
    ExportAll(database, exported);
  }
  int number = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const QString path = Rewrite(exported, folder + u"/secured-%1.export"_s.arg(++number), c.change);
    ExpectImportOrRefusal(target, u"postgresql.xml"_s, path, c.reason);
    // Read back over a new connection.
    std::unique_ptr<TcConnection> check = Connect(target);
    EXPECT_EQ(RowTexts(*check, u"select id, y from other_victim order by id"_s), OtherRows);
    if (c.reason.isEmpty()) {
      EXPECT_EQ(RowTexts(*check, u"select id, o, y from victim order by id"_s),
                (QStringList{u"1|1|a"_s, u"2|2|b"_s}));
      EXPECT_EQ(RowTexts(*check,
                         u"select relpersistence::text || relrowsecurity::text || relforcerowsecurity::text "
                         "|| (select count(*) from pg_policy where polrelid = c.oid)::text "
                         "from pg_class c where oid = 'victim'::regclass"_s),
                QStringList{u"utruetrue2"_s});
    } else {
      EXPECT_EQ(RowTexts(*check, u"select count(*) from pg_class where relname = 'victim'"_s),
                QStringList{u"0"_s});
    }
    Exec(*check, u"drop table if exists victim"_s);
  }
}

// SQLite quotes names in brackets and backquotes, where a ";" is part of the
// name: a faithful export whose check names such columns is one piece of SQL
// as SQLite reads it, and imports whole.
TEST(ContentImportCheck, ASqliteCheckNamingQuotedColumnsWithSemicolonsImportsWhole)
{
  const QString folder = testenv::scratchDir();
  const QString source = SqliteConnection(folder + u"/quoted.db"_s);
  const QString target = SqliteConnection(folder + u"/quoted-target.db"_s);
  Exec(*Connect(source), u"create table t (id integer primary key, [b;c] integer, `d;e` integer, "
                         "check ([b;c] > 0 and `d;e` < 10))\n--\n"
                         "insert into t values (1, 1, 2), (2, 3, 4)"_s);
  const QString path = folder + u"/quoted.export"_s;
  {
    Database database(source, u"sqlite.xml"_s);
    ExportAll(database, path);
  }
  {
    Database database(target, u"sqlite.xml"_s);
    TcContentImport importer;
    EXPECT_TRUE(ImportAll(database, path, importer, true)) << importer.Log().toStdString();
  }
  std::unique_ptr<TcConnection> check = Connect(target);
  // Columns by position: the SQLite driver refuses a query that names them.
  EXPECT_EQ(RowTexts(*check, u"select * from t order by 1"_s), (QStringList{u"1|1|2"_s, u"2|3|4"_s}));
  const QStringList stored = RowTexts(*check, u"select sql from sqlite_master where name = 't'"_s);
  ASSERT_EQ(stored.size(), 1);
  EXPECT_TRUE(stored[0].contains(u"[b;c] > 0 and `d;e` < 10"_s)) << stored[0].toStdString();
  EXPECT_ANY_THROW(Exec(*check, u"insert into t values (3, 0, 0)"_s));
}

// Behind the check of each value stands the check of each statement: a
// definition whose template writes a value unquoted that it does not mark
// as SQL still has the statement that value breaks in two refused whole.
TEST(ContentImportCheck, AStatementAnUnmarkedValueBreaksInTwoIsRefused)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  PostgresDatabase sourcePg;
  PostgresDatabase targetPg;
  for (const Product &product : Products(folder, sourcePg, targetPg)) {
    SCOPED_TRACE(product.label);
    Exec(*Connect(product.source), u"create table victim (id integer primary key, y text default 'd')\n--\n"
                                   "insert into victim values (1, 'a')"_s);
    MakeOtherVictim(product.target);
    const QString exported = folder + u"/unmarked-%1.export"_s.arg(QString::fromLatin1(product.label));
    {
      Database source(product.source, product.definition);
      ExportAll(source, exported);
    }
    const QString path =
        Rewrite(exported, folder + u"/unmarked-%1-changed.export"_s.arg(QString::fromLatin1(product.label)),
                [](const QString &name, const QByteArray &bytes) {
                  return name == DefinitionStreamName
                             ? WithSchemaChanged(bytes, u"<DEFAULT>"_s,
                                                 u"<DEFAULT>1; DROP TABLE other_victim; SELECT "_s)
                             : bytes;
                });
    // The shipped definition, with the column's DEFAULT no longer marked.
    QFile file(QCoreApplication::applicationDirPath() + u"/"_s + product.definition);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(file.readAll());
    const QString marked = u"<FIELD NAME=\"DEFAULT\" MODE=\"sql\" Description=\"Default value"_s;
    ASSERT_TRUE(xml.contains(marked));
    xml.replace(marked, u"<FIELD NAME=\"DEFAULT\" Description=\"Default value"_s);
    {
      std::unique_ptr<TcConnection> connection = Connect(product.target);
      std::unique_ptr<TcMetaData> definition = Definition(xml, connection.get());
      std::unique_ptr<TcData> root = NewRoot(definition.get());
      ReverseEngineer(definition.get(), root.get());
      TcContentImport importer;
      EXPECT_FALSE(ImportAll(connection.get(), definition.get(), root.get(), path, importer, true));
      const QString log = QString::fromUtf8(importer.Log());
      EXPECT_TRUE(
          log.contains(u"victim was refused; nothing of it was imported: this generated statement holds "
                       "more than one statement"_s))
          << log.toStdString();
    }
    std::unique_ptr<TcConnection> check = Connect(product.target);
    EXPECT_EQ(RowTexts(*check, u"select id, y from other_victim order by id"_s), OtherRows);
    EXPECT_EQ(RowTexts(*check, product.tableCount), QStringList{u"0"_s});
  }
}

// A file written over with another export between the check and the import
// (other row counts) is refused, not imported.
TEST(ContentImportCheck, AFileChangedAfterItWasReadIsRefused)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  PostgresDatabase sourcePg;
  PostgresDatabase targetPg;
  for (const Product &product : Products(folder, sourcePg, targetPg)) {
    SCOPED_TRACE(product.label);
    Exec(*Connect(product.source),
         u"create table victim (id integer primary key, y text, n integer)\n--\n"_s + product.victimRows);
    const QString label = QString::fromLatin1(product.label);
    const QString path = folder + u"/changing-%1.export"_s.arg(label);
    const QString other = folder + u"/other-%1.export"_s.arg(label);
    {
      Database source(product.source, product.definition);
      ExportAll(source, path);
      Exec(*source.Connection, u"delete from victim where id > 5"_s);
      ExportAll(source, other);
    }
    {
      Database target(product.target, product.definition);
      TcContentImport importer;
      ReadForImport(importer, target.Connection.get(), target.Definition.get(), target.Root.get(), path);
      ASSERT_TRUE(QFile::remove(path));
      ASSERT_TRUE(QFile::copy(other, path));
      EXPECT_FALSE(importer.Run(path, u"100"_s, true));
      const QString log = QString::fromUtf8(importer.Log());
      EXPECT_TRUE(log.contains(
          u"victim was refused; nothing of it was imported: the file changed after it was read"_s))
          << log.toStdString();
    }
    std::unique_ptr<TcConnection> check = Connect(product.target);
    EXPECT_EQ(RowTexts(*check, product.tableCount), QStringList{u"0"_s});
  }
}

// A domain the table's column uses is made from the file before the table:
// its values are checked with the table's, and a changed one refuses the
// table before the domain or anything else runs.
TEST(ContentImportCheck, ATypeTheTableUsesIsCheckedWithIt)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  PostgresDatabase sourcePg;
  PostgresDatabase targetPg;
  const QString source = PostgresConnection(sourcePg);
  const QString target = PostgresConnection(targetPg);
  Exec(*Connect(source), u"create domain positive as integer default 1 check (value > 0)\n--\n"
                         "create table victim (id integer primary key, n positive)\n--\n"
                         "insert into victim values (1, 1), (2, 2)"_s);
  MakeOtherVictim(target);
  const QString exported = folder + u"/domain.export"_s;
  {
    Database db(source, u"postgresql.xml"_s);
    ExportAll(db, exported);
  }
  struct Case
  {
    const char *label;
    QString find;
    QString replacement;
    QString reason; // empty for the untouched file
  };
  const QList<Case> cases{
      {"the untouched file", u"<BASETYPE>"_s, u"<BASETYPE>"_s, QString()},
      {"a base type that ends the statement", u"<BASETYPE>integer"_s,
       u"<BASETYPE>integer; DROP TABLE other_victim; CREATE DOMAIN zz AS integer"_s, u"the BASETYPE of "_s},
      {"a default that ends the statement", u"<DEFAULT>1"_s,
       u"<DEFAULT>1; DROP TABLE other_victim; SELECT 1"_s, u"the DEFAULT of "_s},
      {"a check that ends the statement", u"<DEFINITION>CHECK "_s,
       u"<DEFINITION>CHECK (true); DROP TABLE other_victim; SELECT 1 WHERE "_s, u"the DEFINITION of "_s},
  };
  int number = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const QString path = Rewrite(exported, folder + u"/domain-%1.export"_s.arg(++number),
                                 [&](const QString &stream, const QByteArray &bytes) {
                                   return stream == DefinitionStreamName
                                              ? WithSchemaChanged(bytes, c.find, c.replacement)
                                              : bytes;
                                 });
    {
      Database db(target, u"postgresql.xml"_s);
      TcContentImport importer;
      const bool imported = ImportAll(db, path, importer, true);
      const QString log = QString::fromUtf8(importer.Log());
      if (c.reason.isEmpty()) {
        EXPECT_TRUE(imported) << log.toStdString();
      } else {
        EXPECT_FALSE(imported) << log.toStdString();
        EXPECT_TRUE(log.contains(u"victim was refused; nothing of it was imported: "_s)) << log.toStdString();
        EXPECT_TRUE(log.contains(c.reason)) << log.toStdString();
      }
    }
    // Read back over a new connection.
    std::unique_ptr<TcConnection> check = Connect(target);
    EXPECT_EQ(RowTexts(*check, u"select id, y from other_victim order by id"_s), OtherRows);
    EXPECT_EQ(RowTexts(*check, u"select count(*) from pg_type where typname in ('positive', 'zz')"_s),
              QStringList{c.reason.isEmpty() ? u"1"_s : u"0"_s});
    if (c.reason.isEmpty())
      EXPECT_EQ(RowTexts(*check, u"select id, n from victim order by id"_s),
                (QStringList{u"1|1"_s, u"2|2"_s}));
    else
      EXPECT_EQ(RowTexts(*check, u"select count(*) from pg_class where relname = 'victim'"_s),
                QStringList{u"0"_s});
    Exec(*check, u"drop table if exists victim\n--\ndrop domain if exists positive\n--\n"
                 "drop domain if exists zz"_s);
  }
}

// The server ends the import's session while the first table's rows go in:
// the import stops there, and its log says so and claims nothing it did not
// do.
TEST(ContentImportCheck, ALostConnectionStopsTheImportAndTheLogSaysOnlyWhatHappened)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  PostgresDatabase sourcePg;
  PostgresDatabase targetPg;
  Exec(*sourcePg.connection,
       u"create table first_one (id integer primary key, word text)\n--\n"
       "insert into first_one select i, 'row ' || i from generate_series(1, 3000) i\n--\n"
       "create table second_one (id integer primary key, word text)\n--\n"
       "insert into second_one select i, 'row ' || i from generate_series(1, 3000) i"_s);
  const QString path = folder + u"/two.export"_s;
  {
    Database source(PostgresConnection(sourcePg), u"postgresql.xml"_s);
    ExportAll(source, path, true);
  }
  Database target(PostgresConnection(targetPg), u"postgresql.xml"_s);
  const QStringList backend = RowTexts(*target.Connection, u"select pg_backend_pid()"_s);
  ASSERT_EQ(backend.size(), 1);
  std::unique_ptr<TcConnection> admin = Connect(targetPg.ConnectionString());
  TcContentImport::Hooks hooks;
  QStringList started;
  hooks.DataStarted = [&](TcImport *item) {
    if (started.isEmpty())
      Exec(*admin, u"select pg_terminate_backend(%1)"_s.arg(backend.first()));
    started << item->Name();
  };
  TcContentImport importer;
  EXPECT_FALSE(ImportAll(target, path, importer, true, hooks));
  const QString log = QString::fromUtf8(importer.Log());
  EXPECT_EQ(started, QStringList{u"public.first_one"_s}) << log.toStdString();
  EXPECT_TRUE(log.contains(ConnectionLostMessage + u" The import stopped there."_s)) << log.toStdString();
  EXPECT_FALSE(log.contains(u"Post-Import Operations"_s)) << log.toStdString();
  EXPECT_FALSE(log.contains(u"Imported successfuly"_s)) << log.toStdString();
  EXPECT_FALSE(log.contains(u"Import was Successful."_s)) << log.toStdString();
  EXPECT_TRUE(
      log.trimmed().endsWith(u"Import presented warning and/or errors. Check log file for details."_s))
      << log.toStdString();
  EXPECT_TRUE(target.Connection->ConnectionLost());
}
