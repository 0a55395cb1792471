// Measures the result grid as the SQL Console runs it: the time from Start
// to the first visible page of `select *` over tables of 10,000, 1,000,000
// and 5,000,000 rows, and how resident memory moves with the rows fetched,
// on SQLite and PostgreSQL with the connection strings the shipped
// definitions build. Each measurement runs in a process of its own, so that
// its memory figures start clean and its peak is its own.
//
//   tabulex_grid_bench [--rows N,N,...] [--runs N] [--pages N] [--pg ODBC-STRING]
//                      [--work FOLDER] [--reuse] [--driver-defaults]
#include "engine/definitions/MetaData.h"
#include "engine/running/Connection.h"
#include "engine/running/ConnectionBuilder.h"
#include "engine/running/Execute.h"
#include "foundation/PreferenceLib.h"
#include "platform/Exception.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoDataLink.h"
#include "ui/Prompt.h"
#include "ui/ResultGrid.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace bench;

// The parent's RunChild puts the connection string in this environment variable and each child's
// MeasureOnce reads it back.
const char *const ConnectionVariable = "TABULEX_GRID_BENCH_CONNECTION";

// A "VmRSS" or "VmHWM" line of /proc/self/status, in MB.
double StatusMegabytes(const char *name)
{
  // Reads the status file of the running process; if it can't be opened the figure is 0, so every
  // memory column shows 0.
  QFile status(u"/proc/self/status"_s);
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  const QByteArray prefix = QByteArray(name) + ':';
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith(prefix))
      return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

// ---------------------------------------------------------------- one measurement

enum TeGridMode { gmSyncReadOnly, gmAsyncReadOnly, gmAsyncUpdatable };
// Indexed by TeGridMode, so the names must stay in the enum's order.
const char *const GridModeNames[] = {"sync read-only", "async read-only", "async updatable"};

// One measurement's figures: times in milliseconds and memory in MB. They pass from child to
// parent as the eleven values of the RESULT line, in member order.
struct TsGridFigures
{
  double First = 0;   // Start to the first page in the model
  double Shown = 0;   // ... and painted
  double PerPage = 0; // each further page fetched by scrolling
  double Close = 0;
  double RssBefore = 0;
  double RssFirst = 0;
  double RssPages = 0;
  double Peak = 0;
  int RowsFirst = 0;
  int RowsPages = 0;
  bool Updatable = false;
};

