// Test entry shared by the widget test executables: the same isolation as the
// headless main, with a QApplication on the offscreen platform so that no test
// needs a display.
#include <QApplication>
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
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  std::setlocale(LC_ALL, "");
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Morrowlane Software");
  QCoreApplication::setApplicationName("Tabulex");
  QStandardPaths::setTestModeEnabled(true);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
