// Runs the desktop program's tests inside one QApplication, with the
// settings store and the state folder redirected to temporary folders so
// that no test touches the user's own settings or autosaved work.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>

int main(int argc, char **argv) {
  QTemporaryDir config;
  setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
  // Autosaved copies likewise; a child process given its own keeps it.
  QTemporaryDir state;
  if (std::getenv("KESTREL_TEST_KEEP_STATE") == nullptr)
    setenv("XDG_STATE_HOME", state.path().toLocal8Bit().constData(), 1);
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