// The child: opens the table in a shown grid through the runner, as the
// console's Start does, then scrolls to the end of the loaded rows page by
// page, each scroll fetching the next page.
int MeasureOnce(const QString &table, TeGridMode mode, int pages)
{
  // While this lives, prompts are collected in TcPrompt::Records, which is checked once the grid
  // is gone, so any message the grid raises fails the measurement.
  TcPromptTestMode prompts;
  TsGridFigures figures;
  {
    // The block destroys the grid and the connection before the prompt check, so prompts raised
    // while closing are caught too.
    TcConnection connection;
    connection.SetConnectionString(qEnvironmentVariable(ConnectionVariable));
    connection.Connect();

    TDBListView grid;
    grid.SetConnection(connection.GetADOConnection());
    grid.resize(1000, 700);
    // The grid is shown and its events handled before the timer starts, so its first layout and
    // paint are not counted.
    grid.show();
    QApplication::processEvents();

    TcExecute runner;
    runner.SetConnection(&connection);
    // sync read-only runs read-only without the asynchronous option, async read-only has both, and
    // async updatable is asynchronous but not read-only.
    runner.SetReadOnly(mode != gmAsyncUpdatable);
    runner.SetAsynchronous(mode != gmSyncReadOnly);

    // Taken after the connection and grid exist, so the growth columns count only what the query
    // and its rows add.
    figures.RssBefore = StatusMegabytes("VmRSS");
    QElapsedTimer timer;
    timer.start();
    if (!runner.Execute(u"select * from %1"_s.arg(table), &grid))
      Fail(u"the query failed: %1"_s.arg(runner.GetErrors()));
    // First is taken as soon as Execute returns, and the model's row count at that moment is the
    // first page's size.
    figures.First = Milliseconds(timer);
    figures.RowsFirst = grid.Model()->rowCount();
    if (figures.RowsFirst == 0)
      Fail(u"the grid shows no rows of %1"_s.arg(table));
    // A forced repaint of the viewport, then pending events; Shown runs from the same start, so it
    // includes First.
    grid.viewport()->repaint();
    QApplication::processEvents();
    figures.Shown = Milliseconds(timer);
    figures.RssFirst = StatusMegabytes("VmRSS");
    figures.Updatable = grid.IsUpdatable();

    QScrollBar *scroll = grid.verticalScrollBar();
    timer.restart();
    // Each jump to the bottom of the loaded rows makes the grid fetch another page, and
    // processEvents lets that fetch happen before the next jump.
    for (int page = 0; page < pages; ++page) {
      scroll->setValue(scroll->maximum());
      QApplication::processEvents();
    }
    // For example, 50 pages in 400 ms give 8 ms a page; with --pages 0 the loop is skipped and the
    // figure is 0.
    figures.PerPage = pages > 0 ? Milliseconds(timer) / pages : 0;
    figures.RowsPages = grid.Model()->rowCount();
    figures.RssPages = StatusMegabytes("VmRSS");
    // VmHWM is the peak of the whole process, which is why each measurement runs in a fresh child.
    figures.Peak = StatusMegabytes("VmHWM");

    timer.restart();
    // Close times only the grid's Clear; the connection is closed after the timer is read.
    grid.Clear();
    figures.Close = Milliseconds(timer);
  }
  if (!TcPrompt::Records().isEmpty())
    Fail(u"the grid said: %1"_s.arg(TcPrompt::Records().first().Text));
  // The eleven values in the order RunChild parses them, with Updatable as 0 or 1.
  std::printf("RESULT %.3f %.3f %.3f %.3f %.1f %.1f %.1f %.1f %d %d %d\n", figures.First, figures.Shown,
              figures.PerPage, figures.Close, figures.RssBefore, figures.RssFirst, figures.RssPages,
              figures.Peak, figures.RowsFirst, figures.RowsPages, figures.Updatable ? 1 : 0);
  return 0;
}

// Runs this same program with --child, the table, the mode as a number and the page count. It
// waits with no time limit and parses the child's RESULT line.
TsGridFigures RunChild(const QString &connectionString, const QString &table, TeGridMode mode, int pages)
{
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Not on the command line: the string carries the password.
  environment.insert(QString::fromLatin1(ConnectionVariable), connectionString);
  child.setProcessEnvironment(environment);
  // The child's error output goes straight to this process's, so its failure messages show; only
  // standard output is captured for parsing.
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(),
              {u"--child"_s, table, QString::number(int(mode)), QString::number(pages)});
  if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
    Fail(u"a measurement of %1 failed"_s.arg(table));
  const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
  const qsizetype at = output.indexOf(u"RESULT "_s);
  if (at < 0)
    Fail(u"a measurement of %1 printed no result"_s.arg(table));
  // at + 7 skips "RESULT " and only the rest of that line is split; anything printed before it is
  // ignored.
  const QStringList values = output.mid(at + 7).section(u'\n', 0, 0).split(u' ');
  if (values.size() < 11)
    Fail(u"a measurement of %1 printed a short result"_s.arg(table));
  TsGridFigures figures;
  figures.First = values[0].toDouble();
  figures.Shown = values[1].toDouble();
  figures.PerPage = values[2].toDouble();
  figures.Close = values[3].toDouble();
  figures.RssBefore = values[4].toDouble();
  figures.RssFirst = values[5].toDouble();
  figures.RssPages = values[6].toDouble();
  figures.Peak = values[7].toDouble();
  figures.RowsFirst = values[8].toInt();
  figures.RowsPages = values[9].toInt();
  figures.Updatable = values[10].toInt() != 0;
  return figures;
}

