/*
 * Translates an X11 keysym and modifier mask into Qt's integer combination or GTK's accelerator
 * text. Both translations go through the same key lookup and refuse modifier bits they have no
 * name for, so a result never drops part of the shortcut.
 */
#include "desktop/wayland/ShortcutNames.h"

#include <Qt>

#include <X11/X.h>
#include <X11/keysym.h>

namespace qvn::desktop::ShortcutNames {

namespace {

constexpr std::uint16_t kKnownModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// The key alone, in Qt's numbering and in GTK's name; none for a key outside the known set.
struct Key {
  int qt = 0;
  std::string gtk;
};

std::optional<Key> keyOf(std::uint32_t keysym) {
  if (keysym == XK_space) return Key{Qt::Key_Space, "space"};
  // Letter keysyms and Qt's letter codes both run consecutively, so one offset serves both: XK_c
  // gives 2, hence Qt::Key_C and "c". Capital keysyms such as XK_A fall outside the range and give
  // none.
  if (keysym >= XK_a && keysym <= XK_z) {
    const auto offset = static_cast<int>(keysym - XK_a);
    return Key{Qt::Key_A + offset, std::string(1, static_cast<char>('a' + offset))};
  }
  if (keysym >= XK_0 && keysym <= XK_9) {
    const auto offset = static_cast<int>(keysym - XK_0);
    return Key{Qt::Key_0 + offset, std::string(1, static_cast<char>('0' + offset))};
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> qtCombination(std::uint32_t keysym, std::uint16_t modifiers) {
  const std::optional<Key> key = keyOf(keysym);
  if (!key || (modifiers & ~kKnownModifiers) != 0) return std::nullopt;
  // Qt keeps modifiers in bits above the key code, so OR leaves the key intact: Control with space
  // is 0x04000000 | 0x20 = 0x04000020.
  int combination = key->qt;
  if (modifiers & ShiftMask) combination |= Qt::SHIFT;
  if (modifiers & ControlMask) combination |= Qt::CTRL;
  if (modifiers & Mod1Mask) combination |= Qt::ALT;
  if (modifiers & Mod4Mask) combination |= Qt::META;
  return combination;
}

std::optional<std::string> gtkAccelerator(std::uint32_t keysym, std::uint16_t modifiers) {
  const std::optional<Key> key = keyOf(keysym);
  if (!key || (modifiers & ~kKnownModifiers) != 0) return std::nullopt;
  std::string accelerator;
  if (modifiers & ControlMask) accelerator += "<Control>";
  if (modifiers & Mod1Mask) accelerator += "<Alt>";
  if (modifiers & ShiftMask) accelerator += "<Shift>";
  if (modifiers & Mod4Mask) accelerator += "<Super>";
  return accelerator + key->gtk;
}

}  // namespace qvn::desktop::ShortcutNames
