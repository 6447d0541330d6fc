// The custom shortcut in GNOME's keyboard settings, written through GSettings into a key file in a
// temporary folder (GNOME's own schemas, GSettings' key-file store), and read back as GNOME's
// settings daemon reads it.
#include <gio/gio.h>

#include "desktop/wayland/GnomeCustomShortcut.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <vector>

namespace qvn::desktop {
namespace {

constexpr const char* kList = "org.gnome.settings-daemon.plugins.media-keys";
// A relocatable schema: it has no path of its own, so an entry opens only through
// g_settings_new_with_path.
constexpr const char* kEntry = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr std::uint32_t kSpace = 0x20;
// Modifier bits as X11 numbers them: 4 is Control, 1 is Shift and 8, used further down, is Alt.
constexpr std::uint16_t kCtrlShift = 4 | 1;

// Opens a fresh GSettings for each call, so no handle is kept between a test's steps. The array
// from g_settings_get_strv belongs to the caller and g_strfreev frees the strings with it, hence
// the copies into out.
std::vector<std::string> listed() {
  GSettings* list = g_settings_new(kList);
  std::vector<std::string> out;
  gchar** paths = g_settings_get_strv(list, "custom-keybindings");
  for (gchar** path = paths; path && *path; ++path) out.emplace_back(*path);
  g_strfreev(paths);
  g_object_unref(list);
  return out;
}

// A key with no stored value reads as its schema default, so an empty result does not tell an
// unset key from one set to the empty string.
std::string entryValue(const char* path, const char* key) {
  GSettings* entry = g_settings_new_with_path(kEntry, path);
  gchar* value = g_settings_get_string(entry, key);
  std::string out = value ? value : "";
  g_free(value);
  g_object_unref(entry);
  return out;
}

void addOther(const char* path, const char* binding) {
  GSettings* entry = g_settings_new_with_path(kEntry, path);
  g_settings_set_string(entry, "name", "Terminal");
  g_settings_set_string(entry, "command", "xterm");
  g_settings_set_string(entry, "binding", binding);
  g_object_unref(entry);
  std::vector<std::string> paths = listed();
  paths.emplace_back(path);
  std::vector<const gchar*> raw;
  // Borrowed pointers: p must be a reference, since c_str() of a copy would dangle, and paths must
  // stay unchanged until g_settings_set_strv returns. The closing nullptr marks the array's end.
  for (const std::string& p : paths) raw.push_back(p.c_str());
  raw.push_back(nullptr);
  GSettings* list = g_settings_new(kList);
  g_settings_set_strv(list, "custom-keybindings", raw.data());
  g_object_unref(list);
}

class GnomeCustomShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    // Set before GSettings' first use in this process: each test runs in its own.
    setenv("GSETTINGS_BACKEND", "keyfile", 1);
    // The key-file store keeps its file under this folder, so the tests leave the person's real
    // settings alone, and the file goes when folder_ is destroyed.
    setenv("XDG_CONFIG_HOME", folder_.path().toUtf8().constData(), 1);
    if (!GnomeCustomShortcut::available()) {
      GTEST_SKIP() << "GNOME's settings schemas are not installed (scripts/setup installs them)";
    }
  }
  QTemporaryDir folder_;
};

TEST_F(GnomeCustomShortcutTest, AGrabWritesOneCustomShortcutThatRunsOurCommandAndUngrabRemovesIt) {
  const QString command = GnomeCustomShortcut::commandLine(QStringLiteral("/opt/My Apps/quorvane"),
                                                           QStringLiteral("--hotkey"));
  EXPECT_EQ(command, QStringLiteral("'/opt/My Apps/quorvane' '--hotkey'"));
  addOther("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/", "<Super>t");
  GnomeCustomShortcut shortcut(command);
  EXPECT_EQ(shortcut.holder(), HotkeyHolder::gnomeShortcuts);
  ASSERT_TRUE(shortcut.grab(kSpace, kCtrlShift));
  const char* ours = GnomeCustomShortcut::entryPath();
  // The person's own shortcut stays; ours is listed once, even after a second grab.
  ASSERT_TRUE(shortcut.grab(0x6b, kCtrlShift));
  EXPECT_EQ(
      listed(),
      (std::vector<std::string>{
          "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/", ours}));
  EXPECT_EQ(entryValue(ours, "name"), "Quorvane");
  EXPECT_EQ(entryValue(ours, "command"), command.toStdString());
  // 0x6b is the letter k, so the second grab replaced the space binding in the same entry.
  EXPECT_EQ(entryValue(ours, "binding"), "<Control><Shift>k");

  shortcut.ungrab();
  EXPECT_EQ(listed(),
            std::vector<std::string>{
                "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/"});
  // Leaving the list is not enough: the entry's own binding must read empty too.
  EXPECT_EQ(entryValue(ours, "binding"), "");
}

TEST_F(GnomeCustomShortcutTest, AKeyAnotherCustomShortcutRunsIsRefusedAndNothingIsWritten) {
  addOther("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/",
           "<Control><Shift>space");
  GnomeCustomShortcut shortcut(QStringLiteral("quorvane --hotkey"));
  // 0x20 with 5 is Control, Shift and space, the binding custom0 already holds; the one path still
  // listed afterwards is custom0's.
  EXPECT_FALSE(shortcut.grab(kSpace, kCtrlShift));
  EXPECT_EQ(listed().size(), 1u);
  // Another key is free.
  EXPECT_TRUE(shortcut.grab(kSpace, 4 | 8));
  EXPECT_EQ(entryValue(GnomeCustomShortcut::entryPath(), "binding"), "<Control><Alt>space");
}

TEST_F(GnomeCustomShortcutTest, TheShortcutIsLetGoWhenItsHolderEnds) {
  {
    // The inner block ends the shortcut's life before the list is read. No ungrab is called, so
    // its destructor has to take the entry out.
    GnomeCustomShortcut shortcut(QStringLiteral("quorvane --hotkey"));
    ASSERT_TRUE(shortcut.grab(kSpace, kCtrlShift));
    EXPECT_EQ(listed().size(), 1u);
  }
  EXPECT_TRUE(listed().empty());
}

}  // namespace
}  // namespace qvn::desktop
