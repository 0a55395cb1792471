// Measures the rebuild of an application's PostgreSQL schema and its
// translation into SQLite, with the shipped definitions: three schemas of
// tables with a collation, an enum and a domain column, checks written with
// PostgreSQL's operators, a foreign key, two indexes (one on an expression),
// a comment and a view each, over a text search configuration. Times the
// reading of the catalogue, the making of the CREATE script in the Script
// page's order, its run on an empty database, and the translation into
// SQLite with the run of its script; prints the statements and the failures
// of each run (both should be 0) and the pieces translation left out.
//
//   tabulex_schema_bench [--tables N] [--runs N] --pg ODBC-STRING [--work FOLDER]
#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "engine/instances/DataInternal.h"
#include "engine/instances/ReverseEngineer.h"
#include "engine/running/Connection.h"
#include "engine/running/Execute.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"
#include "platform/ado/AdoConnection.h"

#include "BenchSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using bench::Connect;
using bench::Fail;
using bench::Milliseconds;

// Builds the source database's definition script: six shared objects (two schemas, a collation, a
// text search configuration, an enum and a domain), then five statements for each table. With the
// default of 400 tables that makes 6 + 400 × 5 = 2006 statements.
QStringList ApplicationStatements(int tables)
{
  QStringList statements{
      u"CREATE SCHEMA app"_s,
      u"CREATE SCHEMA audit"_s,
      u"CREATE COLLATION public.natural_sort (provider = icu, locale = 'und-u-kn-true')"_s,
      u"CREATE TEXT SEARCH CONFIGURATION app.search (COPY = pg_catalog.english)"_s,
      u"CREATE TYPE app.mood AS ENUM ('sad', 'ok', 'happy')"_s,
      u"CREATE DOMAIN app.code AS text CONSTRAINT code_shape CHECK (VALUE ~ '^[a-z]+$')"_s,
  };
  const QStringList schemas{u"public"_s, u"app"_s, u"audit"_s};
  for (int i = 1; i <= tables; ++i) {
    // Tables rotate over the schemas by i % 3: t0001 goes into app, t0002 into audit and t0003
    // into public.
    const QString schema = schemas.at(i % 3);
    // Numbers are padded to four digits, so i = 7 gives "app.t0007". Above 9999 the number simply
    // grows wider.
    const QString name = u"%1.t%2"_s.arg(schema).arg(i, 4, 10, QLatin1Char('0'));
    // Each table references the one made before it, so the foreign keys form a chain across the
    // schemas. The first table references itself, because no earlier table exists; for i = 2 the
    // parent is "app.t0001".
    const QString parent =
        i == 1 ? name : u"%1.t%2"_s.arg(schemas.at((i - 1) % 3)).arg(i - 1, 4, 10, QLatin1Char('0'));
    // Every table carries the collated name, the enum and domain columns, a check with = ANY over
    // an array, a regular-expression check, an array column indexed by its first element, a
    // comment and a view.
    statements
        << u"CREATE TABLE %1 (id serial PRIMARY KEY, parent_id integer REFERENCES %2 (id), "
           "name varchar(80) COLLATE public.natural_sort NOT NULL, mood app.mood DEFAULT 'ok'::app.mood, "
           "code app.code, kind text DEFAULT 'a' CHECK (kind = ANY (ARRAY['a'::text, 'b'::text])), "
           "tags text[], body text, created timestamp DEFAULT now(), "
           "CHECK (((name)::text <> ''::text) AND (length((name)::text) < 200)), CHECK (name ~ '^[A-Z]'))"_s
               .arg(name, parent)
        << u"CREATE INDEX ON %1 (parent_id)"_s.arg(name) << u"CREATE INDEX ON %1 ((tags[1]))"_s.arg(name)
        << u"COMMENT ON TABLE %1 IS 'Table %2'"_s.arg(name).arg(i)
        << u"CREATE VIEW %1_v AS SELECT id, 'lit'::text AS label, upper(name) AS up FROM %1"_s.arg(name);
  }
  return statements;
}

// Counts the node and, recursively, every descendant that is a TcData. Items of other kinds are
// neither counted nor entered, so a leaf gives 1.
int CountNodes(const TcData *node)
{
  int count = 1;
  for (TcBag *item : node->Items())
    if (auto *child = dynamic_cast<TcData *>(item))
      count += CountNodes(child);
  return count;
}

