// What watching a field costs: a tick over a field of 4,000 words (the most under the cap) whose
// text did not change, a tick after a change, and the whole check of a 5,000-word text (spelling,
// rules, insights) on the checks' thread. The desktop is the scripted one, counting every call the
// bridge makes into it, so the calls per tick stand for the messages a real accessibility bus would
// carry.

#include <benchmark/benchmark.h>

#include "app/assistant/AssistantFixture.h"
#include "app/assistant/CachedSpellEngine.h"
#include "app/assistant/CheckWorker.h"
#include "app/assistant/SystemSpell.h"
#include "desktop/spell/EnchantSpellEngine.h"
#include "qvnkit/checks/Insights.h"
#include "qvnkit/writing/Writing.h"
#include "support/Prose.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

#include <memory>

namespace qvn::app {
namespace {

// Varied prose of about `words` words with a few slips (a misspelling in about one sentence in
// six).
QString longText(int words) {
  return QString::fromStdString(qvn::bench::prose(words));
}

// The longest prose of this kind under the 20,000-character cap of a watched field.
constexpr int kWatchedWords = 4000;

class AssistantRig : public test::AssistantFixture {
 public:
  explicit AssistantRig(int words) {
    misspell(QStringLiteral("propsal"), {QStringLiteral("proposal")});
    startAssistant();
    field_ = focusField(longText(words));
    tickUntilChecked();
  }
  void TestBody() override {}

  Assistant& assistant() { return *assistant_; }
  desktop::fake::FakeAccessBackend& backend() { return backend_; }
  desktop::fake::FakeElement& field() { return *field_; }
  void tickOnce() { ticks(); }

 private:
  std::shared_ptr<desktop::fake::FakeElement> field_;
};

void BM_IdleTick(benchmark::State& state) {
  AssistantRig rig(kWatchedWords);
  const int readsBefore = rig.backend().valueReads;
  std::int64_t ticks = 0;
  for (auto _ : state) {
    rig.tickOnce();
    ++ticks;
  }
  state.counters["text_reads_per_tick"] =
      static_cast<double>(rig.backend().valueReads - readsBefore) / static_cast<double>(ticks);
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

void BM_TickAfterChange(benchmark::State& state) {
  AssistantRig rig(kWatchedWords);
  const QString base = rig.field().attributes[desktop::Attribute::value];
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rig.field().type(base + QString::number(++n));
    state.ResumeTiming();
    rig.tickOnce();
  }
}
BENCHMARK(BM_TickAfterChange)->Unit(benchmark::kMicrosecond);

// As the checks' thread runs it: suggestions are kept between checks, so a text checked again
// after an edit asks the dictionary only for words it has not seen.
void BM_WholeCheck(benchmark::State& state) {
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
  SystemSpell spell(std::make_unique<CachedSpellEngine>(
      std::make_unique<desktop::EnchantSpellEngine>(QStringLiteral("en_US"))));
  CheckRequest request;
  request.text = longText(static_cast<int>(state.range(0)));
  request.surface = WritingSurface::document;
  std::size_t findings = 0;
  for (auto _ : state) {
    const CheckResult result = CheckWorker::run(spell, request);
    findings = result.findings.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["words"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_WholeCheck)->Arg(5000)->Unit(benchmark::kMillisecond);

// A check of a document of `words` words with the default settings.
CheckRequest documentOf(int words) {
  CheckRequest request;
  request.text = longText(words);
  request.surface = WritingSurface::document;
  return request;
}

// The first check of a text, before the dictionary's answers and suggestions are known.
void BM_WholeCheckCold(benchmark::State& state) {
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
  const CheckRequest request = documentOf(5000);
  for (auto _ : state) {
    state.PauseTiming();
    auto spell = std::make_unique<SystemSpell>(std::make_unique<CachedSpellEngine>(
        std::make_unique<desktop::EnchantSpellEngine>(QStringLiteral("en_US"))));
    state.ResumeTiming();
    benchmark::DoNotOptimize(CheckWorker::run(*spell, request));
    state.PauseTiming();
    spell.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WholeCheckCold)->Iterations(5)->Unit(benchmark::kMillisecond);

// The first check in a process, as the assistant's checks' thread runs it: the dictionary opened
// on that thread a moment after it started (`range(0)` 0), or only when the first text arrives
// (1), then a 5,000-word text submitted and its result delivered on the interface thread.
void BM_FirstCheckInProcess(benchmark::State& state) {
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
  const CheckRequest request = documentOf(5000);
  for (auto _ : state) {
    state.PauseTiming();
    std::atomic<bool> opened{false};
    auto worker = std::make_unique<CheckWorker>(
        [&opened] {
          auto engine = std::make_unique<desktop::EnchantSpellEngine>(QStringLiteral("en_US"));
          opened = true;
          return engine;
        },
        nullptr, state.range(0) == 0 ? std::chrono::milliseconds(0) : std::chrono::hours(1));
    while (state.range(0) == 0 && !opened) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    bool done = false;
    state.ResumeTiming();
    worker->submit(request, [&done](CheckResult result) {
      done = true;
      benchmark::DoNotOptimize(result);
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    state.PauseTiming();
    worker.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstCheckInProcess)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The three parts of a check alone, to see where its time goes.
void BM_SpellCheckerAlone(benchmark::State& state) {
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
  SystemSpell spell(std::make_unique<CachedSpellEngine>(
      std::make_unique<desktop::EnchantSpellEngine>(QStringLiteral("en_US"))));
  const QString text = longText(5000);
  for (auto _ : state) benchmark::DoNotOptimize(spell.check(text, true, true, {}, {}));
}
BENCHMARK(BM_SpellCheckerAlone)->Unit(benchmark::kMillisecond);

void BM_RulesAlone(benchmark::State& state) {
  const std::string text = longText(5000).toStdString();
  for (auto _ : state) benchmark::DoNotOptimize(Writing::check(text, Writing::Options{}));
}
BENCHMARK(BM_RulesAlone)->Unit(benchmark::kMillisecond);

void BM_InsightsAlone(benchmark::State& state) {
  const std::string text = longText(5000).toStdString();
  for (auto _ : state) {
    benchmark::DoNotOptimize(Insights::analyze(text, WritingSurface::document));
  }
}
BENCHMARK(BM_InsightsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qvn::app
