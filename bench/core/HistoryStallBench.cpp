// What an answer costs the interface thread once the local history has grown to the most a read
// takes (64 MiB), against an empty history: from Return until the answer has ended and the
// history is on disk, the longest time the event loop went without turning (longest_stall_ms,
// wall clock, which a busy machine stretches by preempting the thread) and the most processor
// time the interface thread spent between two turns (longest_busy_ms, the work that held it).
// Goal: 16 ms or less, one frame.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <time.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/core/ChatSession.h"
#include "app/core/CoreFixture.h"

namespace qvn::app {
namespace {

using qvn::test::FakeResponse;
using qvn::test::StreamStep;

// Fifty threads, newest first, of `totalBytes` together: each a question and an answer, in
// paragraphs as a long answer has them.
std::vector<LocalThread> historyOf(std::size_t totalBytes) {
  const std::size_t answerBytes = (totalBytes / 50) * 99 / 100;
  std::string paragraph(400, 'w');
  paragraph += "\n\n";
  std::vector<LocalThread> threads;
  for (int n = 50; n >= 1; --n) {
    std::string answer;
    answer.reserve(answerBytes);
    while (answer.size() + paragraph.size() <= answerBytes) answer += paragraph;
    threads.push_back(LocalThread{
        "thread-" + std::to_string(n), "Thread " + std::to_string(n), std::nullopt,
        {Message{"q" + std::to_string(n), "user", "What does the report say?", std::nullopt},
         Message{"a" + std::to_string(n), "assistant", std::move(answer), std::nullopt}},
        instantFromUnixSeconds(1.7e9 + n)});
  }
  return threads;
}

class HistoryRig : public test::CoreFixture {
 public:
  explicit HistoryRig(std::size_t historyBytes) {
    platform_.serveDemoWorkspace();
    if (historyBytes > 0) store_->saveHistory(historyOf(historyBytes), AppModel::historyLimit);
    model_ = makeSignedInModel(platformSettings());
    session_ = std::make_unique<ChatSession>(*model_, "thread-new");
  }
  ~HistoryRig() override {
    session_.reset();
    model_->finishSaving();
    QThreadPool::globalInstance()->waitForDone();
    test::drainEvents();
  }
  void TestBody() override {}

  AppModel& model() { return *model_; }
  ChatSession& session() { return *session_; }

 private:
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<ChatSession> session_;
};

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Stall {
  double wallMs = 0;
  double busyMs = 0;
};

// The longest gap between two turns of the event loop until `done` holds, in wall-clock time and
// in the interface thread's processor time.
template <class Done>
Stall longestStall(Done done) {
  QElapsedTimer clock;
  clock.start();
  qint64 last = clock.nsecsElapsed();
  double lastCpu = threadCpuMs();
  Stall longest;
  const auto turn = [&] {
    const qint64 now = clock.nsecsElapsed();
    const double cpu = threadCpuMs();
    longest.wallMs = std::max(longest.wallMs, static_cast<double>(now - last) / 1e6);
    longest.busyMs = std::max(longest.busyMs, cpu - lastCpu);
    last = now;
    lastCpu = cpu;
  };
  QTimer beat;
  beat.setTimerType(Qt::PreciseTimer);
  beat.setInterval(1);
  QObject::connect(&beat, &QTimer::timeout, turn);
  beat.start();
  test::waitUntil([&] { return done(); }, 600000);
  beat.stop();
  turn();
  return longest;
}

void BM_InterfaceStallDuringAnAnswerWithAFullHistory(benchmark::State& state) {
  HistoryRig rig(static_cast<std::size_t>(state.range(0)) << 20);
  Stall longest;
  std::size_t kept = 0;
  for (auto _ : state) {
    rig.session().reset();
    bool sent = false;
    QTimer::singleShot(0, [&] {
      rig.session().send("Summarise the report", std::nullopt, false);
      sent = true;
    });
    const Stall answer = longestStall([&] { return sent && !rig.session().running(); });
    // The history is written meanwhile; the interface thread goes on turning until it is on disk.
    const Stall save = longestStall([&] { return !rig.model().savingHistory(); });
    longest.wallMs = std::max({longest.wallMs, answer.wallMs, save.wallMs});
    longest.busyMs = std::max({longest.busyMs, answer.busyMs, save.busyMs});
    kept = rig.model().history().size();
  }
  state.counters["longest_stall_ms"] = longest.wallMs;
  state.counters["longest_busy_ms"] = longest.busyMs;
  state.counters["threads"] = static_cast<double>(kept);
}
BENCHMARK(BM_InterfaceStallDuringAnAnswerWithAFullHistory)
    ->Arg(0)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace qvn::app
