#pragma once
// Loading a script into a PostgreSQL database with psql, for tests whose
// fixtures hold what only the product's own client passes on unchanged.
#include "foundation/TextRoutines.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace testenv {

// Runs a script with psql on the database the connection string names, as a
// dump is loaded: text reaches the server as written, PostgreSQL's ?
// operators included, which an ODBC driver would take for parameter
// markers. What psql said on failure; empty when every statement ran.
inline QString loadWithPsql(const QString &connectionString, const QString &script)
{
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(u"PGPASSWORD"_s, ConnectionStringValue(connectionString, u"Pwd"_s));
  QProcess psql;
  psql.setProcessEnvironment(environment);
  const QString folder = qEnvironmentVariable("TABULEX_PG_BIN");
  psql.start(folder.isEmpty() ? u"psql"_s : folder + u"/psql"_s,
             {u"-X"_s, u"-q"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s, u"-h"_s,
              ConnectionStringValue(connectionString, u"Server"_s), u"-p"_s,
              ConnectionStringValue(connectionString, u"Port"_s), u"-U"_s,
              ConnectionStringValue(connectionString, u"Uid"_s), u"-d"_s,
              ConnectionStringValue(connectionString, u"Database"_s)});
  if (!psql.waitForStarted())
    return u"psql did not start"_s;
  psql.write(script.toUtf8());
  psql.closeWriteChannel();
  if (!psql.waitForFinished(120000))
    return u"psql did not finish"_s;
  if (psql.exitStatus() != QProcess::NormalExit || psql.exitCode() != 0)
    return u"psql failed: "_s + QString::fromUtf8(psql.readAllStandardError());
  return {};
}

} // namespace testenv
