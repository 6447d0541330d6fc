#pragma once

#include <QColor>

#include <optional>

namespace qvn::app {

// The foreground colour that the running system tray asks its icons to be drawn in (the tray's
// "_NET_SYSTEM_TRAY_COLORS", normal colour), over Qt's own X connection. None without X, without
// a tray, or when the tray names no colours.
std::optional<QColor> trayForeground();

}  // namespace qvn::app
