// Measures the SQL runner's text output and the table data transfer against
// the drivers' own tools, in the same run on the same data: unixODBC's isql
// for the query, the sqlite3 shell and psql's COPY for the transfer. The
// transfer uses the connection strings the shipped definitions build; the
// text output both those and the drivers' defaults. Prints the median and
// the spread (smallest-largest) of the runs, the ratios and how resident
// memory moved while rows printed.
//
//   tabulex_bench [--rows N] [--runs N] [--commits N,N] [--pg ODBC-STRING] [--work FOLDER]
//                 [--transfer-only | --export-only | --import-only] [--product NAME]
#include "engine/definitions/MetaData.h"
#include "engine/running/Connection.h"
#include "engine/running/DataTransfer.h"
#include "engine/running/Execute.h"
#include "foundation/DataStream.h"
#include "platform/Exception.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoDataLink.h"

#include "BenchSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct Product
{
  QString Name;
  QString ConnectionString;
  bool Postgres = false;
  QString Definition; // the shipped document's file name
};

double Seconds(const QElapsedTimer &timer)
{
  return double(timer.nsecsElapsed()) / 1e9;
}

qint64 ResidentBytes()
{
  QFile statm(u"/proc/self/statm"_s);
  if (!statm.open(QIODevice::ReadOnly))
    return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

[[noreturn]] void Fail(const QString &message)
{
  std::fprintf(stderr, "bench: %s\n", qPrintable(message));
  std::exit(1);
}

// Runs a program with its input from a text and its output to a file; the
// wall time it took.
double RunTool(const QString &program, const QStringList &arguments, const QByteArray &input,
               const QString &outputFile,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
  QProcess process;
  process.setProcessEnvironment(environment);
  if (!outputFile.isEmpty())
    process.setStandardOutputFile(outputFile);
  QElapsedTimer timer;
  timer.start();
  process.start(program, arguments);
  if (!process.waitForStarted())
    Fail(u"%1 did not start"_s.arg(program));
  process.write(input);
  process.closeWriteChannel();
  if (!process.waitForFinished(-1) || process.exitCode() != 0)
    Fail(u"%1 failed: %2"_s.arg(program, QString::fromLocal8Bit(process.readAllStandardError())));
  return Seconds(timer);
}

// A connection-string value, for psql.
QString OdbcValue(const QString &connectionString, const QString &key)
{
  return AdoConnectionItemValue(AdoParseConnectionString(connectionString), key);
}

// The file's written pages on disk, so that writing them back does not slow
// whatever runs next.
void SyncToDisk(QFile &file)
{
  if (file.handle() >= 0)
    ::fsync(file.handle());
}

class Bench
{
public:
  Bench(const Product &product, int rows, const QString &work)
      : m_product(product), m_rows(rows), m_work(work)
  {
    m_connection.SetConnectionString(product.ConnectionString);
    m_connection.Connect();
    m_runner.SetConnection(&m_connection);
    // The import reads the product's bulk form from it, as the content wizard's does.
    if (!m_definition.LoadFromFile(QCoreApplication::applicationDirPath() + u'/' + product.Definition))
      Fail(u"%1 not found beside the program"_s.arg(product.Definition));
  }

  void Exec(const QString &sql) { m_connection.GetADOConnection()->Execute(sql); }
  qlonglong Count(const QString &table)
  {
    auto rs = m_connection.GetADOConnection()->Execute(u"select count(*) from %1"_s.arg(table));
    return rs->Fields().Item(0).Value().toLongLong();
  }

  void Populate()
  {
    const QString columns = m_product.Postgres
                                ? u"(id bigint, name varchar(40), amount double precision, big bigint, "
                                  "hash varchar(32), stamp timestamp, flag boolean, note varchar(40))"_s
                                : u"(id bigint, name varchar(40), amount double, big bigint, "
                                  "hash varchar(32), stamp timestamp, flag boolean, note varchar(40))"_s;
    for (const QString &table : {u"bench_rows"_s, u"bench_copy"_s, u"bench_native"_s}) {
      Exec(u"drop table if exists %1"_s.arg(table));
      Exec(u"create table %1 %2"_s.arg(table, columns));
    }
    if (m_product.Postgres)
      Exec(u"insert into bench_rows select g, 'name ' || g, g * 1.5, g::bigint * 1000000007, "
           "md5(g::text), timestamp '2024-01-01' + g * interval '1 second', g % 2 = 0, "
           "'note ' || (g % 97) from generate_series(1, %1) g"_s.arg(m_rows));
    else
      Exec(u"with recursive g(x) as (select 1 union all select x + 1 from g where x < %1) "
           "insert into bench_rows select x, 'name ' || x, x * 1.5, x * 1000000007, "
           "lower(hex(randomblob(16))), datetime('2024-01-01', '+' || x || ' seconds'), x % 2, "
           "'note ' || (x % 97) from g"_s.arg(m_rows));
    if (Count(u"bench_rows"_s) != m_rows)
      Fail(u"the table was not filled"_s);
    // Vacuumed, so that no side's first read sets the rows' hint bits or
    // builds the visibility map for the other.
    Exec(m_product.Postgres ? u"vacuum analyze bench_rows"_s : u"vacuum"_s);
  }

  // Emptied without dead rows: PostgreSQL's truncate, SQLite's delete with
  // no condition, which drops the table's pages at once.
  void Empty(const QString &table)
  {
    Exec((m_product.Postgres ? u"truncate %1"_s : u"delete from %1"_s).arg(table));
  }

  void UseConnection(const QString &connectionString)
  {
    if (connectionString == m_connection.ConnectionString())
      return;
    m_connection.Disconnect();
    m_connection.SetConnectionString(connectionString);
    m_connection.Connect();
  }

  void TextOutput(const QString &label, int runs)
  {
    const QString connectionString = m_connection.ConnectionString();
    const QString path = m_work + u"/text-%1.txt"_s.arg(m_product.Name);
    QList<double> ours, theirs, ratios;
    qint64 lines = 0;
    double atTenThousand = 0;
    double atEnd = 0;
    for (int run = 0; run < runs; ++run) {
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Fail(file.errorString());

      // Samples resident memory as the rows go by.
      class SamplingOutput final : public TcTextOutput
      {
      public:
        explicit SamplingOutput(QIODevice *device) : m_inner(device) {}
        void Clear() override { m_inner.Clear(); }
        void Print(const QString &piece) override
        {
          m_inner.Print(piece);
          ++lines;
          if (lines == 10000)
            atTenThousand = ResidentBytes();
        }
        qint64 lines = 0;
        qint64 atTenThousand = 0;

      private:
        TcDeviceOutput m_inner;
      } output(&file);

      const qint64 before = ResidentBytes();
      QElapsedTimer timer;
      timer.start();
      if (!m_runner.Execute(u"select * from bench_rows"_s, &output))
        Fail(u"the query failed"_s);
      file.close();
      ours << Seconds(timer);
      const qint64 after = ResidentBytes();
      lines = output.lines;
      atTenThousand = double(output.atTenThousand - before) / 1048576.0;
      atEnd = double(after - before) / 1048576.0;

      const QString isqlPath = m_work + u"/isql-%1.txt"_s.arg(m_product.Name);
      theirs << RunTool(u"isql"_s, {u"-k"_s, u"-b"_s, connectionString}, "select * from bench_rows\n",
                        isqlPath);
      ratios << ours.last() / theirs.last();
    }
    std::printf("%-10s text output %-26s %s s   isql %s s   ratio %s   "
                "RSS +%.1f MB at 10k rows, +%.1f MB at %lld rows (%lld lines, %.1f MB written)\n",
                qPrintable(m_product.Name), qPrintable(label), qPrintable(bench::SpreadText(ours, 3)),
                qPrintable(bench::SpreadText(theirs, 3)), qPrintable(bench::SpreadText(ratios, 2)),
                atTenThousand, atEnd, qlonglong(m_rows), qlonglong(lines),
                double(QFileInfo(path).size()) / 1048576.0);
    std::fflush(stdout);
  }

  // exportOnly: the export against the product's own export alone, with no
  // import. The two sides take turns going first; each starts from the same
  // state: the one target table emptied, no connection, every file written
  // before on disk.
  void Transfer(int commitInterval, int runs, bool exportOnly = false)
  {
    QList<double> exports, imports, totals, natives, ratios, nativeExports, exportRatios;
    // The export's ratio by which side went first.
    QList<double> exportRatiosProgramFirst, exportRatiosToolFirst;
    qint64 streamBytes = 0;
    for (int run = 0; run < runs; ++run) {
      const bool programFirst = run % 2 == 0;
      double nativeExport = 0;
      double native = 0;
      for (int side = 0; side < 2; ++side) {
        Settle();
        if ((side == 0) == programFirst) {
          double exportSeconds = 0;
          double importSeconds = 0;
          streamBytes = ProgramTransfer(exportOnly ? -1 : commitInterval, exportSeconds, importSeconds);
          exports << exportSeconds;
          if (!exportOnly) {
            imports << importSeconds;
            totals << exportSeconds + importSeconds;
          }
        } else if (exportOnly) {
          nativeExport = NativeExport();
        } else {
          native = NativeTransfer(nativeExport, u"bench_copy"_s);
        }
      }
      nativeExports << nativeExport;
      exportRatios << exports.last() / nativeExport;
      (programFirst ? exportRatiosProgramFirst : exportRatiosToolFirst) << exportRatios.last();
      if (!exportOnly) {
        natives << native;
        ratios << totals.last() / natives.last();
      }
    }
    if (!exportOnly)
      std::printf("%-10s transfer (commit every %7d)   export %s s + import %s s = %s s   native %s s   "
                  "ratio %s   (%.1f MB stream)\n",
                  qPrintable(m_product.Name), commitInterval, qPrintable(bench::SpreadText(exports, 3)),
                  qPrintable(bench::SpreadText(imports, 3)), qPrintable(bench::SpreadText(totals, 3)),
                  qPrintable(bench::SpreadText(natives, 3)), qPrintable(bench::SpreadText(ratios, 2)),
                  double(streamBytes) / 1048576.0);
    std::printf("%-10s %s %s s   native export %s s   ratio %s   "
                "(program first %s, tool first %s)\n",
                qPrintable(m_product.Name),
                exportOnly ? "export alone                   " : "export leg of the transfer     ",
                qPrintable(bench::SpreadText(exports, 3)), qPrintable(bench::SpreadText(nativeExports, 3)),
                qPrintable(bench::SpreadText(exportRatios, 2)),
                qPrintable(bench::SpreadText(exportRatiosProgramFirst, 2)),
                qPrintable(bench::SpreadText(exportRatiosToolFirst, 2)));
    std::fflush(stdout);
  }

  // The import alone: the rows exported once, then imported runs times into
  // an emptied table, against psql's COPY from / the sqlite3 shell's import
  // of the same rows.
  void ImportOnly(int commitInterval, int runs)
  {
    const QString streamPath = m_work + u"/stream-%1.bin"_s.arg(m_product.Name);
    QFile file(streamPath);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
      Fail(file.errorString());
    TcDataStream stream(&file);
    if (!m_runner.ExportToStream(u"select * from bench_rows"_s, stream))
      Fail(m_runner.GetErrors());
    file.flush();
    double nativeExport = 0;
    Empty(u"bench_native"_s);
    const double nativeTransfer = NativeTransfer(nativeExport);
    QList<double> imports, natives, ratios;
    for (int run = 0; run < runs; ++run) {
      Empty(u"bench_copy"_s);
      if (run > 0)
        Empty(u"bench_native"_s);
      m_runner.SetCommitInterval(commitInterval);
      TcImportResult result;
      QFile log(m_work + u"/import-%1.log"_s.arg(m_product.Name));
      log.open(QIODevice::WriteOnly | QIODevice::Truncate);
      QElapsedTimer timer;
      timer.start();
      m_runner.ImportFromStream(u"bench_copy"_s, &stream, &m_definition, &log, result);
      imports << Seconds(timer);
      if (!result.Succeeded || Count(u"bench_copy"_s) != m_rows)
        Fail(u"the import failed; see %1"_s.arg(log.fileName()));
      natives << (run == 0 ? nativeTransfer : NativeTransfer(nativeExport)) - nativeExport;
      ratios << imports.last() / natives.last();
    }
    std::printf("%-10s import alone (commit every %7d)   %s s   native import %s s   ratio %s\n",
                qPrintable(m_product.Name), commitInterval, qPrintable(bench::SpreadText(imports, 3)),
                qPrintable(bench::SpreadText(natives, 3)), qPrintable(bench::SpreadText(ratios, 2)));
    std::fflush(stdout);
  }

private:
  // The product's own export of the same rows to a file.
  double NativeExport()
  {
    const QString dataPath = m_work + u"/native-%1.data"_s.arg(m_product.Name);
    QFile::remove(dataPath);
    // The program's connection is closed meanwhile, as the tool's is while
    // the program exports.
    const bool connected = m_connection.GetConnected();
    m_connection.Disconnect();
    double seconds = 0;
    if (m_product.Postgres) {
      QProcessEnvironment environment;
      const QStringList arguments = PsqlArguments(environment);
      seconds =
          RunTool(u"psql"_s, arguments + QStringList{u"-c"_s, u"\\copy bench_rows to '%1'"_s.arg(dataPath)},
                  {}, {}, environment);
    } else {
      seconds = RunTool(
          u"sqlite3"_s,
          {u"-csv"_s, OdbcValue(m_product.ConnectionString, u"Database"_s), u"select * from bench_rows"_s},
          {}, dataPath);
    }
    QFile written(dataPath);
    if (written.open(QIODevice::ReadOnly))
      SyncToDisk(written);
    if (connected)
      m_connection.Connect();
    return seconds;
  }

  // psql's arguments for the product's database, its password in environment.
  QStringList PsqlArguments(QProcessEnvironment &environment) const
  {
    const QString cs = m_product.ConnectionString;
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"PGPASSWORD"_s, OdbcValue(cs, u"Pwd"_s));
    return {u"-h"_s,
            OdbcValue(cs, u"Server"_s),
            u"-p"_s,
            OdbcValue(cs, u"Port"_s),
            u"-U"_s,
            OdbcValue(cs, u"Uid"_s),
            u"-d"_s,
            OdbcValue(cs, u"Database"_s),
            u"-q"_s,
            u"-v"_s,
            u"ON_ERROR_STOP=1"_s};
  }

  // The same rows out and back in with the product's own bulk path, into
  // target, emptied before; the whole time, and the export's part of it in
  // exportSeconds.
  double NativeTransfer(double &exportSeconds, const QString &target = u"bench_native"_s)
  {
    exportSeconds = NativeExport();
    const QString dataPath = m_work + u"/native-%1.data"_s.arg(m_product.Name);
    // The SQLite shell would wait for the runner's connection to let go of
    // the file; and the tool logs in as the program did.
    m_connection.Disconnect();
    double seconds = exportSeconds;
    if (m_product.Postgres) {
      QProcessEnvironment environment;
      const QStringList arguments = PsqlArguments(environment);
      seconds +=
          RunTool(u"psql"_s, arguments + QStringList{u"-c"_s, u"\\copy %1 from '%2'"_s.arg(target, dataPath)},
                  {}, {}, environment);
    } else {
      seconds += RunTool(u"sqlite3"_s,
                         {OdbcValue(m_product.ConnectionString, u"Database"_s),
                          u".import --csv %1 %2"_s.arg(dataPath, target)},
                         {}, {});
    }
    m_connection.Connect();
    if (Count(target) != m_rows)
      Fail(u"the native transfer lost rows"_s);
    return seconds;
  }

  // The program's side of a transfer run: connecting, then exporting the
  // rows to a stream file, then (commitInterval >= 0) importing them from
  // it into the emptied bench_copy; the stream's size. Both times stop when
  // the runner returns: the stream file is put on disk after the export's.
  qint64 ProgramTransfer(int commitInterval, double &exportSeconds, double &importSeconds)
  {
    const QString streamPath = m_work + u"/stream-%1.bin"_s.arg(m_product.Name);
    QFile file(streamPath);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
      Fail(file.errorString());
    TcDataStream stream(&file);
    m_connection.Disconnect();
    QElapsedTimer timer;
    timer.start();
    m_connection.Connect();
    if (!m_runner.ExportToStream(u"select * from bench_rows"_s, stream))
      Fail(m_runner.GetErrors());
    exportSeconds = Seconds(timer);
    file.flush();
    SyncToDisk(file);
    if (commitInterval < 0)
      return file.size();

    m_runner.SetCommitInterval(commitInterval);
    TcImportResult result;
    QFile log(m_work + u"/import-%1.log"_s.arg(m_product.Name));
    log.open(QIODevice::WriteOnly | QIODevice::Truncate);
    timer.restart();
    m_runner.ImportFromStream(u"bench_copy"_s, &stream, &m_definition, &log, result);
    importSeconds = Seconds(timer);
    if (!result.Succeeded || Count(u"bench_copy"_s) != m_rows)
      Fail(u"the import failed; see %1"_s.arg(log.fileName()));
    return file.size();
  }

  // The state each side of a transfer run starts from: the one target
  // table empty, whatever the other side wrote on disk (so that its
  // writing back does not slow this side), no connection of the program's.
  void Settle()
  {
    if (!m_connection.GetConnected())
      m_connection.Connect();
    Empty(u"bench_copy"_s);
    m_connection.Disconnect();
    ::sync();
  }

  Product m_product;
  int m_rows;
  QString m_work;
  TcConnection m_connection;
  TcExecute m_runner;
  TcMetaData m_definition{nullptr};
};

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
  parser.addOption({u"work"_s, u"Folder for the files written."_s, u"folder"_s});
  parser.addOption(
      {u"commits"_s, u"Commit intervals of the transfer, comma-separated."_s, u"n,n"_s, u"10,1000"_s});
  parser.addOption({u"transfer-only"_s, u"Measure the transfer only, not the text output."_s});
  parser.addOption({u"export-only"_s, u"Measure the export alone against the product's own export."_s});
  parser.addOption(
      {u"import-only"_s, u"Measure the import alone: the rows exported once, imported each run."_s});
  parser.addOption({u"product"_s, u"Only this product (SQLite or PostgreSQL)."_s, u"name"_s});
  parser.process(app);

  QTemporaryDir temporary;
  const QString work = parser.isSet(u"work"_s) ? parser.value(u"work"_s) : temporary.path();
  QDir().mkpath(work);
  const int rows = parser.value(u"rows"_s).toInt();
  const int runs = std::max(1, parser.value(u"runs"_s).toInt());

  std::printf("%d rows, median [smallest-largest] of %d runs\n", rows, runs);
  std::printf(
      "Transfer: the program's export is connecting, then reading the rows through the runner into "
      "its stream file (in the process's page cache, not synced); its import is reading that file "
      "back through the runner, committing every n rows, on the same connection. The tool's export "
      "and its import are each a process started, logging in and the same work to and from a text "
      "file (sqlite3 -csv and .import in one transaction; psql's \\copy). Both read the same vacuumed "
      "table into the same emptied target, each side starting with no connection of the program's "
      "and every file written before synced; the two take turns going first, in the export alone too.\n");
  try {
    // The connection strings the shipped definitions build from a profile.
    for (bench::TsProduct &shipped : bench::Products(work + u"/bench.db"_s, parser.value(u"pg"_s))) {
      const QString connectionString = bench::ProgramConnectionString(shipped);
      if (parser.isSet(u"product"_s) &&
          shipped.Name.compare(parser.value(u"product"_s), Qt::CaseInsensitive) != 0)
        continue;
      const Product product{shipped.Name, connectionString, shipped.Postgres, shipped.Definition};
      Bench bench(product, rows, work);
      bench.Populate();
      if (parser.isSet(u"export-only"_s)) {
        bench.Transfer(0, runs, true);
        continue;
      }
      if (!parser.isSet(u"transfer-only"_s) && !parser.isSet(u"import-only"_s)) {
        bench.TextOutput(u"(program, to a file)"_s, runs);
        // Both drivers keep a whole result in memory unless told to step
        // through it (SQLite) or to fetch through a cursor (PostgreSQL).
        bench.UseConnection(bench::DriverDefaultString(connectionString));
        bench.TextOutput(u"(driver defaults, to a file)"_s, runs);
        bench.UseConnection(connectionString);
      }
      for (const QString &interval : parser.value(u"commits"_s).split(u',', Qt::SkipEmptyParts))
        if (parser.isSet(u"import-only"_s))
          bench.ImportOnly(interval.toInt(), runs);
        else
          bench.Transfer(interval.toInt(), runs);
    }
  } catch (const TcException &failure) {
    Fail(failure.Message());
  }
  return 0;
}
