/*
 * Sends made-up key presses through XTest and can hold back the person's typing by grabbing the
 * keyboard. hold() starts the grab, takeHeldKeys() moves what was typed meanwhile into heldKeys_,
 * and release() ends the grab and replays those keys in order. A press() during a hold lifts the
 * grab for that one key and then takes it again. held_ says whether the grab is on; without a
 * display press() and hold() return false.
 */
#include "desktop/X11Keyboard.h"

#include "desktop/Bridge.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <vector>

namespace qvn::desktop {

namespace {

struct Modifier {
  std::uint64_t flag;
  KeySym symbol;
  unsigned mask;
};

constexpr Modifier kModifiers[] = {
    {Bridge::flagCommand, XK_Control_L, ControlMask},
    {Bridge::flagControl, XK_Control_L, ControlMask},
    {Bridge::flagOption, XK_Alt_L, Mod1Mask},
    {Bridge::flagShift, XK_Shift_L, ShiftMask},
};

}  // namespace

X11Keyboard::X11Keyboard() : display_(XOpenDisplay(nullptr)) {}

X11Keyboard::~X11Keyboard() {
  if (!display_) return;
  if (held_) release();
  XCloseDisplay(display_);
}

bool X11Keyboard::press(int keyCode, std::uint64_t flags) {
  if (!display_) return false;
  KeySym symbol = NoSymbol;
  if (keyCode == Bridge::keyA) symbol = XK_a;
  if (keyCode == Bridge::keyV) symbol = XK_v;
  const KeyCode key = symbol == NoSymbol ? 0 : XKeysymToKeycode(display_, symbol);
  if (key == 0) return true;  // a key that cannot be made is not sent
  bool sent = false;
  if (held_) {
    // The person's keys so far stay held; the key alone reaches the window, then the hold goes on.
    takeHeldKeys();
    // Key events made by XTest would come back to this connection while its grab is on, so the
    // grab has to end first.
    XUngrabKeyboard(display_, CurrentTime);
    sent = pressThroughTest(key, flags);
    held_ = grab();
  } else {
    sent = pressThroughTest(key, flags);
  }
  if (sent && afterPress) afterPress();
  return sent;
}

bool X11Keyboard::pressThroughTest(unsigned key, std::uint64_t flags) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor)) return false;
  // Modifiers the person still holds (the hotkey's Alt, say) would turn Ctrl+V into something
  // else, so they are let go first.
  char keys[32] = {};
  XQueryKeymap(display_, keys);
  if (XModifierKeymap* map = XGetModifierMapping(display_)) {
    for (int modifier = 0; modifier < 8; ++modifier) {
      if (modifier == LockMapIndex) continue;
      for (int i = 0; i < map->max_keypermod; ++i) {
        const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
        // XQueryKeymap gives one bit per keycode: code 37 is bit 5 of byte 4. Empty slots in the
        // modifier map are 0.
        if (code != 0 && (keys[code / 8] & (1 << (code % 8)))) {
          XTestFakeKeyEvent(display_, code, False, CurrentTime);
        }
      }
    }
    XFreeModifiermap(map);
  }
  std::vector<KeyCode> modifiers;
  for (const Modifier& m : kModifiers) {
    if (!(flags & m.flag)) continue;
    const KeyCode code = XKeysymToKeycode(display_, m.symbol);
    // flagCommand and flagControl share Control_L, so with both set its keycode is kept once and
    // pressed once.
    if (code != 0 && std::find(modifiers.begin(), modifiers.end(), code) == modifiers.end()) {
      modifiers.push_back(code);
    }
  }
  for (KeyCode code : modifiers) XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, key, True, CurrentTime);
  XTestFakeKeyEvent(display_, key, False, CurrentTime);
  // Released in reverse order: with Control and Shift, Shift comes up first, then Control.
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
    XTestFakeKeyEvent(display_, *it, False, CurrentTime);
  }
  XSync(display_, False);
  return true;
}

bool X11Keyboard::grab() {
  const int answer = XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync,
                                   GrabModeAsync, CurrentTime);
  XSync(display_, False);
  return answer == GrabSuccess;
}

void X11Keyboard::takeHeldKeys() {
  // The round trip brings in the key events the server sent before it, and False keeps them in the
  // queue for the loop.
  XSync(display_, False);
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == KeyPress || event.type == KeyRelease) {
      heldKeys_.push_back({event.xkey.keycode, event.type == KeyPress});
    }
  }
}

bool X11Keyboard::hold() {
  if (!display_) return false;
  // A second hold changes nothing and keeps the keys gathered so far; one release() ends it.
  if (held_) return true;
  heldKeys_.clear();
  held_ = grab();
  return held_;
}

void X11Keyboard::release() {
  if (!display_ || !held_) return;
  takeHeldKeys();
  XUngrabKeyboard(display_, CurrentTime);
  held_ = false;
  // The person's keys, in the order pressed, now reach the window with the focus.
  for (const HeldKey& key : heldKeys_) {
    XTestFakeKeyEvent(display_, key.keycode, key.press ? True : False, CurrentTime);
  }
  heldKeys_.clear();
  XSync(display_, False);
}

}  // namespace qvn::desktop
