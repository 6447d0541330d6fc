/*
 * Runs the island against a real X server and window manager, which decide stacking, focus and
 * pointer delivery. Each test shows the island through showIsland(), which builds the controller
 * over the Qt desk, then drives the session on Qt's own X connection with XTEST input and client
 * messages. Results are read back from window properties, the view or the controller. Two clocks
 * are in play: waitUntil() serves for what the window manager does, while the island's modes also
 * depend on the fixture's manual clock, which runClock() and runClockUntil() advance as they
 * process events.
 */
#include "IslandFixture.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>

#include "app/island/IslandView.h"
#include "app/island/IslandWindow.h"
#include "support/X11Desktop.h"

namespace qvn::app {
namespace {

using Mode = IslandController::Mode;
using qvn::test::activeWindow;
using qvn::test::atom;
using qvn::test::FieldApp;
using qvn::test::holds;
using qvn::test::property;
using qvn::test::qtConnection;
using qvn::test::rootOf;
using test::IslandFixture;

// The managed window of a process, from the window manager's list.
xcb_window_t windowOf(std::int64_t pid) {
  for (const uint32_t window : property(rootOf(), "_NET_CLIENT_LIST")) {
    // A window need not carry a process id, so the list is tested for emptiness before its first
    // element is read.
    const auto owner = property(window, "_NET_WM_PID");
    if (!owner.empty() && owner[0] == static_cast<uint32_t>(pid)) return window;
  }
  return XCB_WINDOW_NONE;
}

// Position in the window manager's stacking list, bottom first; -1 when absent.
long stackingIndex(xcb_window_t window) {
  const auto stack = property(rootOf(), "_NET_CLIENT_LIST_STACKING");
  const auto it = std::find(stack.begin(), stack.end(), window);
  // With -1 for a missing window, an island absent from the list can never compare as above
  // another one.
  return it == stack.end() ? -1 : static_cast<long>(it - stack.begin());
}

// Detail 0 makes the motion absolute, in root coordinates. The point is passed on unscaled, so Qt
// and X must agree on the size of a pixel.
void movePointer(QPoint to) {
  xcb_test_fake_input(qtConnection(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, rootOf(),
                      static_cast<int16_t>(to.x()), static_cast<int16_t>(to.y()), 0);
  xcb_flush(qtConnection());
}

void click(QPoint at) {
  movePointer(at);
  // Button events carry no position of their own: they land wherever the pointer is. The server
  // handles requests in order, so the motion above takes effect first.
  xcb_test_fake_input(qtConnection(), XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0,
                      0);
  xcb_test_fake_input(qtConnection(), XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0,
                      0, 0);
  xcb_flush(qtConnection());
}

// Asks the window manager to activate (and raise) a window, as a pager would.
void activate(xcb_window_t window) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = atom("_NET_ACTIVE_WINDOW");
  // Source 2 marks a request from a pager, that is, from the user; window managers may refuse one
  // from an ordinary application to prevent focus stealing.
  message.data.data32[0] = 2;
  message.data.data32[1] = XCB_CURRENT_TIME;
  // The message goes to the root window with the substructure masks because that is where a window
  // manager listens for such requests.
  xcb_send_event(qtConnection(), 0, rootOf(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(qtConnection());
}

// Lets the event loop run for a while, for checks that something does not happen.
void letRun(int ms) {
  // The predicate never holds, so the wait runs to its limit, and its result is of no interest.
  test::waitUntil([] { return false; }, ms);
}

class IslandDesktopTest : public IslandFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
      GTEST_SKIP() << "needs an X server (scripts/desktop-session)";
    }
  }
  // The controller was built on the model and the bar, so it goes while both still exist. After a
  // skipped SetUp it is null and the reset does nothing.
  void TearDown() override { controller_.reset(); }

