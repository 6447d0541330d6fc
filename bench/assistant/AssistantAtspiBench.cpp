// What watching a real field costs, over the accessibility bus: our GTK test application holds a
// long text in its text area, and the assistant ticks over it. Reported per tick: the CPU time
// spent here and inside the watched application. Needs an X display with the accessibility bus
// (run inside scripts/desktop-session); skips itself elsewhere.

#include <benchmark/benchmark.h>

#include "AccessibilityCallCounter.h"
#include "FieldRig.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <unistd.h>
#include <ctime>

namespace qvn::app {
namespace {

double processSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// User and system time of another process, from /proc.
double otherSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray line = stat.readAll();
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return 0;
  const double ticks = fields[11].toDouble() + fields[12].toDouble();
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The rig, once the assistant has checked the field too.
bool startChecked(bench::FieldRig& rig, int words) {
  if (!rig.start(words)) return false;
  for (int i = 0; i < 100; ++i) {
    rig.tick();
    if (rig.assistant->status().kind != Assistant::Status::Kind::idle &&
        rig.assistant->status().kind != Assistant::Status::Kind::checking) {
      return true;
    }
  }
  return false;
}

void BM_AtspiIdleTick(benchmark::State& state) {
  if (QGuiApplication::platformName() != "xcb" || std::string_view(QVN_GTK_FIELD_APP).empty()) {
    state.SkipWithError("needs an X display and the GTK field application");
    return;
  }
  bench::FieldRig rig;
  if (!startChecked(rig, static_cast<int>(state.range(0)))) {
    state.SkipWithError("the field was not watched");
    return;
  }
  const std::int64_t calls = qvn::test::accessibilityCalls.load();
  const double ours = processSeconds();
  const double theirs = otherSeconds(rig.app.processId());
  // Second argument 1: the ticks come at the watcher's real pace, so what is asked again after a
  // few seconds of real time is counted too and the application's idle CPU is seen; 2: the same
  // time with the watcher stopped, for what the application spends alone.
  const bool realPace = state.range(1) != 0;
  const bool watching = state.range(1) != 2;
  std::int64_t ticks = 0;
  for (auto _ : state) {
    if (watching) rig.tick();
    ++ticks;
    if (realPace) {
      state.PauseTiming();
      QEventLoop idle;
      QTimer::singleShot(600, &idle, &QEventLoop::quit);
      idle.exec();
      state.ResumeTiming();
    }
  }
  state.counters["ms_here_per_tick"] = (processSeconds() - ours) * 1000.0 / ticks;
  state.counters["ms_there_per_tick"] =
      (otherSeconds(rig.app.processId()) - theirs) * 1000.0 / ticks;
  state.counters["bus_calls_per_tick"] =
      static_cast<double>(qvn::test::accessibilityCalls.load() - calls) / ticks;
  state.counters["chars"] = static_cast<double>(rig.assistant->field()->text.size());
}
BENCHMARK(BM_AtspiIdleTick)->Args({3000, 0})->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtspiIdleTick)
    ->Args({3000, 1})
    ->Args({3000, 2})
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

// The bridge's two reads alone: the field without its text, and the text.
void BM_AtspiFieldWithoutText(benchmark::State& state) {
  if (QGuiApplication::platformName() != "xcb" || std::string_view(QVN_GTK_FIELD_APP).empty()) {
    state.SkipWithError("needs an X display and the GTK field application");
    return;
  }
  bench::FieldRig rig;
  if (!startChecked(rig, 3000)) {
    state.SkipWithError("the field was not watched");
    return;
  }
  const bool withText = state.range(0) != 0;
  for (auto _ : state) {
    auto field = rig.bridge->focusedFieldWithoutText();
    if (field && withText) rig.bridge->readText(*field, 20000);
    benchmark::DoNotOptimize(field);
  }
  state.counters["serial"] = rig.bridge->changeSerial(*rig.assistant->field()).has_value() ? 1 : 0;
}
BENCHMARK(BM_AtspiFieldWithoutText)->Arg(0)->Arg(1)->Iterations(100)->Unit(benchmark::kMillisecond);

// Each question the field read asks, alone.
void BM_AtspiCall(benchmark::State& state) {
  if (QGuiApplication::platformName() != "xcb" || std::string_view(QVN_GTK_FIELD_APP).empty()) {
    state.SkipWithError("needs an X display and the GTK field application");
    return;
  }
  bench::FieldRig rig;
  if (!startChecked(rig, 3000)) {
    state.SkipWithError("the field was not watched");
    return;
  }
  auto& b = *rig.backend;
  const auto front = b.frontApp();
  const auto element = b.focusedElement(front ? front->pid : 0);
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        benchmark::DoNotOptimize(b.frontApp());
        break;
      case 1:
        benchmark::DoNotOptimize(b.focusedElement(front->pid));
        break;
      case 2:
        benchmark::DoNotOptimize(b.attribute(element, desktop::Attribute::role));
        break;
      case 3:
        benchmark::DoNotOptimize(b.attribute(element, desktop::Attribute::subrole));
        break;
      case 4:
        benchmark::DoNotOptimize(b.attribute(element, desktop::Attribute::description));
        break;
      case 5:
        benchmark::DoNotOptimize(b.attribute(element, desktop::Attribute::title));
        break;
      case 6:
        benchmark::DoNotOptimize(b.attribute(element, desktop::Attribute::placeholder));
        break;
      case 7:
        benchmark::DoNotOptimize(b.isValueSettable(element));
        break;
      case 8:
        benchmark::DoNotOptimize(b.hasSelectedRange(element));
        break;
      case 9:
        benchmark::DoNotOptimize(b.characterCount(element));
        break;
      case 10:
        benchmark::DoNotOptimize(b.frame(element));
        break;
      default:
        break;
    }
  }
}
BENCHMARK(BM_AtspiCall)->DenseRange(0, 10)->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qvn::app
