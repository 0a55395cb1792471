// Export files are outside input: files written by hand here (another
// program's compound file, a cut one, crafted row counts, an object known
// only by its caption) are read and imported into real databases; and an
// export that would outgrow what a compound file holds fails before the file
// is replaced.
#include "ContentTestSupport.h"

#include "engine/running/DataTransfer.h"
#include "platform/CompoundFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <limits>

using namespace contenttest;

namespace {

void WriteStream(TcStorageWriter &storage, const QString &name,
                 const std::function<void(TcDataStream &)> &write)
{
  QString error;
  std::unique_ptr<QIODevice> device = storage.CreateStream(name, &error);
  ASSERT_TRUE(device) << error.toStdString();
  TcDataStream stream(device.get());
  write(stream);
  device->close();
}

// A file with an Application stream (unless left out), no schema, and one
// object: its storage, the row count it claims, and a Data stream of an id
// and a word per row that claims dataRows rows and holds the rows given.
QString WriteFile(const QString &path, bool application, const QString &caption, qint32 rowCount,
                  qint32 dataRows, const QList<std::pair<int, QString>> &rows)
{
  std::unique_ptr<TcCompoundWriter> writer = TcCompoundWriter::Create(path);
  EXPECT_TRUE(writer);
  if (application)
    WriteStream(writer->Root(), ApplicationStreamName, [](TcDataStream &s) { s.WriteString(u"1.0.0.0"_s); });
  std::unique_ptr<TcStorageWriter> storage = writer->Root().CreateStorage(caption);
  EXPECT_TRUE(storage);
  WriteStream(*storage, ReferenceStreamName, [](TcDataStream &s) { s.WriteInteger(7); });
  WriteStream(*storage, DataStreamName, [&](TcDataStream &s) {
    s.WriteInteger(dataRows);
    s.WriteInteger(2);
    TcFieldDefinition id;
    id.Name = u"id"_s;
    id.DataType = 3;
    id.Kind = edkInteger;
    TcFieldDefinition word;
    word.Name = u"word"_s;
    word.DataType = 202;
    word.Kind = edkText;
    WriteFieldDefinition(s, id);
    WriteFieldDefinition(s, word);
    for (const auto &[number, text] : rows) {
      s.WriteInteger(number);
      s.WriteString(text);
    }
  });
  WriteStream(*storage, RowCountStreamName, [&](TcDataStream &s) { s.WriteInteger(rowCount); });
  EXPECT_TRUE(storage->Close());
  QString error;
  EXPECT_TRUE(writer->Commit(&error)) << error.toStdString();
  return path;
}

QStringList Rows(const QString &connectionString, const QString &table)
{
  std::unique_ptr<TcConnection> connection = Connect(connectionString);
  QStringList rows;
  for (const QVariantList &row : QueryRows(*connection, u"select id, word from %1 order by id"_s.arg(table)))
    rows << row.at(0).toString() + u'|' + row.at(1).toString();
  return rows;
}

// Imports every object of the file without creating any; the import's result.
bool ImportExisting(Database &target, const QString &path, TcContentImport &importer,
                    int *largestProgress = nullptr)
{
  TcContentImport::Hooks hooks;
  hooks.Progress = [&](int position, int maximum) {
    EXPECT_GE(position, 0);
    EXPECT_LE(position, maximum);
    if (largestProgress)
      *largestProgress = qMax(*largestProgress, maximum);
  };
  return contenttest::ImportAll(target, path, importer, false, hooks);
}

} // namespace

