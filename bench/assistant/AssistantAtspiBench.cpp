// What watching a real field costs, over the accessibility bus: our GTK test application holds a
// long text in its text area, and the assistant ticks over it. Reported per tick: the CPU time
// spent here and inside the watched application. Needs an X display with the accessibility bus
// (run inside scripts/desktop-session); skips itself elsewhere.

#include <benchmark/benchmark.h>

#include "AccessibilityCallCounter.h"
#include "RecordingBadgePanel.h"
#include "RecordingSpellEngine.h"
#include "app/assistant/Assistant.h"
#include "app/core/CoreFixture.h"
#include "desktop/Bridge.h"
#include "desktop/LinuxAccessBackend.h"
#include "desktop/QtScheduler.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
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

QString prose(int words) {
  static const char* const sentence[] = {"The",    "team", "met",  "on",   "Monday", "to",
                                         "review", "teh",  "plan", "and",  "agreed", "to",
                                         "ship",   "it",   "next", "week."};
  QString out;
  for (int i = 0; i < words; ++i) {
    if (i > 0) out += (i % 16 == 0) ? QLatin1Char('\n') : QLatin1Char(' ');
    out += QString::fromLatin1(sentence[i % 16]);
  }
  return out;
}

struct Rig {
  QTemporaryDir dir;
  std::filesystem::path folder{dir.path().toStdString()};
  std::shared_ptr<Store> store =
      std::make_shared<Store>(folder / "support", folder / "managed.json", Environment{});
  std::shared_ptr<SecretStore> secrets =
      std::make_shared<SecretStore>(folder / "support", "local.quorvane.mac", Environment{},
                                    std::make_shared<test::MemoryKeyStore>());
  test::ManualClock clock;
  IslandCenter island{clock};
  NotificationCenter notifications;
  desktop::QtScheduler scheduler;
  desktop::LinuxAccessBackend backend;
  desktop::Bridge bridge{backend, scheduler};
  std::unique_ptr<AppModel> model;
  std::unique_ptr<Assistant> assistant;
  QProcess app;

  bool start(int words) {
    app.setProgram(QString::fromLocal8Bit(QVN_GTK_FIELD_APP));
    app.setArguments({"--text", prose(words), "--multiline"});
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start();
    if (!test::waitUntil(
            [&] {
              app.waitForReadyRead(10);
              return app.canReadLine() && app.readLine().trimmed() == "ready";
            },
            15000)) {
      return false;
    }
    AppModelServices services;
    services.clock = &clock;
    services.island = &island;
    services.notifications = &notifications;
    services.environment = Environment{};
    model = std::make_unique<AppModel>(store, secrets, bridge, services);
    AssistantParts parts;
    parts.diagnosticFile = QString();
    parts.spellEngine = [] { return std::make_unique<qvn::test::RecordingSpellEngine>(); };
    parts.badgePanel = [] { return std::make_unique<test::RecordingBadgePanel>(); };
    assistant = std::make_unique<Assistant>(*model, std::move(parts));
    // Until the field is watched and checked.
    for (int i = 0; i < 100; ++i) {
      tick();
      if (assistant->field() && assistant->status().kind != Assistant::Status::Kind::idle &&
          assistant->status().kind != Assistant::Status::Kind::checking) {
        return true;
      }
    }
    return false;
  }
  void tick() {
    clock.advance(std::chrono::milliseconds(600));
    test::drainEvents();
  }
  ~Rig() {
    assistant.reset();
    if (app.state() != QProcess::NotRunning) {
      app.write("quit\n");
      if (!app.waitForFinished(3000)) app.kill();
    }
  }
};

void BM_AtspiIdleTick(benchmark::State& state) {
  if (QGuiApplication::platformName() != "xcb" || std::string_view(QVN_GTK_FIELD_APP).empty()) {
    state.SkipWithError("needs an X display and the GTK field application");
    return;
  }
  Rig rig;
  if (!rig.start(static_cast<int>(state.range(0)))) {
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
  Rig rig;
  if (!rig.start(3000)) {
    state.SkipWithError("the field was not watched");
    return;
  }
  const bool withText = state.range(0) != 0;
  for (auto _ : state) {
    auto field = rig.bridge.focusedFieldWithoutText();
    if (field && withText) rig.bridge.readText(*field, 20000);
    benchmark::DoNotOptimize(field);
  }
  state.counters["serial"] = rig.bridge.changeSerial(*rig.assistant->field()).has_value() ? 1 : 0;
}
BENCHMARK(BM_AtspiFieldWithoutText)->Arg(0)->Arg(1)->Iterations(100)->Unit(benchmark::kMillisecond);

// Each question the field read asks, alone.
void BM_AtspiCall(benchmark::State& state) {
  if (QGuiApplication::platformName() != "xcb" || std::string_view(QVN_GTK_FIELD_APP).empty()) {
    state.SkipWithError("needs an X display and the GTK field application");
    return;
  }
  Rig rig;
  if (!rig.start(3000)) {
    state.SkipWithError("the field was not watched");
    return;
  }
  auto& b = rig.backend;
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
