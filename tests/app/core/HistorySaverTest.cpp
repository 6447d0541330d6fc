#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CoreFixture.h"
#include "Wait.h"
#include "app/core/HistorySaver.h"

namespace qvn::app {
namespace {

using test::CoreFixture;

SharedHistory historyOf(const std::string& id) {
  return {std::make_shared<const LocalThread>(
      LocalThread{id, "title " + id, std::nullopt, {}, Instant{}})};
}

// A disk that writes only when the test lets it: each write waits at the gate until opened.
class GatedDisk {
 public:
  void write(const std::vector<const LocalThread*>& threads) {
    std::unique_lock lock(mutex_);
    started_.push_back(threads.empty() ? "" : threads.front()->id);
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_ > 0; });
    --open_;
    written_.push_back(started_.back());
    threadIds_.push_back(std::this_thread::get_id());
    if (failNext_) {
      failNext_ = false;
      throw std::runtime_error("disk full");
    }
  }
  // Lets `count` more writes through.
  void open(int count = 1) {
    std::lock_guard lock(mutex_);
    open_ += count;
    changed_.notify_all();
  }
  void failNext() {
    std::lock_guard lock(mutex_);
    failNext_ = true;
  }
  bool waitForStarted(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return started_.size() >= count; });
  }
  std::vector<std::string> written() const {
    std::lock_guard lock(mutex_);
    return written_;
  }
  std::vector<std::thread::id> threads() const {
    std::lock_guard lock(mutex_);
    return threadIds_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> started_;
  std::vector<std::string> written_;
  std::vector<std::thread::id> threadIds_;
  int open_ = 0;
  bool failNext_ = false;
};

struct Saver {
  GatedDisk disk;
  std::vector<std::string> failures;
  HistorySaver saver{
      [this](const std::vector<const LocalThread*>& threads) { disk.write(threads); },
      [this](const std::exception_ptr& error) {
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          failures.push_back(e.what());
        }
      }};
};

// The interface thread hands the history over and goes on while the disk is busy; what comes
// meanwhile folds into one write of the newest history.
TEST(HistorySaverTest, OneWriteRunsAndTheSavesMeanwhileFoldIntoTheNewest) {
  Saver s;
  s.saver.save(historyOf("a"));  // returns although the disk has not written it
  ASSERT_TRUE(s.disk.waitForStarted(1));
  for (const char* id : {"b", "c", "d"}) s.saver.save(historyOf(id));
  EXPECT_TRUE(s.saver.busy());
  s.disk.open(2);
  ASSERT_TRUE(test::waitUntil([&] { return !s.saver.busy(); }));
  EXPECT_EQ(s.disk.written(), (std::vector<std::string>{"a", "d"}));
  for (const auto& id : s.disk.threads()) EXPECT_NE(id, std::this_thread::get_id());
  EXPECT_TRUE(s.failures.empty());
}

// On the way out nothing handed over is lost: the running write ends and the waiting one is
// written before finish() returns.
TEST(HistorySaverTest, FinishWritesTheLastHistoryBeforeItReturns) {
  Saver s;
  s.saver.save(historyOf("a"));
  ASSERT_TRUE(s.disk.waitForStarted(1));
  s.saver.save(historyOf("b"));
  s.saver.save(historyOf("c"));
  s.disk.open(2);
  s.saver.finish();
  EXPECT_EQ(s.disk.written(), (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(s.saver.busy());
  test::drainEvents();  // the worker's late report changes nothing
  EXPECT_EQ(s.disk.written(), (std::vector<std::string>{"a", "c"}));
}

// A failed write is told on the interface thread; the next save writes again.
TEST(HistorySaverTest, AFailedWriteIsToldAndTheNextSaveWritesAgain) {
  Saver s;
  s.disk.failNext();
  s.disk.open(2);
  s.saver.save(historyOf("a"));
  ASSERT_TRUE(test::waitUntil([&] { return !s.failures.empty(); }));
  EXPECT_EQ(s.failures, (std::vector<std::string>{"disk full"}));
  s.saver.save(historyOf("b"));
  s.saver.finish();
  EXPECT_EQ(s.disk.written(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.failures.size(), 1u);
}

// The write on the worker gives way to the interface thread: it runs at a lower priority than
// the thread that handed the history over, which keeps its own.
TEST(HistorySaverTest, TheWriteRunsBelowTheInterfaceThreadsPriority) {
  const int interface = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  if (interface >= 19) GTEST_SKIP() << "the tests already run at the lowest priority";
  std::optional<int> worker;
  HistorySaver saver(
      [&](const std::vector<const LocalThread*>&) {
        worker = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
      },
      {});
  saver.save(historyOf("a"));
  saver.finish();
  ASSERT_TRUE(worker.has_value());
  EXPECT_GT(*worker, interface);
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), interface);
}

// Through the model with the real store: remembering hands the history over, and the file holds
// the newest history once the model finishes or goes.
class HistorySavingTest : public CoreFixture {};

TEST_F(HistorySavingTest, TheModelsLastHistoryIsOnDiskWhenItGoes) {
  {
    auto model = makeModel();
    for (int i = 0; i < 5; ++i) {
      model->remember(LocalThread{"t" + std::to_string(i), "title", std::nullopt, {}, Instant{}});
    }
    model->finishSaving();
    EXPECT_EQ(store_->history(), test::threadsOf(model->history()));
    model->remember(LocalThread{"last", "title", std::nullopt, {}, Instant{}});
  }
  const auto kept = store_->history();
  ASSERT_EQ(kept.size(), 6u);
  EXPECT_EQ(kept.front().id, "last");
}

}  // namespace
}  // namespace qvn::app
