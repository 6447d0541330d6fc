#include "BarFixture.h"

#include "app/bar/CommandBarPanel.h"
#include "app/look/Rendering.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace qvn::app {
namespace {

using test::BarFixture;

xcb_connection_t* connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(const std::string& name) {
  auto* reply = xcb_intern_atom_reply(
      connection(),
      xcb_intern_atom(connection(), 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return value;
}

std::vector<uint32_t> property(xcb_window_t window, const std::string& name) {
  auto* reply = xcb_get_property_reply(
      connection(), xcb_get_property(connection(), 0, window, atom(name), XCB_ATOM_ANY, 0, 64),
      nullptr);
  std::vector<uint32_t> values;
  if (reply != nullptr && reply->format == 32) {
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

bool holds(const std::vector<uint32_t>& values, const std::string& name) {
  return std::find(values.begin(), values.end(), atom(name)) != values.end();
}

class BarDesktopTest : public BarFixture {
 protected:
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
  EXPECT_FALSE(Rendering::flat());
  // Decided once per process: windows already drawn translucent must not turn opaque halfway.
  qputenv("QVN_MAC_FLAT", "1");
  EXPECT_FALSE(Rendering::flat());
  qunsetenv("QVN_MAC_FLAT");
}

TEST_F(BarDesktopTest, PanelTakesTheKeyboardOnEveryWorkspaceOutOfTheTaskBar) {
  start();
  BarController bar(*model_, BarDesk::qt());
  QWidget other;
  other.setWindowTitle(QStringLiteral("another window"));
  other.resize(300, 200);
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
    EXPECT_EQ(panel->geometry().x(), available.x() + available.width() / 2 - 338);

    bar.hide();
    ASSERT_TRUE(test::waitUntil([&] { return !panel->isVisible(); }));
  }
}

}  // namespace
}  // namespace qvn::app
