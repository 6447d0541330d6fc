#include "RecordingSpellEngine.h"
#include "app/assistant/CheckWorker.h"
#include "app/core/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qvn::app::test {
namespace {

// Holds every check at the engine until the test opens it, and notes which texts reached it.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> entered;
  bool open = false;

  void release() {
    {
      std::lock_guard guard(mutex);
      open = true;
    }
    changed.notify_all();
  }
};

class GatedSpellEngine : public qvn::test::RecordingSpellEngine {
 public:
  explicit GatedSpellEngine(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}

  std::vector<desktop::SpellResult> check(const QString& text, bool spelling,
                                          bool grammar) override {
    {
      std::unique_lock lock(gate_->mutex);
      gate_->entered.push_back(text.toStdString());
      gate_->changed.notify_all();
      gate_->changed.wait(lock, [this] { return gate_->open; });
    }
    return RecordingSpellEngine::check(text, spelling, grammar);
  }

 private:
  std::shared_ptr<Gate> gate_;
};

CheckRequest request(const char* text, std::uint64_t generation) {
  CheckRequest out;
  out.text = QString::fromUtf8(text);
  out.generation = generation;
  return out;
}

TEST(CheckWorkerTest, ANewerRequestReplacesOneWaitingBehindTheRunningCheck) {
  auto gate = std::make_shared<Gate>();
  CheckWorker worker([gate] { return std::make_unique<GatedSpellEngine>(gate); });
  // Whatever happens below, the worker's thread is let go before the worker is joined.
  struct Opener {
    std::shared_ptr<Gate> gate;
    ~Opener() { gate->release(); }
  } opener{gate};

  std::vector<std::uint64_t> delivered;
  const auto record = [&delivered](CheckResult result) { delivered.push_back(result.generation); };
  worker.submit(request("The first text here.", 1), record);
  {
    std::unique_lock lock(gate->mutex);
    ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(30),
                                       [&] { return !gate->entered.empty(); }));
  }
  // Both wait while the first is checked; the later one takes the earlier one's place.
  worker.submit(request("The second text here.", 2), record);
  worker.submit(request("The third text here.", 3), record);
  gate->release();

  ASSERT_TRUE(waitUntil([&] { return delivered.size() >= 2; }));
  drainEvents();
  // The running check still reports (its caller drops it by generation); the replaced one
  // never runs and never reports.
  EXPECT_EQ(delivered, (std::vector<std::uint64_t>{1, 3}));
  std::lock_guard guard(gate->mutex);
  EXPECT_EQ(gate->entered,
            (std::vector<std::string>{"The first text here.", "The third text here."}));
}

// The dictionary is opened on the worker's thread a moment after it starts, so the first check
// does not wait for it; it is opened once, and the first check uses it.
TEST(CheckWorkerTest, OpensTheDictionaryBeforeTheFirstRequest) {
  std::atomic<int> made{0};
  CheckWorker worker(
      [&made] {
        ++made;
        return std::make_unique<qvn::test::RecordingSpellEngine>();
      },
      nullptr, std::chrono::milliseconds(0));
  ASSERT_TRUE(waitUntil([&] { return made.load() == 1; }));

  std::vector<std::uint64_t> delivered;
  worker.submit(request("The first text here.", 7),
                [&delivered](CheckResult result) { delivered.push_back(result.generation); });
  ASSERT_TRUE(waitUntil([&] { return !delivered.empty(); }));
  EXPECT_EQ(delivered, std::vector<std::uint64_t>{7});
  EXPECT_EQ(made.load(), 1);
}

}  // namespace
}  // namespace qvn::app::test
