/*
 * Checks that the tray icon's colour is read from what the tray host publishes on the X server. A
 * fake host takes the tray selection and sets the colour property on its window, and
 * trayForeground() must find the window and turn the 16-bit channels into a QColor. It needs a
 * real X display and is skipped elsewhere.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/start/TrayColor.h"

namespace qvn::app {
namespace {

// Stands in for a tray host: owns the tray selection of screen 0 with a window of its own.
class FakeTray {
 public:
  explicit FakeTray(xcb_connection_t* connection) : connection_(connection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    window_ = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // The trailing 0 in the selection's name is the screen number, so the window is made on the
    // first screen to match.
    xcb_set_selection_owner(connection, window_, internAtom(connection, "_NET_SYSTEM_TRAY_S0"),
                            XCB_CURRENT_TIME);
    // xcb only queues requests; flushing sends them, so that the server knows the owner before
    // anyone looks for it.
    xcb_flush(connection);
  }
  ~FakeTray() {
    // The server drops the selection together with the window that owns it, so no separate release
    // is needed.
    xcb_destroy_window(connection_, window_);
    xcb_flush(connection_);
  }
  void setColors(const std::vector<std::uint32_t>& values) {
    // Replace mode leaves nothing of the previous case's colours behind, and the length counts
    // 32-bit values, not bytes.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_,
                        internAtom(connection_, "_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 32,
                        static_cast<std::uint32_t>(values.size()), values.data());
    xcb_flush(connection_);
  }

 private:
  xcb_connection_t* connection_;
  xcb_window_t window_ = 0;
};

TEST(TrayColor, TheTraysOwnForegroundColour) {
  if (QGuiApplication::platformName() != "xcb") {
    GTEST_SKIP() << "needs an X display (run inside scripts/desktop-session)";
  }
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr);
  FakeTray tray(x11->connection());

  // A tray that names no colours.
  EXPECT_FALSE(trayForeground());

  struct Case {
    std::vector<std::uint32_t> values;
    std::optional<QColor> expected;
  };
  // Nine more values follow the normal colour's three, which makes the full set of four colours.
  const std::vector<std::uint32_t> rest(9, 0);
  auto with = [&](std::vector<std::uint32_t> normal) {
    normal.insert(normal.end(), rest.begin(), rest.end());
    return normal;
  };
  // A 16-bit channel shrinks to 8 bits, so 0x8080 becomes 0x80. 0x1FFFF exceeds 16 bits and must
  // give 255 rather than wrap. Three values are enough for an answer, two give none.
  const Case cases[] = {
      {with({0xFFFF, 0xFFFF, 0xFFFF}), QColor(255, 255, 255)},
      {with({0x2020, 0x8080, 0xC0C0}), QColor(0x20, 0x80, 0xC0)},
      // Out of range: the strongest channel value.
      {with({0x1FFFF, 0, 0}), QColor(255, 0, 0)},
      // Only the normal colour, or not even that.
      {{0x0000, 0xFFFF, 0x0000}, QColor(0, 255, 0)},
      {{0xFFFF, 0xFFFF}, std::nullopt},
  };
  for (const Case& c : cases) {
    tray.setColors(c.values);
    EXPECT_EQ(trayForeground(), c.expected);
  }
}

}  // namespace
}  // namespace qvn::app
