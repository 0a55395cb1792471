#pragma once
#include <QString>

using namespace Qt::StringLiterals;

namespace testenv {

// A fresh folder for one test's files, removed with the test run.
QString scratchDir();

// The ODBC connection string of the private PostgreSQL cluster that the test
// command starts, or empty when none runs. requirePostgres() fails the test
// under CI when it is missing and skips it elsewhere.
QString postgresConnectionString();
bool postgresRequired();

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

} // namespace testenv

// Use at the top of a test that needs PostgreSQL.
#define TABULEX_REQUIRE_POSTGRES()                                                                           \
  do {                                                                                                       \
    if (testenv::postgresConnectionString().isEmpty()) {                                                     \
      if (testenv::postgresRequired())                                                                       \
        FAIL() << "TABULEX_PG_ODBC is not set; run the tests through scripts/test.sh";                       \
      GTEST_SKIP() << "no PostgreSQL cluster (TABULEX_PG_ODBC unset)";                                       \
    }                                                                                                        \
  } while (0)
