// Connection strings as the wizard and the connection-string dialog build and
// show them, and Test Connection on its worker thread against real drivers: a
// SQLite file, the private PostgreSQL server, a missing driver and a server
// that never answers.
#include "engine/running/ConnectionString.h"
#include "engine/running/TestConnection.h"

#include "support/TestEnv.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

TEST(ConnectionString, ValuesAreQuotedSoTheyReadBackAsTheyWere)
{
  const struct
  {
    QString value;
    QString written;
  } cases[] = {
      {u"plain"_s, u"plain"_s},
      {u"PostgreSQL Unicode"_s, u"PostgreSQL Unicode"_s},
      {u"a;Uid=admin"_s, u"{a;Uid=admin}"_s},
      {u"x}y"_s, u"{x}}y}"_s},
      {u"{braced}"_s, u"{{braced}}}"_s},
      {u" lead"_s, u"{ lead}"_s},
      {u"k=v"_s, u"{k=v}"_s},
      {u"Ελλάδα"_s, u"Ελλάδα"_s},
      {QString(), QString()},
  };
  for (const auto &c : cases) {
    const QString text = BuildOdbcConnectionString({{u"Driver"_s, u"SQLite3"_s}, {u"Database"_s, c.value}});
    EXPECT_EQ(text, u"Driver=SQLite3;Database=%1;"_s.arg(c.written)) << c.value.toStdString();
    const QList<AdoConnectionItem> back = AdoParseConnectionString(text);
    ASSERT_EQ(back.size(), 2) << c.value.toStdString();
    EXPECT_EQ(back[1].value, c.value);
  }
  for (const QString &key : {u"PWD"_s, u"pwd"_s, u"Password"_s, u" password "_s})
    EXPECT_TRUE(IsPasswordKey(key)) << key.toStdString();
  EXPECT_FALSE(IsPasswordKey(u"Uid"_s));
  for (const QString &key : {u""_s, u"a;b"_s, u"a=b"_s, u"{a}"_s, u" a"_s, u"a "_s})
    EXPECT_FALSE(IsValidConnectionKey(key)) << key.toStdString();
  EXPECT_TRUE(IsValidConnectionKey(u"Trusted Connection"_s));
}

TEST(ConnectionString, PasswordsAreMaskedAndTheMaskGivesTheValueBack)
{
  const QString shown = u"Driver={PostgreSQL Unicode};Server=h;Uid=u;Pwd={se;cret};"_s;
  const QString masked = MaskPasswords(shown);
  EXPECT_EQ(masked, u"Driver=PostgreSQL Unicode;Server=h;Uid=u;Pwd=********;"_s);
  EXPECT_FALSE(masked.contains(u"cret"_s));
  EXPECT_EQ(MaskPasswords(u"Driver=SQLite3;Pwd=;"_s), u"Driver=SQLite3;Pwd=;"_s) << "nothing to hide";

  // The user edits the masked text: the mask keeps the password, a new value replaces it.
  const QList<AdoConnectionItem> from = AdoParseConnectionString(shown);
  QList<AdoConnectionItem> kept = RestorePasswords(
      AdoParseConnectionString(u"Driver=PostgreSQL Unicode;Server=other;PWD=********;"_s), from);
  EXPECT_EQ(AdoConnectionItemValue(kept, u"Pwd"_s), u"se;cret"_s);
  EXPECT_EQ(AdoConnectionItemValue(kept, u"Server"_s), u"other"_s);
  kept = RestorePasswords(AdoParseConnectionString(u"Pwd=new;"_s), from);
  EXPECT_EQ(AdoConnectionItemValue(kept, u"Pwd"_s), u"new"_s);
}

// A key given twice is masked twice, and each mask gives back the value at
// its own place.
TEST(ConnectionString, APasswordKeyGivenTwiceKeepsBothValues)
{
  const QString shown = u"Driver=X;PWD=first;Uid=u;pwd={sec;ond};Password=third;"_s;
  const QString masked = MaskPasswords(shown);
  EXPECT_EQ(masked, u"Driver=X;PWD=********;Uid=u;pwd=********;Password=********;"_s);
  const QList<AdoConnectionItem> from = AdoParseConnectionString(shown);
  const QList<AdoConnectionItem> back = RestorePasswords(AdoParseConnectionString(masked), from);
  EXPECT_EQ(BuildOdbcConnectionString(back), BuildOdbcConnectionString(from));
  // Only the second one edited.
  const QList<AdoConnectionItem> edited = RestorePasswords(
      AdoParseConnectionString(u"Driver=X;PWD=********;Uid=u;pwd=new;Password=********;"_s), from);
  EXPECT_EQ(BuildOdbcConnectionString(edited), u"Driver=X;PWD=first;Uid=u;pwd=new;Password=third;"_s);
}

