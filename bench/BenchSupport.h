#pragma once
// What the benchmark programs share: failing loudly, timing, connecting,
// the generated schema of many related tables, the products with the
// connection strings the shipped definitions build, the large tables of the
// grid measurements, and a private environment for the programs that show
// widgets.
#include "engine/definitions/MetaData.h"
#include "engine/running/Connection.h"
#include "engine/running/ConnectionBuilder.h"
#include "foundation/PreferenceLib.h"
#include "platform/Exception.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoDataLink.h"

#include <QCoreApplication>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

namespace bench {

[[noreturn]] inline void Fail(const QString &message)
{
  std::fprintf(stderr, "bench: %s\n", qPrintable(message));
  std::exit(1);
}

inline double Milliseconds(const QElapsedTimer &timer)
{
  return double(timer.nsecsElapsed()) / 1e6;
}

// The median of the values; 0 for none.
inline double Median(QList<double> values)
{
  if (values.isEmpty())
    return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median of the runs with their spread: the smallest and the largest.
struct TsSpread
{
  double Median = 0;
  double Low = 0;
  double High = 0;
};

inline TsSpread SpreadOf(QList<double> values)
{
  if (values.isEmpty())
    return {};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.first(), values.last()};
}

// "median [smallest-largest]", each with the decimals given.
inline QString SpreadText(const TsSpread &spread, int decimals = 1)
{
  return u"%1 [%2-%3]"_s.arg(spread.Median, 0, 'f', decimals)
      .arg(spread.Low, 0, 'f', decimals)
      .arg(spread.High, 0, 'f', decimals);
}

inline QString SpreadText(const QList<double> &values, int decimals = 1)
{
  return SpreadText(SpreadOf(values), decimals);
}

inline std::unique_ptr<TcConnection> Connect(const QString &connectionString)
{
  auto connection = std::make_unique<TcConnection>();
  connection->SetConnectionString(connectionString);
  connection->Connect();
  return connection;
}

inline QString TableName(int index)
{
  return u"t%1"_s.arg(index, 5, 10, QLatin1Char('0'));
}

enum TeShape { shChain, shHubTree };
inline const char *const ShapeNames[] = {"chain", "tree + hub"};

// Tables t00001...: an integer key, a reference with an index on it, and
// eight more columns. In a chain each table refers to the one before (the
// first to itself); in a hub tree table i refers to table i / 2, and every
// tenth table also to the first.
inline QStringList SchemaStatements(int tables, TeShape shape = shChain)
{
  QStringList statements;
  for (int i = 1; i <= tables; ++i) {
    const QString name = TableName(i);
    const int parentIndex = i == 1 ? 1 : (shape == shChain ? i - 1 : i / 2);
    const QString hub = shape == shHubTree && i % 10 == 0
                            ? u", owner_id integer REFERENCES %1(id)"_s.arg(TableName(1))
                            : QString();
    statements << u"CREATE TABLE %1 (id integer PRIMARY KEY, parent_id integer REFERENCES %2(id)%3, "
                  "code varchar(20) NOT NULL, label text, amount numeric(12,2) DEFAULT 0, "
                  "created date, flag integer DEFAULT 1, note text, qty integer, ratio real)"_s.arg(
                      name, TableName(parentIndex), hub)
               << u"CREATE INDEX ix_%1_parent ON %1 (parent_id)"_s.arg(name);
  }
  return statements;
}

// Runs the statements, committing every thousand: one transaction of ten
// thousand tables would run out of the server's locks.
inline void RunInChunks(AdoConnection &ado, const QStringList &statements)
{
  for (qsizetype i = 0; i < statements.size(); ++i) {
    if (i % 1000 == 0)
      ado.BeginTrans();
    ado.Execute(statements[i]);
    if (i % 1000 == 999 || i == statements.size() - 1)
      ado.CommitTrans();
  }
}

// The same ODBC string naming another database.
inline QString WithDatabase(QString connectionString, const QString &database)
{
  const qsizetype at = connectionString.indexOf(u"Database="_s);
  connectionString.replace(at, connectionString.indexOf(u';', at) - at, u"Database="_s + database);
  return connectionString;
}

// Whether the server analyzes tables, catalogues among them, on its own: the
// measurements of a database the server has not analyzed need it off
// (scripts/bench.sh starts its cluster so).
inline bool AutovacuumOn(AdoConnection &ado)
{
  auto result = ado.Execute(u"SHOW autovacuum"_s);
  return result->Fields().Item(0).Value().toString() != u"off"_s;
}

// The time pg_dump takes to write the schema (-s) of the database the ODBC
// string names, with the server's own pg_dump (TABULEX_PG_BIN, else the one
// on the PATH).
inline double PgDumpSchema(const QString &connectionString)
{
  const QList<AdoConnectionItem> items = AdoParseConnectionString(connectionString);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(u"PGPASSWORD"_s, AdoConnectionItemValue(items, u"Pwd"_s));
  QProcess dump;
  dump.setProcessEnvironment(environment);
  dump.setStandardOutputFile(QProcess::nullDevice());
  const QString folder = qEnvironmentVariable("TABULEX_PG_BIN");
  QElapsedTimer timer;
  timer.start();
  dump.start(folder.isEmpty() ? u"pg_dump"_s : folder + u"/pg_dump"_s,
             {u"-s"_s, u"-h"_s, AdoConnectionItemValue(items, u"Server"_s), u"-p"_s,
              AdoConnectionItemValue(items, u"Port"_s), u"-U"_s, AdoConnectionItemValue(items, u"Uid"_s),
              u"-d"_s, AdoConnectionItemValue(items, u"Database"_s)});
  if (!dump.waitForFinished(600000) || dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0)
    Fail(u"pg_dump -s failed: "_s + QString::fromLocal8Bit(dump.readAllStandardError()));
  return Milliseconds(timer);
}

// A product measured: its shipped definition and the profile values its
// LOGON scripts make the connection string of.
struct TsProduct
{
  QString Name;
  QString Definition;
  TcNameValueList Properties;
  bool Postgres = false;
  QString ConnectionString;
};

// The connection string the program builds from a profile with the shipped
// definition.
inline QString ProgramConnectionString(const TsProduct &product)
{
  TcMetaData definition(nullptr);
  if (!definition.LoadFromFile(QCoreApplication::applicationDirPath() + u'/' + product.Definition))
    Fail(u"%1 not found beside the program"_s.arg(product.Definition));
  TcConnectionBuilder builder;
  builder.LoadDefinition(definition.FindChildByType(ekFeature, u"LOGON"_s));
  QString connectionString;
  if (!builder.EvaluateConnectionString(product.Properties, &connectionString))
    Fail(u"the LOGON scripts of %1 failed"_s.arg(product.Definition));
  return connectionString;
}

// The product of an ODBC string, with the profile values that name its
// database.
inline TsProduct ProductOf(const QString &connectionString, bool postgres)
{
  const QList<AdoConnectionItem> given = AdoParseConnectionString(connectionString);
  TsProduct product = postgres ? TsProduct{u"PostgreSQL"_s, u"postgresql.xml"_s, {}, true, {}}
                               : TsProduct{u"SQLite"_s, u"sqlite.xml"_s, {}, false, {}};
  const QStringList keys = postgres ? QStringList{u"Server"_s, u"Port"_s, u"Database"_s, u"Uid"_s, u"Pwd"_s}
                                    : QStringList{u"Database"_s};
  for (const QString &key : keys)
    product.Properties.SetValue(key, AdoConnectionItemValue(given, key));
  return product;
}

// What the program connects with to the database connectionString names.
inline QString ShippedString(const QString &connectionString, bool postgres)
{
  return ProgramConnectionString(ProductOf(connectionString, postgres));
}

// SQLite on a file, and PostgreSQL when an ODBC string of a database is given.
inline QList<TsProduct> Products(const QString &sqliteFile, const QString &postgres)
{
  QList<TsProduct> products;
  products << ProductOf(u"Database="_s + sqliteFile + u';', false);
  if (!postgres.isEmpty())
    products << ProductOf(postgres, true);
  return products;
}

// The same string without the items that make the drivers fetch as rows are
// read (PostgreSQL's cursor fetch, SQLite's step API).
inline QString DriverDefaultString(const QString &connectionString)
{
  QList<AdoConnectionItem> items = AdoParseConnectionString(connectionString);
  items.removeIf([](const AdoConnectionItem &item) {
    const QString key = item.key.trimmed();
    return key.compare(u"UseDeclareFetch"_s, Qt::CaseInsensitive) == 0 ||
           key.compare(u"Fetch"_s, Qt::CaseInsensitive) == 0 ||
           key.compare(u"StepAPI"_s, Qt::CaseInsensitive) == 0;
  });
  return AdoBuildConnectionString(items);
}

inline QString GridTableName(int rows)
{
  return u"grid_%1"_s.arg(rows);
}

// One table of rows rows (an integer key and five more columns) in one
// statement inside one transaction; the time it took, or a negative number
// when a table of that size was kept (reuse).
inline double MakeGridTable(TcConnection &connection, bool postgres, int rows, bool reuse)
{
  AdoConnection &ado = *connection.GetADOConnection();
  const QString table = GridTableName(rows);
  if (reuse) {
    try {
      auto count = ado.Execute(u"select count(*) from %1"_s.arg(table));
      if (count->Fields().Item(0).Value().toLongLong() == rows)
        return -1;
    } catch (const TcException &) {
      ado.Errors().Clear();
    }
  }
  QElapsedTimer timer;
  timer.start();
  ado.Execute(u"drop table if exists %1"_s.arg(table));
  ado.BeginTrans();
  if (postgres) {
    ado.Execute(u"create table %1 (id integer not null, name varchar(40), amount double precision, "
                "stamp timestamp, flag integer, note varchar(60))"_s.arg(table));
    ado.Execute(u"insert into %1 select g, 'name ' || g, g * 1.5, "
                "timestamp '2024-01-01' + g * interval '1 second', g % 2, 'note ' || (g % 97) "
                "from generate_series(1, %2) g"_s.arg(table)
                    .arg(rows));
    // The key after the rows: one index build instead of one insert per row.
    ado.Execute(u"alter table %1 add primary key (id)"_s.arg(table));
  } else {
    ado.Execute(u"create table %1 (id integer primary key, name varchar(40), amount double, "
                "stamp timestamp, flag integer, note varchar(60))"_s.arg(table));
    ado.Execute(u"with recursive g(x) as (select 1 union all select x + 1 from g where x < %2) "
                "insert into %1 select x, 'name ' || x, x * 1.5, '2024-01-01 00:00:00', x % 2, "
                "'note ' || (x % 97) from g"_s.arg(table)
                    .arg(rows));
  }
  ado.CommitTrans();
  if (postgres)
    ado.Execute(u"vacuum analyze %1"_s.arg(table));
  return Milliseconds(timer);
}

// Widgets without a display, and a runtime folder Qt does not warn about,
// inside the program's temporary folder; call before the application object.
inline void PrepareOffscreen(const QTemporaryDir &temporary)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    const QString runtime = temporary.path() + u"/runtime"_s;
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
  }
}

} // namespace bench
