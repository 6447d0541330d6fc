/*
 * Shows the real command bar panel in an X session and checks what the window manager and
 * accessibility clients get to see. The fixture's start() supplies the signed-in model, and the
 * panel tests build a controller of their own on BarDesk::qt(), since the fixture's bar_ makes a
 * FakePanel. Window managers answer asynchronously, so states are awaited with waitUntil() before
 * they are compared.
 */
#include "BarFixture.h"

#include "app/bar/CommandBarPanel.h"
#include "app/look/Rendering.h"
#include "support/X11Desktop.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>
#include <vector>

#include <xcb/xcb.h>

namespace qvn::app {
namespace {

using qvn::test::holds;
using qvn::test::property;
using test::BarFixture;

class BarDesktopTest : public BarFixture {
 protected:
  // A skip in SetUp() keeps the test body from running, so no X call is made on another platform.
  void SetUp() override {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
      GTEST_SKIP() << "needs an X server (scripts/desktop-session)";
    }
  }
};

TEST_F(BarDesktopTest, CompositedDesktopDrawsGlass) {
  const Rendering::Inputs inputs = Rendering::probe();
  EXPECT_EQ(inputs.platformName, QStringLiteral("xcb"));
  EXPECT_TRUE(inputs.compositorRunning) << "the session runs a compositing manager";
  if (inputs.flatVariable) return;
  // This call has to come before the variable is set, since the first answer holds for the whole
  // process.
  EXPECT_FALSE(Rendering::flat());
  // Decided once per process: windows already drawn translucent must not turn opaque halfway.
  qputenv("QVN_MAC_FLAT", "1");
  EXPECT_FALSE(Rendering::flat());
  // Removed again so that later tests in this process do not inherit it.
  qunsetenv("QVN_MAC_FLAT");
}

TEST_F(BarDesktopTest, PanelTakesTheKeyboardOnEveryWorkspaceOutOfTheTaskBar) {
  start();
  BarController bar(*model_, BarDesk::qt());
  QWidget other;
  other.setWindowTitle(QStringLiteral("another window"));
  other.resize(300, 200);
  // The second round shows a panel that was hidden before. A window manager drops _NET_WM_STATE
  // when a window is withdrawn, so the hints have to be in place again after each showing.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return other.isActiveWindow(); }));
    bar.show();
    auto* panel = dynamic_cast<CommandBarPanel*>(bar.panel());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return panel->isKey(); })) << "the bar takes the keyboard";
    const auto window = static_cast<xcb_window_t>(panel->winId());
    ASSERT_TRUE(test::waitUntil(
        [&] { return holds(property(window, "_NET_WM_STATE"), "_NET_WM_STATE_SKIP_TASKBAR"); }));
    EXPECT_TRUE(holds(property(window, "_NET_WM_STATE"), "_NET_WM_STATE_SKIP_PAGER"));
    // Every workspace: the window manager keeps the panel on "all desktops" (openbox expresses
    // stickiness this way only).
    EXPECT_EQ(property(window, "_NET_WM_DESKTOP"), std::vector<uint32_t>{0xFFFFFFFF});

    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(test::waitUntil([&] { return panel->geometry().width() == 676; }));
    // 338 is half the bar's width of 676: on an area that starts at 0 and is 1440 wide, x is 720 -
    // 338 = 382.
    EXPECT_EQ(panel->geometry().x(), available.x() + available.width() / 2 - 338);

    bar.hide();
    ASSERT_TRUE(test::waitUntil([&] { return !panel->isVisible(); }));
  }
}

// What reached the accessibility bridge: shown and hidden objects, in order.
std::vector<std::pair<QAccessible::Event, QObject*>> announced;

// installUpdateHandler() takes a plain function, which cannot capture, so the events go to a
// namespace-level list.
void recordShowAndHide(QAccessibleEvent* event) {
  if (event->type() == QAccessible::ObjectShow || event->type() == QAccessible::ObjectHide) {
    announced.emplace_back(event->type(), event->object());
  }
}

TEST_F(BarDesktopTest, ShowingAndHidingThePanelAnnouncesTheWindowNotEachWidget) {
  if (!test::waitUntil([] { return QAccessible::isActive(); })) {
    GTEST_SKIP() << "the accessibility bus is off";
  }
  start();
  BarController bar(*model_, BarDesk::qt([](BarController&) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    for (int i = 0; i < 8; ++i) {
      column->addWidget(new QLabel(QStringLiteral("line %1").arg(i)));
      column->addWidget(new QPushButton(QStringLiteral("button %1").arg(i)));
    }
    return content;
  }));
  // Builds the panel and its sixteen labels and buttons before recording starts, so events from
  // their creation are not counted.
  bar.prepare();
  auto* panel = dynamic_cast<CommandBarPanel*>(bar.panel());
  ASSERT_NE(panel, nullptr);

  announced.clear();
  const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(&recordShowAndHide);
  bar.show();
  // Kept in a variable and asserted once the old handler is back, because a failing ASSERT_TRUE
  // returns at once and would leave the recorder installed.
  const bool shown = test::waitUntil([&] { return panel->isVisible(); });
  bar.hide();
  QAccessible::installUpdateHandler(before);
  ASSERT_TRUE(shown);

  int windowNotices = 0;
  // Events for the panel are counted, those for widgets inside it fail the test, and those for
  // unrelated objects are ignored.
  for (const auto& [type, object] : announced) {
    if (object == panel) {
      ++windowNotices;
    } else if (auto* widget = qobject_cast<QWidget*>(object);
               widget && panel->isAncestorOf(widget)) {
      ADD_FAILURE() << (type == QAccessible::ObjectShow ? "shown: " : "hidden: ")
                    << widget->metaObject()->className();
    }
  }
  EXPECT_GE(windowNotices, 1) << "the window itself is announced";
}

}  // namespace
}  // namespace qvn::app
