// How long the interface thread is held while the writing assistant watches a field whose
// application stalls: our GTK field application stops its own main loop for 0.8 s every 2 s (as a
// busy browser was seen to do) and answers nothing meanwhile. A 5 ms timer on the interface thread
// notes every gap beyond its interval while the assistant ticks at its real pace. Argument 0 asks
// the accessibility questions on the interface thread itself, 1 on the accessibility thread, as
// the application does. Needs an X display with the accessibility bus (run inside
// scripts/desktop-session); skips itself elsewhere.

#include <benchmark/benchmark.h>

#include "FieldRig.h"
#include "app/bar/BarController.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace qvn::app {
namespace bench {

// A bar panel that notes when it was presented, and nothing else.
class PresentClock : public BarPanel {
 public:
  void present() override { presented = true; }
  void prepare() override {}
  void orderOut() override {}
  void takeFocus() override {}
  bool isShown() const override { return false; }
  bool isKey() const override { return false; }
  ScreenRect frame() const override { return {0, 0, 676, 140}; }
  void setFrame(const ScreenRect&) override {}

  bool presented = false;
};

// The watch loop at its real pace, and a 5 ms beat on the interface thread that notes every gap
// beyond its interval, for as long as `run` runs the event loop.
class Beat {
 public:
  explicit Beat(FieldRig& rig) {
    QObject::connect(&pace_, &QTimer::timeout, [this, &rig] {
      rig.clock.advance(std::chrono::milliseconds(600));
      ++ticks;
    });
    beat_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat_, &QTimer::timeout, [this] {
      const double gap = static_cast<double>(since_.nsecsElapsed()) / 1e6 - kBeatMs;
      since_.restart();
      longest = std::max(longest, gap);
      if (gap > 30) ++over30;
    });
  }
  void run(int ms) {
    QEventLoop loop;
    since_.start();
    pace_.start(600);
    beat_.start(kBeatMs);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    pace_.stop();
    beat_.stop();
  }

  double longest = 0;
  int over30 = 0;
  int ticks = 0;

 private:
  static constexpr int kBeatMs = 5;
  QElapsedTimer since_;
  QTimer pace_;
  QTimer beat_;
};

}  // namespace bench
namespace {

// The field application in its stalling mode with 1000 words, watched, with the accessibility
// questions where the benchmark's first argument says; none (the benchmark skipped) when it
// cannot be.
std::unique_ptr<bench::FieldRig> startStalling(benchmark::State& state) {
  if (QGuiApplication::platformName() != "xcb" || std::string_view(QVN_GTK_FIELD_APP).empty()) {
    state.SkipWithError("needs an X display and the GTK field application");
    return nullptr;
  }
  auto rig = std::make_unique<bench::FieldRig>(state.range(0) != 0);
  if (!rig->start(1000, {"--stall"})) {
    state.SkipWithError("the field was not watched");
    return nullptr;
  }
  return rig;
}

void BM_InterfaceStallWhileWatching(benchmark::State& state) {
  const std::unique_ptr<bench::FieldRig> made = startStalling(state);
  if (!made) return;
  bench::FieldRig& rig = *made;
  bench::Beat beat(rig);
  for (auto _ : state) beat.run(static_cast<int>(state.range(1)));
  state.counters["longest_stall_ms"] = beat.longest;
  state.counters["stalls_over_30ms"] = beat.over30;
  state.counters["ticks"] = beat.ticks;
  state.counters["watching"] = rig.assistant->field().has_value() ? 1 : 0;
}
// 20 s each: ten of the application's stalls.
BENCHMARK(BM_InterfaceStallWhileWatching)
    ->Args({0, 20000})
    ->Args({1, 20000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same beat while the bridge writes into the stalling field (one fix of a word every 1.5 s,
// through the field writer, as a click on Fix does) and while the hotkey opens the command bar
// (every 1.3 s, so the presses fall at every point of the application's cycle): the longest gap,
// and how long after the press the bar's panel was presented. Arguments as above.
void BM_InterfaceStallWhileWritingAndOpening(benchmark::State& state) {
  const std::unique_ptr<bench::FieldRig> made = startStalling(state);
  if (!made) return;
  bench::FieldRig& rig = *made;
  BarDesk desk;
  bench::PresentClock* panel = nullptr;
  desk.makePanel = [&panel](BarController&) {
    auto made = std::make_unique<bench::PresentClock>();
    panel = made.get();
    return made;
  };
  desk.screens = [] {
    return std::vector<BarPlacement::Screen>{{{0, 0, 1440, 900}, {0, 0, 1440, 875}}};
  };
  desk.mainScreen = [] { return std::optional<std::size_t>(0); };
  desk.mouse = [] { return BarPlacement::Point{700, 400}; };
  desk.putOnClipboard = [](const QString&) {};
  BarController bar(*rig.model, std::move(desk));
  bar.prepare();
  const desktop::FocusedField field = *rig.assistant->field();
  const QString text = bench::prose(1000);
  bench::Beat beat(rig);
  int writes = 0;
  int written = 0;
  std::vector<double> opens;
  for (auto _ : state) {
    // Each fix takes the next "teh" of the text and puts it back the next time round, so the
    // field's text stays what the rig started it with, fix after fix.
    qsizetype at = -1;
    bool back = false;
    bool writing = false;
    QTimer fix;
    QObject::connect(&fix, &QTimer::timeout, [&] {
      if (writing) return;
      if (!back) at = text.indexOf(QStringLiteral("teh"), at + 1);
      if (at < 0) at = text.indexOf(QStringLiteral("teh"));
      const QString from = back ? QStringLiteral("the") : QStringLiteral("teh");
      const QString to = back ? QStringLiteral("teh") : QStringLiteral("the");
      writing = true;
      ++writes;
      rig.bridge->replaceRange(field, at, at + 3, from, to, false,
                               [&](desktop::EditOutcome outcome) {
                                 writing = false;
                                 if (outcome != desktop::EditOutcome::failed) {
                                   ++written;
                                   back = !back;
                                 }
                               });
    });
    fix.start(1500);
    QTimer hotkey;
    QObject::connect(&hotkey, &QTimer::timeout, [&] {
      bar.hide();
      QElapsedTimer pressed;
      pressed.start();
      bar.toggle();
      if (panel && panel->presented) {
        opens.push_back(static_cast<double>(pressed.nsecsElapsed()) / 1e6);
        panel->presented = false;
      }
    });
    hotkey.start(1300);
    beat.run(static_cast<int>(state.range(1)));
    // The write under way ends before the rig goes.
    test::waitUntil([&] { return !writing; }, 20000);
  }
  std::sort(opens.begin(), opens.end());
  state.counters["longest_stall_ms"] = beat.longest;
  state.counters["stalls_over_30ms"] = beat.over30;
  state.counters["writes"] = writes;
  state.counters["written"] = written;
  state.counters["bar_opens"] = static_cast<double>(opens.size());
  state.counters["bar_open_ms_max"] = opens.empty() ? 0 : opens.back();
  state.counters["bar_open_ms_median"] = opens.empty() ? 0 : opens[opens.size() / 2];
}
BENCHMARK(BM_InterfaceStallWhileWritingAndOpening)
    ->Args({0, 20000})
    ->Args({1, 20000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qvn::app
