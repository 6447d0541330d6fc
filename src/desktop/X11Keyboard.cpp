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
  const bool sent = held_ ? sendToFocus(key, flags) : pressThroughTest(key, flags);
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
    if (code != 0 && std::find(modifiers.begin(), modifiers.end(), code) == modifiers.end()) {
      modifiers.push_back(code);
    }
  }
  for (KeyCode code : modifiers) XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, key, True, CurrentTime);
  XTestFakeKeyEvent(display_, key, False, CurrentTime);
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
    XTestFakeKeyEvent(display_, *it, False, CurrentTime);
  }
  XSync(display_, False);
  return true;
}

bool X11Keyboard::sendToFocus(unsigned key, std::uint64_t flags) {
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  if (focus == None || focus == PointerRoot) return false;
  unsigned state = 0;
  for (const Modifier& m : kModifiers) {
    if (flags & m.flag) state |= m.mask;
  }
  // The held person's modifiers do not count: the window sees only the state carried here.
  XKeyEvent event{};
  event.display = display_;
  event.window = focus;
  event.root = DefaultRootWindow(display_);
  event.subwindow = None;
  event.time = CurrentTime;
  event.same_screen = True;
  event.keycode = key;
  event.state = state;
  event.type = KeyPress;
  XSendEvent(display_, focus, True, KeyPressMask, reinterpret_cast<XEvent*>(&event));
  event.type = KeyRelease;
  XSendEvent(display_, focus, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
  XSync(display_, False);
  return true;
}

bool X11Keyboard::hold() {
  if (!display_) return false;
  if (held_) return true;
  // The pointer goes on as it is; the keyboard freezes until the grab ends.
  const int answer = XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync,
                                   GrabModeSync, CurrentTime);
  XSync(display_, False);
  held_ = answer == GrabSuccess;
  return held_;
}

void X11Keyboard::release() {
  if (!display_ || !held_) return;
  XUngrabKeyboard(display_, CurrentTime);
  XSync(display_, False);
  held_ = false;
}

}  // namespace qvn::desktop
