// Measures reverse engineering with the shipped definitions against the time
// of running the same catalogue statements alone, in the same run, with the
// connection strings the shipped definitions build, on
// databases of 500, 1,000 and 2,000 tables of 10 columns, a foreign key and
// an index each. Reverse engineering runs as the Schema Explorer runs it, on
// a worker with the definition's catalogue settings; the statements alone
// run with the same settings. Prints the median and the spread
// (smallest-largest) of both times, their ratio and the time per table, so
// that growth with the number of objects shows.
//
//   tabulex_reverse_bench [--tables N,N,...] [--runs N] [--pg ODBC-STRING] [--work FOLDER]
#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "engine/instances/ReverseEngineer.h"
#include "engine/instances/SchemaReading.h"
#include "engine/running/Connection.h"
#include "engine/running/Execute.h"
#include "platform/Exception.h"
#include "platform/ado/AdoConnection.h"

#include "BenchSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using bench::Connect;
using bench::Fail;
using bench::Milliseconds;
using bench::SchemaStatements;

struct Measure
{
  QList<double> Queries;
  QList<double> Reverse;
  int Statements = 0;
  qlonglong Rows = 0;
  int Instances = 0;
};

int CountNodes(const TcData *node)
{
  int count = 1;
  for (TcBag *item : node->Items())
    if (auto *child = dynamic_cast<TcData *>(item))
      count += CountNodes(child);
  return count;
}

// One reverse engineering records the statements it runs; then the
// statements alone (opened, every value of every row read as text) and the
// whole reverse engineering are timed, runs times each.
Measure Run(TcConnection &connection, const QString &definitionFile, bool verbose, int runs)
{
  TcMetaData definition(nullptr);
  if (!definition.LoadFromFile(QCoreApplication::applicationDirPath() + "/" + definitionFile))
    Fail(u"%1 not found beside the program"_s.arg(definitionFile));
  definition.SetConnection(&connection);

  QStringList statements;
  connection.SetOnLog([&](const QString &text, quint8, double) {
    statements << text;
    return 0;
  });
  {
    TcData root(nullptr);
    root.SetMetaData(&definition);
    ReverseEngineer(&definition, &root);
  }
  connection.SetOnLog({});
  if (!definition.GetMessagesText(0).isEmpty())
    Fail(definition.GetMessagesText(0));

  // The statements alone run with the catalogue settings (for the rest of
  // the session: it is the benchmark's own).
  if (TcMetaData *feature = definition.FindChildByType(ekFeature, u"CATALOGUE"_s))
    for (TcBag *item : feature->Items())
      if (auto *setup = dynamic_cast<TcMetaData *>(item); setup && setup->Kind() == ekSQL)
        connection.GetADOConnection()->Execute(
            setup->Evaluate(setup->GetValue(), nullptr, setup).text.replace(u"SET LOCAL"_s, u"SET"_s));

  Measure measure;
  measure.Statements = statements.size();
  for (int round = 0; round < runs; ++round) {
    QElapsedTimer timer;
    timer.start();
    qlonglong rows = 0;
    for (const QString &statement : std::as_const(statements)) {
      QElapsedTimer one;
      one.start();
      TcExecute runner;
      runner.SetConnection(&connection);
      AdoRecordsetPtr result = runner.OpenQuery(statement);
      if (!result || !(result->State() & adStateOpen))
        continue;
      const int columns = result->Fields().Count();
      while (!result->Eof()) {
        for (int i = 0; i < columns; ++i)
          FieldValueText(result->Fields().Item(i));
        ++rows;
        result->MoveNext();
      }
      result->Close();
      if (verbose && round == 0)
        std::printf("  %8.1f ms  %s\n", Milliseconds(one), qPrintable(statement.simplified().left(100)));
    }
    measure.Queries << Milliseconds(timer);
    measure.Rows = rows;

    TcSchemaReading reading;
    timer.restart();
    reading.StartReverseEngineering(&definition, &connection);
    std::unique_ptr<TcData> root = reading.Finish();
    measure.Reverse << Milliseconds(timer);
    if (!root || !reading.Succeeded())
      Fail(u"reverse engineering failed: "_s + reading.Failure());
    measure.Instances = CountNodes(root.get());
  }
  return measure;
}

