// Export and import of one table through the content wizards' code path
// (without the windows) against the bare table data transfer of the same
// rows, in the same run: times, the export file's size against the raw
// table data stream, and the peak memory of each step; the median and the
// spread (smallest-largest) of the runs.
//   tabulex_content_bench [--rows N] [--runs N] [--pg ODBC-STRING]
#include "BenchSupport.h"

#include "engine/definitions/MetaData.h"
#include "engine/instances/ContentExport.h"
#include "engine/instances/ContentImport.h"
#include "engine/instances/Data.h"
#include "engine/instances/ReverseEngineer.h"
#include "engine/running/DataTransfer.h"
#include "engine/running/Execute.h"
#include "foundation/DataStream.h"
#include "platform/Exception.h"
#include "platform/ado/AdoConnection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <clocale>

using namespace bench;

namespace {

// Resident memory now, in MB (Linux).
double ResidentMb()
{
  // Reads the second field of /proc/self/statm, the resident size in pages, and counts each page
  // as 4096 bytes: 25600 pages give 25600 * 4096 / 1048576 = 100 MB. It returns 0 when the file
  // cannot be opened or holds fewer than two fields.
  QFile status(u"/proc/self/statm"_s);
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  const QList<QByteArray> fields = status.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / 1048576.0 : 0;
}

void Exec(TcConnection &connection, const QString &sql)
{
  connection.GetADOConnection()->Execute(sql);
}

// Runs count(*) through the runner and reads the first column of the first fetched row. A null
// recordset ends the bench with the runner's errors, and the recordset is closed before the count
// is returned.
int Count(TcConnection &connection, const QString &table)
{
  TcExecute runner;
  runner.SetConnection(&connection);
  AdoRecordsetPtr result = runner.OpenQuery(u"select count(*) from %1"_s.arg(table));
  if (!result)
    Fail(runner.GetErrors());
  const int count = result->GetRows(1).value(0).value(0).toInt();
  result->Close();
  return count;
}

// Members are destroyed in reverse order of declaration. Root therefore goes before the Definition
// it was given, and the Definition before the Connection it was bound to.
struct Database
{
  std::unique_ptr<TcConnection> Connection;
  std::unique_ptr<TcMetaData> Definition;
  std::unique_ptr<TcData> Root;