// The displayable objects in the Script page's order: each after what it
// depends upon.
QList<TcData *> ScriptOrder(TcData *root)
{
  // Passes are repeated until one moves nothing. Each pass moves every object whose dependencies
  // are no longer pending. Objects still waiting on each other are appended at the end in their
  // collected order, so every display object appears exactly once.
  QList<TcData *> remaining;
  ForEachData(root, [&](TcData *node) {
    if (node->IsDisplayObject())
      remaining << node;
  });
  QSet<TcData *> pending(remaining.begin(), remaining.end());
  QList<TcData *> result;
  for (bool moved = true; moved;) {
    moved = false;
    for (qsizetype i = 0; i < remaining.size();) {
      TcData *object = remaining.at(i);
      bool ready = true;
      for (TcBag *item : object->DependsUpon().Items()) {
        auto *target = dynamic_cast<TcData *>(item);
        TcData *targetObject = target ? target->ObjectInstance() : nullptr;
        // Only a dependency whose object is still pending holds an object back. Self-references
        // are ignored, and so are targets that are not display objects, since those never enter
        // pending. For example, t0001_v waits while t0001 is pending.
        if (targetObject && targetObject != object && pending.contains(targetObject))
          ready = false;
      }
      if (ready) {
        pending.remove(object);
        // takeAt shifts the next object into position i, so i stays where it is.
        result << remaining.takeAt(i);
        moved = true;
      } else {
        ++i;
      }
    }
  }
  return result + remaining;
}

// Joins the CREATE scripts of all objects in script order. Each script is split at PilcrowChar,
// and pieces that trim to nothing or to a lone ";" are dropped.
QStringList Statements(TcData *root)
{
  QStringList statements;
  for (TcData *object : ScriptOrder(root))
    for (const QString &piece : object->EvaluateScripts(ScriptKinds, u"CREATE"_s).split(PilcrowChar)) {
      const QString sql = TrimText(piece);
      if (!sql.isEmpty() && sql != u";"_s)
        statements << sql;
    }
  return statements;
}

// Every statement is run, even after a failure, and each gets its own TcExecute on the shared
// connection. The count covers all failures, but only the first five are printed, with the SQL cut
// to 200 characters. Any open recordset is closed before the next statement.
int RunAll(TcConnection &connection, const QStringList &statements)
{
  int failures = 0;
  for (const QString &sql : statements) {
    TcExecute runner;
    runner.SetConnection(&connection);
    AdoRecordsetPtr result = runner.OpenQuery(sql);
    if (!runner.GetErrors().isEmpty()) {
      if (failures < 5)
        std::printf("  failed: %s\n    %s\n", qPrintable(sql.left(200)), qPrintable(runner.GetErrors()));
      ++failures;
    }
    if (result && (result->State() & adStateOpen))
      result->Close();
  }
  return failures;
}

std::unique_ptr<TcMetaData> Definition(const QString &file, TcConnection *connection)
{
  auto definition = std::make_unique<TcMetaData>(nullptr);
  // The definition file is looked for only in the program's folder; when it cannot be loaded, the
  // run ends through Fail.
  if (!definition->LoadFromFile(QCoreApplication::applicationDirPath() + "/" + file))
    Fail(u"%1 not found beside the program"_s.arg(file));
  definition->SetConnection(connection);
  return definition;
}

// Replaces the Database entry of the base string. For example, "Driver=X;Database=old;Uid=u;" with
// name "tabulex_schema_source" becomes "Driver=X;Database=tabulex_schema_source;Uid=u;". The entry
// must be closed by a semicolon.
QString DatabaseString(const QString &base, const QString &name)
{
  QString connectionString = base;
  const qsizetype at = connectionString.indexOf(u"Database="_s);
  connectionString.replace(at, connectionString.indexOf(u';', at) - at, u"Database="_s + name);
  return bench::ShippedString(connectionString, true);
}

// Drops and recreates the named database through a connection on the base string, so each use
// starts empty. The name is pasted in unquoted.
void Recreate(const QString &base, const QString &name)
{
  auto admin = Connect(base);
  admin->GetADOConnection()->Execute(u"DROP DATABASE IF EXISTS %1"_s.arg(name));
  admin->GetADOConnection()->Execute(u"CREATE DATABASE %1"_s.arg(name));
}

} // namespace

