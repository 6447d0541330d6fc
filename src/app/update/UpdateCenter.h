#pragma once

#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/Clock.h"
#include "app/core/IslandCenter.h"
#include "app/update/BundleArchive.h"
#include "app/update/BundleSwap.h"
#include "app/update/UpdatePhase.h"
#include "qvnkit/core/Instant.h"
#include "qvnkit/release/AvailableUpdate.h"
#include "qvnkit/settings/Environment.h"

namespace qvn::app {

class AppModel;

// What the update centre reaches outside itself. Every member has a working default, so the
// application passes nothing; tests put their own in.
struct UpdateCenterServices {
  Clock* clock = &Clock::system();
  IslandCenter* island = &IslandCenter::shared();
  // The variables the updater reads; the process environment when none is given.
  std::optional<Environment> environment;
  // The running version; the version this build was made with when none is given.
  std::optional<std::string> version;
  // The running program; the application's own executable when none is given.
  std::optional<std::filesystem::path> executable;
  // Starts `program` with `arguments` as a process of its own; true once it started.
  std::function<bool(const std::string& program, const std::vector<std::string>& arguments)> launch;
  // Hands a file to the desktop, which opens it with the application the person chose for it.
  std::function<void(const std::string& path)> openFile;
  // Ends the running application the normal way.
  std::function<void()> quit;
  // The renames of an in-place swap.
  FolderMoves moves = FolderMoves::system();
  // A request fails when no byte moves for this long.
  std::chrono::milliseconds checkTimeout{20000};
  std::chrono::milliseconds downloadTimeout{1800000};
};

// The application's self-updater and the one holder of its state: it asks the release feed after
// launch and once a day, downloads and verifies the offered file into the person's cache, and
// either swaps the new copy into the running copy's folder and starts it, or hands the package to
// the desktop. Lives on the main thread; network and file work run on the thread pool.
//
// The running copy is replaced in place only when it runs from an unpacked folder of ours: a file
// named `bundleMarkerName` holding the bundle identifier lies beside the executable, and both that
// folder and the one holding it can be written. A run from the build tree or from a system
// package is never in place.
class UpdateCenter : public QObject {
  Q_OBJECT

 public:
  using Services = UpdateCenterServices;

  static constexpr std::chrono::seconds firstCheckDelay{30};
  static constexpr std::chrono::seconds dailyInterval{86400};

  // Settles the feed (the argument, else QVN_MAC_UPDATE_URL without surrounding blanks, else the
  // built-in feed; "off" turns updates off for this run) and whether the copy is in place.
  // Contacts nothing.
  explicit UpdateCenter(AppModel& model, std::optional<std::string> feed = std::nullopt,
                        Services services = {}, QObject* parent = nullptr);
  ~UpdateCenter() override;

  // Arranges the automatic checks: one after 30 seconds (or QVN_MAC_UPDATE_DELAY_MS), then one
  // every day; each runs only while automatic updates are on in the settings. Call once.
  void start();

  // Asks the feed for the running build's channel and publishes the outcome. Returns at once;
  // `done` runs on the main thread when the check (and an automatic download) has ended, or at
  // once when the check does nothing.
  void check(std::function<void()> done = {});

  // Fetches and verifies the offered file, only in phase `available`.
  void download(std::function<void()> done = {});

  // Puts the verified file to use, only in phase `ready`: in place it swaps the folders, starts
  // the new copy with "--updated" and quits once that copy runs (a copy that does not start is
  // swapped out again and the application keeps running); otherwise it opens the package.
  void install();

  // The status line, the button's title (empty when the phase has no action) and the press.
  std::string line() const;
  std::string action() const;
  void act();

  UpdatePhase phase() const { return phase_; }
  const std::optional<AvailableUpdate>& update() const { return update_; }
  double progress() const { return progress_; }
  const std::optional<Instant>& checkedAt() const { return checkedAt_; }
  bool inPlace() const { return inPlace_; }
  // Whether the running program's folder can be written, in place or not: a copy run from a
  // build folder can, one installed by the system's package manager cannot.
  bool writableFolder() const { return writableFolder_; }
  // The feed is "off", or a development build would ask the built-in feed: no check ever runs.
  bool checksOff() const;
  const std::string& feed() const { return feed_; }
  // The last failure text; shown only while the phase is `failed`.
  const std::optional<std::string>& problem() const { return problem_; }
  // The verified downloaded file.
  const std::optional<std::filesystem::path>& file() const { return file_; }

  // True when `executable` lies in an unpacked folder of ours that may be replaced.
  static bool isInPlace(const std::filesystem::path& executable);

  // Where downloads are kept: $XDG_CACHE_HOME (or ~/.cache)/local.quorvane.mac/updates; none
  // when the environment names no home.
  static std::optional<std::filesystem::path> cacheFolder(const Environment& environment);

 signals:
  void phaseChanged();
  void updateChanged();
  void progressChanged();
  void checkedAtChanged();

 private:
  // Lets the tests of the status line set the published state directly.
  friend struct UpdateCenterProbe;

  // One run of a check or a download, which the button's Cancel can stop.
  struct Task {
    std::stop_source stop;
  };
  std::shared_ptr<Task> newTask();
  void check(std::shared_ptr<Task> task, std::function<void()> done);
  void download(std::shared_ptr<Task> task, std::function<void()> done);
  void scheduleDaily();
  void automaticCheck();
  void fail(const std::string& why);
  void log(const std::string& line) const;
  void setPhase(UpdatePhase phase);
  void setProgress(double progress);
  void finishSwap(SwapResult result);
  std::optional<std::string> refusedAddress(const std::string& address) const;

  AppModel& model_;
  Services services_;
  Environment environment_;
  std::string version_;
  std::filesystem::path executable_;
  std::string feed_;
  bool inPlace_ = false;
  bool writableFolder_ = false;
  std::optional<std::string> diagnosticFile_;

  // The task of the last press of the button, and every task that may still run.
  std::shared_ptr<Task> task_;
  std::vector<std::weak_ptr<Task>> running_;
  std::optional<std::filesystem::path> file_;
  std::optional<std::string> problem_;
  UpdatePhase phase_ = UpdatePhase::idle;
  std::optional<AvailableUpdate> update_;
  double progress_ = 0;
  std::optional<Instant> checkedAt_;
};

}  // namespace qvn::app
