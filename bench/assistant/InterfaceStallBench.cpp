// How long the interface thread is held while the writing assistant watches a field whose
// application stalls: our GTK field application stops its own main loop for 0.8 s every 2 s (as a
// busy browser was seen to do) and answers nothing meanwhile. A 5 ms timer on the interface thread
// notes every gap beyond its interval while the assistant ticks at its real pace. Argument 0 asks
// the accessibility questions on the interface thread itself, 1 on the accessibility thread, as
// the application does. Needs an X display with the accessibility bus (run inside
// scripts/desktop-session); skips itself elsewhere.

#include <benchmark/benchmark.h>

#include "FieldRig.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace qvn::app {
namespace {

void BM_InterfaceStallWhileWatching(benchmark::State& state) {
  if (QGuiApplication::platformName() != "xcb" || std::string_view(QVN_GTK_FIELD_APP).empty()) {
    state.SkipWithError("needs an X display and the GTK field application");
    return;
  }
  bench::FieldRig rig(state.range(0) != 0);
  if (!rig.start(1000, {"--stall"})) {
    state.SkipWithError("the field was not watched");
    return;
  }
  constexpr int kBeatMs = 5;
  double longest = 0;
  int over30 = 0;
  int ticks = 0;
  for (auto _ : state) {
    QEventLoop loop;
    QElapsedTimer since;
    since.start();
    // The watch loop at its real pace.
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, [&] {
      rig.clock.advance(std::chrono::milliseconds(600));
      ++ticks;
    });
    pace.start(600);
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
      const double gap = static_cast<double>(since.nsecsElapsed()) / 1e6 - kBeatMs;
      since.restart();
      longest = std::max(longest, gap);
      if (gap > 30) ++over30;
    });
    beat.start(kBeatMs);
    QTimer::singleShot(static_cast<int>(state.range(1)), &loop, &QEventLoop::quit);
    loop.exec();
  }
  state.counters["longest_stall_ms"] = longest;
  state.counters["stalls_over_30ms"] = over30;
  state.counters["ticks"] = ticks;
  state.counters["watching"] = rig.assistant->field().has_value() ? 1 : 0;
}
// 20 s each: ten of the application's stalls.
BENCHMARK(BM_InterfaceStallWhileWatching)
    ->Args({0, 20000})
    ->Args({1, 20000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qvn::app
