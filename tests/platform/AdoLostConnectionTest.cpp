// A connection whose server goes away, on a PostgreSQL cluster of the test's
// own: the failure that reveals it marks the connection lost (closed), every
// later use says so, and the connection opens again once the server is back.
#include "AdoTestSupport.h"

#include "platform/Exception.h"
#include "platform/ado/AdoCommand.h"

using namespace Qt::StringLiterals;

namespace {

void ExpectLost(AdoConnection &connection)
{
  EXPECT_TRUE(connection.Lost());
  EXPECT_EQ(connection.State(), adStateClosed);
  EXPECT_FALSE(connection.InTransaction());
  // Every later use says why, without reaching the driver.
  try {
    connection.Execute(u"select 1"_s);
    ADD_FAILURE() << "no exception";
  } catch (const TcException &e) {
    EXPECT_EQ(e.Message(), QString::fromLatin1(AdoConnectionLostText));
  }
  EXPECT_EQ(connection.Errors().Item(0).SQLState, u"08S01"_s);
  AdoCommand command;
  command.SetActiveConnection(&connection);
  command.SetCommandText(u"select 1"_s);
  EXPECT_THROW(command.Execute(), TcException);
  EXPECT_THROW(connection.BeginTrans(), TcException);
}

void ExpectWorking(AdoConnection &connection)
{
  EXPECT_FALSE(connection.Lost());
  EXPECT_TRUE(connection.IsOpen());
  EXPECT_EQ(connection.Execute(u"select 41 + 1"_s)->Fields().Item(0).Value().toInt(), 42);
}

TEST(AdoLostConnection, ServerStoppedMidQueryWhileIdleOrDuringAnAsynchronousOpen)
{
  testenv::PrivatePostgres server;
  TABULEX_REQUIRE_PRIVATE_POSTGRES(server);
  AdoConnection connection;
  connection.Open(server.ConnectionString());

  // An ordinary failure leaves the connection as it was.
  EXPECT_THROW(connection.Execute(u"select * from no_such_table"_s), TcException);
  ExpectWorking(connection);

  // Mid-query, inside a transaction.
  connection.BeginTrans();
  {
    testenv::HaltSoon halter(server);
    EXPECT_THROW(connection.Execute(u"select pg_sleep(60)"_s), TcException);
    ASSERT_TRUE(halter.Join()) << server.Error().toStdString();
  }
  // The server ends the session as it shuts down (57P01), or the driver
  // finds the link gone (class 08).
  const QString state = connection.Errors().Item(0).SQLState;
  EXPECT_TRUE(state == u"57P01"_s || state.startsWith(u"08"_s)) << state.toStdString();
  ExpectLost(connection);
  ASSERT_TRUE(server.Resume()) << server.Error().toStdString();
  connection.Open(server.ConnectionString());
  ExpectWorking(connection);

  // While idle: the server went away and came back between two statements.
  // The driver reports the first failure as a general error; it is the
  // driver's own knowledge of the dead session that marks it.
  ASSERT_TRUE(server.Restart()) << server.Error().toStdString();
  EXPECT_THROW(connection.Execute(u"select 1"_s), TcException);
  ExpectLost(connection);
  connection.Open(server.ConnectionString());
  ExpectWorking(connection);

  // An asynchronous open: its failure arrives through the completion.
  {
    testenv::HaltSoon halter(server);
    AdoRecordset recordset;
    recordset.Open(u"select pg_sleep(60)"_s, connection, adOpenStatic, adLockReadOnly, adAsyncExecute);
    QElapsedTimer timer;
    timer.start();
    while ((recordset.State() & adStateExecuting) && timer.elapsed() < 30000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_THROW(recordset.WaitForCompletion(), TcException);
    ASSERT_TRUE(halter.Join()) << server.Error().toStdString();
  }
  ExpectLost(connection);
  ASSERT_TRUE(server.Resume()) << server.Error().toStdString();
  connection.Open(server.ConnectionString());
  ExpectWorking(connection);
}

} // namespace
