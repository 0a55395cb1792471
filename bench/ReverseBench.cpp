// Measures reverse engineering with the shipped definitions against the time
// of running the same catalogue statements alone, in the same run, with the
// connection strings the shipped definitions build, on
// databases of 500, 1,000 and 2,000 tables of 10 columns, a foreign key and
// an index each. Reverse engineering runs as the Schema Explorer runs it, on
// a worker with the definition's catalogue settings; the statements alone
// run with the same settings. Prints the median and the spread
// (smallest-largest) of both times, their ratio, the time per table, so
// that growth with the number of objects shows, and the slowest statement.
// On PostgreSQL each database is measured as loaded, its catalogues not
// analyzed yet (as a restored or migrated database is until the server
// analyzes them; the server's autovacuum must be off), then after ANALYZE,
// each beside pg_dump -s of the same database; besides those of many tables,
// a rich application schema of --rich tables in three schemas (see
// RichSchema.h). With --alternate, each PostgreSQL database is loaded twice,
// one copy left as loaded and the other analyzed, and their runs alternate,
// so that a shared machine's load weighs on both measurements alike; the
// load average is printed beside them.
//
// With --statements, the catalogue statements are also written to that
// folder, one file each, to be run alone in the sqlite3 shell or psql against
// the database (the bench leaves the SQLite ones in --work); with --tree, the
// tree read (its instance data without the date), so that two builds' or two
// definitions' readings can be compared. --sqlite measures an existing SQLite
// database (with the schemas --attach lists attached) in place of the
// generated ones; --sqlite-rich generates SQLite tables shaped as an
// application's (RichSqliteSchema.h: named constraints and checks in every
// table, odd names, comments, three schemas) in place of the plain ones;
// --database a PostgreSQL database on the --pg server as it stands, neither
// analyzed nor dropped (one that does not exist is first made from the rich
// schema of --rich tables, and kept), so that two definitions can read the
// same objects with the same identifiers. With --reload, one table in the
// middle of the SQLite tree read is also read again as the Schema Explorer
// does before an edit (its ID restricting the statements), runs times.
//
//   tabulex_reverse_bench [--tables N,N,...] [--rich N] [--runs N] [--alternate] [--pg ODBC-STRING]
//                         [--work FOLDER] [--statements FOLDER] [--tree FOLDER]
//                         [--sqlite FILE [--attach LIST]] [--sqlite-rich] [--database NAME] [--reload]
#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "engine/instances/ReverseEngineer.h"
#include "engine/instances/SchemaExplorerOperations.h"
#include "engine/instances/SchemaReading.h"
#include "engine/running/Connection.h"
#include "engine/running/Execute.h"
#include "platform/Exception.h"
#include "platform/ado/AdoConnection.h"