  // The island on the real desktop, shown.
  IslandWindow& showIsland() {
    Settings settings = platformSettings();
    start(settings);
    controller_ = std::make_unique<IslandController>(*model_, *bar_, &assistant_, IslandDesk::qt());
    // The Qt desk has to supply an IslandWindow; the fixture's fake panel would give null here.
    auto* window = dynamic_cast<IslandWindow*>(controller_->panel());
    EXPECT_NE(window, nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return window->isVisible(); }));
    return *window;
  }

  // The island's own shape on the screen; with a compositor the window around it also holds its
  // shadow.
  static QRect shape(const IslandWindow& island) {
    return island.view()->geometry().translated(island.geometry().topLeft());
  }

  // The model's clock is the fixture's manual one; the island's waits must run on real time.
  void runClock(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
      clock_.advance(std::chrono::milliseconds(20));
      // Returns early once no events are left, so the loop can turn faster than every 20 ms and
      // model time can run well ahead of real time. The argument bounds real time alone.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  }
  template <class Predicate>
  bool runClockUntil(Predicate done, int boundMs = 10000) {
    QDeadlineTimer deadline(boundMs);
    // The condition is tested before time moves, so one that already holds returns true with the
    // clock untouched.
    while (!done()) {
      if (deadline.hasExpired()) return false;
      clock_.advance(std::chrono::milliseconds(20));
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }
};

TEST_F(IslandDesktopTest, ItIsOnEveryWorkspaceOutOfTheTaskBarAndAboveARaisedWindow) {
  FieldApp app({QStringLiteral("--text"), QStringLiteral("hello")});
  ASSERT_TRUE(app.ready());
  xcb_window_t other = XCB_WINDOW_NONE;
  ASSERT_TRUE(test::waitUntil([&] { return (other = windowOf(app.pid())) != XCB_WINDOW_NONE; }));
  IslandWindow& island = showIsland();
  const auto id = static_cast<xcb_window_t>(island.winId());
  // The window manager handles a new window in its own time, so the first state is waited for and
  // the others are read after it.
  ASSERT_TRUE(test::waitUntil(
      [&] { return holds(property(id, "_NET_WM_STATE"), "_NET_WM_STATE_SKIP_TASKBAR"); }));
  EXPECT_TRUE(holds(property(id, "_NET_WM_STATE"), "_NET_WM_STATE_SKIP_PAGER"));
  EXPECT_TRUE(holds(property(id, "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE"));
  // 0xFFFFFFFF is the desktop number that stands for all desktops.
  EXPECT_EQ(property(id, "_NET_WM_DESKTOP"), std::vector<uint32_t>{0xFFFFFFFF});

  activate(other);
  ASSERT_TRUE(test::waitUntil([&] { return activeWindow() == other; }));
  // Becoming active and being restacked are separate steps, so the window manager gets time to
  // finish raising the other window before the order is compared.
  letRun(300);
  EXPECT_GT(stackingIndex(id), stackingIndex(other)) << "the island stays above";
  EXPECT_NE(activeWindow(), id);
}

TEST_F(IslandDesktopTest, ClickingTheIslandLeavesTheActiveWindowAsItWas) {
  FieldApp app({QStringLiteral("--text"), QStringLiteral("hello")});
  ASSERT_TRUE(app.ready());
  xcb_window_t other = XCB_WINDOW_NONE;
  ASSERT_TRUE(test::waitUntil([&] { return (other = windowOf(app.pid())) != XCB_WINDOW_NONE; }));
  activate(other);
  ASSERT_TRUE(test::waitUntil([&] { return activeWindow() == other; }));

  IslandWindow& island = showIsland();
  post(IslandEvent::notice("Saved", "checkmark"));
  // 36 is the height of the compact layout. Waiting for it gives the click a shape that has
  // reached that height.
  ASSERT_TRUE(runClockUntil([&] { return island.view()->height() == 36; }));
  click(shape(island).center());
  runClock(500);
  EXPECT_EQ(activeWindow(), other);
  EXPECT_FALSE(island.isActiveWindow());
  // The click came from the pointer over the island, which expanded it.
  EXPECT_EQ(controller_->mode(), Mode::expanded);
}

TEST_F(IslandDesktopTest, PointerMotionOverTheIslandExpandsIt) {
  IslandWindow& island = showIsland();
  // The pointer may rest anywhere when the test starts, so it is first parked at the left edge,
  // away from the island, to begin from the folded mode.
  movePointer({5, 700});
  runClock(300);
  ASSERT_EQ(controller_->mode(), Mode::folded);
  movePointer(shape(island).center());
  ASSERT_TRUE(runClockUntil([&] { return controller_->mode() == Mode::expanded; }));
  EXPECT_TRUE(runClockUntil([&] { return island.view()->width() == 420; }));
  movePointer({5, 700});
  EXPECT_TRUE(runClockUntil([&] { return controller_->mode() == Mode::folded; }));
}

TEST_F(IslandDesktopTest, ItSitsBelowAPanelAlongTheTop) {
  IslandWindow& island = showIsland();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Without this the check for 40 or more below could pass before the panel had any effect.
  ASSERT_TRUE(test::waitUntil([&] { return island.geometry().top() < 40; }));

  // A panel 40 high along the top that reserves its strip.
  xcb_connection_t* c = qtConnection();
  const xcb_window_t strut = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, strut, rootOf(), 0, 0,
                    static_cast<uint16_t>(screen.width()), 40, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  // The type and the struts are set before the window is mapped, so that the window manager finds
  // them when it first manages it.
  const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, strut, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                      32, 1, &dock);
  // The order is left, right, top, bottom, then a start and an end for each side. Here the top
  // reserves 40 from x 0 to the last column, 1919 on a screen 1920 wide.
  const uint32_t partial[12] = {
      0, 0, 40, 0, 0, 0, 0, 0, 0, static_cast<uint32_t>(screen.width() - 1), 0, 0};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, strut, atom("_NET_WM_STRUT_PARTIAL"),
                      XCB_ATOM_CARDINAL, 32, 12, partial);
  // The older property holds just the four widths, which are the first four values of the same
  // array.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, strut, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32,
                      4, partial);
  xcb_map_window(c, strut);
  xcb_flush(c);

  // An expectation rather than an assertion, so that a failure still reaches the destroy call and
  // the strip is given back.
  EXPECT_TRUE(test::waitUntil([&] { return island.geometry().top() >= 40; }))
      << "top " << island.geometry().top();
  // Integer centres of odd and even widths can differ by one pixel.
  EXPECT_LE(std::abs(island.geometry().center().x() - screen.center().x()), 1);
  xcb_destroy_window(c, strut);
  xcb_flush(c);
}

}  // namespace
}  // namespace qvn::app
