// A connection whose server goes away, on a PostgreSQL cluster of the test's
// own: the connection counts as lost, the runner and reverse engineering stop
// there and say so, and the next EnsureConnected connects again through the
// profile, with the login only when the profile asks for one.
#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "engine/instances/ReverseEngineer.h"
#include "engine/running/Connection.h"
#include "engine/running/Execute.h"
#include "foundation/PreferenceLib.h"
#include "platform/Exception.h"
#include "support/TestEnv.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct LoginHookGuard
{
  ~LoginHookGuard() { TcConnection::SetLoginHook({}); }
};

class LostConnection : public testing::Test
{
protected:
  void SetUp() override
  {
    TABULEX_REQUIRE_PRIVATE_POSTGRES(m_server);
    m_connection.SetConnectionString(m_server.ConnectionString());
    m_connection.SetOnLog([this](const QString &text, quint8, double) {
      m_log << text;
      return 0;
    });
    ASSERT_TRUE(m_connection.Connect());
  }

  // Runs the script while the server stops a moment after it started.
  bool RunWhileTheServerStops(TcExecute &runner, const QString &script, TcStringOutput &output)
  {
    testenv::HaltSoon halter(m_server);
    const bool result = runner.Execute(script, &output);
    EXPECT_TRUE(halter.Join()) << m_server.Error().toStdString();
    return result;
  }

  void Restart() { ASSERT_TRUE(m_server.Restart()) << m_server.Error().toStdString(); }

  testenv::PrivatePostgres m_server;
  TcConnection m_connection;
  QStringList m_log;
};

TEST_F(LostConnection, TheRunStopsAtTheLostStatementAndTheNextActionConnectsAgain)
{
  LoginHookGuard guard;
  int logins = 0;
  TcConnection::SetLoginHook([&](TcConnection &connection, TcPreference &) {
    ++logins;
    connection.SetConnectionString(m_server.ConnectionString());
    return true;
  });
  m_connection.SetLoginPrompt(false);
  ASSERT_TRUE(m_connection.BeginTrans());

  TcExecute runner;
  runner.SetConnection(&m_connection);
  TcStringOutput output;
  const bool result =
      RunWhileTheServerStops(runner, u"select 1 as first; select pg_sleep(60); select 2 as third"_s, output);
  EXPECT_FALSE(result);
  const QString text = output.Text();
  // The first statement's result, then the failure and what it means; the
  // third statement never ran.
  EXPECT_EQ(text.count(u"(1 row)"_s), 1) << text.toStdString();
  EXPECT_TRUE(text.contains(u"Error Executing [select pg_sleep(60)]"_s)) << text.toStdString();
  EXPECT_TRUE(text.trimmed().endsWith(ConnectionLostMessage)) << text.toStdString();
  EXPECT_FALSE(text.contains(u"third"_s)) << text.toStdString();
  EXPECT_FALSE(m_log.contains(u"select 2 as third"_s));

  EXPECT_TRUE(m_connection.ConnectionLost());
  EXPECT_FALSE(m_connection.GetConnected());
  EXPECT_FALSE(m_connection.InTransaction());
  // Nothing connects again until an action asks for it.
  EXPECT_FALSE(m_connection.EnsureConnected(false));
  // While the server is away, connecting again fails with the driver's text.
  EXPECT_THROW(m_connection.EnsureConnected(true), TcException);
  EXPECT_FALSE(m_connection.GetConnected());

  // The profile needs no login: its connection string connects again.
  ASSERT_TRUE(m_server.Resume()) << m_server.Error().toStdString();
  m_log.clear();
  EXPECT_TRUE(m_connection.EnsureConnected(true));
  EXPECT_EQ(logins, 0);
  EXPECT_FALSE(m_connection.ConnectionLost());
  EXPECT_EQ(m_log, QStringList{u"Connected"_s});
  TcStringOutput again;
  EXPECT_TRUE(runner.Execute(u"select 3 as back"_s, &again)) << again.Text().toStdString();
  EXPECT_TRUE(again.Text().contains(u"(1 row)"_s));

  // The profile asks for a login: the next action goes through it.
  m_connection.SetLoginPrompt(true);
  Restart();
  TcStringOutput failed;
  EXPECT_FALSE(runner.Execute(u"select 4; select 5"_s, &failed));
  EXPECT_TRUE(failed.Text().trimmed().endsWith(ConnectionLostMessage)) << failed.Text().toStdString();
  EXPECT_TRUE(m_connection.ConnectionLost());
  EXPECT_TRUE(m_connection.EnsureConnected(true));
  EXPECT_EQ(logins, 1);
  EXPECT_TRUE(m_connection.GetConnected());

  // Disconnecting a lost connection frees it without a log entry.
  Restart();
  TcStringOutput third;
  EXPECT_FALSE(runner.Execute(u"select 6"_s, &third));
  m_log.clear();
  EXPECT_FALSE(m_connection.Disconnect());
  EXPECT_TRUE(m_log.isEmpty());
}

TEST_F(LostConnection, ReverseEngineeringEndsWithTheLostMessage)
{
  TcMetaData definition(nullptr);
  definition.LoadFromFile(QCoreApplication::applicationDirPath() + u"/postgresql.xml"_s);
  ASSERT_FALSE(definition.GetIsEmpty());
  definition.SetConnection(&m_connection);
  Restart();

  TcData root(nullptr);
  root.SetMetaData(&definition);
  try {
    ReverseEngineer(&definition, &root, 0, {});
    FAIL() << "the walk went on without its connection";
  } catch (const TcException &failure) {
    EXPECT_EQ(failure.Message(), ConnectionLostMessage);
  }
  EXPECT_TRUE(m_connection.ConnectionLost());
}

} // namespace