#include "BenchSupport.h"
#include "RichSchema.h"
#include "RichSqliteSchema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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
  double Slowest = 0; // the median of the slowest statement's runs
  QString SlowestText;
  QList<double> Dump;   // pg_dump -s
  QList<double> Reload; // one table read again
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
Measure Run(TcConnection &connection, const QString &definitionFile, bool verbose, int runs,
            const QString &statementFolder = {}, const QString &treeFile = {}, bool messagesFail = true,
            bool reload = false)
{
  Measure measure;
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
    if (!treeFile.isEmpty()) {
      static const QRegularExpression date(uR"( DATE="[^"]*")"_s);
      QFile file(treeFile);
      if (!file.open(QIODevice::WriteOnly) || file.write(root.GetXML().remove(date).toUtf8()) < 0)
        Fail(u"cannot write "_s + treeFile);
    }
    if (reload) {
      connection.SetOnLog({});
      auto *kind = dynamic_cast<TcMetaData *>(definition.FindByName(u"TABLE"_s));
      const QList<TcObject *> tables = kind ? kind->GetInstances(&root) : QList<TcObject *>();
      auto *table = tables.isEmpty() ? nullptr : dynamic_cast<TcData *>(tables.at(tables.size() / 2));
      if (!table)
        Fail(u"no table to read again"_s);
      for (int round = 0; round < runs; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (!ReloadObject(table))
          Fail(u"the table could not be read again"_s);
        measure.Reload << Milliseconds(timer);
      }
    }
  }
  connection.SetOnLog({});
  // A database not made here may hold what the definition warns about.
  if (const QString messages = definition.GetMessagesText(0); !messages.isEmpty()) {
    if (messagesFail)
      Fail(messages);
    std::printf("%s\n", qPrintable(messages));
  }
  if (!statementFolder.isEmpty()) {
    QDir().mkpath(statementFolder);
    for (qsizetype index = 0; index < statements.size(); ++index) {
      QFile file(u"%1/%2.sql"_s.arg(statementFolder).arg(index, 2, 10, QLatin1Char('0')));
      if (!file.open(QIODevice::WriteOnly) || file.write(statements[index].toUtf8() + ";\n") < 0)
        Fail(u"cannot write "_s + file.fileName());
    }
  }

  // The statements alone run with the catalogue settings (for the rest of
  // the session: it is the benchmark's own).
  if (TcMetaData *feature = definition.FindChildByType(ekFeature, u"CATALOGUE"_s))
    for (TcBag *item : feature->Items())
      if (auto *setup = dynamic_cast<TcMetaData *>(item); setup && setup->Kind() == ekSQL)
        connection.GetADOConnection()->Execute(
            setup->Evaluate(setup->GetValue(), nullptr, setup).text.replace(u"SET LOCAL"_s, u"SET"_s));

  measure.Statements = statements.size();
  QList<QList<double>> times(statements.size());
  QList<qlonglong> rowsOf(statements.size());
  for (int round = 0; round < runs; ++round) {
    QElapsedTimer timer;
    timer.start();
    qlonglong rows = 0;
    for (qsizetype index = 0; index < statements.size(); ++index) {
      const QString &statement = statements[index];
      QElapsedTimer one;
      one.start();
      TcExecute runner;
      runner.SetConnection(&connection);
      AdoRecordsetPtr result = runner.OpenQuery(statement);
      // A statement without rows (one that fills a table) is timed as well.
      if (!result || !(result->State() & adStateOpen)) {
        times[index] << Milliseconds(one);
        continue;
      }
      const int columns = result->Fields().Count();
      while (!result->Eof()) {
        for (int i = 0; i < columns; ++i)
          FieldValueText(result->Fields().Item(i));
        ++rows;
        if (round == 0)
          ++rowsOf[index];
        result->MoveNext();
      }
      result->Close();
      times[index] << Milliseconds(one);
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
  if (verbose)
    for (qsizetype index = 0; index < statements.size(); ++index)
      std::printf("  %24s ms %7lld rows  %s\n", qPrintable(bench::SpreadText(times[index])), rowsOf[index],
                  qPrintable(statements[index].simplified().left(90)));
  for (qsizetype index = 0; index < statements.size(); ++index)
    if (const double median = bench::Median(times[index]); median > measure.Slowest) {
      measure.Slowest = median;
      measure.SlowestText = statements[index].simplified().left(60);
    }
  return measure;
}

// The runs of another measurement of the same statements added to these.
void Add(Measure &measure, const Measure &more)
{
  measure.Queries << more.Queries;
  measure.Reverse << more.Reverse;
  measure.Dump << more.Dump;
  measure.Statements = more.Statements;
  measure.Rows = more.Rows;
  measure.Instances = more.Instances;
  if (more.Slowest > measure.Slowest) {
    measure.Slowest = more.Slowest;
    measure.SlowestText = more.SlowestText;
  }
}

QString LoadAverage()
{
  QFile file(u"/proc/loadavg"_s);
  return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2) : u"?"_s;
}

void Report(const QString &product, int tables, const Measure &measure)
{
  const double queries = bench::SpreadOf(measure.Queries).Median;
  const double reverse = bench::SpreadOf(measure.Reverse).Median;
  std::printf("%-10s %6d tables %8d nodes %4d statements %8lld rows   queries %s ms   reverse %s ms   "
              "ratio %4.2f   %6.1f us/table\n",
              qPrintable(product), tables, measure.Instances, measure.Statements, measure.Rows,
              qPrintable(bench::SpreadText(measure.Queries)), qPrintable(bench::SpreadText(measure.Reverse)),
              reverse / queries, tables > 0 ? reverse * 1000.0 / tables : 0.0);
  std::printf("%-10s   slowest statement %.1f ms: %s\n", "", measure.Slowest,
              qPrintable(measure.SlowestText));
  if (!measure.Dump.isEmpty())
    std::printf("%-10s   pg_dump -s %s ms\n", "", qPrintable(bench::SpreadText(measure.Dump)));
  if (!measure.Reload.isEmpty())
    std::printf("%-10s   one table read again %s ms\n", "", qPrintable(bench::SpreadText(measure.Reload)));
  std::fflush(stdout);
}

// Two copies of a PostgreSQL database made by the statements, one left as
// loaded and one analyzed, measured in turns, then dropped.
void MeasurePostgresAlternating(const QString &base, const QString &name, const QString &label, int tables,
                                const QStringList &schema, bool verbose, int runs, const QString &,
                                const QString &)
{
  const QString analyzedName = name + u"_analyzed"_s;
  {
    auto admin = Connect(base);
    for (const QString &database : {name, analyzedName}) {
      admin->GetADOConnection()->Execute(u"DROP DATABASE IF EXISTS %1"_s.arg(database));
      admin->GetADOConnection()->Execute(u"CREATE DATABASE %1"_s.arg(database));
    }
  }
  {
    auto loaded = Connect(bench::ShippedString(bench::WithDatabase(base, name), true));
    auto analyzed = Connect(bench::ShippedString(bench::WithDatabase(base, analyzedName), true));
    if (bench::AutovacuumOn(*loaded->GetADOConnection()))
      std::printf("(the server's autovacuum is on: it may analyze the catalogues meanwhile)\n");
    bench::RunInChunks(*loaded->GetADOConnection(), schema);
    bench::RunInChunks(*analyzed->GetADOConnection(), schema);
    analyzed->GetADOConnection()->Execute(u"ANALYZE"_s);
    Measure notAnalyzedMeasure;
    Measure analyzedMeasure;
    std::printf("load average before: %s\n", qPrintable(LoadAverage()));
    for (int round = 0; round < runs; ++round) {
      Add(notAnalyzedMeasure, Run(*loaded, u"postgresql.xml"_s, verbose, 1));
      Add(analyzedMeasure, Run(*analyzed, u"postgresql.xml"_s, verbose, 1));
    }
    std::printf("load average after: %s\n", qPrintable(LoadAverage()));
    Report(u"PostgreSQL %1, not analyzed"_s.arg(label), tables, notAnalyzedMeasure);
    Report(u"PostgreSQL %1, analyzed"_s.arg(label), tables, analyzedMeasure);
    std::printf(
        "%-10s   not analyzed / analyzed: queries %4.2f, reverse %4.2f\n", "",
        bench::SpreadOf(notAnalyzedMeasure.Queries).Median / bench::SpreadOf(analyzedMeasure.Queries).Median,
        bench::SpreadOf(notAnalyzedMeasure.Reverse).Median / bench::SpreadOf(analyzedMeasure.Reverse).Median);
    std::fflush(stdout);
  }
  auto admin = Connect(base);
  for (const QString &database : {name, analyzedName})
    admin->GetADOConnection()->Execute(u"DROP DATABASE IF EXISTS %1"_s.arg(database));
}

// A PostgreSQL database made by the statements, measured as loaded and after
// ANALYZE, then dropped.
void MeasurePostgres(const QString &base, const QString &name, const QString &label, int tables,
                     const QStringList &schema, bool verbose, int runs, const QString &statementFolder,
                     const QString &treeFile)
{
  {
    auto admin = Connect(base);
    admin->GetADOConnection()->Execute(u"DROP DATABASE IF EXISTS %1"_s.arg(name));
    admin->GetADOConnection()->Execute(u"CREATE DATABASE %1"_s.arg(name));
  }
  const QString connectionString = bench::WithDatabase(base, name);
  {
    auto pg = Connect(bench::ShippedString(connectionString, true));
    if (bench::AutovacuumOn(*pg->GetADOConnection()))
      std::printf("(the server's autovacuum is on: it may analyze the catalogues meanwhile)\n");
    bench::RunInChunks(*pg->GetADOConnection(), schema);
    for (const bool analyzed : {false, true}) {
      if (analyzed)
        pg->GetADOConnection()->Execute(u"ANALYZE"_s);
      // The catalogues' statistics change plans, never the rows: the
      // statements and the tree are written once.
      Measure measure = Run(*pg, u"postgresql.xml"_s, verbose, runs, analyzed ? QString() : statementFolder,
                            analyzed ? QString() : treeFile);
      for (int round = 0; round < runs; ++round)
        measure.Dump << bench::PgDumpSchema(connectionString);
      Report(u"PostgreSQL %1, %2"_s.arg(label, analyzed ? u"analyzed"_s : u"not analyzed"_s), tables,
             measure);
    }
  }
  auto admin = Connect(base);
  admin->GetADOConnection()->Execute(u"DROP DATABASE IF EXISTS %1"_s.arg(name));
}

// A PostgreSQL database measured as it stands, beside pg_dump -s; made
// from the rich schema first when it does not exist.
void MeasureExistingPostgres(const QString &base, const QString &name, int rich, bool verbose, int runs,
                             const QString &statementFolder, const QString &treeFile)
{
  {
    auto admin = Connect(base);
    AdoRecordsetPtr found =
        admin->GetADOConnection()->Execute(u"SELECT 1 FROM pg_catalog.pg_database WHERE datname = '%1'"_s.arg(
            QString(name).replace(u'\'', u"''"_s)));
    if (found->Eof()) {
      admin->GetADOConnection()->Execute(
          u"CREATE DATABASE \"%1\""_s.arg(QString(name).replace(u'"', u"\"\""_s)));
      auto made = Connect(bench::ShippedString(bench::WithDatabase(base, name), true));
      bench::RunInChunks(*made->GetADOConnection(), richschema::Statements(rich));
    }
  }
  const QString connectionString = bench::WithDatabase(base, name);
  auto pg = Connect(bench::ShippedString(connectionString, true));
  Measure measure = Run(*pg, u"postgresql.xml"_s, verbose, runs, statementFolder, treeFile, false);
  for (int round = 0; round < runs; ++round)
    measure.Dump << bench::PgDumpSchema(connectionString);
  Report(u"PostgreSQL %1"_s.arg(name), 0, measure);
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
      {u"rich"_s, u"Tables of the rich application schema on PostgreSQL (0: none)."_s, u"n"_s, u"380"_s});
  parser.addOption(
      {u"runs"_s, u"Runs of each measurement; the median and the spread are shown."_s, u"n"_s, u"3"_s});
  parser.addOption({u"pg"_s, u"ODBC connection string of a PostgreSQL database."_s, u"string"_s});
  parser.addOption({u"verbose"_s, u"Print the time of every catalogue statement (median and spread)."_s});
  parser.addOption({u"alternate"_s, u"On PostgreSQL, measure a copy left as loaded and an analyzed copy in "
                                    "turns, rather than one database before and after ANALYZE."_s});
  parser.addOption({u"work"_s, u"Folder for the files written."_s, u"folder"_s});
  parser.addOption({u"tree"_s, u"Folder to write each tree read to, without its date."_s, u"folder"_s});
  parser.addOption({u"sqlite"_s, u"An SQLite database to measure in place of generated ones."_s, u"file"_s});
  parser.addOption(
      {u"attach"_s, u"Schemas to attach to --sqlite: name=file;... (files beside it)."_s, u"list"_s});
  parser.addOption({u"sqlite-rich"_s, u"Generate SQLite tables shaped as an application's, with named "
                                      "constraints and checks, in three schemas, rather than plain ones."_s});
  parser.addOption({u"reload"_s, u"On SQLite, also time reading one table again, as before an edit."_s});
  parser.addOption(
      {u"statements"_s, u"Folder to write the catalogue statements to, one file each."_s, u"folder"_s});
  parser.addOption({u"database"_s,
                    u"An existing PostgreSQL database on the --pg server to measure as it stands."_s,
                    u"name"_s});
  parser.process(app);

  QTemporaryDir temporary;
  const QString work = parser.isSet(u"work"_s) ? parser.value(u"work"_s) : temporary.path();
  QDir().mkpath(work);
  QList<int> sizes;
  // An empty list measures the rich schema alone.
  for (const QString &size : parser.value(u"tables"_s).split(u',', Qt::SkipEmptyParts))
    sizes << size.toInt();
  const int runs = std::max(1, parser.value(u"runs"_s).toInt());
  std::printf("median [smallest-largest] of %d runs\n", runs);

  try {
    const auto folderFile = [&](const QString &option, const QString &name) {
      if (!parser.isSet(option))
        return QString();
      QDir().mkpath(parser.value(option));
      return u"%1/%2"_s.arg(parser.value(option), name);
    };
    if (parser.isSet(u"sqlite"_s)) {
      const QString file = parser.value(u"sqlite"_s);
      auto sqlite = Connect(bench::ShippedString(u"Database="_s + file + u';', false));
      for (const QString &item : parser.value(u"attach"_s).split(u';', Qt::SkipEmptyParts)) {
        const QString name = item.section(u'=', 0, 0).trimmed();
        const QString path = QFileInfo(file).dir().filePath(item.section(u'=', 1).trimmed());
        sqlite->GetADOConnection()->Execute(u"ATTACH DATABASE '%1' AS \"%2\""_s.arg(
            QString(path).replace(u'\'', u"''"_s), QString(name).replace(u'"', u"\"\""_s)));
      }
      Report(u"SQLite"_s, 0,
             Run(*sqlite, u"sqlite.xml"_s, parser.isSet(u"verbose"_s), runs,
                 folderFile(u"statements"_s, u"file"_s), folderFile(u"tree"_s, u"file.xml"_s), true,
                 parser.isSet(u"reload"_s)));
      sizes.clear();
    }
    const bool richSqlite = parser.isSet(u"sqlite-rich"_s);
    if (parser.isSet(u"database"_s))
      sizes.clear();
    for (int tables : std::as_const(sizes)) {
      const QString label = (richSqlite ? u"rich-"_s : QString()) + QString::number(tables);
      const QString file = u"%1/reverse-%2.db"_s.arg(work, label);
      QFile::remove(file);
      // The connection strings the program connects with.
      auto sqlite = Connect(bench::ShippedString(u"Driver=SQLite3;Database=%1;"_s.arg(file), false));
      if (richSqlite)
        for (qsizetype index = 1; index < richsqlite::SchemaNames.size(); ++index) {
          const QString attached = u"%1/reverse-%2-%3.db"_s.arg(work, label).arg(index);
          QFile::remove(attached);
          sqlite->GetADOConnection()->Execute(u"ATTACH DATABASE '%1' AS %2"_s.arg(
              QString(attached).replace(u'\'', u"''"_s), richsqlite::Quoted(richsqlite::SchemaNames[index])));
        }
      sqlite->GetADOConnection()->BeginTrans();
      for (const QString &statement : richSqlite ? richsqlite::Statements(tables) : SchemaStatements(tables))
        sqlite->GetADOConnection()->Execute(statement);
      sqlite->GetADOConnection()->CommitTrans();
      Report(richSqlite ? u"SQLite rich"_s : u"SQLite"_s, tables,
             Run(*sqlite, u"sqlite.xml"_s, parser.isSet(u"verbose"_s), runs,
                 folderFile(u"statements"_s, label), folderFile(u"tree"_s, u"%1.xml"_s.arg(label)), true,
                 parser.isSet(u"reload"_s)));
    }
    if (parser.isSet(u"pg"_s)) {
      const QString base = parser.value(u"pg"_s);
      const bool verbose = parser.isSet(u"verbose"_s);
      if (parser.isSet(u"database"_s)) {
        const QString name = parser.value(u"database"_s);
        MeasureExistingPostgres(base, name, parser.value(u"rich"_s).toInt(), verbose, runs,
                                folderFile(u"statements"_s, name), folderFile(u"tree"_s, name + u".xml"_s));
        return 0;
      }
      const auto measure = parser.isSet(u"alternate"_s) ? MeasurePostgresAlternating : MeasurePostgres;
      for (int tables : std::as_const(sizes))
        measure(base, u"tabulex_reverse_%1"_s.arg(tables), u"many tables"_s, tables, SchemaStatements(tables),
                verbose, runs, folderFile(u"statements"_s, u"pg-%1"_s.arg(tables)),
                folderFile(u"tree"_s, u"pg-%1.xml"_s.arg(tables)));
      if (const int rich = parser.value(u"rich"_s).toInt(); rich > 0)
        measure(base, u"tabulex_reverse_rich"_s, u"rich schema"_s, rich, richschema::Statements(rich),
                verbose, runs, folderFile(u"statements"_s, u"pg-rich-%1"_s.arg(rich)),
                folderFile(u"tree"_s, u"pg-rich-%1.xml"_s.arg(rich)));
    }
  } catch (const TcException &failure) {
    Fail(failure.Message());
  }
  return 0;
}
