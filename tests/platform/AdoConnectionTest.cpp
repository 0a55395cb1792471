// Connection: opening, errors, transactions, the driver lists and the
// password-free connection string.
#include "AdoTestSupport.h"

#include "platform/Exception.h"
#include "platform/ado/AdoCommand.h"
#include "platform/ado/AdoDataLink.h"

#include <QElapsedTimer>
#include <QFile>

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace {

// Adds nothing to AdoDriverTest: each test uses the fixture's m_connection, m_connectionString,
// Table, Query and IsPostgres, and branches on IsPostgres() where SQLite answers differently.
class AdoConnectionTest : public AdoDriverTest
{
};
ADO_BOTH_DRIVERS(AdoConnectionTest);

TEST_P(AdoConnectionTest, FailedStatementFillsErrorsWithStateAndText)
{
  // The list is cleared first, so Item(0) below can only be this statement's error and not one
  // left over from setup.
  m_connection->Errors().Clear();
  try {
    m_connection->Execute(u"select * from no_such_table_here"_s);
    // Reached only if Execute returned normally; FAIL() ends the test there.
    FAIL() << "no exception";
  } catch (const TcException &e) {
    EXPECT_TRUE(e.Message().contains(QLatin1String("no_such_table_here"))) << e.Message().toStdString();
  }
  // ASSERT stops the test before Item(0) is read from an empty list.
  ASSERT_GE(m_connection->Errors().Count(), 1);
  const AdoError error = m_connection->Errors().Item(0);
  // An SQLSTATE is five characters on both drivers, whatever its value.
  EXPECT_EQ(error.SQLState.size(), 5);
  // PostgreSQL passes on the server's own state for the missing table, while the SQLite driver
  // reports HY000.
  EXPECT_EQ(error.SQLState, IsPostgres() ? u"42P01"_s : u"HY000"_s);
  EXPECT_TRUE(error.Description.contains(QLatin1String("no_such_table_here")));
  // The connection goes on working, and does not count as lost.
  EXPECT_FALSE(m_connection->Lost());
  // A further query on the same connection shows that the failure left the session usable.
  auto rs = m_connection->Execute(u"select 1"_s);
  EXPECT_EQ(rs->Fields().Item(0).Value().toInt(), 1);
}

TEST_P(AdoConnectionTest, ClosedConnectionRaisesNotConnected)
{
  // Once closed, Execute must throw and leave 08003 at the head of Errors.
  m_connection->Close();
  EXPECT_EQ(m_connection->State(), adStateClosed);
  EXPECT_THROW(m_connection->Execute(u"select 1"_s), TcException);
  EXPECT_EQ(m_connection->Errors().Item(0).SQLState, u"08003"_s);
  // A command bound to the closed connection fails as well, with the fixed message "Not
  // connected.".
  AdoCommand command;
  command.SetActiveConnection(m_connection.get());
  command.SetCommandText(u"select 1"_s);
  try {
    command.Execute();
    FAIL() << "no exception";
  } catch (const TcException &e) {
    EXPECT_EQ(e.Message(), u"Not connected."_s);
  }
}

TEST_P(AdoConnectionTest, CloseClosesOpenRecordsets)
{
  // Two rows, so the recordset is open and not yet at Eof when the connection closes under it.
  auto rs = Query(u"select 1 union all select 2"_s);
  EXPECT_FALSE(rs->Eof());
  m_connection->Close();
  EXPECT_EQ(rs->State(), adStateClosed);
  EXPECT_TRUE(rs->Eof());
  EXPECT_THROW(rs->MoveNext(), TcException);
}

TEST_P(AdoConnectionTest, CommitKeepsAndRollbackDiscards)
{
  Table(u"ado_tx"_s, u"(id integer primary key)"_s);
  // The first BeginTrans returns 1; a second one while a transaction is open throws, so
  // transactions do not nest here.
  EXPECT_EQ(m_connection->BeginTrans(), 1);
  EXPECT_THROW(m_connection->BeginTrans(), TcException);
  m_connection->Execute(u"insert into ado_tx values (1)"_s);
  m_connection->CommitTrans();
  EXPECT_FALSE(m_connection->InTransaction());
  // Row 2 is rolled back, so the count below is 1, which is only the committed row 1.
  m_connection->BeginTrans();
  m_connection->Execute(u"insert into ado_tx values (2)"_s);
  m_connection->RollbackTrans();
  auto rs = m_connection->Execute(u"select count(*) from ado_tx"_s);
  EXPECT_EQ(rs->Fields().Item(0).Value().toInt(), 1);
  EXPECT_THROW(m_connection->CommitTrans(), TcException); // none open
}

TEST_P(AdoConnectionTest, FailedCommitIsReportedAndCanBeRolledBack)
{
  if (!IsPostgres()) {
    // SQLite checks deferred foreign keys at commit when they are switched on.
    m_connection->Open(m_connectionString + u";FKSupport=1"_s);
  }
  // The child points at a parent that does not exist; because the key is deferred, the insert
  // succeeds and the check fires only at CommitTrans.
  Table(u"ado_parent"_s, u"(id integer primary key)"_s);
  Table(u"ado_child"_s, u"(p integer references ado_parent(id) deferrable initially deferred)"_s);
  m_connection->BeginTrans();
  m_connection->Execute(u"insert into ado_child values (99)"_s);
  // The failed commit must throw, fill Errors (23503 on PostgreSQL, HY000 on SQLite) and leave the
  // transaction open, so RollbackTrans still has something to end.
  EXPECT_THROW(m_connection->CommitTrans(), TcException);
  ASSERT_GE(m_connection->Errors().Count(), 1);
  EXPECT_EQ(m_connection->Errors().Item(0).SQLState, IsPostgres() ? u"23503"_s : u"HY000"_s);
  EXPECT_TRUE(m_connection->InTransaction());
  m_connection->RollbackTrans();
  // A count of 0 shows that the rollback removed the orphan row.
  auto rs = m_connection->Execute(u"select count(*) from ado_child"_s);
  EXPECT_EQ(rs->Fields().Item(0).Value().toInt(), 0);
}

TEST(AdoConnection, OpenFailureThrowsWithDriverText)
{
  AdoConnection connection;
  // No installed driver has this name, so Open fails, fills Errors and leaves the state closed.
  EXPECT_THROW(connection.Open(u"Driver={No Such Driver Anywhere};"_s), TcException);
  EXPECT_GE(connection.Errors().Count(), 1);
  EXPECT_EQ(connection.State(), adStateClosed);
}

TEST(AdoConnection, ASilentServerEndsTheOpenAfterTheConnectionTimeout)
{
  const testenv::SilentServer server;
  AdoConnection connection;
  EXPECT_EQ(connection.ConnectionTimeout(), 15) << "ADO's default";
  // The timeout starts at 15 seconds and is cut to 2 here, so Open must give up on the silent
  // server instead of waiting.
  connection.SetConnectionTimeout(2);
  QElapsedTimer clock;
  clock.start();
  EXPECT_THROW(connection.Open(server.PostgresConnectionString()), TcException);
  // The 10-second bound is five times the 2-second timeout but below the 15-second default, so an
  // Open that ignored the setting would fail here.
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_EQ(connection.State(), adStateClosed);
}

TEST(AdoConnection, SqliteCreatesMissingFileUnlessNoCreat)
{
  const QString dir = testenv::scratchDir();
  AdoConnection refused;
  // With NoCreat=1, Open refuses the missing a.db; without it, b.db is created on disk.
  EXPECT_THROW(refused.Open(u"Driver=SQLite3;Database=%1/a.db;NoCreat=1"_s.arg(dir)), TcException);
  AdoConnection created;
  created.Open(u"Driver=SQLite3;Database=%1/b.db"_s.arg(dir));
  EXPECT_TRUE(created.IsOpen());
  EXPECT_TRUE(QFile::exists(dir + u"/b.db"_s));
}

// SQLite's allocation statistics are off in the library the driver uses
// (they take a lock on every allocation): a connection's allocations are
// not counted. The library is loaded for that alone: its names stay out of
// the program's global scope, where they would come before those of a
// driver or library that carries a copy of SQLite of its own.
TEST(AdoConnection, SqliteKeepsNoAllocationStatisticsAndItsNamesStayPrivate)
{
  const QString dir = testenv::scratchDir();
  AdoConnection connection;
  // A table and a row are written first, so the connection has certainly allocated memory before
  // the counters are read.
  connection.Open(u"Driver=SQLite3;Database=%1/statistics.db"_s.arg(dir));
  connection.Execute(u"CREATE TABLE t (a TEXT)"_s);
  connection.Execute(u"INSERT INTO t VALUES ('counted?')"_s);
  // RTLD_NOLOAD returns a handle only when libsqlite3.so.0 is already in the process, so this does
  // not load it; the reference it adds is dropped by dlclose below.
  void *library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << "the driver's SQLite is loaded";
  using Status = int (*)(int, long long *, long long *, int);
  // sqlite3_status64 takes an operation, pointers for the current and the highest value, and a
  // reset flag, and returns 0 on success.
  const auto status = reinterpret_cast<Status>(dlsym(library, "sqlite3_status64"));
  ASSERT_NE(status, nullptr);
  constexpr int MemoryUsed = 0; // SQLITE_STATUS_MEMORY_USED
  long long current = -1;
  long long highest = -1;
  // Both values start at -1, so reading 0 shows that the call wrote them and that nothing was
  // counted.
  EXPECT_EQ(status(MemoryUsed, &current, &highest, 0), 0);
  EXPECT_EQ(current, 0);
  EXPECT_EQ(highest, 0);
  dlclose(library);
  // RTLD_DEFAULT searches the program's global scope, so a null result for both names means
  // nothing loaded there exports them.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "sqlite3_config"), nullptr);
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "sqlite3_open_v2"), nullptr);
}

