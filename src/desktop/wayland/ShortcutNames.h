#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qvn::desktop {

// A shortcut given as an X11 keysym and core modifier mask (Shift 1, Control 4, Alt 8, Super 64),
// written the way each desktop's shortcut service takes it. Only keys the presets use and their
// kin are known: space, letters and digits; anything else gives none.
namespace ShortcutNames {

// Qt's key combination (key | modifiers), as KDE's global shortcuts service takes it.
std::optional<int> qtCombination(std::uint32_t keysym, std::uint16_t modifiers);
// A GTK accelerator ("<Control><Shift>space"), as GNOME's keybindings take it.
std::optional<std::string> gtkAccelerator(std::uint32_t keysym, std::uint16_t modifiers);

}  // namespace ShortcutNames
}  // namespace qvn::desktop
