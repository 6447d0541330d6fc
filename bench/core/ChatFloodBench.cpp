// A router that never stops sending, through the application's own chat path: a signed-in session
// with activity logging on, the loopback platform streaming without end. Each row runs until the
// answer ends by itself, or for at most kCap, and reports whether it ended, the memory the
// process gained at most, and the longest time the main thread stayed away from its event loop
// (measured by a 10 ms timer). Memory must stay bounded, and the main thread must keep answering.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <string>

#include "core/SessionRig.h"
#include "support/Memory.h"

namespace qvn::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using qvn::test::FakeResponse;
using qvn::test::StreamStep;
using Steady = std::chrono::steady_clock;

constexpr auto kCap = 15s;  // a flood that does not end by itself is stopped here
constexpr auto kAfterStop = 60s;

// The same event again and again, 256 to a write.
StreamStep endlessly(const std::string& payload) {
  std::string block;
  for (int i = 0; i < 256; ++i) block += "data: " + payload + "\n\n";
  return StreamStep::endless(block);
}

void runFlood(benchmark::State& state, const std::string& payload) {
  bench::SessionRig rig;
  rig.platform().on(
      "POST", "/v1/chat/completions",
      FakeResponse::sse(
          {StreamStep::event(json{{"choices", {{{"delta", {{"content", "Before. "}}}}}}}.dump()),
           endlessly(payload)})
          .withHeader("X-QVN-Target", "m"));
  ChatSession& session = rig.session();
  double seconds = 0;
  bool endedByItself = false;
  double longestAway = 0;
  double peak = 0;
  double start = 0;
  for (auto _ : state) {
    bench::resetPeak();
    start = bench::residentMegabytes();
    Steady::time_point lastTick = Steady::now();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const auto now = Steady::now();
      longestAway = std::max(
          longestAway, std::chrono::duration<double, std::milli>(now - lastTick).count() - 10.0);
      lastTick = now;
    });
    ticker.start(10);
    const auto began = Steady::now();
    session.send("Question", std::nullopt, true);
    while (session.running() && Steady::now() - began < kCap) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    endedByItself = !session.running();
    seconds = std::chrono::duration<double>(Steady::now() - began).count();
    if (!endedByItself) {
      session.stop();
      const auto stopped = Steady::now();
      while (session.running() && Steady::now() - stopped < kAfterStop) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
      }
    }
    peak = bench::peakMegabytes();
    ticker.stop();
  }
  const auto answer = session.lastAnswer();
  state.counters["ended_by_itself"] = endedByItself ? 1 : 0;
  state.counters["seconds"] = seconds;
  state.counters["peak_growth_MB"] = peak - start;
  state.counters["longest_away_ms"] = longestAway;
  state.counters["answer_kB"] = answer ? static_cast<double>(answer->content.size()) / 1024 : 0;
  state.counters["activity_events"] = static_cast<double>(rig.model().activity().queued().size());
  if (session.error()) state.SetLabel(session.error()->message);
}

// The routing decision, again and again.
void BM_DecisionFlood(benchmark::State& state) {
  runFlood(state, json{{"quorvane", {{"target", "m"}, {"request_id", "r"}}}}.dump());
}
BENCHMARK(BM_DecisionFlood)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// Answer text one byte at a time.
void BM_OneByteDeltas(benchmark::State& state) {
  runFlood(state, json{{"choices", {{{"delta", {{"content", "x"}}}}}}}.dump());
}
BENCHMARK(BM_OneByteDeltas)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// What one activity event costs to record once the log holds its most.
void BM_TrackAtCapacity(benchmark::State& state) {
  bench::SessionRig rig;
  ActivityLog& log = rig.model().activity();
  for (std::size_t i = 0; i < ActivityLog::capacity; ++i) log.track("assist_check", {{"n", 1}});
  const json fields = {{"target_id", "m"}, {"request_id", "r"}, {"latency_ms", 1.0}};
  for (auto _ : state) log.track("answer_received", fields);
}
BENCHMARK(BM_TrackAtCapacity)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qvn::app
