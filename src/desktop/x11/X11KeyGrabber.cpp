/*
 * Grabs one shortcut on the root window and turns its key events into single onPress calls. The
 * constructor borrows Qt's xcb connection and installs the object as a native event filter. grab()
 * records the keycodes and modifiers that the filter compares events with, and ungrab() clears the
 * keycodes and the press state. Because grab() starts by releasing the previous shortcut, a failed
 * call leaves none grabbed.
 */
#include "desktop/x11/X11KeyGrabber.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// The XKB header names a member "explicit", a C++ keyword.
#define explicit xkbExplicit
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

namespace qvn::desktop {

X11KeyGrabber::X11KeyGrabber() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  connection_ = x11->connection();
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  askForDetectableAutoRepeat();
  QCoreApplication::instance()->installNativeEventFilter(this);
}

void X11KeyGrabber::askForDetectableAutoRepeat() {
  // With it the server sends a held key's repeats as presses alone, without the release before
  // each. Servers without XKB keep the pairs, which the stamp comparison recognises.
  xcb_xkb_use_extension_reply_t* use = xcb_xkb_use_extension_reply(
      connection_, xcb_xkb_use_extension(connection_, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
      nullptr);
  const bool supported = use && use->supported;
  std::free(use);
  if (!supported) return;
  const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
  // The flag goes in twice: first as the mask of settings to change, then as their new value.
  xcb_xkb_per_client_flags_reply_t* flags = xcb_xkb_per_client_flags_reply(
      connection_,
      xcb_xkb_per_client_flags(connection_, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr);
  std::free(flags);
}

X11KeyGrabber::~X11KeyGrabber() {
  ungrab();
  if (connection_ && QCoreApplication::instance()) {
    QCoreApplication::instance()->removeNativeEventFilter(this);
  }
}

// Num Lock has no fixed modifier bit, so it is looked up in the server's mapping: eight rows of
// keycodes, where the row number is the bit. A Num Lock code in row 4 gives 1 << 4 = 0x10. The
// result is 0 when no row holds the key.
std::uint16_t X11KeyGrabber::numLockMask() {
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
  if (!symbols) return 0;
  xcb_keycode_t* numLockCodes = xcb_key_symbols_get_keycode(symbols, XK_Num_Lock);
  xcb_key_symbols_free(symbols);
  if (!numLockCodes) return 0;
  std::uint16_t mask = 0;
  xcb_get_modifier_mapping_reply_t* reply =
      xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
  if (reply) {
    const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
      for (int i = 0; i < perModifier; ++i) {
        const xcb_keycode_t code = map[modifier * perModifier + i];
        // Zero has two meanings here: an unused slot in the mapping, and the end of the Num Lock
        // code list.
        for (xcb_keycode_t* c = numLockCodes; code != 0 && *c != 0; ++c) {
          if (*c == code) mask = static_cast<std::uint16_t>(1u << modifier);
        }
      }
    }
    std::free(reply);
  }
  std::free(numLockCodes);
  return mask;
}

// With Control (0x04) and Num Lock on 0x10 this gives 0x04, 0x06, 0x14 and 0x16. Grabbing and
// ungrabbing both call it, so they match only while numLock_ stays the same.
std::vector<std::uint16_t> X11KeyGrabber::lockVariants(std::uint16_t modifiers) {
  std::vector<std::uint16_t> out{modifiers,
                                 static_cast<std::uint16_t>(modifiers | XCB_MOD_MASK_LOCK)};
  if (numLock_ != 0) {
    out.push_back(static_cast<std::uint16_t>(modifiers | numLock_));
    out.push_back(static_cast<std::uint16_t>(modifiers | numLock_ | XCB_MOD_MASK_LOCK));
  }
  return out;
}

bool X11KeyGrabber::grab(std::uint32_t keysym, std::uint16_t modifiers) {
  // This must come before numLock_ is read again: the old grabs are released by the variants they
  // were made with.
  ungrab();
  if (!connection_) return false;
  numLock_ = numLockMask();
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
  if (!symbols) return false;
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
  xcb_key_symbols_free(symbols);
  if (!codes) return false;
  std::vector<std::uint8_t> keycodes;
  // A keysym can sit on several keycodes, and each is grabbed. The list ends with 0.
  for (xcb_keycode_t* c = codes; *c != 0; ++c) keycodes.push_back(*c);
  std::free(codes);
  if (keycodes.empty()) return false;

  bool refused = false;
  std::vector<xcb_void_cookie_t> cookies;
  for (std::uint8_t code : keycodes) {
    for (std::uint16_t variant : lockVariants(modifiers)) {
      cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, variant, code,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
  }
  // Every request is checked: a BadAccess on any variant means another program holds the key.
  for (xcb_void_cookie_t cookie : cookies) {
    if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
      refused = true;
      std::free(error);
    }
  }
  // Recorded even after a refusal, because ungrab() does nothing unless grabbed_ is set and needs
  // the keycodes to release the variants the server did accept.
  keycodes_ = std::move(keycodes);
  modifiers_ = modifiers;
  grabbed_ = true;
  if (refused) {
    ungrab();
    return false;
  }
  return true;
}

void X11KeyGrabber::ungrab() {
  if (!grabbed_ || !connection_) return;
  for (std::uint8_t code : keycodes_) {
    for (std::uint16_t variant : lockVariants(modifiers_)) {
      xcb_ungrab_key(connection_, code, root_, variant);
    }
  }
  // xcb only buffers the requests above; without the flush the key could stay grabbed until
  // something else is written.
  xcb_flush(connection_);
  keycodes_.clear();
  grabbed_ = false;
  // The release of a key still down may not arrive once the grab ends; a leftover down_ would make
  // the next shortcut's first press look like a repeat.
  down_ = false;
  releasedAt_ = 0;
}

bool X11KeyGrabber::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (!grabbed_ || eventType != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  // The top bit marks events sent through SendEvent and is not part of the type.
  const std::uint8_t type = event->response_type & ~0x80;
  if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
  // Press and release events share one layout in xcb, so this cast serves both.
  auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
  if (key->root != root_) return false;
  bool ours = false;
  for (std::uint8_t code : keycodes_) ours = ours || code == key->detail;
  if (!ours) return false;
  // The person may let go of the modifiers before the key, so its release arrives with fewer of
  // them, or none: any release of the key ends the press.
  if (type == XCB_KEY_RELEASE) {
    if (!down_) return false;
    down_ = false;
    releasedAt_ = key->time;
    return true;
  }
  // The low byte holds the modifiers; mouse buttons and the keyboard group lie above it. With Num
  // Lock on 0x10, state 0x114 (Control, Num Lock, first button) becomes 0x04.
  const std::uint16_t mods = key->state & 0xff & ~(XCB_MOD_MASK_LOCK | numLock_);
  if (mods != modifiers_) return false;
  // Worked out before down_ is set. After a release stamped 5000, a press at 5000 is a repeat and
  // one at 5080 is new; 0 means no release seen yet.
  const bool repeat = down_ || (releasedAt_ != 0 && key->time == releasedAt_);
  down_ = true;
  // Repeats skip onPress but are still consumed, so Qt does not handle them as ordinary keys.
  if (!repeat && onPress) onPress();
  return true;
}

}  // namespace qvn::desktop
