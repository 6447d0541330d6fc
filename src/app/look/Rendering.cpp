/*
 * Settles whether the process draws flat, in three steps: probe() gathers the variable, the
 * platform name and the compositor's state, decide() applies the rule to them without touching the
 * system, and flat() keeps the first answer for the life of the process. A compositor that starts
 * or stops later therefore changes nothing.
 */
#include "app/look/Rendering.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace qvn::app {
namespace {

// A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
bool compositorOnX11() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) return false;
  xcb_connection_t* connection = x11->connection();
  int screen = 0;
  if (const char* display = std::getenv("DISPLAY")) {
    const std::string text(display);
    const auto dot = text.rfind('.');
    const auto colon = text.rfind(':');
    // A dot counts only after the last colon, where it starts the screen number: ":0.1" gives
    // screen 1, ":0" stays at 0, and the dots of a host name in "a.b:0" are passed over.
    if (dot != std::string::npos && colon != std::string::npos && dot > colon) {
      screen = std::atoi(text.c_str() + dot + 1);
    }
  }
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
  // The 1 asks for the atom only if it already exists; none means that nobody has named this
  // selection, so it has no owner.
  auto atomCookie =
      xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str());
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, atomCookie, nullptr);
  if (atom == nullptr) return false;
  const xcb_atom_t selection = atom->atom;
  std::free(atom);
  if (selection == XCB_ATOM_NONE) return false;
  auto ownerCookie = xcb_get_selection_owner(connection, selection);
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(connection, ownerCookie, nullptr);
  if (owner == nullptr) return false;
  const bool running = owner->owner != XCB_WINDOW_NONE;
  std::free(owner);
  return running;
}

}  // namespace

bool Rendering::decide(const Inputs& inputs) {
  if (inputs.flatVariable && *inputs.flatVariable == QStringLiteral("1")) return true;
  if (inputs.platformName == QStringLiteral("offscreen")) return true;
  return !inputs.compositorRunning;
}

Rendering::Inputs Rendering::probe() {
  Inputs inputs;
  if (const char* value = std::getenv("QVN_MAC_FLAT"))
    inputs.flatVariable = QString::fromUtf8(value);
  inputs.platformName = QGuiApplication::platformName();
  // The X11 query runs only on xcb; any other platform counts as having no compositor, which
  // decide() turns into flat.
  inputs.compositorRunning = inputs.platformName == QStringLiteral("xcb") && compositorOnX11();
  return inputs;
}

bool Rendering::flat() {
  // A function-local static runs the probe exactly once, even with concurrent first reads.
  static const bool value = decide(probe());
  return value;
}

}  // namespace qvn::app
