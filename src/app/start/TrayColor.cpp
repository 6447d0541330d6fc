/*
 * Asks the X server which window runs the system tray and reads the icon colour that window
 * publishes. The lookup is a chain: screen number, selection atom, owner window, colour property;
 * a missing link ends it without a colour. It borrows Qt's X connection, so the application object
 * must exist first, and each reply is waited for.
 */
#include "app/start/TrayColor.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace qvn::app {

namespace {

// The X screen of the display name ("host:display.screen"); 0 when it names none.
int screenNumber() {
  const QByteArray display = qgetenv("DISPLAY");
  const qsizetype colon = display.lastIndexOf(':');
  const qsizetype dot = display.lastIndexOf('.');
  // ":0.1" gives 1. ":0" gives 0, as does "my.host:0", whose dot comes before the colon and
  // belongs to the host.
  if (colon < 0 || dot < colon) return 0;
  bool ok = false;
  const int screen = display.mid(dot + 1).toInt(&ok);
  return ok && screen >= 0 ? screen : 0;
}

}  // namespace

std::uint32_t internAtom(xcb_connection_t* connection, const std::string& name) {
  // xcb replies are allocated with malloc, so free must release them. A failed request arrives as
  // a null reply.
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(
          connection,
          xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
          nullptr),
      &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

void sendToTrayNow() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 != nullptr && x11->connection() != nullptr) xcb_flush(x11->connection());
}

std::optional<QColor> trayForeground() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) return std::nullopt;
  xcb_connection_t* connection = x11->connection();

  const xcb_atom_t selection =
      internAtom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber()));
  if (selection == XCB_ATOM_NONE) return std::nullopt;
  std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection),
                                    nullptr),
      &std::free);
  if (!owner || owner->owner == XCB_WINDOW_NONE) return std::nullopt;

  const xcb_atom_t colors = internAtom(connection, "_NET_SYSTEM_TRAY_COLORS");
  if (colors == XCB_ATOM_NONE) return std::nullopt;
  // The length counts 32-bit units: up to twelve values are read and the property is kept.
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
      xcb_get_property_reply(
          connection,
          xcb_get_property(connection, 0, owner->owner, colors, XCB_ATOM_CARDINAL, 0, 12), nullptr),
      &std::free);
  // Only the first three values are needed, whatever follows them.
  if (!property || property->format != 32 || property->value_len < 3) {
    return std::nullopt;
  }
  // Red, green and blue of the normal colour, each from 0 to 65535.
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
  // 65535 / 257 is 255 and 32896 / 257 is 128. The cap keeps a larger value from leaving QColor's
  // range.
  auto channel = [](std::uint32_t value) {
    return static_cast<int>(std::min<std::uint32_t>(value, 0xFFFF) / 257);
  };
  return QColor(channel(values[0]), channel(values[1]), channel(values[2]));
}

}  // namespace qvn::app
