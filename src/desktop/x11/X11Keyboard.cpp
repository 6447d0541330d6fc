#include "desktop/x11/X11Keyboard.h"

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
  const bool sent = pressThroughTest(key, flags);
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
  // While the keys are held, the grab ends for this key alone: the end of the grab, the key and
  // the new grab go to the server in one write, which it handles in one go, so no key of the
  // person's comes between them. Their keys so far stay queued here with the later ones.
  if (held_ && frozen_) {
    // The keys the server keeps would reach the window before this key: they come here instead,
    // and are typed after it when the hold ends.
    frozen_ = !grab(false);
    takeHeldKeys();
  }
  if (held_) XUngrabKeyboard(display_, CurrentTime);
  for (KeyCode code : modifiers) XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, key, True, CurrentTime);
  XTestFakeKeyEvent(display_, key, False, CurrentTime);
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
    XTestFakeKeyEvent(display_, *it, False, CurrentTime);
  }
  if (held_ && !grab(false)) {
    // Refused (a menu took the keyboard meanwhile): what was held goes to the window now.
    held_ = true;
    release();
  }
  XSync(display_, False);
  return true;
}

bool X11Keyboard::grab(bool frozen) {
  const int answer = XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync,
                                   frozen ? GrabModeSync : GrabModeAsync, CurrentTime);
  XSync(display_, False);
  return answer == GrabSuccess;
}

void X11Keyboard::takeHeldKeys() {
  XSync(display_, False);
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == KeyPress || event.type == KeyRelease) {
      heldKeys_.push_back({event.xkey.keycode, event.type == KeyPress});
    }
  }
}

void X11Keyboard::typeHeldKeys() {
  std::vector<KeyCode> modifiers;
  if (XModifierKeymap* map = XGetModifierMapping(display_)) {
    for (int i = 0; i < 8 * map->max_keypermod; ++i) {
      if (map->modifiermap[i] != 0) modifiers.push_back(map->modifiermap[i]);
    }
    XFreeModifiermap(map);
  }
  for (std::size_t i = 0; i < heldKeys_.size(); ++i) {
    const HeldKey& key = heldKeys_[i];
    const bool laterToo = std::any_of(heldKeys_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      heldKeys_.end(),
                                      [&](const HeldKey& k) { return k.keycode == key.keycode; });
    const bool modifier =
        std::find(modifiers.begin(), modifiers.end(), key.keycode) != modifiers.end();
    if (key.press && !laterToo && !modifier) {
      // The person still holds this key: the server counts it down, and a press of a key already
      // down counts as its repeat and never reaches the field as a key typed. It goes up first and
      // is typed as a whole press; the person's own letting go then changes nothing. (A modifier
      // held stays down: the keys after it are typed with it, as the person means.)
      XTestFakeKeyEvent(display_, key.keycode, False, CurrentTime);
      XTestFakeKeyEvent(display_, key.keycode, True, CurrentTime);
      XTestFakeKeyEvent(display_, key.keycode, False, CurrentTime);
      continue;
    }
    XTestFakeKeyEvent(display_, key.keycode, key.press ? True : False, CurrentTime);
  }
  heldKeys_.clear();
}

bool X11Keyboard::hold() {
  if (!display_) return false;
  if (held_) return true;
  heldKeys_.clear();
  // A frozen keyboard: the server keeps the person's keys and hands them to the focused window in
  // order when the grab ends.
  held_ = grab(true);
  frozen_ = held_;
  return held_;
}

void X11Keyboard::release() {
  if (!display_ || !held_) return;
  held_ = false;
  if (frozen_) {
    frozen_ = false;
    XUngrabKeyboard(display_, CurrentTime);
    XSync(display_, False);
    return;
  }
  // The person's keys, in the order pressed, reach the window with the focus: the end of the grab
  // and the keys go in one write, so a key pressed now comes after them.
  takeHeldKeys();
  XUngrabKeyboard(display_, CurrentTime);
  typeHeldKeys();
  // A key the server handled between the look and the end of the grab came here all the same.
  takeHeldKeys();
  typeHeldKeys();
  XSync(display_, False);
}

}  // namespace qvn::desktop
