/*
 * Pins the table of shortcut presets and the two lookups into it: by preset id, which falls back
 * to a default, and by accelerator text, which gives nothing on a miss. The last two tests check
 * that the badge and island keys clash with no preset and not with each other. A clash means the
 * same X11 keysym together with the same modifier mask, and labels are compared separately.
 */
#include <gtest/gtest.h>

#include <vector>

#include "qvnkit/settings/Hotkey.h"

namespace qvn {
namespace {

TEST(Hotkey, PresetTable) {
  struct Row {
    std::string_view preset, label;
    // The keysym is that of the unshifted key: 0x6b is a lower-case k, although the label shows K.
    std::uint32_t keyCode, modifiers, keysym;
    // The mask is the sum of the bits: Ctrl+Shift is 4 + 1 = 5, Ctrl+Alt is 4 + 8 = 12.
    std::uint16_t x11;
  };
  // X11: Shift 1, Control 4, Alt (Mod1) 8.
  const Row rows[] = {
      {"cmd-shift-space", "Ctrl+Shift+Space", 49, 0x300, 0x20, 5},
      {"cmd-option-space", "Ctrl+Alt+Space", 49, 0x900, 0x20, 12},
      {"ctrl-space", "Ctrl+Space", 49, 0x1000, 0x20, 4},
      {"cmd-shift-k", "Ctrl+Shift+K", 40, 0x300, 0x6b, 5},
      {"cmd-shift-o", "Ctrl+Shift+O", 31, 0x300, 0x6f, 5},
      {"cmd-shift-j", "Ctrl+Shift+J", 38, 0x300, 0x6a, 5},
  };
  const auto presets = Hotkey::presets();
  // Stops the test on a mismatch, because the loop indexes rows by the position in presets.
  ASSERT_EQ(presets.size(), std::size(rows));
  for (std::size_t i = 0; i < presets.size(); ++i) {
    const Hotkey& h = presets[i];
    EXPECT_EQ(h.preset, rows[i].preset);
    EXPECT_EQ(h.label, rows[i].label);
    EXPECT_EQ(h.keyCode, rows[i].keyCode);
    EXPECT_EQ(h.modifiers, rows[i].modifiers);
    EXPECT_EQ(h.x11Keysym, rows[i].keysym);
    EXPECT_EQ(h.x11Modifiers, rows[i].x11);
    EXPECT_EQ(h.label.find(' '), std::string_view::npos);
    // An id must lead back to its own whole record, so two differing presets cannot share one.
    EXPECT_EQ(Hotkey::named(h.preset), h);
  }
  EXPECT_EQ(Hotkey::named(Hotkey::defaultPreset).label, "Ctrl+Shift+Space");
  EXPECT_EQ(Hotkey::named(Hotkey::fallbackPreset).label, "Ctrl+Alt+Space");
}

TEST(Hotkey, NamedFallsBackToTheDefault) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"cmd-shift-k", "cmd-shift-k"},
      {"cmd-option-space", "cmd-option-space"},
      {"", "cmd-shift-space"},
      {"cmd-shift-x", "cmd-shift-space"},
      {"CMD-SHIFT-K", "cmd-shift-space"},
      {" cmd-shift-k", "cmd-shift-space"},
      {"Ctrl+Shift+K", "cmd-shift-space"},
  };
  for (const auto& [id, preset] : cases) EXPECT_EQ(Hotkey::named(id).preset, preset) << id;
}

TEST(Hotkey, Accelerators) {
  // A miss gives nullopt and not the default, so a caller can tell an unknown accelerator apart.
  // The match is exact: a lower-case k, a trailing blank or "Ctrl" for "Control" all miss.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"CommandOrControl+Shift+Space", "cmd-shift-space"},
      {"CommandOrControl+Alt+Space", "cmd-option-space"},
      {"Control+Space", "ctrl-space"},
      {"CommandOrControl+Shift+K", "cmd-shift-k"},
      {"CommandOrControl+Shift+O", "cmd-shift-o"},
      {"CommandOrControl+Shift+J", "cmd-shift-j"},
      {"cmd-shift-space", std::nullopt},
      {"CommandOrControl+Shift+k", std::nullopt},
      {"Control+Space ", std::nullopt},
      {"Ctrl+Space", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, preset] : cases) EXPECT_EQ(Hotkey::fromElectron(text), preset) << text;
}

TEST(Hotkey, TheBadgeKeyIsNoPresetOfTheCommandBar) {
  const Hotkey& badge = Hotkey::badgeKey();
  EXPECT_EQ(badge.label, "Ctrl+Alt+W");
  for (const Hotkey& preset : Hotkey::presets()) {
    // One of the two may be equal, since several keys can share Ctrl+Alt; only both together would
    // be the same key press.
    EXPECT_FALSE(preset.x11Keysym == badge.x11Keysym && preset.x11Modifiers == badge.x11Modifiers)
        << preset.label;
    EXPECT_NE(preset.label, badge.label);
  }
}

TEST(Hotkey, TheIslandKeyIsNeitherAPresetNorTheBadgeKey) {
  const Hotkey& island = Hotkey::islandKey();
  EXPECT_EQ(island.label, "Ctrl+Alt+I");
  std::vector<Hotkey> others(Hotkey::presets().begin(), Hotkey::presets().end());
  others.push_back(Hotkey::badgeKey());
  for (const Hotkey& other : others) {
    EXPECT_FALSE(other.x11Keysym == island.x11Keysym && other.x11Modifiers == island.x11Modifiers)
        << other.label;
    EXPECT_NE(other.label, island.label);
  }
}

}  // namespace
}  // namespace qvn
