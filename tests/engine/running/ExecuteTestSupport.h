#pragma once
// Shared by the runner's and the data transfer's tests: a connected
// TcConnection with a recorded log and a runner on it, on SQLite (a fresh
// file) and on the private PostgreSQL cluster.
#include "engine/definitions/MetaData.h"
#include "engine/running/Connection.h"
#include "engine/running/Execute.h"
#include "platform/ado/AdoConnection.h"
#include "support/ShippedConnection.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <ostream>

using namespace Qt::StringLiterals;

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
  *os << '"' << text.toStdString() << '"';
}

enum class Product { SQLite, PostgreSQL };

inline std::string ProductName(const testing::TestParamInfo<Product> &info)
{
  return info.param == Product::SQLite ? "SQLite" : "PostgreSQL";
}

struct LogEntry
{
  QString Text;
  quint8 Flag = 0;
  double ElapsedDays = 0;
};

inline QString SqliteConnectionString()
{
  return testenv::sqliteConnectionString(testenv::scratchDir() + u"/test.db"_s);
}

// A connected TcConnection whose log is recorded; tables made through it are
// dropped again at the end.
class TestDatabase
{
public:
  explicit TestDatabase(const QString &connectionString)
  {
    connection = std::make_unique<TcConnection>();
    connection->SetConnectionString(connectionString);
    connection->SetOnLog([this](const QString &text, quint8 flag, double elapsed) {
      log.append({text, flag, elapsed});
      return 0;
    });
    connection->Connect();
    log.clear();
  }
  ~TestDatabase()
  {
    if (!connection || !connection->GetConnected())
      return;
    for (const QString &table : dropLater) {
      try {
        Ado().Execute(u"drop table if exists %1"_s.arg(table));
      } catch (...) {
      }
    }
  }

  AdoConnection &Ado() const { return *connection->GetADOConnection(); }
  void Exec(const QString &sql) const { Ado().Execute(sql); }

  // A table name of its own for this test: the tests of one product share a
  // database and run in parallel.
  static QString UniqueName(const QString &prefix)
  {
    return prefix + QUuid::createUuid().toString(QUuid::Id128).left(12);
  }

  // Creates the table (its name as written in SQL) and drops it at the end.
  void Table(const QString &sqlName, const QString &definition)
  {
    Exec(u"drop table if exists %1"_s.arg(sqlName));
    dropLater.prepend(sqlName);
    Exec(u"create table %1 %2"_s.arg(sqlName, definition));
  }

  qlonglong Count(const QString &sqlName) const
  {
    auto rs = Ado().Execute(u"select count(*) from %1"_s.arg(sqlName));
    return rs->Fields().Item(0).Value().toLongLong();
  }

  std::unique_ptr<TcConnection> connection;
  QList<LogEntry> log;
  QStringList dropLater;
};

// The SQL syntax the shipped definition of the product declares.
inline TcSqlSyntax ShippedSqlSyntax(Product product)
{
  TcMetaData definition(nullptr);
  const QString file = product == Product::PostgreSQL ? u"postgresql.xml"_s : u"sqlite.xml"_s;
  EXPECT_TRUE(definition.LoadFromFile(QCoreApplication::applicationDirPath() + u"/"_s + file));
  return definition.SqlSyntax();
}

class ProductTest : public testing::TestWithParam<Product>
{
protected:
  void SetUp() override
  {
    if (GetParam() == Product::PostgreSQL) {
      TABULEX_REQUIRE_POSTGRES();
      db = std::make_unique<TestDatabase>(testenv::postgresShippedConnectionString());
    } else {
      db = std::make_unique<TestDatabase>(SqliteConnectionString());
    }
    runner.SetConnection(db->connection.get());
    // Scripts split as the workspace of this product splits them.
    runner.SetSqlSyntax(ShippedSqlSyntax(GetParam()));
  }

  bool IsPostgres() const { return GetParam() == Product::PostgreSQL; }

  std::unique_ptr<TestDatabase> db;
  TcExecute runner;
};

// The prefix leads the test names, so that a filter on it finds them.
#define BOTH_PRODUCTS(prefix, suite)                                                                         \
  INSTANTIATE_TEST_SUITE_P(prefix, suite, testing::Values(Product::SQLite, Product::PostgreSQL), ProductName)

// Processes events until the condition holds or the time runs out.
template <typename Condition> bool WaitFor(Condition condition, int milliseconds = 10000)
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
