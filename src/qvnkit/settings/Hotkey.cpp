/*
 * Holds fixed tables of shortcuts and the lookups over them. fromElectron turns an accelerator
 * into a preset id and named turns an id into the full record, so the two can be chained, but only
 * fromElectron can report that nothing matched. The badge and island keys stay outside the preset
 * table, so neither presets nor named hands them out.
 */
#include "qvnkit/settings/Hotkey.h"

#include <array>
#include <utility>

namespace qvn {

namespace {

// Original modifier bits.
constexpr std::uint32_t kCmd = 0x100;
constexpr std::uint32_t kShift = 0x200;
constexpr std::uint32_t kOption = 0x800;
constexpr std::uint32_t kControl = 0x1000;

// X11 core modifier masks (X.h) and keysyms (keysymdef.h); a grab uses the lower-case keysym.
constexpr std::uint16_t kXShift = 1;     // ShiftMask
constexpr std::uint16_t kXControl = 4;   // ControlMask
constexpr std::uint16_t kXAlt = 8;       // Mod1Mask
constexpr std::uint32_t kXSpace = 0x20;  // XK_space
constexpr std::uint32_t kXk = 0x6b;      // XK_k
constexpr std::uint32_t kXo = 0x6f;      // XK_o
constexpr std::uint32_t kXj = 0x6a;      // XK_j
constexpr std::uint32_t kXw = 0x77;      // XK_w
constexpr std::uint32_t kXi = 0x69;      // XK_i

// The first entry must stay the default preset, because named falls back to front(). Both masks of
// a row describe the same keys: for "cmd-shift-space" they are 0x100 | 0x200 = 0x300 and 4 | 1 =
// 5.
constexpr std::array<Hotkey, 6> kPresets{{
    {"cmd-shift-space", "Ctrl+Shift+Space", 49, kCmd | kShift, kXSpace, kXControl | kXShift},
    {"cmd-option-space", "Ctrl+Alt+Space", 49, kCmd | kOption, kXSpace, kXControl | kXAlt},
    {"ctrl-space", "Ctrl+Space", 49, kControl, kXSpace, kXControl},
    {"cmd-shift-k", "Ctrl+Shift+K", 40, kCmd | kShift, kXk, kXControl | kXShift},
    {"cmd-shift-o", "Ctrl+Shift+O", 31, kCmd | kShift, kXo, kXControl | kXShift},
    {"cmd-shift-j", "Ctrl+Shift+J", 38, kCmd | kShift, kXj, kXControl | kXShift},
}};

// Each id here must also stand in kPresets, or named would silently answer it with the first
// preset.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kAccelerators{{
    {"CommandOrControl+Shift+Space", "cmd-shift-space"},
    {"CommandOrControl+Alt+Space", "cmd-option-space"},
    {"Control+Space", "ctrl-space"},
    {"CommandOrControl+Shift+K", "cmd-shift-k"},
    {"CommandOrControl+Shift+O", "cmd-shift-o"},
    {"CommandOrControl+Shift+J", "cmd-shift-j"},
}};

}  // namespace

std::span<const Hotkey> Hotkey::presets() {
  return kPresets;
}

const Hotkey& Hotkey::badgeKey() {
  // Static, so the returned reference stays valid after the call.
  static constexpr Hotkey key{"badge", "Ctrl+Alt+W", 13, kCmd | kOption, kXw, kXControl | kXAlt};
  return key;
}

const Hotkey& Hotkey::islandKey() {
  static constexpr Hotkey key{"island", "Ctrl+Alt+I", 34, kCmd | kOption, kXi, kXControl | kXAlt};
  return key;
}

const Hotkey& Hotkey::named(std::string_view preset) {
  for (const auto& hotkey : kPresets)
    if (hotkey.preset == preset) return hotkey;
  return kPresets.front();
}

std::optional<std::string> Hotkey::fromElectron(std::string_view accelerator) {
  for (const auto& [text, preset] : kAccelerators)
    if (text == accelerator) return std::string(preset);
  return std::nullopt;
}

}  // namespace qvn
