// Test entry shared by the headless test executables. Every run gets its own
// settings and data folders so that tests never touch the user's.
#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
  QTemporaryDir home;
  for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    const QByteArray dir = (home.path() + "/" + var).toLocal8Bit();
    qputenv(var, dir);
  }
  // Qt's test mode puts data and settings under ~/.qttest whatever XDG says:
  // without a home of its own, a run would open a schema cache another run
  // left for a server that happened to get the same port.
  qputenv("HOME", home.path().toLocal8Bit());
  std::setlocale(LC_ALL, "");
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Morrowlane Software");
  QCoreApplication::setApplicationName("Tabulex");
  QStandardPaths::setTestModeEnabled(true);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