// What is no export file, or a damaged one, is refused with what it is; only
// a file that cannot be opened may be held by another program.
TEST(ContentFile, ForeignCutAndCraftedFilesAreToldApart)
{
  const QString folder = testenv::scratchDir();
  const QString good =
      WriteFile(folder + u"/good.export"_s, true, u"main.keep"_s, 2, 2, {{1, u"a"_s}, {2, u"b"_s}});
  QFile file(good);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  const auto write = [&](const QString &name, const QByteArray &content) {
    QFile out(folder + u'/' + name);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(content);
    return out.fileName();
  };

  struct Case
  {
    const char *label;
    QString path;
    TcContentImport::TeReadFailure failure;
    QString messageStart;
  };
  const QList<Case> cases{
      {"another program's compound file",
       WriteFile(folder + u"/foreign.export"_s, false, u"main.keep"_s, 2, 2, {{1, u"a"_s}, {2, u"b"_s}}),
       TcContentImport::erfNotExportFile, u"\"foreign.export\" is not an export file."_s},
      {"no compound file", write(u"text.export"_s, "just some text, no compound file at all"),
       TcContentImport::erfNotExportFile, u"\"text.export\" is not an export file."_s},
      {"cut after the header", write(u"cut.export"_s, bytes.left(600)), TcContentImport::erfDamaged,
       u"The file is damaged: "_s},
      {"cut in the middle", write(u"half.export"_s, bytes.left(bytes.size() / 2)),
       TcContentImport::erfDamaged, u"The file is damaged: "_s},
      {"a negative row count", WriteFile(folder + u"/negative.export"_s, true, u"main.keep"_s, -5, 0, {}),
       TcContentImport::erfDamaged, u"The file is damaged: "_s},
      {"a file that is not there", folder + u"/missing.export"_s, TcContentImport::erfUnreadable, QString()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    TcContentImport importer;
    QString error;
    EXPECT_FALSE(importer.ReadExportFile(c.path, &error));
    EXPECT_EQ(importer.ReadFailure(), c.failure);
    EXPECT_TRUE(error.startsWith(c.messageStart)) << error.toStdString();
    EXPECT_EQ(importer.Imports().GetCount(), 0);
  }
  TcContentImport importer;
  EXPECT_TRUE(importer.ReadExportFile(good));
  EXPECT_EQ(importer.ReadFailure(), TcContentImport::erfNone);
}

// An object known only by its caption "schema.table" goes into that table of
// that schema; row counts the file claims cannot overflow the import's sums,
// and rows the Data stream does not hold refuse the object before any of its
// rows goes in.
TEST(ContentFile, CaptionsAreSplitAndClaimedRowCountsAreChecked)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  PostgresDatabase pg;
  struct Case
  {
    const char *label;
    QString connection;
    QString definition;
    QString schema;
  };
  const QList<Case> cases{
      {"SQLite", SqliteConnection(folder + u"/target.db"_s), u"sqlite.xml"_s, u"main"_s},
      {"PostgreSQL", pg.ConnectionString(), u"postgresql.xml"_s, u"public"_s},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Exec(*Connect(c.connection), u"create table keep (id integer primary key, word text)"_s);
    const QString table = c.schema + u".keep"_s;
    const QString file = WriteFile(folder + u"/keep-%1.export"_s.arg(c.schema), true, table, 2, 2,
                                   {{1, u"one"_s}, {2, u"two"_s}});
    {
      Database target(c.connection, c.definition);
      TcContentImport importer;
      EXPECT_TRUE(ImportExisting(target, file, importer)) << importer.Log().toStdString();
    }
    EXPECT_EQ(Rows(c.connection, table), (QStringList{u"1|one"_s, u"2|two"_s}));

    // The largest row count there is, in the file's count and in the stream:
    // the stream holds one row, so none goes in.
    const qint32 most = std::numeric_limits<qint32>::max();
    const QString crafted =
        WriteFile(folder + u"/crafted-%1.export"_s.arg(c.schema), true, table, most, most, {{3, u"three"_s}});
    {
      Database target(c.connection, c.definition);
      TcContentImport importer;
      int largest = 0;
      EXPECT_FALSE(ImportExisting(target, crafted, importer, &largest));
      EXPECT_GT(largest, 0);
      const QString log = QString::fromUtf8(importer.Log());
      EXPECT_TRUE(
          log.contains(u"%1 was refused; nothing of it was imported: Damaged data stream: "_s.arg(table)))
          << log.toStdString();
      EXPECT_FALSE(log.contains(u"Imported"_s)) << log.toStdString();
    }
    EXPECT_EQ(Rows(c.connection, table), (QStringList{u"1|one"_s, u"2|two"_s}));
  }
}

