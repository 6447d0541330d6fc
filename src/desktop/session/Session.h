#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qvn::desktop {

// The display server the person's session runs on. Our own windows are X11 windows in both (a
// Wayland session runs them through Xwayland); what differs is how other applications are reached.
enum class DisplayServer { x11, wayland, none };

// The desktop in front of that server, as far as it changes which facility the layer uses.
enum class DesktopKind { kde, gnome, other };

// What the desktop layer learns of the session once, at start, and every backend choice follows.
struct Session {
  DisplayServer server = DisplayServer::none;
  DesktopKind desktop = DesktopKind::other;

  bool operator==(const Session&) const = default;

  bool wayland() const { return server == DisplayServer::wayland; }

  // From the session's environment: a Wayland display (or a session that says it is Wayland)
  // makes a Wayland session even where an X display is also set, since that X display is
  // Xwayland, which sees only X windows. The desktop comes from XDG_CURRENT_DESKTOP (a list, any
  // case), else from DESKTOP_SESSION. `variable` gives a variable's value, none when unset.
  static Session detect(
      const std::function<std::optional<std::string>(std::string_view)>& variable);
  // The same, from this process's environment.
  static Session current();
};

std::string_view toString(DisplayServer server);
std::string_view toString(DesktopKind desktop);

}  // namespace qvn::desktop
