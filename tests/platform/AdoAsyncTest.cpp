// Asynchronous opens on a worker thread, their completion event, Cancel, and
// a server that goes away mid-query.
#include "AdoTestSupport.h"

#include "platform/Exception.h"

#include <QElapsedTimer>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

class AdoAsyncTest : public AdoDriverTest
{
protected:
  // The statement runs for seconds on either driver, long enough to be cancelled while it runs:
  // pg_sleep(10) on PostgreSQL, otherwise a recursive count to a billion.
  QString SlowQuery() const
  {
    if (IsPostgres())
      return u"select pg_sleep(10)"_s;
    return u"with recursive r(n) as (select 1 union all select n + 1 from r where n < 1000000000) "
           "select count(*) from r"_s;
  }
};
ADO_BOTH_DRIVERS(AdoAsyncTest);

TEST_P(AdoAsyncTest, CompletionArrivesThroughTheEventLoop)
{
  int events = 0;
  int status = 0;
  AdoRecordset *reported = nullptr;
  // The handler counts completions and keeps the last status and recordset it was given.
  QObject::connect(m_connection.get(), &AdoConnection::ExecuteComplete,
                   [&](qlonglong, int s, AdoRecordset *rs) {
                     ++events;
                     status = s;
                     reported = rs;
                   });
  auto rs = std::make_shared<AdoRecordset>();
  rs->Open(u"select 42"_s, *m_connection, adOpenStatic, adLockReadOnly, adAsyncExecute);
  // The open returns at once, with the work still running on the worker thread.
  EXPECT_TRUE(rs->State() & adStateExecuting);
  ASSERT_TRUE(AdoWaitFor([&] { return events > 0; }));
  EXPECT_EQ(status, adStatusOK);
  EXPECT_EQ(reported, rs.get());
  EXPECT_EQ(rs->State(), adStateOpen);
  EXPECT_EQ(rs->Fields().Item(0).Value().toInt(), 42);
  // Letting events run again shows that one open gives exactly one completion.
  QCoreApplication::processEvents();
  EXPECT_EQ(events, 1);

  // A failure comes through the event and the Errors collection.
  rs->Open(u"select * from ado_not_there"_s, *m_connection, adOpenStatic, adLockReadOnly, adAsyncExecute);
  ASSERT_TRUE(AdoWaitFor([&] { return events > 1; }));
  EXPECT_EQ(status, adStatusErrorsOccurred);
  EXPECT_EQ(rs->State(), adStateClosed);
  EXPECT_GE(m_connection->Errors().Count(), 1);
}

TEST_P(AdoAsyncTest, CancelStopsARunningStatementAndKeepsTheConnection)
{
  int status = 0;
  QObject::connect(m_connection.get(), &AdoConnection::ExecuteComplete,
                   [&](qlonglong, int s, AdoRecordset *) { status = s; });
  auto rs = std::make_shared<AdoRecordset>();
  QElapsedTimer timer;
  timer.start();
  rs->Open(SlowQuery(), *m_connection, adOpenStatic, adLockReadOnly, adAsyncExecute);
  // Other work on the connection is refused while the statement runs.
  AdoWaitFor([] { return false; }, 200);
  EXPECT_THROW(m_connection->Execute(u"select 1"_s), TcException);
  m_connection->Cancel();
  ASSERT_TRUE(AdoWaitFor([&] { return status != 0; }, 5000));
  // Well under the ten-second query, so the cancel interrupted it rather than waiting for it to
  // finish.
  EXPECT_LT(timer.elapsed(), 1500);
  EXPECT_EQ(status, adStatusCancel);
  EXPECT_EQ(rs->State(), adStateClosed);
  // After a cancel, the same connection runs new work.
  auto after = m_connection->Execute(u"select 7"_s);
  EXPECT_EQ(after->Fields().Item(0).Value().toInt(), 7);

  // A cancel given at once, as the driver is only beginning the work, is not
  // lost.
  for (int attempt = 0; attempt < 40; ++attempt) {
    status = 0;
    rs->Open(SlowQuery(), *m_connection, adOpenStatic, adLockReadOnly, adAsyncExecute);
    // The delay grows from 0 to 1950 µs over the 40 attempts, so the cancel lands at different
    // moments of the start.
    std::this_thread::sleep_for(std::chrono::microseconds(50 * attempt));
    rs->Cancel();
    ASSERT_TRUE(AdoWaitFor([&] { return status != 0; }, 5000)) << "attempt " << attempt;
    EXPECT_EQ(status, adStatusCancel);
  }
}

TEST_P(AdoAsyncTest, WaitForCompletionAndDestructionWhileRunning)
{
  auto rs = std::make_shared<AdoRecordset>();
  rs->Open(u"select 5"_s, *m_connection, adOpenStatic, adLockReadOnly, adAsyncExecute);
  rs->WaitForCompletion();
  EXPECT_EQ(rs->Fields().Item(0).Value().toInt(), 5);

  rs->Open(u"select * from ado_not_there"_s, *m_connection, adOpenStatic, adLockReadOnly, adAsyncExecute);
  // WaitForCompletion rethrows the statement's failure.
  EXPECT_THROW(rs->WaitForCompletion(), TcException);

  // Closing the connection while a statement runs cancels and joins it.
  rs->Open(SlowQuery(), *m_connection, adOpenStatic, adLockReadOnly, adAsyncExecute);
  QElapsedTimer timer;
  timer.start();
  // Destroying the connection while the slow query runs must not wait for the query to end.
  m_connection.reset();
  EXPECT_LT(timer.elapsed(), 3000);
  QCoreApplication::processEvents();
  EXPECT_EQ(rs->State() & adStateOpen, 0);
  // The recordset outlives its connection and is destroyed last.
  rs.reset();
}

TEST(AdoAsync, ServerGoingAwayMidQueryGivesAClearError)
{
  TABULEX_REQUIRE_POSTGRES();
  AdoConnection victim;
  victim.Open(testenv::postgresConnectionString());
  auto pid = victim.Execute(u"select pg_backend_pid()"_s);
  // The server process id of this session, for the other session to terminate.
  const qlonglong backend = pid->Fields().Item(0).Value().toLongLong();
  pid.reset();

  int status = 0;
  QObject::connect(&victim, &AdoConnection::ExecuteComplete,
                   [&](qlonglong, int s, AdoRecordset *) { status = s; });
  auto rs = std::make_shared<AdoRecordset>();
  rs->Open(u"select pg_sleep(10)"_s, victim, adOpenStatic, adLockReadOnly, adAsyncExecute);
  AdoWaitFor([] { return false; }, 200);

  AdoConnection killer;
  killer.Open(testenv::postgresConnectionString());
  // A second session kills the first one's server process while it sleeps.
  killer.Execute(u"select pg_terminate_backend(%1)"_s.arg(backend));

  ASSERT_TRUE(AdoWaitFor([&] { return status != 0; }, 5000));
  EXPECT_EQ(status, adStatusErrorsOccurred);
  ASSERT_GE(victim.Errors().Count(), 1);
  EXPECT_FALSE(victim.Errors().Item(0).Description.isEmpty());
  // Further use fails cleanly with an error rather than crashing.
  EXPECT_THROW(victim.Execute(u"select 1"_s), TcException);
  EXPECT_GE(victim.Errors().Count(), 1);
  victim.Close();
}

} // namespace