void Report(const QString &product, int tables, const Measure &measure)
{
  const double queries = bench::SpreadOf(measure.Queries).Median;
  const double reverse = bench::SpreadOf(measure.Reverse).Median;
  std::printf("%-10s %6d tables %8d nodes %4d statements %8lld rows   queries %s ms   reverse %s ms   "
              "ratio %4.2f   %6.1f us/table\n",
              qPrintable(product), tables, measure.Instances, measure.Statements, measure.Rows,
              qPrintable(bench::SpreadText(measure.Queries)), qPrintable(bench::SpreadText(measure.Reverse)),
              reverse / queries, reverse * 1000.0 / tables);
  std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
  std::setlocale(LC_ALL, "");
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({u"tables"_s, u"Numbers of tables, comma-separated."_s, u"list"_s, u"500,1000,2000"_s});
  parser.addOption(
      {u"runs"_s, u"Runs of each measurement; the median and the spread are shown."_s, u"n"_s, u"3"_s});
  parser.addOption({u"pg"_s, u"ODBC connection string of a PostgreSQL database."_s, u"string"_s});
  parser.addOption({u"verbose"_s, u"Print the time of every catalogue statement."_s});
  parser.addOption({u"work"_s, u"Folder for the files written."_s, u"folder"_s});
  parser.process(app);

  QTemporaryDir temporary;
  const QString work = parser.isSet(u"work"_s) ? parser.value(u"work"_s) : temporary.path();
  QDir().mkpath(work);
  QList<int> sizes;
  for (const QString &size : parser.value(u"tables"_s).split(u','))
    sizes << size.toInt();
  const int runs = std::max(1, parser.value(u"runs"_s).toInt());
  std::printf("median [smallest-largest] of %d runs\n", runs);

  try {
    for (int tables : std::as_const(sizes)) {
      const QString file = u"%1/reverse-%2.db"_s.arg(work).arg(tables);
      QFile::remove(file);
      // The connection strings the program connects with.
      auto sqlite = Connect(bench::ShippedString(u"Driver=SQLite3;Database=%1;"_s.arg(file), false));
      sqlite->GetADOConnection()->BeginTrans();
      for (const QString &statement : SchemaStatements(tables))
        sqlite->GetADOConnection()->Execute(statement);
      sqlite->GetADOConnection()->CommitTrans();
      Report(u"SQLite"_s, tables, Run(*sqlite, u"sqlite.xml"_s, parser.isSet(u"verbose"_s), runs));
    }
    if (parser.isSet(u"pg"_s)) {
      const QString base = parser.value(u"pg"_s);
      for (int tables : std::as_const(sizes)) {
        const QString name = u"tabulex_reverse_%1"_s.arg(tables);
        {
          auto admin = Connect(base);
          admin->GetADOConnection()->Execute(u"DROP DATABASE IF EXISTS %1"_s.arg(name));
          admin->GetADOConnection()->Execute(u"CREATE DATABASE %1"_s.arg(name));
        }
        QString connectionString = base;
        const qsizetype at = connectionString.indexOf(u"Database="_s);
        connectionString.replace(at, connectionString.indexOf(u';', at) - at, u"Database="_s + name);
        {
          auto pg = Connect(bench::ShippedString(connectionString, true));
          bench::RunInChunks(*pg->GetADOConnection(), SchemaStatements(tables));
          pg->GetADOConnection()->Execute(u"ANALYZE"_s);
          Report(u"PostgreSQL"_s, tables, Run(*pg, u"postgresql.xml"_s, parser.isSet(u"verbose"_s), runs));
        }
        auto admin = Connect(base);
        admin->GetADOConnection()->Execute(u"DROP DATABASE IF EXISTS %1"_s.arg(name));
      }
    }
  } catch (const TcException &failure) {
    Fail(failure.Message());
  }
  return 0;
}
