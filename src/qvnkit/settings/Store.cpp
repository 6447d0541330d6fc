#include "qvnkit/settings/Store.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

#include "qvnkit/core/Brand.h"
#include "qvnkit/core/JsonRead.h"
#include "qvnkit/settings/PrivateFile.h"

namespace qvn {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

fs::path homeFolder(const Environment& env) {
  if (auto home = nonEmptyVariable(env, "HOME")) return *home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return fs::current_path();
}

fs::path defaultFolder(const Environment& env) {
  // The XDG rule: a relative XDG_CONFIG_HOME is invalid and ignored.
  fs::path base;
  if (auto config = nonEmptyVariable(env, "XDG_CONFIG_HOME");
      config && fs::path(*config).is_absolute())
    base = *config;
  else
    base = homeFolder(env) / ".config";
  return base / Brand::supportFolder;
}

// A document whose top level is an object or an array; anything else is none.
std::optional<json> readDocument(const fs::path& file) {
  const auto bytes = privatefile::read(file);
  if (!bytes) return std::nullopt;
  auto doc = readJson(*bytes);
  if (!doc || (!doc->is_object() && !doc->is_array())) return std::nullopt;
  return doc;
}

void writeJson(const json& value, const fs::path& file) {
  // nlohmann objects keep their keys sorted, so the text is pretty-printed with sorted keys.
  privatefile::writeAtomically(file, value.dump(2) + "\n");
}

// Puts the person's value back for each forced key, so nothing forced is ever written.
Settings withPersonalValues(Settings given, const Settings& personal,
                            const std::vector<std::string>& forced) {
  for (const auto& key : forced) {
    if (key == "platformUrl") given.platformUrl = personal.platformUrl;
    if (key == "apiPrefix") given.apiPrefix = personal.apiPrefix;
    if (key == "tenant") given.tenant = personal.tenant;
    if (key == "policy") given.policy = personal.policy;
    if (key == "logActivity") given.logActivity = personal.logActivity;
    if (key == "readSelection") given.readSelection = personal.readSelection;
    if (key == "attachClipboard") given.attachClipboard = personal.attachClipboard;
    if (key == "assistEnabled") given.assist.enabled = personal.assist.enabled;
    if (key == "autoUpdate") given.autoUpdate = personal.autoUpdate;
  }
  given.schemaVersion = Settings::currentSchemaVersion;
  return given;
}

}  // namespace

Store::Store(std::optional<fs::path> folder, std::optional<fs::path> managedPath,
             const Environment& environment) {
  if (folder)
    folder_ = *folder;
  else if (auto dir = nonEmptyVariable(environment, "QVN_MAC_SUPPORT_DIR"))
    folder_ = *dir;
  else
    folder_ = defaultFolder(environment);
  if (managedPath)
    managedPath_ = *managedPath;
  else if (auto file = nonEmptyVariable(environment, "QVN_DESKTOP_MANAGED_SETTINGS"))
    managedPath_ = *file;
  else
    managedPath_ = Brand::managedSettingsPath;
  privatefile::makeFolders(folder_);
}

Settings Store::personalSettings() const {
  std::lock_guard lock(mutex_);
  return mergeSettings(readDocument(folder_ / "settings.json"));
}

std::optional<json> Store::managedDocument() const {
  return readDocument(managedPath_);
}

ManagedOverlay Store::settings() const {
  const auto managed = managedDocument();
  return managedOverlay(managed, personalSettings());
}

void Store::save(const Settings& settings) {
  const auto forced = managedOverlay(managedDocument(), Settings::defaults()).keys;
  const Settings personal = personalSettings();
  const json value = withPersonalValues(settings, personal, forced).toJson();
  std::lock_guard lock(mutex_);
  writeJson(value, folder_ / "settings.json");
}

std::optional<std::vector<LocalThread>> Store::loadHistoryLocked(
    std::error_code& asideError) const {
  const fs::path file = folder_ / "threads.json";
  const auto bytes = privatefile::read(file);
  if (!bytes) return std::nullopt;
  const json doc = readJson(*bytes).value_or(json(json::value_t::discarded));
  std::vector<LocalThread> threads;
  bool readable = doc.is_array();
  if (readable) {
    for (const auto& item : doc) {
      auto thread = LocalThread::fromJson(item);
      if (!thread) {
        readable = false;
        break;
      }
      threads.push_back(std::move(*thread));
    }
  }
  if (!readable) {
    // Keep what the person had: the next save would otherwise write an empty list over it. An
    // earlier damaged copy is kept too, so the first free name is taken.
    fs::path aside = file;
    aside += ".bad";
    for (int n = 1; fs::exists(aside) && n <= 99; ++n) {
      aside = file;
      aside += ".bad." + std::to_string(n);
    }
    fs::rename(file, aside, asideError);
    return std::nullopt;
  }
  return threads;
}

std::vector<LocalThread> Store::history() const {
  std::lock_guard lock(mutex_);
  std::error_code asideError;
  return loadHistoryLocked(asideError).value_or(std::vector<LocalThread>{});
}

void Store::saveHistory(const std::vector<LocalThread>& threads, std::size_t keep) {
  json list = json::array();
  for (std::size_t i = 0; i < std::min(keep, threads.size()); ++i)
    list.push_back(threads[i].toJson(DateForm::referenceSeconds));
  const std::string text = list.dump(2) + "\n";
  std::lock_guard lock(mutex_);
  // A file that does not decode is moved aside before it is replaced; when it cannot be, nothing
  // is written over it.
  std::error_code asideError;
  loadHistoryLocked(asideError);
  if (asideError) throw std::system_error(asideError, "cannot move aside the unreadable history");
  privatefile::writeAtomically(folder_ / "threads.json", text);
}

}  // namespace qvn