// An export that would grow beyond what the file format holds fails with a
// message and leaves the old file in place (the limit is lowered here; the
// format's own is 4 GiB).
TEST(ContentFile, AnExportBeyondTheFormatsLimitFailsBeforeTheFileIsReplaced)
{
  const QString folder = testenv::scratchDir();
  const QString sourcePath = folder + u"/big.db"_s;
  Exec(*Connect(SqliteConnection(sourcePath)),
       u"create table big (id integer primary key, word text)\n--\n"
       "insert into big with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
       "select i, 'a word of some length for row ' || i from n"_s);
  Database source(SqliteConnection(sourcePath), u"sqlite.xml"_s);
  QList<TcExportEntry> entries = ExportEntries(source);
  const QString path = folder + u"/big.export"_s;
  TcContentExport exporter(source.Root.get(), source.Definition.get(), source.Connection.get());
  ASSERT_EQ(entries.size(), 1);
  ASSERT_EQ(exporter.Run(path, entries), TcContentExport::ecCompleted);
  ASSERT_EQ(entries[0].Rows, 3000) << entries[0].Error.toStdString();
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  const QByteArray before = old.readAll();
  old.close();
  ASSERT_GT(before.size(), 64 * 1024);

  struct Limit
  {
    Limit(qint64 bytes) { TcCompoundWriter::SetSizeLimit(bytes); }
    ~Limit() { TcCompoundWriter::SetSizeLimit(TcCompoundWriter::FormatSizeLimit); }
  };
  for (const qint64 limit : {qint64(16 * 1024), qint64(before.size() - 1)}) {
    SCOPED_TRACE(limit);
    const Limit lowered(limit);
    QString error;
    EXPECT_EQ(exporter.Run(path, entries, {}, &error), TcContentExport::ecFileFailed);
    EXPECT_TRUE(error.contains(u"more than a compound file can hold"_s)) << error.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), before);
    old.close();
    EXPECT_EQ(QDir(folder).entryList({u".big.export*"_s}, QDir::Files | QDir::Hidden), QStringList());
  }
  TcContentImport importer;
  EXPECT_TRUE(importer.ReadExportFile(path));
}

// A profile whose string does not turn on PostgreSQL's cursor fetching still
// exports through a cursor: the rows come in fetches, not as one result held
// whole in memory.
TEST(ContentFile, AnExportReadsThroughTheProductsCursorWhateverTheProfileSays)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  PostgresDatabase pg;
  ASSERT_FALSE(pg.ConnectionString().contains(u"UseDeclareFetch"_s, Qt::CaseInsensitive));
  Exec(*pg.connection, u"create table many (id integer primary key, word text)\n--\n"
                       "insert into many select i, 'row ' || i from generate_series(1, 5000) i"_s);
  Database source(pg.ConnectionString(), u"postgresql.xml"_s);
  QList<TcExportEntry> entries = ExportEntries(source);
  ASSERT_EQ(entries.size(), 1);
  // While rows are written, what the other sessions of the database last ran.
  std::unique_ptr<TcConnection> watcher = Connect(pg.ConnectionString());
  QStringList seen;
  TcContentExport::Hooks hooks;
  hooks.Rows = [&](int, int) {
    AdoRecordsetPtr result = watcher->GetADOConnection()->Execute(
        u"select query from pg_stat_activity where datname = current_database() and pid <> pg_backend_pid()"_s);
    for (const QVariantList &row : result->GetRows())
      seen << row.at(0).toString().trimmed().left(40).toLower();
  };
  TcContentExport exporter(source.Root.get(), source.Definition.get(), source.Connection.get());
  QString error;
  ASSERT_EQ(exporter.Run(folder + u"/many.export"_s, entries, hooks, &error), TcContentExport::ecCompleted)
      << error.toStdString();
  EXPECT_EQ(entries[0].Rows, 5000);
  EXPECT_FALSE(seen.filter(QRegularExpression(u"^fetch "_s)).isEmpty()) << seen.join(u'\n').toStdString();
}

