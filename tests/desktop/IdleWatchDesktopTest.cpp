// What watching an unchanged field asks of the application over the accessibility bus: nothing,
// until the field reports a change or the safety interval passes. Our GTK field application under
// a real X server and accessibility bus (run inside scripts/desktop-session).

#include "AccessibilityCallCounter.h"
#include "app/core/Wait.h"
#include "desktop/Bridge.h"
#include "desktop/atspi/LinuxAccessBackend.h"
#include "desktop/QtScheduler.h"
#include "desktop/x11/X11Windows.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <optional>
#include <vector>

#include <unistd.h>

namespace qvn::desktop {
namespace {

using app::test::waitUntil;

// The GTK application with its text area holding the focus; quits when the test ends.
class GtkField {
 public:
  // accessible false: the application does not join the accessibility bus, so no focused object
  // can be found in it.
  explicit GtkField(const QString& text, bool accessible = true) {
    if (!accessible) {
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
      process_.setProcessEnvironment(environment);
    }
    process_.setProgram(QString::fromLocal8Bit(QVN_GTK_FIELD_APP));
    process_.setArguments({"--multiline", "--text", text});
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    ready_ = waitUntil(
        [&] {
          process_.waitForReadyRead(10);
          while (process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            if (line.startsWith("window:")) window_ = line.mid(7).toULong();
            if (line == "ready") return true;
          }
          return false;
        },
        15000);
  }
  ~GtkField() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.write("quit\n");
    if (!process_.waitForFinished(3000)) process_.kill();
  }
  bool ready() const { return ready_; }
  std::int32_t pid() const { return static_cast<std::int32_t>(process_.processId()); }
  unsigned long window() const { return window_; }

 private:
  QProcess process_;
  unsigned long window_ = 0;
  bool ready_ = false;
};

void typeKey(KeySym symbol) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const KeyCode code = XKeysymToKeycode(display, symbol);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
}

void moveWindow(unsigned long window, int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XMoveWindow(display, window, x, y);
  XSync(display, False);
  XCloseDisplay(display);
}

// Where the window sits on the screen, as the window system has it.
QPoint windowPosition(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return {};
  int x = 0, y = 0;
  ::Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  XCloseDisplay(display);
  return QPoint(x, y);
}

class LinuxIdleWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb" || std::string_view(QVN_GTK_FIELD_APP).empty()) {
      GTEST_SKIP() << "needs an X display and the GTK field application";
    }
  }

  // What a watcher's tick asks while an element keeps the focus: the field without its text and
  // the element's change serial.
  std::optional<FocusedField> tick(const FocusedField& known) {
    QCoreApplication::processEvents();
    std::optional<FocusedField> field = bridge.focusedFieldWithoutText(known);
    if (field) bridge.changeSerial(*field);
    return field;
  }

  LinuxAccessBackend backend;
  QtScheduler scheduler;
  Bridge bridge{backend, scheduler};
};

