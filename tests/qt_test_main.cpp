// Test main for the window tests: a QApplication lives for the whole test program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery runs this program outside CTest's environment; never try a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt's file dialogs write what they remember into the user's configuration: a home of the
  // tests' own, removed at the end, so that none lands in the developer's.
  const QTemporaryDir home(QDir::tempPath() + QStringLiteral("/motion-export-test-home-XXXXXX"));
  if (!home.isValid()) return 1;
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