TEST(AdoConnection, InstalledDriversIncludeBoth)
{
  QStringList names;
  for (const AdoDriverInfo &driver : AdoInstalledDrivers())
    names << driver.name;
  EXPECT_TRUE(names.contains(u"SQLite3"_s)) << names.join(',').toStdString();
  EXPECT_TRUE(names.contains(u"PostgreSQL Unicode"_s)) << names.join(',').toStdString();
  AdoDataSources(); // must not fail without any data source
}

TEST(AdoConnection, HidePasswordRemovesEveryPasswordItem)
{
  // Each output is the string rebuilt from its parsed items. Keys are matched without regard to
  // case, and a braced value such as {a;b}}c} is one item, removed whole. Braces around plain
  // values drop, a trailing ';' is added, and spaces around '=' go, as in "pwd = s;Uid=u" giving
  // "Uid=u;".
  struct Case
  {
    QString in;
    QString out;
  } cases[] = {
      {"Driver={PostgreSQL Unicode};Server=h;Uid=u;Pwd=secret;", "Driver=PostgreSQL Unicode;Server=h;Uid=u;"},
      {"DSN=x;PASSWORD={a;b}}c};Port=5", "DSN=x;Port=5;"},
      {"Database=/tmp/x.db", "Database=/tmp/x.db;"},
      {"pwd = s;Uid=u", "Uid=u;"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(AdoHidePassword(c.in), c.out) << c.in.toStdString();
    EXPECT_FALSE(AdoHidePassword(c.in).contains(QLatin1String("secret")));
  }
  // Inside braces, "}}" stands for one "}" and ";" belongs to the value, so A is x;}y and there
  // are two items. Parsing the rebuilt string gives the same value back, so the builder quotes it
  // again.
  const QList<AdoConnectionItem> items = AdoParseConnectionString(u"A={x;}}y};B=2"_s);
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].value, u"x;}y"_s);
  EXPECT_EQ(AdoParseConnectionString(AdoBuildConnectionString(items))[0].value, u"x;}y"_s);
}