TEST_F(LinuxIdleWatchTest, AnUnchangedFieldIsAskedNothingUntilItReportsAChangeOrTheSafetyRead) {
  GtkField app(QStringLiteral("The team met on Monday."));
  ASSERT_TRUE(app.ready());
  std::optional<FocusedField> field;
  ASSERT_TRUE(waitUntil(
      [&] {
        field = bridge.focusedFieldWithoutText();
        return field && field->app.pid == app.pid() && field->chars == 23;
      },
      15000));
  // Events of the start-up (the focus arriving, the window placed) settle first.
  waitUntil([] { return false; }, 500);
  field = tick(*field);
  ASSERT_TRUE(field);
  auto calls = [start = test::accessibilityCalls.load()]() mutable {
    const std::int64_t now = test::accessibilityCalls.load();
    const std::int64_t made = now - start;
    start = now;
    return made;
  };

  // Idle ticks, well inside the safety interval: the same field, and not one call.
  for (int i = 0; i < 5; ++i) {
    const std::optional<FocusedField> again = tick(*field);
    ASSERT_TRUE(again);
    EXPECT_TRUE(sameElement(again->element, field->element));
    EXPECT_EQ(again->chars, field->chars);
    EXPECT_EQ(again->frame, field->frame);
  }
  EXPECT_EQ(calls(), 0);

  // A typed letter is reported by the application; the first tick after the report sees the new
  // count.
  const std::optional<std::uint64_t> serial = bridge.changeSerial(*field);
  typeKey(XK_x);
  ASSERT_TRUE(waitUntil([&] { return bridge.changeSerial(*field) != serial; }, 5000));
  std::optional<FocusedField> now = tick(*field);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->chars, 24);

  // The window moved: once the window system has it in its new place, the first tick gives the
  // field's new frame, though the application reported nothing.
  field = now;
  const QPoint before = windowPosition(app.window());
  moveWindow(app.window(), before.x() + 150, before.y() + 50);
  ASSERT_TRUE(waitUntil([&] { return windowPosition(app.window()) != before; }, 5000));
  now = tick(*field);
  ASSERT_TRUE(now);
  // The window manager may keep a border pixel of its own.
  EXPECT_NEAR(now->frame.x, field->frame.x + 150, 2);

  // Past the safety interval the field is asked again, though it reported nothing.
  field = tick(*field);
  calls();
  waitUntil([] { return false; }, 3200);
  ASSERT_TRUE(tick(*field));
  EXPECT_GT(calls(), 0);
}

// A watcher of a quiet field is called once at the next change the field or its window reports
// (a typed letter, the window moved), and not before: it needs no tick to learn of either.
TEST_F(LinuxIdleWatchTest, AWatcherOfAQuietFieldIsCalledAtATypedLetterAndAtAMoveOfItsWindow) {
  GtkField app(QStringLiteral("The team met on Monday."));
  ASSERT_TRUE(app.ready());
  std::optional<FocusedField> field;
  ASSERT_TRUE(waitUntil(
      [&] {
        field = bridge.focusedFieldWithoutText();
        return field && field->app.pid == app.pid() && field->chars == 23;
      },
      15000));
  // Through the window manager, which names the window in front from then on.
  backend.activate(app.pid());
  int called = 0;
  // Looks at the field as a watcher's tick does, then waits on it; true once nothing has called
  // the watcher for half a second (the start-up's own events are over).
  const auto quietWatch = [&] {
    called = 0;
    field = tick(*field);
    if (!field) return false;
    const std::optional<std::uint64_t> serial = bridge.changeSerial(*field);
    if (!serial || !bridge.watchField(*field, *serial, [&] { ++called; })) return false;
    waitUntil([] { return false; }, 500);
    return called == 0;
  };
  ASSERT_TRUE(waitUntil(quietWatch, 10000));
  // A serial older than the field's is news the watcher has not seen: no wait on it.
  {
    field = tick(*field);
    ASSERT_TRUE(field);
    const std::optional<std::uint64_t> serial = bridge.changeSerial(*field);
    ASSERT_TRUE(serial);
    EXPECT_FALSE(bridge.watchField(*field, *serial + 1, [] {}));
  }

  ASSERT_TRUE(waitUntil(quietWatch, 10000));
  typeKey(XK_x);
  EXPECT_TRUE(waitUntil([&] { return called > 0; }, 5000));
  waitUntil([] { return false; }, 300);
  EXPECT_EQ(called, 1) << "once";

  ASSERT_TRUE(waitUntil(quietWatch, 10000));
  const QPoint before = windowPosition(app.window());
  moveWindow(app.window(), before.x() + 150, before.y() + 50);
  EXPECT_TRUE(waitUntil([&] { return called > 0; }, 5000));
  ASSERT_TRUE(waitUntil([&] { return windowPosition(app.window()) != before; }, 5000));
  const std::optional<FocusedField> moved = tick(*field);
  ASSERT_TRUE(moved);
  EXPECT_NEAR(moved->frame.x, field->frame.x + 150, 2);
}

