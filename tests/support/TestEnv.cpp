#include "TestEnv.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace testenv {

namespace {
QTemporaryDir &runDir()
{
  static QTemporaryDir dir;
  return dir;
}
} // namespace

QString scratchDir()
{
  const QString path = runDir().path() + "/" + QUuid::createUuid().toString(QUuid::Id128);
  QDir().mkpath(path);
  return path;
}

QString postgresConnectionString()
{
  return qEnvironmentVariable("TABULEX_PG_ODBC");
}

bool postgresRequired()
{
  return !qEnvironmentVariable("CI").isEmpty() || !qEnvironmentVariable("TABULEX_REQUIRE_PG").isEmpty();
}

} // namespace testenv
