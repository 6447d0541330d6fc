// GLib first: Qt's headers define `signals`, a name GIO's headers use.
#include <gio/gio.h>

#include "desktop/wayland/GnomeCustomShortcut.h"

#include "desktop/wayland/ShortcutNames.h"
#include "qvnkit/core/Brand.h"

#include <algorithm>

#include <string>
#include <vector>

namespace qvn::desktop {

namespace {

// This schema has a fixed path, so it opens by id alone, while the entry schema is relocatable and
// opens only together with a path such as kEntryPath.
constexpr const char* kListSchema = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kListKey = "custom-keybindings";
constexpr const char* kEntrySchema =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
// GSettings requires a path to begin and end with a slash. The same text is also the element
// stored in the list, so both uses must stay identical.
constexpr const char* kEntryPath =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/quorvane/";

// g_settings_new ends the process when a schema is not installed, so the lookup has to come first.
// TRUE searches the parent sources too; the default source is borrowed, but a schema that is found
// carries a reference to release.
bool schemaInstalled(const char* id) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return false;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
  if (!schema) return false;
  g_settings_schema_unref(schema);
  return true;
}

std::vector<std::string> entries(GSettings* list) {
  std::vector<std::string> out;
  gchar** paths = g_settings_get_strv(list, kListKey);
  for (gchar** path = paths; path && *path; ++path) out.emplace_back(*path);
  g_strfreev(paths);
  return out;
}

// Replaces the whole list, so callers read it, change it and pass everything back, or other
// people's shortcuts would be lost. The raw pointers borrow from `paths`, and the closing null
// marks the end, which also makes an empty list valid.
void setEntries(GSettings* list, const std::vector<std::string>& paths) {
  std::vector<const gchar*> raw;
  for (const std::string& path : paths) raw.push_back(path.c_str());
  raw.push_back(nullptr);
  g_settings_set_strv(list, kListKey, raw.data());
}

// Whether another custom shortcut in the list runs on `accelerator`.
bool heldByAnother(const std::vector<std::string>& paths, const std::string& accelerator) {
  for (const std::string& path : paths) {
    // Our own entry may still be listed from an earlier run; counting it would refuse us our own
    // key.
    if (path == kEntryPath) continue;
    GSettings* entry = g_settings_new_with_path(kEntrySchema, path.c_str());
    gchar* binding = g_settings_get_string(entry, "binding");
    const bool same = binding && accelerator == binding;
    g_free(binding);
    g_object_unref(entry);
    if (same) return true;
  }
  return false;
}

}  // namespace

GnomeCustomShortcut::GnomeCustomShortcut(QString command) : command_(std::move(command)) {}

GnomeCustomShortcut::~GnomeCustomShortcut() {
  ungrab();
}

bool GnomeCustomShortcut::available() {
  return schemaInstalled(kListSchema) && schemaInstalled(kEntrySchema);
}

const char* GnomeCustomShortcut::entryPath() {
  return kEntryPath;
}

// Each word is quoted separately, so spaces inside one survive: `/opt/my app/run` and `--open`
// give `'/opt/my app/run' '--open'`.
QString GnomeCustomShortcut::commandLine(const QString& program, const QString& argument) {
  QString line;
  for (const QString& word : {program, argument}) {
    gchar* quoted = g_shell_quote(word.toUtf8().constData());
    if (!line.isEmpty()) line += QLatin1Char(' ');
    line += QString::fromUtf8(quoted);
    g_free(quoted);
  }
  return line;
}

bool GnomeCustomShortcut::grab(std::uint32_t keysym, std::uint16_t modifiers) {
  // The earlier key goes first, so a refused grab leaves this object holding nothing.
  ungrab();
  const std::optional<std::string> accelerator = ShortcutNames::gtkAccelerator(keysym, modifiers);
  if (!accelerator || !available()) return false;
  GSettings* list = g_settings_new(kListSchema);
  std::vector<std::string> paths = entries(list);
  if (heldByAnother(paths, *accelerator)) {
    g_object_unref(list);
    return false;
  }
  // The entry is filled in before its path joins the list, so a reader that finds the path there
  // also finds its command and binding.
  GSettings* entry = g_settings_new_with_path(kEntrySchema, kEntryPath);
  const std::string name(Brand::name);
  g_settings_set_string(entry, "name", name.c_str());
  g_settings_set_string(entry, "command", command_.toUtf8().constData());
  g_settings_set_string(entry, "binding", accelerator->c_str());
  g_object_unref(entry);
  // A path already in the list is not added twice; its entry has just been overwritten with the
  // new values.
  if (std::find(paths.begin(), paths.end(), kEntryPath) == paths.end()) {
    paths.emplace_back(kEntryPath);
    setEntries(list, paths);
  }
  g_object_unref(list);
  // GSettings writes asynchronously; this waits until the changes have been handed to the backend.
  g_settings_sync();
  grabbed_ = true;
  return true;
}

// `grabbed_` is set only after available() succeeded, so the schemas can be opened here without
// another check. The path leaves the list first, then the entry's keys return to their schema
// defaults.
void GnomeCustomShortcut::ungrab() {
  if (!grabbed_) return;
  grabbed_ = false;
  GSettings* list = g_settings_new(kListSchema);
  std::vector<std::string> paths = entries(list);
  std::erase(paths, std::string(kEntryPath));
  setEntries(list, paths);
  g_object_unref(list);
  GSettings* entry = g_settings_new_with_path(kEntrySchema, kEntryPath);
  for (const char* key : {"name", "command", "binding"}) g_settings_reset(entry, key);
  g_object_unref(entry);
  g_settings_sync();
}

}  // namespace qvn::desktop
