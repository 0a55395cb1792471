#pragma once
// What the tests that stop the shared PostgreSQL server share ("ServerStop"
// in their names; see testenv::pausePostgres).
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace testenv {

// Starts the server again however the test ends, once paused is set.
struct ResumePostgresAtEnd
{
  bool paused = false;
  ~ResumePostgresAtEnd()
  {
    if (paused) {
      const QString failure = resumePostgres();
      EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    }
  }
};

} // namespace testenv
