// What an answer costs the interface thread once the local history has grown to the most a read
// takes (64 MiB): the longest time the event loop went without turning, from Return until the
// answer has ended and the history is on disk. Goal: 16 ms or less, one frame.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>

#include <nlohmann/json.hpp>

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

// Fifty threads, newest first, that fill the history file to its limit: each a question and an
// answer of some 1.3 MB, in paragraphs as a long answer has them.
std::vector<LocalThread> fullHistory() {
  const std::size_t answerBytes = (Store::historyLimit / 50) * 99 / 100;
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
  HistoryRig() {
    platform_.serveDemoWorkspace();
    store_->saveHistory(fullHistory(), AppModel::historyLimit);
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

// The longest gap between two turns of the event loop while `work` runs and until `done` holds.
template <class Done>
double longestStallMs(Done done) {
  QElapsedTimer clock;
  clock.start();
  qint64 last = clock.nsecsElapsed();
  qint64 longest = 0;
  QTimer beat;
  beat.setTimerType(Qt::PreciseTimer);
  beat.setInterval(1);
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  beat.start();
  test::waitUntil([&] { return done(); }, 600000);
  beat.stop();
  return static_cast<double>(std::max(longest, clock.nsecsElapsed() - last)) / 1e6;
}

void BM_InterfaceStallDuringAnAnswerWithAFullHistory(benchmark::State& state) {
  HistoryRig rig;
  double longest = 0;
  std::size_t kept = 0;
  for (auto _ : state) {
    rig.session().reset();
    double stall = 0;
    bool sent = false;
    QTimer::singleShot(0, [&] {
      rig.session().send("Summarise the report", std::nullopt, false);
      sent = true;
    });
    stall = longestStallMs([&] { return sent && !rig.session().running(); });
    // The history is written meanwhile; the interface thread goes on turning until it is on disk.
    stall = std::max(stall, longestStallMs([&] { return !rig.model().savingHistory(); }));
    longest = std::max(longest, stall);
    kept = rig.model().history().size();
  }
  state.counters["longest_stall_ms"] = longest;
  state.counters["threads"] = static_cast<double>(kept);
}
BENCHMARK(BM_InterfaceStallDuringAnAnswerWithAFullHistory)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace qvn::app
