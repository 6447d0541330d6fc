// GoogleTest main for tests that need a QApplication. ctest's ENVIRONMENT does not reach test
// discovery, so the offscreen platform is chosen here unless the caller asked for a display and
// there is one: outside a desktop session, desktop tests then skip instead of aborting.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  const bool display =
      std::getenv("QVN_TEST_DISPLAY") != nullptr && std::getenv("DISPLAY") != nullptr;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && !display) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