// A failure text hides the password where it quotes the connection string,
// and nowhere else: the server's own words stay readable and do not show
// which characters the password holds.
TEST(ConnectionString, AFailureTextHidesThePasswordOnlyWhereItQuotesTheString)
{
  struct Case
  {
    const char *label;
    QString connectionString;
    QString message;
    QString shown;
  };
  const Case cases[] = {
      {"one-letter password in the server's words", u"Driver=X;Uid=u;Pwd=a;"_s,
       u"password authentication failed for user \"u\""_s,
       u"password authentication failed for user \"u\""_s},
      {"the string quoted", u"Driver=X;Uid=u;Pwd=a;"_s, u"cannot open Driver=X;Uid=u;Pwd=a; (no server)"_s,
       u"cannot open Driver=X;Uid=u;Pwd=********; (no server)"_s},
      {"braced value quoted", u"Driver=X;Pwd={se;cret};"_s, u"bad string Driver=X;Pwd={se;cret};"_s,
       u"bad string Driver=X;Pwd=********;"_s},
      {"key spelled otherwise, blanks around =", u"Driver=X;PWD=s3cret;"_s,
       u"attributes: password = s3cret"_s, u"attributes: password = ********"_s},
      {"the value alone is the server's text", u"Driver=X;Pwd=se;cret;"_s, u"login for se refused"_s,
       u"login for se refused"_s},
      {"a longer value that begins with it", u"Driver=X;Pwd=ab;"_s, u"Pwd=abc;"_s, u"Pwd=abc;"_s},
  };
  for (const Case &c : cases)
    EXPECT_EQ(HidePasswordValues(c.message, c.connectionString), c.shown) << c.label;
}

// Waits as a window does, then gives the outcome.
TcTestConnection::TeOutcome RunTest(TcTestConnection &test, qint64 *elapsed = nullptr)
{
  QElapsedTimer clock;
  clock.start();
  test.Start();
  EXPECT_TRUE(test.Wait(30000));
  if (elapsed)
    *elapsed = clock.elapsed();
  return test.Outcome();
}

TEST(TestConnection, ASqliteFileOpensAndAMissingDriverFailsWithTheDriverManagersText)
{
  const QString dir = testenv::scratchDir();
  TcTestConnection opens(u"Driver=SQLite3;Database=%1/t.db;"_s.arg(dir), 15);
  EXPECT_EQ(opens.Outcome(), TcTestConnection::etoRunning);
  EXPECT_EQ(RunTest(opens), TcTestConnection::etoSucceeded);
  EXPECT_TRUE(opens.ErrorText().isEmpty());

  TcTestConnection refused(u"Driver=SQLite3;Database=%1/missing.db;NoCreat=1;"_s.arg(dir), 15);
  EXPECT_EQ(RunTest(refused), TcTestConnection::etoFailed);
  EXPECT_FALSE(refused.ErrorText().isEmpty());

  TcTestConnection missing(u"Driver={No Such Driver};Pwd=hidden-pw;"_s, 15);
  EXPECT_EQ(RunTest(missing), TcTestConnection::etoFailed);
  EXPECT_FALSE(missing.ErrorText().isEmpty());
  EXPECT_FALSE(missing.ErrorText().contains(u"hidden-pw"_s));
}

TEST(TestConnection, ASilentServerFailsAfterTheTimeoutWithoutShowingThePassword)
{
  const testenv::SilentServer server;
  TcTestConnection test(server.PostgresConnectionString(u"s3cret-pw"_s), 2);
  qint64 elapsed = 0;
  EXPECT_EQ(RunTest(test, &elapsed), TcTestConnection::etoFailed);
  EXPECT_LT(elapsed, 10000);
  EXPECT_FALSE(test.ErrorText().contains(u"s3cret-pw"_s)) << test.ErrorText().toStdString();
}

TEST(TestConnection, ThePostgresServerTakesTheRightPasswordAndRefusesAWrongOne)
{
  TABULEX_REQUIRE_POSTGRES();
  const QString good = testenv::postgresConnectionString();
  TcTestConnection opens(good, 15);
  EXPECT_EQ(RunTest(opens), TcTestConnection::etoSucceeded);

  QList<AdoConnectionItem> items = AdoParseConnectionString(good);
  AdoSetConnectionItem(items, u"PWD"_s, u"wrong-pw-123"_s);
  TcTestConnection refused(BuildOdbcConnectionString(items), 15);
  EXPECT_EQ(RunTest(refused), TcTestConnection::etoFailed);
  EXPECT_FALSE(refused.ErrorText().isEmpty());
  EXPECT_FALSE(refused.ErrorText().contains(u"wrong-pw-123"_s)) << refused.ErrorText().toStdString();
}

// A test abandoned while its server is silent ends on its own.
TEST(TestConnection, DestroyingARunningTestDoesNotWait)
{
  const testenv::SilentServer server;
  QElapsedTimer clock;
  clock.start();
  {
    TcTestConnection test(server.PostgresConnectionString(), 2);
    test.Start();
  }
  EXPECT_LT(clock.elapsed(), 1000);
  // The worker still talks to the server: give it its timeout before the
  // server goes, so the test ends as a window's would.
  std::this_thread::sleep_for(std::chrono::seconds(3));
}

} // namespace