TEST(AdoConnection, CompletedPostgresStringEchoesPasswordButHiddenCopyDoesNot)
{
  TABULEX_REQUIRE_POSTGRES();
  AdoConnection connection;
  connection.Open(testenv::postgresConnectionString());
  // After Open, ConnectionString() is the completed string and carries PWD=; only the copy passed
  // through AdoHidePassword drops it. Both checks ignore case.
  EXPECT_TRUE(connection.ConnectionString().contains(QLatin1String("PWD="), Qt::CaseInsensitive));
  EXPECT_FALSE(
      AdoHidePassword(connection.ConnectionString()).contains(QLatin1String("PWD="), Qt::CaseInsensitive));
}

// The cluster asks for a password over TCP (scram-sha-256): a user and a
// password given beside the string are what logs in, and replace any the
// string holds.
TEST(AdoConnection, UserAndPasswordGivenBesideTheStringLogIn)
{
  TABULEX_REQUIRE_POSTGRES();
  // Uid and Pwd are read out of the configured string and must both be present. Every item with
  // either key is then removed, ignoring case, which gives bare with no credentials and withUser
  // with only the user.
  QList<AdoConnectionItem> items = AdoParseConnectionString(testenv::postgresConnectionString());
  const QString user = AdoConnectionItemValue(items, u"Uid"_s);
  const QString password = AdoConnectionItemValue(items, u"Pwd"_s);
  ASSERT_FALSE(user.isEmpty());
  ASSERT_FALSE(password.isEmpty());
  items.removeIf([](const AdoConnectionItem &item) {
    return item.key.compare(u"Uid"_s, Qt::CaseInsensitive) == 0 ||
           item.key.compare(u"Pwd"_s, Qt::CaseInsensitive) == 0;
  });
  const QString bare = AdoBuildConnectionString(items);
  const QString withUser = bare + u";Uid=%1"_s.arg(user);

  // A role whose password needs quoting in a connection string.
  const QString oddRole = u"tabulex_pw"_s, oddPassword = u"a;b}c={d"_s;
  AdoConnection admin;
  // The admin connection creates a role whose password holds ';', '}', '=' and '{'. Any role left
  // by an earlier run is dropped first, so the create cannot fail.
  admin.Open(testenv::postgresConnectionString());
  admin.Execute(u"drop role if exists %1"_s.arg(oddRole));
  admin.Execute(u"create role %1 login password 'a;b}c={d'"_s.arg(oddRole));

  // Each case opens with the string and, separately, a user and a password, and names the role
  // current_user must report. In the third case, for example, the string's Pwd=wrong loses to the
  // correct password given beside it.
  const struct
  {
    const char *label;
    QString text;
    QString user;
    QString password;
    QString loggedIn; // empty: refused
  } cases[] = {
      {"user in the string, password beside", withUser, {}, password, user},
      {"both beside", bare, user, password, user},
      {"a wrong password in the string is replaced", withUser + u";Pwd=wrong"_s, {}, password, user},
      {"a password that needs quoting", bare, oddRole, oddPassword, oddRole},
      {"no password", withUser, {}, {}, {}},
      {"a wrong password beside", withUser, {}, u"wrong"_s, {}},
  };
  for (const auto &c : cases) {
    AdoConnection connection;
    // Refused cases stop at the throw; no query runs on them.
    if (c.loggedIn.isEmpty()) {
      EXPECT_THROW(connection.Open(c.text, c.user, c.password), TcException) << c.label;
      continue;
    }
    // A throw in a case that should log in is reported with its label and message instead of
    // leaving the loop, so the later cases and the final drop role still run.
    try {
      connection.Open(c.text, c.user, c.password);
      EXPECT_EQ(connection.Execute(u"select current_user"_s)->Fields().Item(0).Value().toString(), c.loggedIn)
          << c.label;
    } catch (const TcException &failure) {
      ADD_FAILURE() << c.label << ": " << failure.Message().toStdString();
    }
  }
  admin.Execute(u"drop role %1"_s.arg(oddRole));
}

} // namespace
