// The Command bar tab's shortcut note against a real X server, where another client holds keys.
#include <QGuiApplication>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

#include "SettingsFixture.h"
#include "app/settings/BarSettings.h"
#include "desktop/HotkeyCenter.h"

namespace qvn::app {
namespace {

using test::SettingsFixture;

// Another program on the same display, holding key combinations on the root window.
class OtherClient {
 public:
  // The null arguments take the display from the environment and ignore its screen number. A
  // connection of its own makes the X server count this as a separate client, so its grabs
  // conflict with the application's.
  OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {}
  ~OtherClient() { xcb_disconnect(connection_); }
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;

  // Grabs Space with the given modifiers on the root window. Gives false when no keycode produces
  // Space or when the server refuses the grab. The grab lasts until the connection closes, so the
  // object has to stay alive while the hotkey centre registers.
  bool grab(std::uint16_t modifiers) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, XK_space);
    xcb_key_symbols_free(symbols);
    const xcb_keycode_t space = codes ? codes[0] : 0;
    std::free(codes);
    if (space == 0) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // The checked form lets xcb_request_check below wait for the server's answer, so the grab is
    // settled before the centre asks for the same keys.
    const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection_, 1, root, modifiers, space,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
    std::free(error);
    return error == nullptr;
  }

 private:
  xcb_connection_t* connection_;
};

class ShortcutNoteDesktopTest : public SettingsFixture {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so no test connects without an X
    // display.
    if (QGuiApplication::platformName() != "xcb") {
      GTEST_SKIP() << "needs an X display (run inside scripts/desktop-session)";
    }
  }

  // The settings window reading the real hotkey centre, as the launch wires it.
  BarSettings& tabOver(desktop::HotkeyCenter& hotkeys) {
    SettingsParts parts;
    // The function captures the centre by reference and reads its flags at each call, so it must
    // not be called once the centre is gone.
    parts.shortcutState = [&hotkeys]() -> std::optional<ShortcutState> {
      return ShortcutState{hotkeys.fellBack(), hotkeys.nothingGrabbed()};
    };
    SettingsView& settings = view(parts);
    settings.setCurrentWidget(settings.bar());
    settings.show();
    QGuiApplication::processEvents();
    return *settings.bar();
  }
};

TEST_F(ShortcutNoteDesktopTest, AnotherProgramHoldingTheShortcutShowsTheFallback) {
  OtherClient other;
  ASSERT_TRUE(other.grab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
  start(platformSettings());
  desktop::HotkeyCenter hotkeys([] {});
  // Registration still succeeds here, because the fallback combination was free; only fellBack()
  // tells the two outcomes apart.
  ASSERT_TRUE(hotkeys.registerPreset(model_->settings().shortcut));
  ASSERT_TRUE(hotkeys.fellBack());

  BarSettings& tab = tabOver(hotkeys);
  EXPECT_EQ(
      tab.shortcutRow()->detailLabel()->text(),
      QStringLiteral("Another program holds that key; the bar answers to Ctrl+Alt+Space instead."));
}

TEST_F(ShortcutNoteDesktopTest, AnotherProgramHoldingBothShowsThatNoShortcutWorks) {
  OtherClient other;
  ASSERT_TRUE(other.grab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
  // With the fallback held as well, registerPreset has nothing left to grab and returns false.
  ASSERT_TRUE(other.grab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
  start(platformSettings());
  desktop::HotkeyCenter hotkeys([] {});
  EXPECT_FALSE(hotkeys.registerPreset(model_->settings().shortcut));
  EXPECT_TRUE(hotkeys.nothingGrabbed());

  BarSettings& tab = tabOver(hotkeys);
  EXPECT_EQ(tab.shortcutRow()->detailLabel()->text(),
            QStringLiteral("No shortcut works: another program holds Ctrl+Shift+Space and "
                           "Ctrl+Alt+Space; open the bar from the tray menu."));
}

}  // namespace
}  // namespace qvn::app