int main(int argc, char **argv)
{
  std::setlocale(LC_ALL, "");
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({u"tables"_s, u"Number of tables."_s, u"n"_s, u"400"_s});
  parser.addOption(
      {u"runs"_s, u"Runs of each measurement; the median and the spread are shown."_s, u"n"_s, u"3"_s});
  parser.addOption({u"pg"_s, u"ODBC connection string of a PostgreSQL database."_s, u"string"_s});
  parser.addOption({u"work"_s, u"Folder for the files written."_s, u"folder"_s});
  parser.process(app);
  if (!parser.isSet(u"pg"_s))
    Fail(u"--pg is needed"_s);
  // The temporary folder exists in every case and is removed at exit, but it is used only when
  // --work is not given.
  QTemporaryDir temporary;
  const QString work = parser.isSet(u"work"_s) ? parser.value(u"work"_s) : temporary.path();
  QDir().mkpath(work);
  // A non-numeric --tables gives 0, which leaves only the six shared objects. --runs is raised to
  // at least 1, so every list of times has a sample.
  const int tables = parser.value(u"tables"_s).toInt();
  const int runs = std::max(1, parser.value(u"runs"_s).toInt());
  const QString base = parser.value(u"pg"_s);

  try {
    Recreate(base, u"tabulex_schema_source"_s);
    auto source = Connect(DatabaseString(base, u"tabulex_schema_source"_s));
    bench::RunInChunks(*source->GetADOConnection(), ApplicationStatements(tables));
    // ANALYZE refreshes PostgreSQL's statistics on the filled source before the catalogue is read.
    source->GetADOConnection()->Execute(u"ANALYZE"_s);

    QList<double> reading, scripting, rebuilding, translating, running;
    int statements = 0, failures = 0, translatedStatements = 0, translatedFailures = 0, nodes = 0,
        leftOut = 0;
    // Each round makes a fresh definition and tree. The counts printed afterwards are those of the
    // last round; only the times are gathered over all rounds.
    for (int round = 0; round < runs; ++round) {
      auto definition = Definition(u"postgresql.xml"_s, source.get());
      TcData root(nullptr);
      root.SetMetaData(definition.get());
      QElapsedTimer timer;
      timer.start();
      ReverseEngineer(definition.get(), &root);
      reading << Milliseconds(timer);
      // Any message text left by the reading ends the program with that text.
      if (!definition->GetMessagesText(0).isEmpty())
        Fail(definition->GetMessagesText(0));
      nodes = CountNodes(&root);

      timer.restart();
      const QStringList script = Statements(&root);
      scripting << Milliseconds(timer);
      statements = script.size();

      // The target is recreated every round so the script always runs on an empty database. The
      // inner block ends the target's scope before the SQLite part.
      Recreate(base, u"tabulex_schema_target"_s);
      {
        auto target = Connect(DatabaseString(base, u"tabulex_schema_target"_s));
        timer.restart();
        failures = RunAll(*target, script);
        rebuilding << Milliseconds(timer);
      }

      const QString file = u"%1/translated-%2.db"_s.arg(work).arg(round);
      // This round's SQLite file, app.db and audit.db are removed from the work folder so the
      // translated script meets no earlier files.
      for (const QString &name : {u"translated-%1.db"_s.arg(round), u"app.db"_s, u"audit.db"_s})
        QFile::remove(work + u'/' + name);
      auto sqlite = Connect(bench::ShippedString(u"Driver=SQLite3;Database=%1;"_s.arg(file), false));
      auto sqliteDefinition = Definition(u"sqlite.xml"_s, sqlite.get());
      TcData translated(nullptr);
      translated.SetMetaData(sqliteDefinition.get());
      timer.restart();
      // The translating time includes making the SQLite script, not only Translate.
      translated.Translate(&root);
      translated.SetState(edsDB);
      const QStringList translatedScript = Statements(&translated);
      translating << Milliseconds(timer);
      // Counts occurrences of the two characters backslash and n in the messages, not line breaks.
      leftOut = sqliteDefinition->GetMessagesText(0).count(u"\\n"_s);
      translatedStatements = translatedScript.size();
      timer.restart();
      translatedFailures = RunAll(*sqlite, translatedScript);
      running << Milliseconds(timer);
    }
    std::printf("%d tables, %d nodes read; median [smallest-largest] of %d runs\n", tables, nodes, runs);
    std::printf("read the catalogue      %s ms\n", qPrintable(bench::SpreadText(reading)));
    std::printf("make the script         %s ms   %d statements\n", qPrintable(bench::SpreadText(scripting)),
                statements);
    std::printf("rebuild on PostgreSQL   %s ms   %d failed\n", qPrintable(bench::SpreadText(rebuilding)),
                failures);
    std::printf("translate into SQLite   %s ms   %d statements, %d pieces left out with a message\n",
                qPrintable(bench::SpreadText(translating)), translatedStatements, leftOut);
    std::printf("run it on SQLite        %s ms   %d failed\n", qPrintable(bench::SpreadText(running)),
                translatedFailures);
  } catch (const TcException &failure) {
    Fail(failure.Message());
  }
  return 0;
}
