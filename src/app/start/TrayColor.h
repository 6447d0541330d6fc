#pragma once

#include <QColor>

#include <cstdint>
#include <optional>
#include <string>

struct xcb_connection_t;

namespace qvn::app {

// The foreground colour that the running system tray asks its icons to be drawn in (the tray's
// "_NET_SYSTEM_TRAY_COLORS", normal colour), over Qt's own X connection. None without X, without
// a tray, or when the tray names no colours.
std::optional<QColor> trayForeground();

// Sends what is waiting on Qt's X connection now (the request to dock the tray icon among it)
// instead of when the event loop next turns; nothing without X.
void sendToTrayNow();

// The X atom of a name, made when missing; 0 (no atom) when the server gives none.
std::uint32_t internAtom(xcb_connection_t* connection, const std::string& name);

}  // namespace qvn::app
