#pragma once

// The writing assistant over the real accessibility bus, watching our GTK field application, for
// the benchmarks that measure a real field. Needs an X display with the accessibility bus (run
// inside scripts/desktop-session).

#include "RecordingBadgePanel.h"
#include "RecordingSpellEngine.h"
#include "app/assistant/Assistant.h"
#include "app/core/CoreFixture.h"
#include "desktop/atspi/AccessThread.h"
#include "desktop/Bridge.h"
#include "desktop/atspi/LinuxAccessBackend.h"
#include "desktop/QtScheduler.h"

#include <QProcess>
#include <QStringList>

#include <chrono>
#include <memory>

namespace qvn::app::bench {

// `words` words of ordinary prose with one misspelling in every sixteen, a line each.
inline QString prose(int words) {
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

// The field application with `words` words in its text area and an assistant watching it, asking
// its accessibility questions on this thread or, as the application does, on an accessibility
// thread of its own.
struct FieldRig {
  explicit FieldRig(bool onAccessThread = false) {
    if (onAccessThread) {
      desktop::LinuxAccessBackend::followScreens();
      access = std::make_unique<desktop::AccessThread>(
          [] { return std::make_unique<desktop::LinuxAccessBackend>(); });
      bridge = std::make_unique<desktop::Bridge>(*access, scheduler);
      bridge->answerFrontHere(desktop::LinuxAccessBackend::frontWindowHere());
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
  // One of the two, as the constructor chose.
  std::unique_ptr<desktop::LinuxAccessBackend> backend;
  std::unique_ptr<desktop::AccessThread> access;
  std::unique_ptr<desktop::Bridge> bridge;
  std::unique_ptr<AppModel> model;
  std::unique_ptr<Assistant> assistant;
  QProcess app;

  // Starts the application with `words` words and the extra arguments, then the assistant; true
  // once the assistant watches the field.
  bool start(int words, const QStringList& extra = {}) {
    app.setProgram(QString::fromLocal8Bit(QVN_GTK_FIELD_APP));
    app.setArguments(QStringList{"--text", prose(words), "--multiline"} + extra);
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
    return test::waitUntil(
        [&] {
          tick();
          return assistant->field().has_value();
        },
        30000);
  }

  // One turn of the watch loop's clock, and what it set going.
  void tick() {
    clock.advance(std::chrono::milliseconds(600));
    test::drainEvents();
  }

  ~FieldRig() {
    assistant.reset();
    model.reset();
    if (app.state() != QProcess::NotRunning) {
      app.write("quit\n");
      if (!app.waitForFinished(3000)) app.kill();
    }
  }
};

}  // namespace qvn::app::bench
