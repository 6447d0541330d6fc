#include "qvnkit/settings/Store.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <utility>

#include "qvnkit/core/Brand.h"
#include "qvnkit/core/JsonRead.h"
#include "qvnkit/settings/HistoryFit.h"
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
std::optional<json> parseDocument(std::string_view bytes) {
  auto doc = readJson(bytes);
  if (!doc || (!doc->is_object() && !doc->is_array())) return std::nullopt;
  return doc;
}

std::optional<json> readDocument(const fs::path& file) {
  const auto read = privatefile::read(file, Store::settingsLimit);
  if (!read.bytes) return std::nullopt;
  return parseDocument(*read.bytes);
}

// A file that is there but gives nothing usable: it is kept aside rather than written over.
bool refused(const privatefile::ReadResult& read) {
  return read.failure == privatefile::ReadFailure::notAFile ||
         read.failure == privatefile::ReadFailure::tooLarge;
}

// The file a link at `file` stands for, through every link of a chain; `file` itself when it is
// no link. The file named need not exist.
fs::path throughLinks(fs::path file) {
  for (int hops = 0;; ++hops) {
    std::error_code error;
    if (fs::symlink_status(file, error).type() != fs::file_type::symlink) return file;
    if (hops == 40) {
      throw std::system_error(std::make_error_code(std::errc::too_many_symbolic_link_levels),
                              "cannot follow the settings file's link");
    }
    const fs::path target = fs::read_symlink(file, error);
    if (error) throw std::system_error(error, "cannot follow the settings file's link");
    file = target.is_absolute() ? target : file.parent_path() / target;
  }
}

// A name that something already answers to, a dangling link included. A name that cannot be
// looked at counts as free: the move to it then fails and is reported, instead of the search
// running on past names that all fail alike.
bool taken(const fs::path& name) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(name, error);
  return !error && status.type() != fs::file_type::not_found;
}

// The first free name for a damaged copy of `file`: ".bad", then ".bad.1", ".bad.2" and on
// without end, so that an earlier damaged copy is never replaced.
fs::path asideName(const fs::path& file) {
  fs::path aside = file;
  aside += ".bad";
  for (std::uint64_t n = 1; taken(aside); ++n) {
    aside = file;
    aside += ".bad." + std::to_string(n);
  }
  return aside;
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
  const fs::path file = folder_ / "settings.json";
  const auto read = privatefile::read(file, settingsLimit);
  auto document = read.bytes ? parseDocument(*read.bytes) : std::nullopt;
  if (read.bytes ? !document : refused(read)) {
    // One stray comma must not cost every setting at the next save: keep the file for the person.
    const fs::path aside = asideName(file);
    std::error_code error;
    fs::rename(file, aside, error);
    report(error ? "The settings file " + file.string() +
                       " could not be read; the defaults are in use until it is repaired."
                 : "The settings file could not be read and was kept as " +
                       aside.filename().string() + "; the defaults are in use.");
  }
  return mergeSettings(document);
}

std::optional<json> Store::managedDocument() const {
  auto document = readDocument(managedPath_);
  std::error_code error;
  if (!document && fs::exists(managedPath_, error)) {
    std::lock_guard lock(problemsMutex_);
    if (!managedReported_) {
      managedReported_ = true;
      problems_.push_back("The organisation's settings file " + managedPath_.string() +
                          " could not be read; none of its settings are in force.");
    }
  }
  return document;
}

std::vector<std::string> Store::takeProblems() {
  std::lock_guard lock(problemsMutex_);
  return std::exchange(problems_, {});
}

void Store::report(std::string problem) const {
  std::lock_guard lock(problemsMutex_);
  problems_.push_back(std::move(problem));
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
  // A dotfiles checkout links the file from elsewhere: write the file the link names, so the link
  // and the checkout stay as they are, also before the checkout holds the file.
  const fs::path file = throughLinks(folder_ / "settings.json");
  std::error_code error;
  if (file != folder_ / "settings.json" && !fs::is_directory(file.parent_path(), error)) {
    throw std::system_error(
        error ? error : std::make_error_code(std::errc::no_such_file_or_directory),
        "the settings file's link names a folder that does not exist, " +
            file.parent_path().string());
  }
  writeJson(value, file);
}

std::optional<std::vector<LocalThread>> Store::loadHistoryLocked(
    std::error_code& asideError) const {
  const fs::path file = folder_ / "threads.json";
  historyStamp_.reset();
  const auto read = privatefile::read(file, historyLimit);
  if (!read.bytes && !refused(read)) return std::nullopt;
  const json doc = read.bytes ? readJson(*read.bytes, nullptr, historyValueLimit)
                                    .value_or(json(json::value_t::discarded))
                              : json(json::value_t::discarded);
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
    const fs::path aside = asideName(file);
    fs::rename(file, aside, asideError);
    report(asideError ? "The history file " + file.string() +
                            " could not be read; the history stays empty until it is repaired."
                      : "The history file could not be read and was kept as " +
                            aside.filename().string() + ".");
    return std::nullopt;
  }
  historyStamp_ = read.stamp;
  return threads;
}

std::vector<LocalThread> Store::history() const {
  std::lock_guard lock(mutex_);
  std::error_code asideError;
  return loadHistoryLocked(asideError).value_or(std::vector<LocalThread>{});
}

// Never more than a read takes: a larger file would be moved aside at the next start, and the
// history found empty.
void Store::saveHistory(const std::vector<LocalThread>& threads, std::size_t keep) {
  writeHistory(historyFileText(threads, keep, historyLimit, historyValueLimit));
}

void Store::saveHistory(const std::vector<const LocalThread*>& threads, std::size_t keep) {
  writeHistory(historyFileText(threads, keep, historyLimit, historyValueLimit));
}

void Store::writeHistory(const std::string& text) {
  std::lock_guard lock(mutex_);
  const fs::path file = folder_ / "threads.json";
  // A file that does not decode is moved aside before it is replaced; when it cannot be, nothing
  // is written over it. The file this store last read or wrote is known to decode: a save after
  // each answer does not read the whole history again.
  const auto stamp = privatefile::stampOf(file);
  if (stamp && stamp != historyStamp_) {
    std::error_code asideError;
    loadHistoryLocked(asideError);
    if (asideError) throw std::system_error(asideError, "cannot move aside the unreadable history");
  }
  historyStamp_ = privatefile::writeAtomically(file, text);
}

}  // namespace qvn