  // The order of steps matters here: the definition is loaded from the file beside the program,
  // bound to the connection just opened, and only then handed to the root of the instance tree.
  Database(const QString &connectionString, const QString &definitionFile)
  {
    Connection = Connect(connectionString);
    Definition = std::make_unique<TcMetaData>(nullptr);
    Definition->LoadFromFile(QCoreApplication::applicationDirPath() + u"/"_s + definitionFile);
    Definition->SetConnection(Connection.get());
    Root = std::make_unique<TcData>(nullptr);
    Root->SetMetaData(Definition.get());
  }
  // Empties the tree and rebuilds it from the database. Tables created after construction, such as
  // bench_rows, appear only after this call.
  void Read()
  {
    Root->Clear();
    ReverseEngineer(Definition.get(), Root.get());
  }
};

// Times are in milliseconds, memory growth in MB, and both sizes in bytes.
struct TsContentFigures
{
  double BareExport = 0;
  double BareImport = 0;
  double WizardExport = 0;
  double WizardImport = 0;
  double BareExportMb = 0;
  double WizardExportMb = 0;
  double FileSize = 0;
  double StreamSize = 0;
};

// schema qualifies the table names in the queries, for example "main" for SQLite and "public" for
// PostgreSQL. bench_copy receives the bare import, and the target database receives the wizards'
// import.
TsContentFigures Run(const QString &name, const QString &sourceString, const QString &targetString,
                     const QString &definition, const QString &schema, int rows, const QString &work)
{
  Database source(sourceString, definition);
  Exec(*source.Connection, u"create table bench_rows (id integer primary key, code varchar(20), amount real, "
                           "note text, big bigint)"_s);
  Exec(*source.Connection, u"create table bench_copy (id integer primary key, code varchar(20), amount real, "
                           "note text, big bigint)"_s);
  {
    TcExecute runner;
    runner.SetConnection(source.Connection.get());
    // The dialect is chosen by the text "SQLite3" in the source string. Otherwise generate_series
    // is used, with i cast to bigint before the multiply. Column big goes past 32 bits: row 3
    // holds 3 * 4294967296 = 12884901888.
    const QString generate =
        sourceString.contains(u"SQLite3"_s)
            ? u"with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) insert into "
              "bench_rows select i, 'code ' || i, i * 0.5, 'note text for row ' || i, i * 4294967296 from n"_s
            : u"insert into bench_rows select i, 'code ' || i, i * 0.5, 'note text for row ' || i, "
              "i::bigint * 4294967296 from generate_series(1, %1) i"_s;
    runner.OpenQuery(generate.arg(rows));
    // The result of OpenQuery is not checked; success is judged only by the runner reporting no
    // errors.
    if (!runner.GetErrors().isEmpty())
      Fail(runner.GetErrors());
  }

  // The bare transfer: the table data stream to a file and back.
  const double base = ResidentMb();
  // Truncate removes the bytes of an earlier stream of the same name. ReadWrite lets the import
  // read the same file back.
  QFile streamFile(work + u"/%1.stream"_s.arg(name));
  if (!streamFile.open(QIODevice::ReadWrite | QIODevice::Truncate))
    Fail(streamFile.errorString());
  TcDataStream stream(&streamFile);
  TcExecute runner;
  runner.SetConnection(source.Connection.get());
  QElapsedTimer timer;
  timer.start();
  if (!runner.ExportToStream(u"select * from %1.bench_rows"_s.arg(schema), stream))
    Fail(runner.GetErrors());
  const double bareExport = Milliseconds(timer);
  // The growth is the difference of two resident sizes, so it can come out negative when memory
  // was returned meanwhile.
  const double bareExportMb = ResidentMb() - base;
  streamFile.flush();
  // The bare import commits every 1000 rows.
  runner.SetCommitInterval(1000);
  TcImportResult result;
  timer.restart();
  runner.ImportFromStream(QStringList{schema, u"bench_copy"_s}, &stream, source.Definition.get(), nullptr,
                          result);
  const double bareImport = Milliseconds(timer);
  // The import must both report success and insert exactly rows rows; fewer or more fails.
  if (!result.Succeeded || result.RowsInserted != rows)
    Fail(u"the bare import failed: "_s + runner.ErrorText());
  // The size is taken after the flush and the import, so it is the whole stream as written.
  const qint64 streamSize = streamFile.size();
  Exec(*source.Connection, u"drop table bench_copy"_s);

  // The wizards' path: the export file, then an import creating the table.
  source.Read();
  QList<TcExportEntry> entries;
  // The wanted instance is found by its display text ending in ".bench_rows", for example
  // "main.bench_rows". Exactly one match is required; none or two fail.
  for (TcData *instance : ExportableInstances(source.Definition.get(), source.Root.get()))
    if (instance->GetDisplayText().endsWith(u".bench_rows"_s)) {
      TcExportEntry entry;
      entry.Instance = instance;
      entry.Caption = instance->GetDisplayText();
      entries << entry;
    }
  if (entries.size() != 1)
    Fail(u"the table is not in the schema"_s);
  const QString file = work + u"/%1.export"_s.arg(name);
  const double beforeExport = ResidentMb();
  TcContentExport exporter(source.Root.get(), source.Definition.get(), source.Connection.get());
  timer.restart();
  QString error;
  // A run that is not ecCompleted, or an entry flagged Failed, ends the bench. Both error texts
  // are joined into one message.
  if (exporter.Run(file, entries, {}, &error) != TcContentExport::ecCompleted || entries[0].Failed)
    Fail(u"the export failed: "_s + error + entries[0].Error);
  const double wizardExport = Milliseconds(timer);
  const double wizardExportMb = ResidentMb() - beforeExport;

  // The target gets its own connection and tree, read before the import so the importer sees what
  // already exists there.
  Database target(targetString, definition);
  target.Read();
  TcContentImport importer;
  importer.SetConnection(target.Connection.get());
  importer.SetMetaData(target.Definition.get());
  importer.SetTargetData(target.Root.get());
  if (!importer.ReadExportFile(file, &error))
    Fail(error);
  // Every import the file lists is marked chosen.
  for (int i = 0; i < importer.Imports().GetCount(); ++i)
    importer.Import(i)->Flags |= eifChosen;
  timer.restart();
  if (!importer.Run(file, u"1000"_s, true, {}, &error))
    Fail(u"the import failed: "_s + error + QString::fromUtf8(importer.Log()));
  const double wizardImport = Milliseconds(timer);
  // The rows are counted again in the target, under the schema-qualified name.
  if (Count(*target.Connection, schema + u".bench_rows"_s) != rows)
    Fail(u"rows missing after the import"_s);

  // The values follow the declaration order of TsContentFigures.
  return {bareExport,
          bareImport,
          wizardExport,
          wizardImport,
          bareExportMb,
          wizardExportMb,
          double(QFileInfo(file).size()),
          double(streamSize)};
}

// The ratios are computed inside each run before the median is taken, so they are medians of
// ratios. Runs of 200/100 ms and 300/200 ms give ratios 2.0 and 1.5.
void Report(const QString &name, int rows, const QList<TsContentFigures> &runs)
{
  auto values = [&runs](auto figure) {
    QList<double> list;
    for (const TsContentFigures &run : runs)
      list << figure(run);
    return list;
  };
  const auto bare = [](const TsContentFigures &f) { return f.BareExport + f.BareImport; };
  std::printf("%-10s %d rows, median [smallest-largest] of %lld runs\n", qPrintable(name), rows,
              qlonglong(runs.size()));
  std::printf("%-10s   bare: export %s ms + import %s ms\n", qPrintable(name),
              qPrintable(SpreadText(values([](const TsContentFigures &f) { return f.BareExport; }))),
              qPrintable(SpreadText(values([](const TsContentFigures &f) { return f.BareImport; }))));
  std::printf("%-10s   wizard path: export %s ms (x%s) + import %s ms (x%s), total x%s\n", qPrintable(name),
              qPrintable(SpreadText(values([](const TsContentFigures &f) { return f.WizardExport; }))),
              qPrintable(SpreadText(
                  values([](const TsContentFigures &f) { return f.WizardExport / f.BareExport; }), 2)),
              qPrintable(SpreadText(values([](const TsContentFigures &f) { return f.WizardImport; }))),
              qPrintable(SpreadText(
                  values([](const TsContentFigures &f) { return f.WizardImport / f.BareImport; }), 2)),
              qPrintable(SpreadText(values([&](const TsContentFigures &f) {
                                      return (f.WizardExport + f.WizardImport) / bare(f);
                                    }),
                                    2)));
  // The file size, the stream size and their ratio come from the last run only.
  const TsContentFigures &last = runs.last();
  std::printf("%-10s   export file %.2f MB, raw table data stream %.2f MB, ratio %.3f   memory growth: bare "
              "export %s MB, wizard export %s MB\n",
              qPrintable(name), last.FileSize / 1048576.0, last.StreamSize / 1048576.0,
              last.FileSize / last.StreamSize,
              qPrintable(SpreadText(values([](const TsContentFigures &f) { return f.BareExportMb; }))),
              qPrintable(SpreadText(values([](const TsContentFigures &f) { return f.WizardExportMb; }))));
  std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
  std::setlocale(LC_ALL, "");
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({u"rows"_s, u"Rows of the table."_s, u"n"_s, u"100000"_s});
  parser.addOption(
      {u"runs"_s, u"Runs of each measurement; the median and the spread are shown."_s, u"n"_s, u"3"_s});
  parser.addOption({u"pg"_s, u"ODBC connection string of a PostgreSQL database."_s, u"string"_s});
  parser.process(app);
  QTemporaryDir temporary;
  // Unlike runs, rows is not raised to at least 1.
  const int rows = parser.value(u"rows"_s).toInt();
  const int runs = std::max(1, parser.value(u"runs"_s).toInt());
  try {
    QList<TsContentFigures> sqlite;
    for (int run = 0; run < runs; ++run) {
      // Fresh databases for every run.
      const QString folder = u"%1/run-%2"_s.arg(temporary.path()).arg(run);
      QDir().mkpath(folder);
      sqlite << Run(u"SQLite"_s, u"Driver=SQLite3;Database=%1/source.db;"_s.arg(folder),
                    u"Driver=SQLite3;Database=%1/target.db;"_s.arg(folder), u"sqlite.xml"_s, u"main"_s, rows,
                    folder);
    }
    Report(u"SQLite"_s, rows, sqlite);
    if (parser.isSet(u"pg"_s)) {
      const QString connectionString = parser.value(u"pg"_s);
      // This connection stays open across all PostgreSQL runs. It creates and drops the target
      // databases and clears the tables of the database the string names.
      std::unique_ptr<TcConnection> admin = Connect(connectionString);
      QList<TsContentFigures> postgres;
      for (int run = 0; run < runs; ++run) {
        // The target is a database of its own on the same server.
        const QString database =
            u"tabulex_content_%1"_s.arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
        Exec(*admin, u"create database %1"_s.arg(database));
        QString targetString = connectionString;
        // The Database value is found without regard to case and replaced up to the next ';' or
        // the end of the string. "Server=h;Database=db;Uid=u" becomes
        // "Server=h;Database=tabulex_content_xxxxxxxx;Uid=u".
        const qsizetype at = targetString.indexOf(u"Database="_s, 0, Qt::CaseInsensitive);
        if (at < 0)
          Fail(u"the connection string names no database"_s);
        const qsizetype end = targetString.indexOf(u';', at);
        targetString.replace(at, (end < 0 ? targetString.size() : end) - at, u"Database="_s + database);
        // The source is the named database itself, so its tables from an interrupted run are
        // dropped first; otherwise Run's create table statements would fail.
        Exec(*admin, u"drop table if exists bench_rows, bench_copy"_s);
        postgres << Run(u"PostgreSQL"_s, connectionString, targetString, u"postgresql.xml"_s, u"public"_s,
                        rows, temporary.path());
        // bench_copy was already dropped inside Run, so only bench_rows remains to drop.
        Exec(*admin, u"drop table if exists bench_rows"_s);
        // WITH (FORCE) ends any sessions still on the target database before PostgreSQL drops it.
        Exec(*admin, u"drop database if exists %1 with (force)"_s.arg(database));
      }
      Report(u"PostgreSQL"_s, rows, postgres);
    }
  } catch (const TcException &failure) {
    Fail(failure.Message());
  }
  return 0;
}
