// How the desktop layer learns the session, names shortcuts for each desktop's service, and
// chooses the service that holds the hotkey.
#include "desktop/session/HotkeyRoute.h"
#include "desktop/session/Session.h"
#include "desktop/wayland/ShortcutNames.h"

#include <gtest/gtest.h>
#include <Qt>

#include <cstdlib>
#include <map>

namespace qvn::desktop {
namespace {

// Checks the two halves of the hotkey's path separately: reading a session out of environment
// variables, and choosing from a session who holds the key, with the naming of key combinations in
// between. Detection gets its variables through a lookup function, so each case supplies a small
// map and the real environment plays no part. The later tests write their sessions and key values
// by hand, so a mistake in detection cannot hide one in the choice of service.
TEST(SessionTest, TheSessionComesFromItsEnvironment) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    const char* what;
    Env env;
    Session session;
  };
  // A Wayland display that is set and not empty, or a session type of "wayland", outranks DISPLAY,
  // which Xwayland also sets. The desktop list is split at colons and read from the left: in
  // "X-Cinnamon:GNOME:KDE" the first name is unknown, so GNOME is taken. The desktop is found
  // independently of the display server, which is why GNOME on X keeps both facts.
  const Case cases[] = {
      {"nothing", {}, {DisplayServer::none, DesktopKind::other}},
      {"plain X", {{"DISPLAY", ":0"}}, {DisplayServer::x11, DesktopKind::other}},
      {"Plasma on Wayland, with Xwayland's display",
       {{"DISPLAY", ":1"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "KDE"}},
       {DisplayServer::wayland, DesktopKind::kde}},
      {"GNOME on Wayland, said by the session type alone",
       {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "GNOME"}},
       {DisplayServer::wayland, DesktopKind::gnome}},
      {"Ubuntu's desktop list",
       {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}},
       {DisplayServer::wayland, DesktopKind::gnome}},
      {"GNOME on X stays an X session",
       {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}, {"XDG_CURRENT_DESKTOP", "GNOME"}},
       {DisplayServer::x11, DesktopKind::gnome}},
      {"desktop names in any case",
       {{"WAYLAND_DISPLAY", "w"}, {"XDG_CURRENT_DESKTOP", "kde"}},
       {DisplayServer::wayland, DesktopKind::kde}},
      {"the first known name of the list wins",
       {{"WAYLAND_DISPLAY", "w"}, {"XDG_CURRENT_DESKTOP", "X-Cinnamon:GNOME:KDE"}},
       {DisplayServer::wayland, DesktopKind::gnome}},
      {"another compositor",
       {{"WAYLAND_DISPLAY", "w"}, {"XDG_CURRENT_DESKTOP", "sway"}},
       {DisplayServer::wayland, DesktopKind::other}},
      {"the session name where no desktop list is set",
       {{"WAYLAND_DISPLAY", "w"}, {"DESKTOP_SESSION", "plasma"}},
       {DisplayServer::wayland, DesktopKind::kde}},
      {"an empty Wayland display is none",
       {{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ":0"}},
       {DisplayServer::x11, DesktopKind::other}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An absent variable gives nullopt, while one set to nothing gives an empty string. The last
    // case depends on that difference reaching detect.
    const Session found = Session::detect([&](std::string_view name) -> std::optional<std::string> {
      const auto it = c.env.find(std::string(name));
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    });
    // Compared by name, so a failure prints readable words instead of raw enum values.
    EXPECT_EQ(toString(found.server), toString(c.session.server));
    EXPECT_EQ(toString(found.desktop), toString(c.session.desktop));
  }
}

TEST(SessionTest, ShortcutsAreNamedAsEachDesktopsServiceTakesThem) {
  // The X modifier mask bits, combined with OR: control and shift together make 5.
  constexpr std::uint16_t shift = 1, control = 4, alt = 8, super = 64;
  struct Case {
    std::uint32_t keysym;
    std::uint16_t modifiers;
    std::optional<int> qt;
    std::optional<std::string> gtk;
  };
  // Both names come from one X keysym but differ in case: 0x6b is the lower-case k, which GTK's
  // string keeps, while Qt's key code is that of the capital K. The GTK strings are compared
  // whole, so the order of the modifiers counts too, with Control ahead of Shift or Alt.
  const Case cases[] = {
      {0x20, control | shift, Qt::CTRL | Qt::SHIFT | Qt::Key_Space, "<Control><Shift>space"},
      {0x20, control | alt, Qt::CTRL | Qt::ALT | Qt::Key_Space, "<Control><Alt>space"},
      {0x20, control, Qt::CTRL | Qt::Key_Space, "<Control>space"},
      {0x6b, control | shift, Qt::CTRL | Qt::SHIFT | Qt::Key_K, "<Control><Shift>k"},
      {0x6a, control | shift, Qt::CTRL | Qt::SHIFT | Qt::Key_J, "<Control><Shift>j"},
      {0x37, super, Qt::META | Qt::Key_7, "<Super>7"},
      // Keys and modifiers outside the known set are named nowhere rather than wrongly.
      {0xff0d, control, std::nullopt, std::nullopt},
      {0x20, 0x10, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Printed in decimal: the first case shows as 32/5.
    SCOPED_TRACE(std::to_string(c.keysym) + "/" + std::to_string(c.modifiers));
    EXPECT_EQ(ShortcutNames::qtCombination(c.keysym, c.modifiers), c.qt);
    EXPECT_EQ(ShortcutNames::gtkAccelerator(c.keysym, c.modifiers), c.gtk);
  }
}

// The display server is decisive before the desktop: KDE on X11 still gets the key grab, and so
// does a session with no display. The bus address is replaced before the first grabber is made,
// because Qt opens its session bus connection once and then reuses it.
TEST(SessionTest, TheHotkeyServiceFollowsTheSession) {
  // Whatever session bus the machine has, none answers here.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qvn-test-bus", 1);
  struct Case {
    const char* what;
    Session session;
    HotkeyHolder holder;
  };
  // No KDE shortcuts service answers on a test's session bus, if it has one: a Plasma session
  // without it gets no shortcut rather than an X grab that hears only our own windows.
  const Case cases[] = {
      {"X11", {DisplayServer::x11, DesktopKind::kde}, HotkeyHolder::keyGrab},
      {"no display at all", {DisplayServer::none, DesktopKind::other}, HotkeyHolder::keyGrab},
      {"another compositor", {DisplayServer::wayland, DesktopKind::other}, HotkeyHolder::none},
      {"Plasma without its service",
       {DisplayServer::wayland, DesktopKind::kde},
       HotkeyHolder::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The holder is read through the returned pointer, so makeKeyGrabber must give an object even
    // where the answer is HotkeyHolder::none.
    EXPECT_EQ(
        makeKeyGrabber(c.session, QStringLiteral("/usr/bin/quorvane"), QStringLiteral("--hotkey"))
            ->holder(),
        c.holder);
  }
}

}  // namespace
}  // namespace qvn::desktop
