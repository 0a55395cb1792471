#pragma once
// Shared by the ADO layer's tests: each test runs on SQLite (a fresh file) and
// on the private PostgreSQL cluster.
#include "platform/ado/AdoConnection.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <memory>

using namespace Qt::StringLiterals;

enum class AdoDriver { SQLite, PostgreSQL };

inline std::string AdoDriverName(const testing::TestParamInfo<AdoDriver> &info)
{
  return info.param == AdoDriver::SQLite ? "SQLite" : "PostgreSQL";
}

class AdoDriverTest : public testing::TestWithParam<AdoDriver>
{
protected:
  void SetUp() override
  {
    if (GetParam() == AdoDriver::PostgreSQL) {
      TABULEX_REQUIRE_POSTGRES();
      m_connectionString = testenv::postgresConnectionString();
    } else {
      m_connectionString = u"Driver=SQLite3;Database=%1/test.db"_s.arg(testenv::scratchDir());
    }
    m_connection = std::make_unique<AdoConnection>();
    m_connection->Open(m_connectionString);
  }

  void TearDown() override
  {
    if (!m_connection)
      return;
    for (const QString &table : m_dropLater) {
      try {
        m_connection->Execute(u"drop table if exists %1"_s.arg(table));
      } catch (...) {
      }
    }
  }

  bool IsPostgres() const { return GetParam() == AdoDriver::PostgreSQL; }

  // PostgreSQL's connection string reading results through a cursor, as the
  // shipped definition has it.
  QString CursorConnectionString() const
  {
    QString text = m_connectionString;
    while (text.endsWith(u';'))
      text.chop(1);
    return text + u";UseDeclareFetch=1;Fetch=1000;"_s;
  }

  // Runs the statements; tables named in drop are dropped first and after the test.
  void Exec(const QStringList &statements)
  {
    for (const QString &sql : statements)
      m_connection->Execute(sql);
  }
  void Table(const QString &name, const QString &definition)
  {
    m_connection->Execute(u"drop table if exists %1"_s.arg(name));
    m_dropLater.prepend(name);
    m_connection->Execute(u"create table %1 %2"_s.arg(name, definition));
  }

  AdoRecordsetPtr Query(const QString &sql, int cursorType = adOpenStatic, int lockType = adLockReadOnly)
  {
    auto rs = std::make_shared<AdoRecordset>();
    rs->Open(sql, *m_connection, cursorType, lockType);
    return rs;
  }

  QString m_connectionString;
  std::unique_ptr<AdoConnection> m_connection;
  QStringList m_dropLater;
};

#define ADO_BOTH_DRIVERS(suite)                                                                              \
  INSTANTIATE_TEST_SUITE_P(Ado, suite, testing::Values(AdoDriver::SQLite, AdoDriver::PostgreSQL),            \
                           AdoDriverName)

// Processes events until the condition holds or the time runs out.
template <typename Condition> bool AdoWaitFor(Condition condition, int milliseconds = 10000)
{
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > milliseconds)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}
