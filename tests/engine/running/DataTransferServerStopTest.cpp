// The PostgreSQL server stops in the middle of an import: the import stops at
// the first lost-connection error, says so, and counts only the rows whose
// commit the server confirmed. The server is started again and the rows are
// counted after reconnecting. These tests stop the shared server and so run
// alone ("ServerStop" in their names).
#include "ExecuteTestSupport.h"
#include "TransferTestSupport.h"
#include "support/ServerStop.h"

#include <QBuffer>

using namespace Qt::StringLiterals;

namespace {

// Starts the server again, reconnects and counts the table's rows (-1 when
// the server does not start); the table is dropped.
qlonglong RowsAfterRestart(testenv::ResumePostgresAtEnd &resume, const QString &connectionString,
                           const QString &table)
{
  const QString failure = testenv::resumePostgres();
  resume.paused = false;
  if (!failure.isEmpty()) {
    ADD_FAILURE() << failure.toStdString();
    return -1;
  }
  TestDatabase again(connectionString);
  const qlonglong rows = again.Count(table);
  again.Exec(u"drop table %1"_s.arg(table));
  return rows;
}

TEST(DataTransferServerStop, AnImportStopsAtTheLostConnectionAndCountsOnlyConfirmedRows)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString connectionString = testenv::postgresConnectionString();
  const QString table = TestDatabase::UniqueName(u"stopped_"_s);
  const int rows = 20000;
  testenv::ResumePostgresAtEnd resume;
  {
    TestDatabase db(connectionString);
    db.Exec(u"create table %1 (id integer primary key, label varchar(40))"_s.arg(table));

    QByteArray bytes = RowsStream(rows);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TcDataStream stream(&buffer);
    QByteArray log;
    QBuffer logBuffer(&log);
    logBuffer.open(QIODevice::WriteOnly);

    TcExecute runner;
    runner.SetConnection(db.connection.get());
    runner.SetCommitInterval(1000);
    QList<int> progress;
    runner.SetOnProgress([&](int committed) {
      progress << committed;
      if (committed >= 3000 && !resume.paused) {
        const QString failure = testenv::pausePostgres();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        resume.paused = true;
      }
    });
    TcImportResult result;
    runner.ImportFromStream(table, &stream, nullptr, &logBuffer, result);
    ASSERT_TRUE(resume.paused);

    EXPECT_FALSE(result.Succeeded);
    EXPECT_EQ(result.RowsInStream, rows);
    EXPECT_EQ(result.RowsInserted, 3000);
    EXPECT_EQ(progress.last(), 3000);
    // It stopped at the first failure: one report, not one per remaining row.
    const QString text = QString::fromUtf8(log);
    EXPECT_TRUE(text.contains(u"The connection was lost"_s)) << text.toStdString();
    EXPECT_LT(log.size(), 2000) << text.toStdString();
    EXPECT_FALSE(text.contains(u"p1: "_s)) << text.toStdString();
    EXPECT_TRUE(runner.ErrorText().contains(u"The connection was lost"_s))
        << runner.ErrorText().toStdString();
    EXPECT_FALSE(db.connection->InTransaction());
  }

  EXPECT_EQ(RowsAfterRestart(resume, connectionString, table), 3000);
}

// A commit on a connection that is gone is not confirmed: the PostgreSQL
// driver answers it with success.
TEST(DataTransferServerStop, ACommitOnALostConnectionFails)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString connectionString = testenv::postgresConnectionString();
  const QString table = TestDatabase::UniqueName(u"unconfirmed_"_s);
  testenv::ResumePostgresAtEnd resume;
  {
    TestDatabase db(connectionString);
    db.Exec(u"create table %1 (id integer)"_s.arg(table));
    ASSERT_TRUE(db.connection->BeginTrans());
    db.Exec(u"insert into %1 values (1)"_s.arg(table));
    const QString failure = testenv::pausePostgres();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    resume.paused = true;
    EXPECT_ANY_THROW(db.Exec(u"insert into %1 values (2)"_s.arg(table)));
    EXPECT_FALSE(db.connection->CommitTrans());
    EXPECT_TRUE(db.connection->LastError().contains(u"connection"_s, Qt::CaseInsensitive))
        << db.connection->LastError().toStdString();
  }
  EXPECT_EQ(RowsAfterRestart(resume, connectionString, table), 0);
}

} // namespace
