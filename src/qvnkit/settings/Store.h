#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qvnkit/settings/Environment.h"
#include "qvnkit/settings/LocalThread.h"
#include "qvnkit/settings/PrivateFile.h"
#include "qvnkit/settings/Settings.h"
#include "qvnkit/settings/SettingsMerge.h"

namespace qvn {

// The application's files: the person's "settings.json", the organisation's managed file (only
// ever read) and the local history "threads.json". Reads are lenient, writes are owner-only and
// atomic, and every access to the support folder is serialised. A value the organisation forces
// is never written into the person's file. One store per process; any thread may call it.
class Store {
 public:
  // Without a folder: $QVN_MAC_SUPPORT_DIR, else $XDG_CONFIG_HOME (or ~/.config) + "Quorvane/mac".
  // Without a managed path: $QVN_DESKTOP_MANAGED_SETTINGS, else the system-wide managed file.
  // The folder is created (0700) when missing; a failure shows up at the first write.
  explicit Store(std::optional<std::filesystem::path> folder = std::nullopt,
                 std::optional<std::filesystem::path> managedPath = std::nullopt,
                 const Environment& environment = {});

  // The most bytes read of the settings file (and the organisation's) and of the history. The
  // settings hold sixteen short values; the history fifty threads.
  static constexpr std::size_t settingsLimit = std::size_t{4} << 20;
  static constexpr std::size_t historyLimit = std::size_t{64} << 20;
  // The most values read of the history. Each costs around a hundred bytes read, so the values
  // of a full history cost about what its bytes do; a file of tiny values ("[{},{},…]") is refused
  // instead of costing thirty times its size.
  static constexpr std::size_t historyValueLimit = historyLimit / 128;

  const std::filesystem::path& folder() const { return folder_; }
  const std::filesystem::path& managedPath() const { return managedPath_; }

  // "settings.json" merged over the defaults, without the organisation's values. A file that is
  // there but does not read as JSON, is larger than settingsLimit or is no regular file (a FIFO,
  // a device) is moved aside to "settings.json.bad" (an earlier one is kept), so that the next
  // save cannot destroy it, and reported through takeProblems().
  Settings personalSettings() const;
  // The parsed managed file (an object or array), or none. A managed file that is there but
  // cannot be read is reported through takeProblems(), once.
  std::optional<nlohmann::json> managedDocument() const;
  // What went wrong reading the files since the last call, in the person's words; empties it.
  std::vector<std::string> takeProblems();
  // The settings in force and the keys the organisation forces.
  ManagedOverlay settings() const;
  // Writes the settings, keeping the person's own value for every forced key; a symbolic link
  // standing for "settings.json" is written through, not replaced, also when the file it names
  // does not exist yet. Throws std::system_error (file system; a link whose folder does not exist
  // stays as it is) or a JSON/CodingError (a value JSON cannot hold).
  void save(const Settings& settings);

  // The kept threads in file order; empty when there is none. A file that does not decode, holds
  // more than historyLimit bytes or historyValueLimit values or is no regular file is moved aside
  // to "threads.json.bad" so that the next save cannot destroy it, and reported through
  // takeProblems().
  std::vector<LocalThread> history() const;
  // Writes the first `keep` threads, trimmed so that the file always reads back whole (see
  // historyFileText). A file this store read or wrote, unchanged since, is written over without
  // being read again; any other is read first and moved aside when it does not decode. Throws like
  // save(), and refuses to write over a history file that does not decode and cannot be moved
  // aside.
  void saveHistory(const std::vector<LocalThread>& threads, std::size_t keep);
  // The same for threads held elsewhere; none of the pointers is null.
  void saveHistory(const std::vector<const LocalThread*>& threads, std::size_t keep);

 private:
  // None when there is no readable history; a file that does not decode is moved aside, and
  // `asideError` tells when that failed.
  std::optional<std::vector<LocalThread>> loadHistoryLocked(std::error_code& asideError) const;

  void report(std::string problem) const;
  void writeHistory(const std::string& text);

  std::filesystem::path folder_;
  std::filesystem::path managedPath_;
  mutable std::mutex mutex_;
  mutable std::mutex problemsMutex_;
  mutable std::vector<std::string> problems_;
  mutable bool managedReported_ = false;
  // The history file as this store last read it whole or wrote it.
  mutable std::optional<privatefile::FileStamp> historyStamp_;
};

}  // namespace qvn