// An application in front whose focused object cannot be found (it is not on the accessibility
// bus) costs one search of the bus; the ticks after it ask nothing until the focus or the window in
// front changes.
TEST_F(LinuxIdleWatchTest, AFocusThatCannotBeFoundIsNotSearchedForAgainAtEveryTick) {
  GtkField app(QStringLiteral("The team met on Monday."), false);
  ASSERT_TRUE(app.ready());
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::optional<FrontApp> front = bridge.frontApp();
        return front && front->pid == app.pid();
      },
      15000));
  waitUntil([] { return false; }, 500);
  QCoreApplication::processEvents();
  const std::int64_t before = test::accessibilityCalls.load();
  EXPECT_FALSE(bridge.focusedFieldWithoutText());
  const std::int64_t search = test::accessibilityCalls.load() - before;
  EXPECT_GT(search, 0);

  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    EXPECT_FALSE(bridge.focusedFieldWithoutText());
  }
  EXPECT_EQ(test::accessibilityCalls.load() - before, search);
}

// A watcher with nothing to watch waits for the desktop to speak: asked to, the backend calls it
// once when another window comes in front, and asking for the window in front again costs
// nothing until then.
TEST_F(LinuxIdleWatchTest, AnotherWindowInFrontIsReportedToAWaitingWatcher) {
  GtkField first(QStringLiteral("The team met on Monday."));
  ASSERT_TRUE(first.ready());
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::optional<FrontApp> front = bridge.frontApp();
        return front && front->pid == first.pid();
      },
      15000));
  // Through the window manager, which names the window in front from then on.
  backend.activate(first.pid());
  int called = 0;
  ASSERT_TRUE(waitUntil(
      [&] {
        QCoreApplication::processEvents();
        return bridge.frontPid() == first.pid() && bridge.watchFocus([&] { ++called; });
      },
      10000));
  // Once the activation's own focus events are over, nothing moves: the watcher is not called and
  // the window in front stands.
  const auto quiet = [&] {
    called = 0;
    if (!bridge.watchFocus([&] { ++called; })) return false;
    waitUntil([] { return false; }, 500);
    return called == 0;
  };
  EXPECT_TRUE(waitUntil(quiet, 6000));
  EXPECT_EQ(bridge.frontPid(), std::optional<std::int32_t>(first.pid()));

  GtkField second(QStringLiteral("Another window."));
  ASSERT_TRUE(second.ready());
  EXPECT_TRUE(waitUntil([&] { return called > 0; }, 10000));
  ASSERT_TRUE(waitUntil([&] { return bridge.frontPid() == second.pid(); }, 10000));
  waitUntil([] { return false; }, 300);
  EXPECT_EQ(called, 1) << "once";
}

// A root window property of the test's own connection, put back as it was when the test ends.
class RootProperty {
 public:
  RootProperty(Display* display, const char* name, Atom type)
      : display_(display), name_(XInternAtom(display, name, False)), type_(type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, DefaultRootWindow(display_), name_, 0, 4096, False, type_,
                           &actual, &format, &count, &after, &data) == Success &&
        data && format == 32) {
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      saved_ = std::vector<unsigned long>(items, items + count);
    }
    if (data) XFree(data);
  }
  ~RootProperty() {
    if (saved_) {
      set(*saved_);
    } else {
      XDeleteProperty(display_, DefaultRootWindow(display_), name_);
      XSync(display_, False);
    }
  }
  const std::optional<std::vector<unsigned long>>& saved() const { return saved_; }
  void set(const std::vector<unsigned long>& items) {
    XChangeProperty(display_, DefaultRootWindow(display_), name_, type_, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(items.data()),
                    static_cast<int>(items.size()));
    XSync(display_, False);
  }
  void remove() {
    XDeleteProperty(display_, DefaultRootWindow(display_), name_);
    XSync(display_, False);
  }

 private:
  Display* display_;
  Atom name_;
  Atom type_;
  std::optional<std::vector<unsigned long>> saved_;
};

