/*
 * Works out the display server and the desktop from environment variables and gives both names as
 * text. detect() reads them through a lookup function, so it runs without touching the real
 * environment, and current() passes it getenv. What is not recognised keeps the defaults of
 * Session, none and other.
 */
#include "desktop/session/Session.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace qvn::desktop {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // Through unsigned char, because std::tolower is undefined for negative values other than EOF.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The desktop named by a ':'-separated list of desktop names, the first one known winning.
std::optional<DesktopKind> desktopOf(std::string_view names) {
  while (!names.empty()) {
    const std::size_t colon = names.find(':');
    const std::string name = lower(names.substr(0, colon));
    if (name == "kde" || name == "plasma" || name == "plasmawayland") return DesktopKind::kde;
    if (name == "gnome" || name == "gnome-classic" || name == "gnome-flashback" ||
        name == "ubuntu" || name == "gnome-xorg" || name == "gnome-wayland") {
      return DesktopKind::gnome;
    }
    // Needed before the next step: npos + 1 wraps to 0, so nothing would be removed and the loop
    // would never end. For "foo:GNOME" the colon is at 3, four characters go, and "gnome" matches.
    if (colon == std::string_view::npos) break;
    names.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

}  // namespace

Session Session::detect(
    const std::function<std::optional<std::string>(std::string_view)>& variable) {
  // An unset variable reads as an empty one, so both count as absent below.
  const auto value = [&](std::string_view name) { return variable(name).value_or(std::string()); };
  Session session;
  const std::string type = lower(value("XDG_SESSION_TYPE"));
  if (!value("WAYLAND_DISPLAY").empty() || type == "wayland") {
    session.server = DisplayServer::wayland;
  } else if (!value("DISPLAY").empty() || type == "x11") {
    session.server = DisplayServer::x11;
  }
  if (auto kind = desktopOf(value("XDG_CURRENT_DESKTOP"))) {
    // Also reached when XDG_CURRENT_DESKTOP is set but names no known desktop.
    session.desktop = *kind;
  } else if (auto fromSession = desktopOf(value("DESKTOP_SESSION"))) {
    session.desktop = *fromSession;
  }
  return session;
}

Session Session::current() {
  return detect([](std::string_view name) -> std::optional<std::string> {
    // Copied into a string because a string_view need not end in the null that getenv expects.
    const char* found = std::getenv(std::string(name).c_str());
    if (!found) return std::nullopt;
    return std::string(found);
  });
}

std::string_view toString(DisplayServer server) {
  switch (server) {
    case DisplayServer::x11:
      return "x11";
    case DisplayServer::wayland:
      return "wayland";
    case DisplayServer::none:
      break;
  }
  return "none";
}

std::string_view toString(DesktopKind desktop) {
  switch (desktop) {
    case DesktopKind::kde:
      return "kde";
    case DesktopKind::gnome:
      return "gnome";
    case DesktopKind::other:
      break;
  }
  return "other";
}

}  // namespace qvn::desktop
