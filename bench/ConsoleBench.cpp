// Measures Stop through the SQL Console window: a statement that would run
// for half a minute is started with Start, Stop is pressed once it runs, and
// the time from Stop to the end of the run is taken, in text and in grid
// output, on SQLite and PostgreSQL with the connection strings the shipped
// definitions build. The runner alone is measured beside it, opened
// asynchronously as the console opens it, so that what the window adds shows.
//
//   tabulex_console_bench [--runs N] [--delay MS] [--pg ODBC-STRING] [--work FOLDER]
#include "engine/running/Connection.h"
#include "engine/running/Execute.h"
#include "platform/Exception.h"
#include "platform/Registry.h"
#include "ui/FormSet.h"
#include "ui/Prompt.h"
#include "ui/ResultGrid.h"
#include "windows/console/SqlConsoleWindow.h"

#include "BenchSupport.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <clocale>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using namespace bench;

constexpr int StopLimitMs = 30000;

// Runs for far longer than any measurement waits.
QString LongStatement(bool postgres)
{
  return postgres ? u"select pg_sleep(30)"_s
                  : u"with recursive g(x) as (select 1 union all select x + 1 from g where x < 2000000000) "
                    "select count(*) from g"_s;
}

std::unique_ptr<TcFormSet> Workspace(const TsProduct &product)
{
  auto workspace = std::make_unique<TcFormSet>();
  TcConnection *connection = workspace->Connection();
  connection->SetMetaFile(ProgramFolder() + product.Definition);
  connection->SetConnectionString(product.ConnectionString);
  connection->SetLoginPrompt(false);
  connection->Connect();
  workspace->GetMetaData();
  return workspace;
}

// Start, then Stop after delay milliseconds: the time from Stop to the end
// of the run.
double ThroughTheWindow(TcFormSet *workspace, bool postgres, TeOutputMode mode, int delay)
{
  TfrmQuery console(nullptr);
  console.resize(1000, 700);
  console.SetFormSet(workspace);
  console.InitializeForm(efmInternal, {});
  console.show();
  console.SetAutoCommit(true);
  if (mode == eomGrid)
    console.SetOutputMode(eomGrid);
  QApplication::processEvents();
  QElapsedTimer sinceStop;
  QTimer::singleShot(delay, &console, [&] {
    if (!console.Running())
      Fail(u"the statement ended before Stop"_s);
    sinceStop.start();
    console.Action(TfrmQuery::actActionStop)->trigger();
    // A Stop that does not end the statement would otherwise hold the bench
    // for as long as the statement runs.
    QTimer::singleShot(StopLimitMs, &console, [] { Fail(u"Stop did not end the run within 30 s"_s); });
  });
  QElapsedTimer total;
  total.start();
  console.LoadSQL(LongStatement(postgres), false);
  if (!sinceStop.isValid())
    Fail(u"the run ended before Stop after %1 ms"_s.arg(total.elapsed()));
  const double stopped = Milliseconds(sinceStop);
  // A cancelled statement spoils PostgreSQL's transaction: the next run
  // starts clean.
  if (console.Session()->InTransaction())
    console.onRollback(false);
  console.CloseForm();
  console.SetFormSet(nullptr);
  return stopped;
}

// The runner alone on a connection of its own, asynchronous, text output.
double RunnerAlone(const TsProduct &product, int delay)
{
  auto connection = Connect(product.ConnectionString);
  TcExecute runner;
  runner.SetConnection(connection.get());
  runner.SetAsynchronous(true);
  TcStringOutput output;
  QElapsedTimer sinceStop;
  QObject context;
  QTimer::singleShot(delay, &context, [&] {
    sinceStop.start();
    runner.Stop();
    QTimer::singleShot(StopLimitMs, &context, [] { Fail(u"Stop did not end the runner within 30 s"_s); });
  });
  runner.Execute(LongStatement(product.Postgres), &output);
  if (!sinceStop.isValid())
    Fail(u"the runner ended before Stop"_s);
  return Milliseconds(sinceStop);
}

} // namespace

int main(int argc, char **argv)
{
  std::setlocale(LC_ALL, "");
  QTemporaryDir temporary;
  PrepareOffscreen(temporary);
  QApplication app(argc, argv);

  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({u"runs"_s, u"Runs of each measurement; the median is shown."_s, u"n"_s, u"5"_s});
  parser.addOption({u"delay"_s, u"Milliseconds from Start to Stop."_s, u"ms"_s, u"1000"_s});
  parser.addOption({u"pg"_s, u"ODBC connection string of a PostgreSQL database."_s, u"string"_s});
  parser.addOption({u"work"_s, u"Folder for the SQLite database."_s, u"folder"_s});
  parser.process(app);

  const QString work = parser.isSet(u"work"_s) ? parser.value(u"work"_s) : temporary.path();
  TcRegistry::SetDefaultFileName(work + u"/settings.ini"_s);
  TcPromptTestMode prompts;
  const int runs = std::max(1, parser.value(u"runs"_s).toInt());
  const int delay = std::max(100, parser.value(u"delay"_s).toInt());
  std::printf("Stop through the SQL Console: Stop pressed %d ms after Start, to the end of the run; "
              "median [smallest-largest] of %d runs\n",
              delay, runs);
  std::printf("%-10s %22s %22s %22s\n", "product", "text output ms", "grid output ms", "runner alone ms");
  try {
    QList<TsProduct> products = Products(work + u"/console.db"_s, parser.value(u"pg"_s));
    for (TsProduct &product : products) {
      product.ConnectionString = ProgramConnectionString(product);
      auto workspace = Workspace(product);
      QList<double> text, grid, alone;
      for (int run = 0; run < runs; ++run) {
        text << ThroughTheWindow(workspace.get(), product.Postgres, eomText, delay);
        grid << ThroughTheWindow(workspace.get(), product.Postgres, eomGrid, delay);
        alone << RunnerAlone(product, delay);
      }
      std::printf("%-10s %22s %22s %22s\n", qPrintable(product.Name), qPrintable(SpreadText(text)),
                  qPrintable(SpreadText(grid)), qPrintable(SpreadText(alone)));
      std::fflush(stdout);
    }
  } catch (const TcException &failure) {
    Fail(failure.Message());
  }
  return 0;
}
