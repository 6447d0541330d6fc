#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qvn {

// One of the six shortcuts that may open the command bar. Settings store only the preset id; this
// table is the one place tying an id to its label and to what a key grab needs.
struct Hotkey {
  std::string_view preset;
  // As this desktop writes shortcuts: "Ctrl+Shift+Space". Command and Control are Ctrl, Option
  // is Alt.
  std::string_view label;
  // The original virtual key code and modifier mask (cmd 0x100, shift 0x200, option 0x800,
  // control 0x1000), kept so that ids and codes agree with settings files written elsewhere.
  std::uint32_t keyCode = 0;
  std::uint32_t modifiers = 0;
  // What an X11 key grab needs: the keysym and the core modifier mask (Shift 1, Control 4,
  // Mod1/Alt 8).
  std::uint32_t x11Keysym = 0;
  std::uint16_t x11Modifiers = 0;

  bool operator==(const Hotkey&) const = default;

  static constexpr std::string_view defaultPreset = "cmd-shift-space";
  // Registered when the chosen preset's key is held by another program.
  static constexpr std::string_view fallbackPreset = "cmd-option-space";

  static std::span<const Hotkey> presets();

  // Moves the keyboard into the writing assistant's badge while the badge shows, from whatever
  // application is in front: Ctrl+Alt+W. Never one of the presets, so it cannot take the command
  // bar's key.
  static const Hotkey& badgeKey();
  // Moves the keyboard into the island while the island shows: Ctrl+Alt+I. Neither a preset nor
  // the badge key.
  static const Hotkey& islandKey();

  // The preset with exactly this id; an unknown id gives the default preset.
  static const Hotkey& named(std::string_view preset);

  // The preset id of an accelerator string ("CommandOrControl+Shift+K"), compared whole and
  // case-sensitively; anything else gives none.
  static std::optional<std::string> fromElectron(std::string_view accelerator);
};

}  // namespace qvn
