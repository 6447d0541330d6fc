/*
 * Sets window manager properties, reads the pointer and flushes requests over the X connection Qt
 * already holds, and cuts widgets to a shape with Qt masks. Where Qt does not run on X11, the
 * functions that need that connection return early. The only state kept between calls is the table
 * of atoms, which belongs to one connection. Hints go on a window before it is shown, since the
 * state list is written only while the window is not visible.
 */
#include "app/look/FloatingWindow.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace qvn::app::FloatingWindow {
namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  // An atom stays what it is for the life of the X server: each is asked for once, not at every
  // showing (a round trip each).
  static xcb_connection_t* known = nullptr;
  static std::map<std::string, xcb_atom_t> atoms;
  // Atom numbers are handed out by one server, so a different connection starts with an empty
  // table.
  if (known != connection) {
    atoms.clear();
    known = connection;
  }
  if (auto it = atoms.find(name); it != atoms.end()) return it->second;
  const auto cookie = xcb_intern_atom(
      connection, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  // A failed request is not stored, so the next call asks again.
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t value = reply->atom;
  std::free(reply);
  atoms.emplace(name, value);
  return value;
}

}  // namespace

void applyDesktopHints(QWidget& window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  // winId() creates the native window if there is none yet, which gives the properties a target
  // before the first showing.
  const auto id = static_cast<xcb_window_t>(window.winId());
  // Set while unmapped: the window manager reads them when the window is mapped, and Qt keeps
  // states it did not set itself.
  std::vector<xcb_atom_t> states;
  for (const char* name : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                           "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"}) {
    const xcb_atom_t value = atom(connection, name);
    if (value != XCB_ATOM_NONE) states.push_back(value);
  }
  const xcb_atom_t stateAtom = atom(connection, "_NET_WM_STATE");
  // Replacing the list on a visible window would overwrite states the window manager keeps there
  // by then; the desktop property below is written either way.
  if (stateAtom != XCB_ATOM_NONE && !window.isVisible()) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, stateAtom, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
  }
  const xcb_atom_t desktopAtom = atom(connection, "_NET_WM_DESKTOP");
  if (desktopAtom != XCB_ATOM_NONE) {
    // The value the window manager specification reserves for a window shown on all desktops.
    const uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktopAtom, XCB_ATOM_CARDINAL, 32,
                        1, &everyDesktop);
  }
  xcb_flush(connection);
}

void sendNow() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_flush(x11->connection());
}

void neverTakeFocus(QWidget& window) {
  // Changing window flags hides a window that is already showing, so this belongs before show().
  window.setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);
  window.setAttribute(Qt::WA_ShowWithoutActivating, true);
}

void maskToRoundedShape(QWidget& window, double radius, double inset) {
  if (radius <= 0) {
    window.clearMask();
    return;
  }
  QPainterPath path;
  // A negative inset counts as 0, so the shape never grows past the window.
  const double side = inset > 0 ? inset : 0;
  path.addRoundedRect(QRectF(window.rect()).adjusted(side, side, -side, -side), radius, radius);
  window.setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void maskToHangingShape(QWidget& window, double bottomRadius) {
  if (bottomRadius <= 0) {
    window.clearMask();
    return;
  }
  const QRectF rect(window.rect());
  // The bottom arcs may meet but not overlap, and may not rise above the top edge: a 300 by 40
  // window asked for 60 gets min(60, 150, 40) = 40.
  const double radius = std::min({bottomRadius, rect.width() / 2, rect.height()});
  QPainterPath path;
  path.moveTo(rect.topLeft());
  path.lineTo(rect.topRight());
  path.lineTo(rect.right(), rect.bottom() - radius);
  // Angles start at three o'clock and a negative sweep runs clockwise: this arc goes from the
  // right side to the bottom edge, the next from 270 to 180 degrees, up to the left side.
  path.arcTo(rect.right() - 2 * radius, rect.bottom() - 2 * radius, 2 * radius, 2 * radius, 0, -90);
  path.lineTo(rect.left() + radius, rect.bottom());
  path.arcTo(rect.left(), rect.bottom() - 2 * radius, 2 * radius, 2 * radius, 270, -90);
  path.closeSubpath();
  window.setMask(QRegion(path.toFillPolygon().toPolygon()));
}

Qt::MouseButtons pointerButtons() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return Qt::NoButton;
  xcb_connection_t* connection = x11->connection();
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (screen == nullptr) return Qt::NoButton;
  xcb_query_pointer_reply_t* reply =
      xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr);
  if (reply == nullptr) return Qt::NoButton;
  // The reply is the caller's to free, so the mask is copied out first.
  const uint16_t mask = reply->mask;
  std::free(reply);
  Qt::MouseButtons buttons = Qt::NoButton;
  if (mask & XCB_BUTTON_MASK_1) buttons |= Qt::LeftButton;
  // X counts the middle button as 2 and the right one as 3.
  if (mask & XCB_BUTTON_MASK_2) buttons |= Qt::MiddleButton;
  if (mask & XCB_BUTTON_MASK_3) buttons |= Qt::RightButton;
  return buttons;
}

}  // namespace qvn::app::FloatingWindow
