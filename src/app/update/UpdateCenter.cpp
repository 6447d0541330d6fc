/*
 * Decides when to look for a newer build, fetches the build list in the background and publishes
 * the outcome as a phase, an offer and change signals. The constructor settles environment,
 * version, feed and folder permissions once, and later steps rely on those values. Timers set at
 * the start lead through the automatic check into the same routine that a direct call uses. That
 * routine ends in failure, up to date or an available offer, which may lead straight on to a
 * download. The current phase doubles as the lock that keeps a second check from starting.
 */
#include "app/update/UpdateCenter.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include <locale.h>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "app/core/AppExit.h"
#include "app/core/AppModel.h"
#include "app/core/Background.h"
#include "app/core/DiagnosticFile.h"
#include "app/core/ProcessEnvironment.h"
#include "qvnkit/client/HttpTransport.h"
#include "qvnkit/core/Brand.h"
#include "qvnkit/release/BuildVersion.h"
#include "qvnkit/release/ReleaseManifest.h"
#include "qvnkit/release/Updates.h"
#include "qvnkit/settings/Settings.h"

namespace qvn::app {

namespace {

namespace fs = std::filesystem;

std::string trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

// The C library's reading of a number in the C locale, whatever locale the person runs: the whole
// text must be a number, and a leading blank is not allowed.
std::optional<double> parseCNumber(const std::string& text) {
  // An empty text would pass the end test below, since strtod stops where it began, and strtod
  // skips leading blanks by itself, so both are refused here.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  // Created on the first call and kept for the life of the process, so later calls reuse it.
  static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (cLocale == static_cast<locale_t>(nullptr)) return std::nullopt;
  char* end = nullptr;
  const double value = ::strtod_l(text.c_str(), &end, cLocale);
  // "250ms" stops at the "m" and is refused, while "1e3" and "inf" are read to their end and
  // accepted.
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

// The wait before the first check. A delay beyond a day (infinity included) waits a day: the
// daily check would come first anyway.
std::chrono::milliseconds firstDelay(const Environment& env) {
  const auto it = env.find("QVN_MAC_UPDATE_DELAY_MS");
  if (it == env.end()) return UpdateCenter::firstCheckDelay;
  const auto value = parseCNumber(it->second);
  if (!value) return UpdateCenter::firstCheckDelay;
  // NaN compares false with everything, so it needs its own test. Zero, negative values and
  // fractions below 1 all become 1 ms.
  if (std::isnan(*value) || *value < 1.0) return std::chrono::milliseconds(1);
  const double dayMs =
      std::chrono::duration<double, std::milli>(UpdateCenter::dailyInterval).count();
  // This has to come before the rounding, because llround has no defined result for infinity or a
  // value too large for its type. A smaller value such as 250.6 becomes 251 ms.
  if (*value >= dayMs) return UpdateCenter::dailyInterval;
  return std::chrono::milliseconds(std::llround(*value));
}

}  // namespace

UpdateCenter::UpdateCenter(AppModel& model, std::optional<std::string> feed, Services services,
                           QObject* parent)
    : QObject(parent), model_(model), services_(std::move(services)) {
  environment_ = services_.environment ? *services_.environment : processEnvironment();
  version_ = services_.version ? *services_.version : Brand::version();
  executable_ = services_.executable
                    ? *services_.executable
                    : fs::path(QCoreApplication::applicationFilePath().toStdString());
  // A feed passed in wins as it stands, even when empty. The variable comes next, trimmed, and one
  // that holds only blanks counts as unset.
  if (feed) {
    feed_ = *feed;
  } else if (const auto it = environment_.find("QVN_MAC_UPDATE_URL");
             it != environment_.end() && !trimBlanks(it->second).empty()) {
    feed_ = trimBlanks(it->second);
  } else {
    feed_ = std::string(Updates::defaultFeed);
  }
  // Read once, so a later change of permissions goes unnoticed by this object. The in-place test
  // also needs the marker and a writable parent, while the test below asks only about the
  // executable's own folder.
  inPlace_ = isInPlace(executable_);
  const fs::path folder = executable_.parent_path();
  writableFolder_ = !folder.empty() && ::access(folder.c_str(), W_OK) == 0;
  diagnosticFile_ = nonEmptyVariable(environment_, "QVN_MAC_DIAG_FILE");

  if (!services_.launch) {
    services_.launch = [](const std::string& program, const std::vector<std::string>& arguments) {
      QStringList list;
      for (const auto& argument : arguments) list << QString::fromStdString(argument);
      return QProcess::startDetached(QString::fromStdString(program), list);
    };
  }
  if (!services_.openFile) {
    services_.openFile = [](const std::string& path) {
      QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    };
  }
  if (!services_.quit) {
    services_.quit = [] {
      // Queued, so the exit runs from the event loop after the caller of quit has returned.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [] { exitApplication(); }, Qt::QueuedConnection);
    };
  }
}

UpdateCenter::~UpdateCenter() {
  // Transfers still running on the pool end promptly; their results are dropped.
  for (const auto& weak : running_) {
    if (const auto task = weak.lock()) task->stop.request_stop();
  }
}

// For /opt/x/prog the bundle is /opt/x and its parent /opt. The parent must be writable because
// the swap creates and renames folders there, and the bundle too because Linux asks for that when
// a folder moves under another parent, as the exchange with the staging folder does.
bool UpdateCenter::isInPlace(const fs::path& executable) {
  const fs::path bundle = executable.parent_path();
  const fs::path parent = bundle.parent_path();
  // The parent of "/" is "/" itself, so an executable directly in the root has no folder that
  // could be swapped.
  if (bundle.empty() || parent.empty() || bundle == parent) return false;
  if (!hasBundleMarker(bundle)) return false;
  return ::access(parent.c_str(), W_OK) == 0 && ::access(bundle.c_str(), W_OK) == 0;
}

// A relative path in either variable is ignored as if unset. With only HOME=/home/u the result
// lies under /home/u/.cache; nothing is created here.
std::optional<fs::path> UpdateCenter::cacheFolder(const Environment& environment) {
  fs::path root;
  if (const auto xdg = nonEmptyVariable(environment, "XDG_CACHE_HOME");
      xdg && fs::path(*xdg).is_absolute()) {
    root = *xdg;
  } else if (const auto home = nonEmptyVariable(environment, "HOME");
             home && fs::path(*home).is_absolute()) {
    root = fs::path(*home) / ".cache";
  } else {
    return std::nullopt;
  }
  return root / Brand::bundleIdentifier / "updates";
}

bool UpdateCenter::checksOff() const {
  // A "dev" build checks only when it is given a feed other than the default.
  return feed_ == "off" || (version_ == "dev" && feed_ == Updates::defaultFeed);
}

// The list holds weak references, so the caller must keep the returned pointer or the task expires
// at once. Expired ones are dropped here, which keeps the list from growing with each check.
std::shared_ptr<UpdateCenter::Task> UpdateCenter::newTask() {
  auto task = std::make_shared<Task>();
  std::erase_if(running_, [](const auto& weak) { return weak.expired(); });
  running_.push_back(task);
  return task;
}

void UpdateCenter::start() {
  if (checksOff()) return;
  services_.clock->schedule(firstDelay(environment_), this, [this] { automaticCheck(); });
  scheduleDaily();
}

void UpdateCenter::scheduleDaily() {
  services_.clock->schedule(dailyInterval, this, [this] {
    // Rearmed before the check, so the daily chain goes on whatever the check does.
    scheduleDaily();
    automaticCheck();
  });
}

void UpdateCenter::automaticCheck() {
  // Read at each tick while the timers keep running, so switching the setting on takes effect at
  // the next tick without a restart.
  if (!model_.settings().autoUpdate) return;
  check(newTask(), {});
}

void UpdateCenter::check(std::function<void()> done) {
  check(newTask(), std::move(done));
}

void UpdateCenter::check(std::shared_ptr<Task> task, std::function<void()> done) {
  auto finish = [done] {
    if (done) done();
  };
  // The callback still runs when no check is made, so it means that the call is over, not that a
  // list was fetched.
  if (checksOff() || phase_ == UpdatePhase::checking || phase_ == UpdatePhase::downloading ||
      phase_ == UpdatePhase::installing) {
    finish();
    return;
  }
  setPhase(UpdatePhase::checking);

  const auto running = BuildVersion::parse(version_);
  // A version that cannot be parsed, whatever its text, follows the stable channel.
  const std::string channel(running ? running->updateChannel() : "stable");
  const auto address = Updates::manifestURL(feed_, channel);
  if (!address) {
    fail("The downloads page could not be reached. Check the connection and try again.");
    finish();
    return;
  }
  HttpRequest request;
  request.url = *address;
  request.headers = {{"User-Agent", std::string(Brand::clientApp) + "/" + version_},
                     {"Accept", "application/json"}};
  request.idleTimeout = services_.checkTimeout;
  // The build list is small: a feed that drips a byte now and then must not hold the check.
  request.deadline = services_.checkTimeout * 3;
  runInBackground(
      this,
      [request, stop = task->stop.get_token()] { return HttpTransport::fetch(request, stop); },
      [this, task, finish](HttpTransport::Fetched fetched) {
        // A peer that answered, but not with HTTP or with far too much, did answer: the check
        // counts, and what came back is no build list.
        const bool answered = fetched.failure == TransportFailure::notHttp ||
                              fetched.failure == TransportFailure::tooLarge;
        if (fetched.failure && !answered) {
          fail(*fetched.failure == TransportFailure::timedOut
                   ? "The downloads page took too long to answer."
                   : "The downloads page could not be reached. Check the connection and try "
                     "again.");
          finish();
          return;
        }
        // Any answer moves this time, an error status included; a timeout or a failed connection
        // leaves the earlier time standing.
        checkedAt_ = services_.clock->now();
        emit checkedAtChanged();
        const auto manifest = fetched.response && fetched.response->head.status >= 200 &&
                                      fetched.response->head.status <= 299
                                  ? ReleaseManifest::parse(fetched.response->body)
                                  : std::nullopt;
        if (!manifest) {
          fail("The downloads page did not answer with a build list.");
          finish();
          return;
        }
        // "dev" is no version number, so such a build is compared as 0.0.0.
        const std::string current = version_ == "dev" ? "0.0.0" : version_;
        auto offer = Updates::offer(*manifest, current, Updates::arch, inPlace_, feed_);
        if (!offer) {
          update_.reset();
          emit updateChanged();
          setPhase(UpdatePhase::upToDate);
          finish();
          return;
        }
        // Must be worked out before the offer is replaced. It keeps repeated checks from
        // announcing the same version again.
        const bool isNew = !update_ || !(update_->version == offer->version);
        update_ = std::move(offer);
        emit updateChanged();
        file_.reset();
        setPhase(UpdatePhase::available);
        const std::string version = update_->version.description();
        if (isNew) services_.island->post(IslandEvent::update(version));
        log("update: " + version + " available (" + update_->file.name + ")");
        const auto automatic = environment_.find("QVN_MAC_UPDATE_AUTO");
        if (automatic != environment_.end() && automatic->second == "download") {
          // The same task is handed on, so it stays reachable for the destructor's stop request,
          // and the callback is left to the download instead of running here.
          download(task, finish);
          return;
        }
        finish();
      });
}

void UpdateCenter::fail(const std::string& why) {
  // Set before the phase changes, so that a slot called directly by the signal already finds the
  // new reason.
  problem_ = why;
  setPhase(UpdatePhase::failed);
  log("update: " + why);
}

void UpdateCenter::log(const std::string& line) const {
  if (!diagnosticFile_) return;
  DiagnosticFile::appendLine(*diagnosticFile_, services_.clock->now(), line);
}

void UpdateCenter::setPhase(UpdatePhase phase) {
  phase_ = phase;
  emit phaseChanged();
}

void UpdateCenter::setProgress(double progress) {
  progress_ = progress;
  emit progressChanged();
}

std::optional<std::string> UpdateCenter::refusedAddress(const std::string& address) const {
  // The checksum arrives from the same place as the file; over plain http anyone on the way could
  // replace both. Only a feed on this computer is trusted without https.
  if (!Settings::insecureWarning(address)) return std::nullopt;
  return "Updates are fetched only over https, and the downloads page uses plain http.";
}

}  // namespace qvn::app
