// What a write into a field costs the person's typing: a key pressed while the field writer holds
// the keyboard for one step reaches the field when the step ends. Measured against our GTK and Qt
// field applications over the real accessibility bus and X server: the time from a key's press to
// its character in the field, for a key pressed at the start of a write's step (held) and for a
// key pressed with no write (alone), and how long each step holds the keyboard. Needs an X display
// with the accessibility bus (run inside scripts/desktop-session); skips itself elsewhere.

#include <benchmark/benchmark.h>

#include "Wait.h"
#include "desktop/Bridge.h"
#include "desktop/atspi/AccessThread.h"
#include "desktop/atspi/LinuxAccessBackend.h"
#include "desktop/QtScheduler.h"

#include <QGuiApplication>
#include <QProcess>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <chrono>
#include <vector>

namespace qvn::desktop {
namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Presses one key through XTest, as the person's keyboard would, on a connection of its own.
class Person {
 public:
  Person() : display_(XOpenDisplay(nullptr)) {}
  ~Person() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  void press(KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(display_, symbol);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
  }

 private:
  Display* display_;
};

// The session's hold, with the person pressing a key the moment it begins.
class PressingHold : public KeyboardHold {
 public:
  PressingHold(KeyboardHold& real, Person& person) : real_(real), person_(person) {}
  bool hold() override {
    const bool held = real_.hold();
    heldAt = Clock::now();
    if (held && pressNext) {
      person_.press(XK_x);
      pressedAt = Clock::now();
      pressNext = false;
    }
    return held;
  }
  void release() override {
    real_.release();
    releasedAt = Clock::now();
  }
  std::chrono::milliseconds settle() const override { return real_.settle(); }

  bool pressNext = false;
  Clock::time_point heldAt, pressedAt, releasedAt;

 private:
  KeyboardHold& real_;
  Person& person_;
};

class Backend : public LinuxAccessBackend {
 public:
  explicit Backend(Person& person) : hold_(*LinuxAccessBackend::keyboardHold(), person) {}
  KeyboardHold* keyboardHold() override { return &hold_; }
  PressingHold& pressing() { return hold_; }

 private:
  PressingHold hold_;
};

const char* programOf(int which) {
  return which == 0 ? QVN_GTK_FIELD_APP : QVN_FIELD_APP;
}

void BM_KeyDelayDuringAWrite(benchmark::State& state) {
  const char* program = programOf(static_cast<int>(state.range(0)));
  const bool duringWrite = state.range(1) != 0;
  if (QGuiApplication::platformName() != "xcb" || std::string_view(program).empty()) {
    state.SkipWithError("needs an X display and the field applications");
    return;
  }
  Person person;
  if (!person.ok()) {
    state.SkipWithError("no X display");
    return;
  }
  const QString text = QStringLiteral("We saw teh cat at noon.");
  QProcess app;
  app.setProgram(QString::fromLocal8Bit(program));
  app.setArguments({"--text", text, "--multiline", "--select", "23,23"});
  app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  app.start();
  if (!app::test::waitUntil(
          [&] {
            app.waitForReadyRead(10);
            return app.canReadLine() && app.readLine().trimmed() == "ready";
          },
          15000)) {
    state.SkipWithError("the field application did not start");
    return;
  }
  QtScheduler scheduler;
  // The writer on this thread over the backend, or, as the application has it, on the
  // accessibility thread that owns the backend.
  const bool onAccessThread = state.range(2) != 0;
  std::unique_ptr<Backend> here;
  Backend* made = nullptr;
  std::unique_ptr<AccessThread> access;
  std::unique_ptr<Bridge> bridgeMade;
  if (onAccessThread) {
    LinuxAccessBackend::followScreens();
    access = std::make_unique<AccessThread>([&person, &made] {
      auto backend = std::make_unique<Backend>(person);
      made = backend.get();
      return backend;
    });
    bridgeMade = std::make_unique<Bridge>(*access, scheduler);
  } else {
    here = std::make_unique<Backend>(person);
    made = here.get();
    bridgeMade = std::make_unique<Bridge>(*here, scheduler);
  }
  Backend& backend = *made;
  Bridge& bridge = *bridgeMade;
  // Runs `work` with the backend where it lives, and waits for it.
  const auto withBackend = [&](const std::function<void()>& work) {
    if (access) {
      access->call([&](AccessBackend&) { work(); });
    } else {
      work();
    }
  };
  std::optional<FocusedField> field;
  app::test::waitUntil(
      [&] {
        field = bridge.focusedField(1000);
        return field && field->text == text;
      },
      10000);
  if (!field) {
    state.SkipWithError("the field was not found");
    return;
  }
  std::vector<double> delays;
  std::vector<double> holds;
  for (auto _ : state) {
    state.PauseTiming();
    withBackend([&] {
      backend.setValue(field->element, text);
      backend.setCaret(field->element, text.size());
    });
    app::test::waitUntil([&] { return bridge.readText(*field, 1000) && field->text == text; }, 2000);
    QDeadlineTimer quiet(350);
    app::test::waitUntil([&] { return quiet.hasExpired(); });
    state.ResumeTiming();
    Clock::time_point pressed;
    if (duringWrite) {
      withBackend([&] { backend.pressing().pressNext = true; });
      bool done = false;
      bridge.replaceRange(*field, 7, 10, QStringLiteral("teh"), QStringLiteral("the"), false,
                          [&](EditOutcome) { done = true; });
      app::test::waitUntil([&] { return done; }, 5000);
      withBackend([&] {
        pressed = backend.pressing().pressedAt;
        holds.push_back(
            millisecondsBetween(backend.pressing().heldAt, backend.pressing().releasedAt));
      });
    } else {
      person.press(XK_x);
      pressed = Clock::now();
    }
    Clock::time_point arrived = pressed;
    app::test::waitUntil(
        [&] {
          arrived = Clock::now();
          std::optional<QString> now;
          withBackend([&] { now = backend.attribute(field->element, Attribute::value); });
          return now && now->endsWith(QLatin1Char('x'));
        },
        3000);
    delays.push_back(millisecondsBetween(pressed, arrived));
  }
  const auto mean = [](const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
  };
  state.counters["key_ms_mean"] = mean(delays);
  state.counters["key_ms_max"] = delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end());
  if (duringWrite) {
    state.counters["hold_ms_mean"] = mean(holds);
    state.counters["hold_ms_max"] = holds.empty() ? 0 : *std::max_element(holds.begin(), holds.end());
  }
  app.write("quit\n");
  if (!app.waitForFinished(3000)) app.kill();
}

// Arguments: the application (0 GTK, 1 Qt), whether the key comes during a write (1) or alone
// (0), and whether the writer runs on this thread (0) or on the accessibility thread (1).
BENCHMARK(BM_KeyDelayDuringAWrite)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qvn::desktop
