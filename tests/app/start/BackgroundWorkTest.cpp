/*
 * Checks the bounded wait on the global thread pool from both sides: the callback gets the status
 * only if work is still running when the time is up.
 */
#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>

#include <optional>

#include "app/start/BackgroundWork.h"

namespace qvn::app {
namespace {

using namespace std::chrono_literals;

TEST(BackgroundWorkTest, WorkThatOutlastsTheBoundIsLeftBehind) {
  // An upload that hangs until the test lets it go.
  QSemaphore hung;
  QThreadPool::globalInstance()->start([&hung] { hung.acquire(); });
  std::optional<int> left;
  finishBackgroundWork(3, 50ms, [&](int status) { left = status; });
  EXPECT_EQ(left, 3);
  // The task holds a reference to this local semaphore and occupies the shared pool, so it must
  // end before the test returns.
  hung.release();
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
}

TEST(BackgroundWorkTest, FinishedWorkLetsTheProcessEndNormally) {
  QThreadPool::globalInstance()->start([] {});
  std::optional<int> left;
  finishBackgroundWork(0, 10s, [&](int status) { left = status; });
  EXPECT_EQ(left, std::nullopt);
}

}  // namespace
}  // namespace qvn::app
