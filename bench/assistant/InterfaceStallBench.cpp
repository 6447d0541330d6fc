// How long the interface thread is held while the writing assistant watches a field whose
// application stalls: our GTK field application stops its own main loop for 0.8 s every 2 s (as a
// busy browser was seen to do) and answers nothing meanwhile. A 5 ms timer on the interface thread
// notes every gap beyond its interval while the assistant ticks at its real pace. Argument 0 asks
// the accessibility questions on the interface thread itself, 1 on the accessibility thread, as
// the application does. Needs an X display with the accessibility bus (run inside
// scripts/desktop-session); skips itself elsewhere.

#include <benchmark/benchmark.h>

#include "RecordingBadgePanel.h"
#include "RecordingSpellEngine.h"
#include "app/assistant/Assistant.h"
#include "app/core/CoreFixture.h"
#include "desktop/AccessThread.h"
#include "desktop/Bridge.h"
#include "desktop/LinuxAccessBackend.h"
#include "desktop/QtScheduler.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace qvn::app {
namespace {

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
  explicit Rig(bool onAccessThread) {
    if (onAccessThread) {
      desktop::LinuxAccessBackend::followScreens();
      access = std::make_unique<desktop::AccessThread>(
          [] { return std::make_unique<desktop::LinuxAccessBackend>(); });
      bridge = std::make_unique<desktop::Bridge>(*access, scheduler);
    } else {
      backend = std::make_unique<desktop::LinuxAccessBackend>();
      bridge = std::make_unique<desktop::Bridge>(*backend, scheduler);
    }
  }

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
  std::unique_ptr<desktop::LinuxAccessBackend> backend;
  std::unique_ptr<desktop::AccessThread> access;
  std::unique_ptr<desktop::Bridge> bridge;
  std::unique_ptr<AppModel> model;
  std::unique_ptr<Assistant> assistant;
  QProcess app;

  bool start(int words) {
    app.setProgram(QString::fromLocal8Bit(QVN_GTK_FIELD_APP));
    app.setArguments({"--text", prose(words), "--multiline", "--stall"});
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
    model = std::make_unique<AppModel>(store, secrets, *bridge, services);
    AssistantParts parts;
    parts.diagnosticFile = QString();
    parts.spellEngine = [] { return std::make_unique<qvn::test::RecordingSpellEngine>(); };
    parts.badgePanel = [] { return std::make_unique<test::RecordingBadgePanel>(); };
    assistant = std::make_unique<Assistant>(*model, std::move(parts));
    // Until the field is watched.
    return test::waitUntil(
        [&] {
          clock.advance(std::chrono::milliseconds(600));
          test::drainEvents();
          return assistant->field().has_value();
        },
        30000);
  }

  ~Rig() {
    assistant.reset();
    model.reset();
    if (app.state() != QProcess::NotRunning) {
      app.write("quit\n");
      if (!app.waitForFinished(3000)) app.kill();
    }
  }
};

void BM_InterfaceStallWhileWatching(benchmark::State& state) {
  if (QGuiApplication::platformName() != "xcb" || std::string_view(QVN_GTK_FIELD_APP).empty()) {
    state.SkipWithError("needs an X display and the GTK field application");
    return;
  }
  Rig rig(state.range(0) != 0);
  if (!rig.start(1000)) {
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
