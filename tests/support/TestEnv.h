#pragma once
#include <QString>

#include <memory>
#include <thread>

class QTemporaryDir;

using namespace Qt::StringLiterals;

namespace testenv {

// A fresh folder for one test's files, removed with the test run.
QString scratchDir();

// The ODBC connection string of the private PostgreSQL cluster that the test
// command starts, or empty when none runs. requirePostgres() fails the test
// under CI when it is missing and skips it elsewhere.
QString postgresConnectionString();
bool postgresRequired();

// Stops the test command's PostgreSQL cluster (TABULEX_PG_DIR) as a fast
// shutdown does, ending every session, or starts it again as it was started
// (scripts/pg.sh pause and resume). Every other test loses the server
// meanwhile: a test that does this has "ServerStop" in its name, and ctest
// runs such tests alone. An empty result is success, else the failure.
QString pausePostgres();
QString resumePostgres();

// Creates the sample database at path, as scripts/make-sample-db.sh does for
// the run command; returns path. A failure fails the calling test.
QString makeSampleDatabase(const QString &path);

// A server on 127.0.0.1 that takes connections and never answers: the
// kernel completes the handshake of a listening socket nobody accepts from,
// so a client waits for a reply that does not come.
class SilentServer final
{
public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer &) = delete;
  SilentServer &operator=(const SilentServer &) = delete;

  int Port() const { return m_port; }
  // A PostgreSQL connection string aimed at it, with a password.
  QString PostgresConnectionString(const QString &password = u"s3cret-pw"_s) const;

private:
  int m_socket = -1;
  int m_port = 0;
};

// A PostgreSQL cluster of the test's own, for tests that stop and start the
// server: the shared cluster serves the tests that run beside them. Starting
// takes a few seconds (scripts/pg.sh); the destructor stops and removes it.
class PrivatePostgres final
{
public:
  PrivatePostgres();
  ~PrivatePostgres();
  PrivatePostgres(const PrivatePostgres &) = delete;
  PrivatePostgres &operator=(const PrivatePostgres &) = delete;

  // Empty when the cluster could not be started (Error says why).
  const QString &ConnectionString() const { return m_connectionString; }
  const QString &Error() const { return m_error; }
  // The server stops (fast shutdown: sessions are ended) and starts again on
  // the same port; false, with Error, when the script failed.
  bool Halt();
  bool Resume();
  // Halt then Resume: every open session is ended, the server is back.
  bool Restart() { return Halt() && Resume(); }

private:
  bool Run(const QString &command, QString *output = nullptr);

  std::unique_ptr<QTemporaryDir> m_dir;
  QString m_connectionString;
  QString m_error;
};

// Stops the server (Halt) from a thread of its own 1.5 seconds after it was
// made, while the test runs a statement that takes longer; Join (also the
// destructor) waits for it and says whether the server stopped.
class HaltSoon final
{
public:
  explicit HaltSoon(PrivatePostgres &server);
  ~HaltSoon() { Join(); }
  HaltSoon(const HaltSoon &) = delete;
  HaltSoon &operator=(const HaltSoon &) = delete;
  bool Join();

private:
  bool m_halted = false;
  std::thread m_thread;
};

} // namespace testenv

// Use at the top of a test that starts a PrivatePostgres: fails under CI when
// it could not start, skips elsewhere.
#define TABULEX_REQUIRE_PRIVATE_POSTGRES(server)                                                             \
  do {                                                                                                       \
    if ((server).ConnectionString().isEmpty()) {                                                             \
      if (testenv::postgresRequired())                                                                       \
        FAIL() << "no private PostgreSQL cluster: " << (server).Error().toStdString();                       \
      GTEST_SKIP() << "no private PostgreSQL cluster: " << (server).Error().toStdString();                   \
    }                                                                                                        \
  } while (0)

// Use at the top of a test that needs PostgreSQL.
#define TABULEX_REQUIRE_POSTGRES()                                                                           \
  do {                                                                                                       \
    if (testenv::postgresConnectionString().isEmpty()) {                                                     \
      if (testenv::postgresRequired())                                                                       \
        FAIL()                                                                                               \
            << "TABULEX_PG_ODBC is not set; run the tests through scripts/test.sh or scripts/test-one.sh";   \
      GTEST_SKIP() << "no PostgreSQL cluster (TABULEX_PG_ODBC unset): run it through scripts/test-one.sh";   \
    }                                                                                                        \
  } while (0)
