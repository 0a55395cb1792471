#pragma once
#include <QString>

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