// A top-level window of this process that the window manager leaves alone, named as an
// application's window is.
unsigned long makeWindow(Display* display, const char* name) {
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  const ::Window window =
      XCreateWindow(display, DefaultRootWindow(display), 10, 10, 50, 50, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
  XClassHint hint{};
  hint.res_name = const_cast<char*>(name);
  hint.res_class = const_cast<char*>(name);
  XSetClassHint(display, window, &hint);
  const unsigned long pid = static_cast<unsigned long>(::getpid());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  XMapWindow(display, window);
  XSync(display, False);
  return window;
}

class X11WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display";
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }
  bool managerRuns() {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display_, DefaultRootWindow(display_),
                       XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                       XA_WINDOW, &actual, &format, &count, &after, &data);
    const bool found = data != nullptr && count == 1;
    if (data) XFree(data);
    return found;
  }
  // The number of the next request on the connection: unchanged when nothing was asked.
  static unsigned long nextRequest(const X11Windows& windows) {
    return XNextRequest(windows.display());
  }

  Display* display_ = nullptr;
};

// A window manager that names the active window sets nothing until a window was activated: the
// desktop has the focus, the answer stands, and it costs the server nothing until the manager
// names a window.
TEST_F(X11WindowsTest, AManagerThatHasNotNamedAnActiveWindowYetLeavesTheDesktopInFront) {
  if (!managerRuns()) GTEST_SKIP() << "needs a window manager";
  RootProperty active(display_, "_NET_ACTIVE_WINDOW", XA_WINDOW);
  active.remove();
  X11Windows windows;
  QCoreApplication::processEvents();
  EXPECT_FALSE(windows.activeWindow());
  int called = 0;
  EXPECT_TRUE(windows.onActiveChange([&] { ++called; }));
  const unsigned long before = nextRequest(windows);
  EXPECT_FALSE(windows.activeWindow());
  EXPECT_EQ(nextRequest(windows), before) << "asked the server again";

  const unsigned long window = makeWindow(display_, "qvn-active");
  active.set({window});
  EXPECT_TRUE(waitUntil([&] { return called > 0; }, 5000));
  const std::optional<X11Windows::Window> now = windows.activeWindow();
  ASSERT_TRUE(now);
  EXPECT_EQ(now->id, window);
  XDestroyWindow(display_, window);
  XSync(display_, False);
}

// Where the window manager does not name the active window, the window holding the input focus is
// in front; the answer stands until a focus event says otherwise, so asking again costs the server
// nothing and a watcher hears of the next focus.
TEST_F(X11WindowsTest, WithoutAManagerThatNamesTheActiveWindowTheFocusIsFollowedByItsEvents) {
  RootProperty supported(display_, "_NET_SUPPORTED", XA_ATOM);
  if (supported.saved()) {
    const Atom active = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    std::vector<unsigned long> without;
    for (unsigned long hint : *supported.saved()) {
      if (hint != active) without.push_back(hint);
    }
    supported.set(without);
  }
  X11Windows windows;
  QCoreApplication::processEvents();
  windows.activeWindow();
  // Made after the watch began: windows that come later are followed too.
  const unsigned long first = makeWindow(display_, "qvn-first");
  const unsigned long second = makeWindow(display_, "qvn-second");
  XSetInputFocus(display_, first, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::optional<X11Windows::Window> front = windows.activeWindow();
        return front && front->id == first;
      },
      5000));
  int called = 0;
  EXPECT_TRUE(windows.onActiveChange([&] { ++called; }));
  const unsigned long before = nextRequest(windows);
  const std::optional<X11Windows::Window> again = windows.activeWindow();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, first);
  EXPECT_EQ(again->pid, static_cast<std::int32_t>(::getpid()));
  EXPECT_EQ(nextRequest(windows), before) << "asked the server again";

  XSetInputFocus(display_, second, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
  EXPECT_TRUE(waitUntil([&] { return called > 0; }, 5000));
  const std::optional<X11Windows::Window> now = windows.activeWindow();
  ASSERT_TRUE(now);
  EXPECT_EQ(now->id, second);
  XDestroyWindow(display_, first);
  XDestroyWindow(display_, second);
  XSync(display_, False);
}

}  // namespace
}  // namespace qvn::desktop