namespace {

// Files of this process may grow to the given size only, as on a disk that
// is full: a write beyond fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
  explicit FileSizeLimit(qint64 bytes)
  {
    getrlimit(RLIMIT_FSIZE, &m_old);
    m_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = m_old;
    lowered.rlim_cur = rlim_t(bytes);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
  }
  ~FileSizeLimit()
  {
    setrlimit(RLIMIT_FSIZE, &m_old);
    signal(SIGXFSZ, m_handler);
  }
  Q_DISABLE_COPY_MOVE(FileSizeLimit)

private:
  rlimit m_old{};
  void (*m_handler)(int) = nullptr;
};

} // namespace

// The disk fills while an export is written: the export stops at the first
// write that fails, in the rows' temporary file or in the export file,
// without reading the rows of the tables after it, and leaves the old file
// as it was and no temporary file.
TEST(ContentFile, AnExportStopsAtTheFirstWriteThatFails)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString folder = testenv::scratchDir();
  PostgresDatabase pg;
  struct Case
  {
    const char *label;
    QString connection;
    QString definition;
    QString rows; // %1 the table
  };
  const QList<Case> cases{
      {"SQLite", SqliteConnection(folder + u"/full.db"_s), u"sqlite.xml"_s,
       u"insert into %1 with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
       "select i, 'a word of some length for row ' || i || ' of %1' from n"_s},
      {"PostgreSQL", pg.ConnectionString(), u"postgresql.xml"_s,
       u"insert into %1 select i, 'a word of some length for row ' || i || ' of %1' "
       "from generate_series(1, 2000) i"_s},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    for (const QString &table : {u"a_first"_s, u"b_second"_s, u"c_third"_s})
      Exec(*Connect(c.connection),
           u"create table %1 (id integer primary key, word text)\n--\n"_s.arg(table) + c.rows.arg(table));
    Database source(c.connection, c.definition);
    QList<TcExportEntry> entries = ExportEntries(source, true);
    ASSERT_EQ(entries.size(), 3);
    const QString path = folder + u"/full-%1.export"_s.arg(QString::fromLatin1(c.label));
    TcContentExport exporter(source.Root.get(), source.Definition.get(), source.Connection.get());
    ASSERT_EQ(exporter.Run(path, entries), TcContentExport::ecCompleted);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    old.close();
    qint64 firstRows = 0;
    {
      std::unique_ptr<TcCompoundReader> reader = TcCompoundReader::Open(path);
      ASSERT_TRUE(reader);
      std::unique_ptr<TcStorageReader> first = reader->Root().OpenStorage(entries[0].StorageName);
      ASSERT_TRUE(first);
      firstRows = first->OpenStream(DataStreamName)->size();
    }
    ASSERT_GT(firstRows, 64 * 1024);

    struct Limit
    {
      const char *where;
      qint64 bytes;
      int stoppedAt; // the entry the export stopped at
    };
    // The first table's rows outgrow the limit in their temporary file; or
    // they fit, as do the second's, but the export file cannot take both.
    const QList<Limit> limits{{"in the rows' temporary file", firstRows / 2, 0},
                              {"in the export file", firstRows + firstRows / 2, 1}};
    for (const Limit &limit : limits) {
      SCOPED_TRACE(limit.where);
      QList<int> started;
      TcContentExport::Hooks hooks;
      hooks.ObjectStarted = [&](int index) { started << index; };
      QString error;
      TcContentExport::TeOutcome outcome = TcContentExport::ecCompleted;
      {
        const FileSizeLimit full(limit.bytes);
        outcome = exporter.Run(path, entries, hooks, &error);
      }
      EXPECT_EQ(outcome, TcContentExport::ecFileFailed);
      // The system's reason, not a device's "Unknown error".
      EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << error.toStdString();
      QList<int> expected;
      for (int i = 0; i <= limit.stoppedAt; ++i)
        expected << i;
      EXPECT_EQ(started, expected) << error.toStdString();
      EXPECT_TRUE(entries[limit.stoppedAt].Failed);
      ASSERT_TRUE(old.open(QIODevice::ReadOnly));
      EXPECT_EQ(old.readAll(), before);
      old.close();
      EXPECT_EQ(QDir(folder).entryList({u".full-*"_s}, QDir::Files | QDir::Hidden), QStringList());
    }
  }
}