// The median of each figure over the runs.
TsGridFigures Median(QList<TsGridFigures> runs)
{
  // Sorts one member's values over the runs and takes index size / 2: the middle of 3 runs, and
  // the upper of the two middle values for an even count (of 1, 2, 5, 9 it takes 5).
  auto median = [&runs](double TsGridFigures::*member) {
    QList<double> values;
    for (const TsGridFigures &run : std::as_const(runs))
      values << run.*member;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  // Row counts and Updatable are not averaged; they come from the first run.
  TsGridFigures result = runs.first();
  for (double TsGridFigures::*member :
       {&TsGridFigures::First, &TsGridFigures::Shown, &TsGridFigures::PerPage, &TsGridFigures::Close,
        &TsGridFigures::RssBefore, &TsGridFigures::RssFirst, &TsGridFigures::RssPages, &TsGridFigures::Peak})
    result.*member = median(member);
  return result;
}

void PrintHeader()
{
  // The widths here must match those of PrintRow so the columns line up.
  std::printf("%-10s %-16s %-16s %10s %9s %15s %9s %8s %8s %9s %9s %9s %8s %7s\n", "product", "connection",
              "mode", "rows", "first ms", "first spread", "shown ms", "page ms", "close ms", "RSS0 MB",
              "+first MB", "+pages MB", "peak MB", "loaded");
}

void PrintRow(const TsProduct &product, const QString &variant, TeGridMode mode, int rows,
              const TsGridFigures &figures, const TsSpread &first)
{
  // The +first and +pages columns are growth over RssBefore. "(not updatable)" marks an updatable
  // mode whose grid reported it could not update.
  std::printf("%-10s %-16s %-16s %10d %9.1f %15s %9.1f %8.2f %8.1f %9.1f %9.1f %9.1f %8.1f %7d%s\n",
              qPrintable(product.Name), qPrintable(variant), GridModeNames[mode], rows, figures.First,
              qPrintable(u"[%1-%2]"_s.arg(first.Low, 0, 'f', 1).arg(first.High, 0, 'f', 1)), figures.Shown,
              figures.PerPage, figures.Close, figures.RssBefore, figures.RssFirst - figures.RssBefore,
              figures.RssPages - figures.RssBefore, figures.Peak, figures.RowsPages,
              mode == gmAsyncUpdatable && !figures.Updatable ? " (not updatable)" : "");
  // Flushed so each row appears as soon as its runs finish.
  std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
  std::setlocale(LC_ALL, "");
  QTemporaryDir temporary;
  bench::PrepareOffscreen(temporary);
  QApplication app(argc, argv);

  const QStringList arguments = app.arguments();
  // A child started by RunChild has exactly four arguments after the program. It measures and
  // returns before any option parsing.
  if (arguments.size() == 5 && arguments[1] == QLatin1String("--child")) {
    try {
      return MeasureOnce(arguments[2], TeGridMode(arguments[3].toInt()), arguments[4].toInt());
    } catch (const TcException &failure) {
      Fail(failure.Message());
    }
  }

  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({u"rows"_s, u"Table sizes, comma-separated."_s, u"list"_s, u"10000,1000000,5000000"_s});
  parser.addOption({u"runs"_s, u"Runs of each measurement; the median is shown."_s, u"n"_s, u"3"_s});
  parser.addOption({u"pages"_s, u"Pages fetched by scrolling after the first."_s, u"n"_s, u"50"_s});
  parser.addOption({u"pg"_s, u"ODBC connection string of a PostgreSQL database."_s, u"string"_s});
  parser.addOption({u"work"_s, u"Folder for the SQLite database."_s, u"folder"_s});
  parser.addOption({u"reuse"_s, u"Keep tables of the right size from an earlier run."_s});
  parser.addOption({u"driver-defaults"_s, u"Also measure without the drivers' fetch-as-read options."_s});
  parser.process(app);

  // Without --work the SQLite database is placed in the temporary folder, which QTemporaryDir
  // removes on exit, so --reuse only helps together with --work.
  const QString work = parser.isSet(u"work"_s) ? parser.value(u"work"_s) : temporary.path();
  QDir().mkpath(work);
  QList<int> sizes;
  // An entry that is not a number becomes 0 through toInt.
  for (const QString &size : parser.value(u"rows"_s).split(u','))
    sizes << size.toInt();
  // Clamped so there is at least one run and never a negative page count.
  const int runs = std::max(1, parser.value(u"runs"_s).toInt());
  const int pages = std::max(0, parser.value(u"pages"_s).toInt());
  const bool reuse = parser.isSet(u"reuse"_s);

  QList<TsProduct> products = Products(work + u"/grid.db"_s, parser.value(u"pg"_s));

  try {
    // Each table is made once per product and size, in the parent, before any child runs, over one
    // connection closed at the end of the block.
    for (TsProduct &product : products) {
      product.ConnectionString = ProgramConnectionString(product);
      {
        TcConnection connection;
        connection.SetConnectionString(product.ConnectionString);
        connection.Connect();
        for (int rows : std::as_const(sizes)) {
          // Milliseconds spent making the table, or a negative value when a table of the right
          // size was kept.
          const double made = MakeGridTable(connection, product.Postgres, rows, reuse);
          if (made >= 0)
            std::printf("%-10s %10d rows made in %.1f s\n", qPrintable(product.Name), rows, made / 1000.0);
          else
            std::printf("%-10s %10d rows kept from an earlier run\n", qPrintable(product.Name), rows);
          std::fflush(stdout);
        }
      }
    }
    std::printf(
        "\nmedian of %d runs (first spread: smallest-largest); first = Start to the first page in the model, "
        "shown = ... and painted; "
        "page = each of %d further pages fetched by scrolling;\nRSS0 = resident memory before Start, "
        "+first/+pages = growth after the first page / after the scrolling, peak = the process's peak\n\n",
        runs, pages);
    PrintHeader();
    for (const TsProduct &product : std::as_const(products)) {
      QList<QPair<QString, QString>> variants = {{u"program"_s, product.ConnectionString}};
      if (parser.isSet(u"driver-defaults"_s))
        variants.append({u"driver defaults"_s, DriverDefaultString(product.ConnectionString)});
      for (const auto &[variant, connectionString] : std::as_const(variants))
        for (TeGridMode mode : {gmSyncReadOnly, gmAsyncReadOnly, gmAsyncUpdatable}) {
          // The driver-defaults variant is measured only in async read-only mode.
          if (variant != QLatin1String("program") && mode != gmAsyncReadOnly)
            continue;
          // The first page's time of every run by table size.
          QHash<int, QList<double>> firsts;
          for (int rows : std::as_const(sizes)) {
            QList<TsGridFigures> measured;
            for (int run = 0; run < runs; ++run) {
              measured << RunChild(connectionString, GridTableName(rows), mode, pages);
              // The first-page times are kept per run and per size, so the ratio below can pair
              // run n of the largest table with run n of the smallest.
              firsts[rows] << measured.last().First;
            }
            PrintRow(product, variant, mode, rows, Median(measured), SpreadOf(firsts[rows]));
          }
          // The largest table against the smallest, run by run.
          const auto [smallest, largest] = std::minmax_element(sizes.begin(), sizes.end());
          QList<double> ratios;
          for (int run = 0; run < runs; ++run)
            if (const double base = firsts[*smallest].value(run); base > 0)
              ratios << firsts[*largest].value(run) / base;
          std::printf("%-10s %-16s %-16s first page: %d rows / %d rows = %s\n", qPrintable(product.Name),
                      qPrintable(variant), GridModeNames[mode], *largest, *smallest,
                      qPrintable(SpreadText(ratios, 2)));
        }
    }
  } catch (const TcException &failure) {
    Fail(failure.Message());
  }
  return 0;
}
