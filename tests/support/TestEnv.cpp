#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace testenv {

namespace {
QTemporaryDir &runDir()
{
  static QTemporaryDir dir;
  return dir;
}
} // namespace

QString scratchDir()
{
  const QString path = runDir().path() + "/" + QUuid::createUuid().toString(QUuid::Id128);
  QDir().mkpath(path);
  return path;
}

namespace {

// Runs statements on the cluster's own database; false on any failure.
bool runOnCluster(const QString &base, const QStringList &statements)
{
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool ok = SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
  if (ok) {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    ok = SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
  }
  const QByteArray conn = base.toUtf8();
  if (ok)
    ok = SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR *)conn.constData(), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT));
  if (ok) {
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    for (const QString &sql : statements) {
      SQLHSTMT stmt = SQL_NULL_HSTMT;
      if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) {
        ok = false;
        break;
      }
      const QByteArray text = sql.toUtf8();
      ok = SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)text.constData(), SQL_NTS));
      SQLFreeHandle(SQL_HANDLE_STMT, stmt);
      if (!ok)
        break;
    }
    SQLDisconnect(dbc);
  }
  if (dbc != SQL_NULL_HDBC)
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  if (env != SQL_NULL_HENV)
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  return ok;
}

QString g_scratchDatabase;

void dropScratchDatabase()
{
  if (!g_scratchDatabase.isEmpty())
    runOnCluster(qEnvironmentVariable("TABULEX_PG_ODBC"),
                 {QString("drop database if exists %1 with (force)").arg(g_scratchDatabase)});
}

} // namespace

// ctest runs tests in parallel: every test process gets a database of its
// own on the shared cluster, so tests never see each other's tables.
QString postgresConnectionString()
{
  static std::once_flag once;
  static QString result;
  std::call_once(once, [] {
    const QString base = qEnvironmentVariable("TABULEX_PG_ODBC");
    if (base.isEmpty())
      return;
    const QString name = QString("tabulex_t%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    if (!runOnCluster(base, {QString("create database %1 owner tabulex").arg(name)}))
      return;
    g_scratchDatabase = name;
    std::atexit(dropScratchDatabase);
    QString conn = base;
    conn.replace("Database=tabulex;", QString("Database=%1;").arg(name));
    result = conn;
  });
  return result;
}

bool postgresRequired()
{
  return !qEnvironmentVariable("CI").isEmpty() || !qEnvironmentVariable("TABULEX_REQUIRE_PG").isEmpty();
}

namespace {

QString runPgScript(const QString &command)
{
  const QString dir = qEnvironmentVariable("TABULEX_PG_DIR");
  if (dir.isEmpty())
    return u"TABULEX_PG_DIR is not set; run the tests through the test command"_s;
  QProcess process;
  process.start(u"bash"_s, {QString::fromUtf8(TABULEX_SOURCE_DIR) + u"/scripts/pg.sh"_s, command, dir});
  if (!process.waitForFinished(120000))
    return u"scripts/pg.sh %1 did not finish"_s.arg(command);
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return u"scripts/pg.sh %1 failed: %2"_s.arg(command,
                                                QString::fromLocal8Bit(process.readAllStandardError()));
  return {};
}

} // namespace

QString pausePostgres()
{
  return runPgScript(u"pause"_s);
}

QString resumePostgres()
{
  return runPgScript(u"resume"_s);
}

QString makeSampleDatabase(const QString &path)
{
  // The repository's scripts folder: the source tree the tests were built
  // from, else found upwards from the test program.
  QString scripts;
  if (QDir(QString::fromUtf8(TABULEX_SOURCE_DIR)).exists(u"scripts/sample.sql"_s))
    scripts = QString::fromUtf8(TABULEX_SOURCE_DIR) + u"/scripts"_s;
  QDir dir(QCoreApplication::applicationDirPath());
  while (scripts.isEmpty()) {
    if (dir.exists(u"scripts/sample.sql"_s)) {
      scripts = dir.filePath(u"scripts"_s);
      break;
    }
    if (!dir.cdUp())
      break;
  }
  EXPECT_FALSE(scripts.isEmpty()) << "scripts/sample.sql not found";
  QProcess process;
  process.start(u"bash"_s, {scripts + u"/make-sample-db.sh"_s, path});
  EXPECT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  return path;
}

} // namespace testenv
