#include "app/core/AppModel.h"

#include <QDesktopServices>
#include <QSysInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "app/core/Background.h"
#include "app/core/ProcessEnvironment.h"
#include "desktop/Bridge.h"
#include "qvnkit/core/Brand.h"
#include "qvnkit/settings/Hotkey.h"
#include "qvnkit/settings/UrlParts.h"

namespace qvn::app {
namespace {

std::string failureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const PlatformError& e) {
    return e.message;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// The address without a user name and password, which the person may paste anywhere.
std::string withoutUserInfo(const std::string& address) {
  if (auto parts = UrlParts::parse(address)) {
    parts->userinfo.clear();
    return parts->toString();
  }
  // Not a well-formed address: everything of the authority before its last "@" goes.
  const auto scheme = address.find("://");
  const auto start = scheme == std::string::npos ? 0 : scheme + 3;
  const auto end = std::min(address.find_first_of("/?#", start), address.size());
  const auto at = address.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < start) return address;
  return address.substr(0, start) + address.substr(at + 1);
}

SharedHistory shared(std::vector<LocalThread> threads) {
  SharedHistory history;
  history.reserve(threads.size());
  for (LocalThread& thread : threads) {
    history.push_back(std::make_shared<const LocalThread>(std::move(thread)));
  }
  return history;
}

}  // namespace

// The wait before the next poll of a device sign-in. A platform that asks for less than a second
// (or sends no usable number) would have us hammer it, so one second is the least; the upper end
// only keeps the conversion to a timer's milliseconds defined.
std::chrono::milliseconds devicePollDelay(double seconds) {
  constexpr double least = 1.0;
  constexpr double most = std::numeric_limits<int>::max() / 1000.0;
  if (std::isnan(seconds) || seconds < least) seconds = least;
  if (seconds > most) seconds = most;
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(seconds * 1000.0)));
}

struct AppModel::DeviceRun {
  std::optional<DeviceCodeStart> start;
  double intervalS = 0;
};

struct AppModel::Refresh {
  Ticket ticket;
  Ticket usageTicket;
  Ticket conversationsTicket;
  std::optional<PlatformResult<std::vector<ModelCard>>> models;
  std::optional<PlatformResult<std::optional<UsageReport>>> usage;
  std::optional<PlatformResult<std::vector<ActivityRow>>> activity;
  std::optional<PlatformResult<std::vector<RemoteConversation>>> conversations;
  std::optional<PlatformResult<std::optional<MemoryState>>> memory;
  int assigned = 0;  // results taken so far, in the fixed order
  int finished = 0;  // requests that came back
  bool failed = false;
  std::function<void()> done;
};

AppModel::AppModel(std::shared_ptr<Store> store, std::shared_ptr<SecretStore> secrets,
                   desktop::Bridge& bridge, Services services, QObject* parent)
    : QObject(parent), store_(std::move(store)), bridge_(bridge), services_(std::move(services)) {
  if (!services_.openUrl) {
    services_.openUrl = [](const std::string& url) {
      QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    };
  }
  if (!services_.hostName) {
    services_.hostName = [] { return QSysInfo::machineHostName().toStdString(); };
  }
  accessibilityTrusted_ = bridge_.trusted();
  secrets_ = secrets ? std::move(secrets)
                     : std::make_shared<SecretStore>(
                           store_->folder(), std::string(Brand::bundleIdentifier),
                           services_.environment ? *services_.environment : processEnvironment());
  auto effective = store_->settings();
  settings_ = std::move(effective.settings);
  managedKeys_ = std::move(effective.keys);
  history_ = shared(store_->history());
  historySaver_ = std::make_unique<HistorySaver>(
      [store = store_](const std::vector<const LocalThread*>& threads) {
        store->saveHistory(threads, historyLimit);
      },
      [this](const std::exception_ptr& error) { historyNotSaved(error); });
  showStoreProblems();
  activity_ = std::make_unique<ActivityLog>(*services_.clock);
  adoptStoredSignIn();
  handOverToActivityLog(auth_ ? std::optional(auth_->apiKey) : std::nullopt);
}

void AppModel::adoptStoredSignIn() {
  auto stored = secrets_->read<SignInRecord>(SecretStore::Item::auth);
  if (!stored) return;
  const RouterAddress inForce = RouterAddress::of(settings_);
  if (!stored->belongsTo(inForce)) {
    // The organisation's file or a hand edit moved the router since the key was entered: the key
    // was made for the other server and must not reach this one, not even once.
    signOut();
    return;
  }
  auth_ = std::move(stored->auth);
  if (!stored->router) {
    // Stored before the router was kept with the key: it stays with the router in force, from
    // now on by name. Should the write fail, the key still serves this launch.
    try {
      secrets_->write(SecretStore::Item::auth, SignInRecord{*auth_, inForce});
    } catch (...) {
    }
  }
}

AppModel::~AppModel() {
  finishSaving();
}

PlatformClient AppModel::client() const {
  ClientOptions options;
  options.stop = ending_.get_token();
  return PlatformClient(settings_, auth_ ? std::optional(auth_->apiKey) : std::nullopt,
                        std::move(options));
}

void AppModel::stopPlatformCalls() {
  ending_.request_stop();
}

void AppModel::handOverToActivityLog(std::optional<std::string> apiKey) {
  activity_->setAccount(settings_, std::move(apiKey));
}

std::optional<PlatformError> AppModel::save(const Settings& settings) {
  try {
    store_->save(settings);
  } catch (...) {
    return PlatformError{PlatformError::Code::api,
                         "Settings could not be saved: " + failureText(std::current_exception()), 0,
                         std::nullopt};
  }
  auto readBack = store_->settings();
  // A key is made for one server: once the router changes (by this save or by the organisation's
  // file read back with it) the key, and any sign-in or key check still under way, must not
  // reach the new one.
  const bool routerChanged = RouterAddress::of(settings_) != RouterAddress::of(readBack.settings);
  settings_ = std::move(readBack.settings);
  if (routerChanged) signOut();
  emit settingsChanged();
  managedKeys_ = std::move(readBack.keys);
  emit managedKeysChanged();
  handOverToActivityLog(auth_ ? std::optional(auth_->apiKey) : std::nullopt);
  services_.notifications->post(qvnSettingsChanged);
  showStoreProblems();
  return std::nullopt;
}

std::string AppModel::routerLabel() const {
  const bool hosted = settings_.isHostedRouter();
  if (!auth_) return hosted ? "Not signed in" : "Router on this machine";
  return hosted ? auth_->label() : auth_->label() + " \u00B7 on-premises";
}

void AppModel::remember(LocalThread thread) {
  SharedHistory list;
  list.reserve(history_.size() + 1);
  const std::string id = thread.id;
  list.push_back(std::make_shared<const LocalThread>(std::move(thread)));
  // The kept threads are shared, not copied: a long history costs nothing here.
  for (const auto& kept : history_) {
    if (kept->id != id) list.push_back(kept);
  }
  if (list.size() > historyLimit) list.resize(historyLimit);
  history_ = std::move(list);
  emit historyChanged();
  // A failed write leaves the published order standing; the next successful one stores it.
  historySaver_->save(history_);
}

void AppModel::clearHistory() {
  setHistory({});
  historySaver_->save({});
}

void AppModel::finishSaving() {
  historySaver_->finish();
}

void AppModel::historyNotSaved(const std::exception_ptr& error) {
  PlatformError problem = PlatformError::local(
      PlatformError::Code::api, "The history could not be saved: " + failureText(error));
  services_.island->post(IslandEvent::failed(problem));
  setLocalProblem(std::move(problem));
}

void AppModel::showStoreProblems() {
  std::string text;
  for (const auto& problem : store_->takeProblems()) text += (text.empty() ? "" : " ") + problem;
  if (!text.empty())
    setLocalProblem(PlatformError::local(PlatformError::Code::api, std::move(text)));
}

std::string AppModel::diagnostics() const {
  std::vector<std::string> lines;
  lines.push_back(std::string(Brand::appName) + " " + Brand::version());
  lines.push_back("Linux " + QSysInfo::kernelVersion().toStdString() + " (" +
                  QSysInfo::prettyProductName().toStdString() + ")");
  lines.push_back("router: " + withoutUserInfo(trimmingTrailingSlashes(settings_.platformUrl)) +
                  settings_.apiPrefix + " (" +
                  (settings_.isHostedRouter() ? "hosted" : "on-premises") + ")");
  lines.push_back("signed in: " +
                  (auth_ ? auth_->label() + " \u00B7 " +
                               (auth_->workspace ? auth_->workspace->plan : std::string("-"))
                         : std::string("no")));
  std::string secrets = secrets_->backend();
  if (const auto place = auth_ ? secrets_->placeOf(SecretStore::Item::auth) : std::nullopt)
    secrets = *place == SecretStore::Place::keyring
                  ? "keyring"
                  : "file " + secrets_->fallbackFile(SecretStore::Item::auth).string();
  lines.push_back("secrets: " + secrets);
  lines.push_back(std::string("accessibility: ") +
                  (accessibilityTrusted_ ? "granted" : "not granted"));
  lines.push_back("shortcut: " + std::string(Hotkey::named(settings_.shortcut).label));
  lines.push_back("settings: " + store_->folder().string());
  lines.push_back(std::string("updates: automatic ") + (settings_.autoUpdate ? "on" : "off"));
  if (!managedKeys_.empty()) {
    std::string keys;
    for (const auto& key : managedKeys_) keys += (keys.empty() ? "" : ", ") + key;
    lines.push_back("managed (" + store_->managedPath().string() + "): " + keys);
  }
  std::string report;
  for (const auto& line : lines) report += (report.empty() ? "" : "\n") + line;
  return report;
}

std::optional<std::string> AppModel::keyPlace() const {
  const auto place = auth_ ? secrets_->placeOf(SecretStore::Item::auth) : std::nullopt;
  if (!place) return std::nullopt;
  if (*place == SecretStore::Place::keyring) return "The key is sealed in your keyring.";
  return "The key is kept in a private file: " +
         secrets_->fallbackFile(SecretStore::Item::auth).string();
}

void AppModel::checkAccessibility() {
  // Asked at every showing of the bar: the views redraw only when the answer moved.
  const bool trusted = bridge_.trusted();
  if (trusted == accessibilityTrusted_) return;
  accessibilityTrusted_ = trusted;
  emit accessibilityTrustedChanged();
}

void AppModel::setHistory(std::vector<LocalThread> history) {
  history_ = shared(std::move(history));
  emit historyChanged();
}

void AppModel::setUsage(std::optional<UsageReport> usage) {
  usage_ = std::move(usage);
  emit usageChanged();
}

// Sign-in and sign-out -------------------------------------------------------------------------

std::optional<PlatformError> AppModel::useAuth(const AuthState& record) {
  try {
    // The key was checked against the router in force; it goes to no other.
    secrets_->write(SecretStore::Item::auth, SignInRecord{record, RouterAddress::of(settings_)});
  } catch (...) {
    return PlatformError::explain(std::current_exception());
  }
  ++signInGeneration_;
  setSignOutProblem(std::nullopt);
  // Signed in another way while a device sign-in waits: its approval must not switch back.
  if (deviceRun_) cancelDeviceFlow();
  auth_ = record;
  emit authChanged();
  handOverToActivityLog(record.apiKey);
  services_.island->post(IslandEvent::signedIn(record.label()));
  // Not awaited: the sign-in is complete before any workspace data arrive.
  QMetaObject::invokeMethod(
      this, [this] { refreshAll(); }, Qt::QueuedConnection);
  return std::nullopt;
}

PlatformError AppModel::keyTooLong() {
  return PlatformError::local(PlatformError::Code::validation,
                              "This key is longer than " + std::to_string(keyLimit) +
                                  " characters, so it was not used. Copy the key again and paste "
                                  "only the key.");
}

void AppModel::useToken(const std::string& token,
                        std::function<void(std::optional<PlatformError>)> done) {
  const auto trimmed = QString::fromStdString(token).trimmed().toStdString();
  if (trimmed.size() > keyLimit) {
    if (done) done(keyTooLong());
    return;
  }
  auto client = this->client();
  const auto generation = signInGeneration_;
  runInBackground(
      this, [client = std::move(client), trimmed] { return client.describeToken(trimmed); },
      [this, generation, done = std::move(done)](PlatformResult<AuthState> result) {
        std::optional<PlatformError> failure;
        if (generation != signInGeneration_) {
          // Signed out or signed in otherwise while the check ran: its answer is stale.
          failure = PlatformError{PlatformError::Code::cancelled, "Stopped.", 0, std::nullopt};
        } else if (!result.ok()) {
          failure = result.error();
        } else {
          failure = useAuth(result.value());
        }
        if (done) done(std::move(failure));
      });
}

std::string AppModel::deviceClientName() const {
  auto host = services_.hostName();
  if (host.empty()) host = "this computer";
  return std::string(Brand::appName) + " on " + host;
}

void AppModel::startDeviceFlow() {
  deviceRun_.reset();  // an older run sees that it is no longer current and stops
  setDeviceFlow(std::nullopt);
  setDeviceFlowStatus("Contacting " +
                      (settings_.isHostedRouter()
                           ? std::string(Brand::name)
                           : trimmingTrailingSlashes(settings_.platformUrl)) +
                      "\u2026");
  auto run = std::make_shared<DeviceRun>();
  deviceRun_ = run;
  auto client = this->client();
  runInBackground(
      this,
      [client = std::move(client), name = deviceClientName()] {
        return client.startDeviceFlow(name);
      },
      [this, run](PlatformResult<DeviceCodeStart> result) {
        if (run != deviceRun_) return;
        if (!result.ok()) {
          endDeviceRun(run, result.error().message);
          return;
        }
        const DeviceCodeStart start = result.value();
        run->start = start;
        run->intervalS = start.intervalS;
        setDeviceFlow(start);
        setDeviceFlowStatus("Approve code " + start.userCode + " in the browser.");
        services_.island->post(IslandEvent::deviceCode(start.userCode), this);
        services_.openUrl(start.verificationURL);
        pollLater(run);
      });
}

void AppModel::pollLater(const std::shared_ptr<DeviceRun>& run) {
  if (run != deviceRun_) return;
  if (!(services_.clock->now() < run->start->expiresAt)) {
    endDeviceRun(run, "The code expired. Start again.");
    return;
  }
  services_.clock->schedule(devicePollDelay(run->intervalS), this, [this, run] { poll(run); });
}

void AppModel::poll(const std::shared_ptr<DeviceRun>& run) {
  if (run != deviceRun_) return;
  auto client = this->client();
  const auto generation = signInGeneration_;
  runInBackground(
      this,
      [client = std::move(client), code = run->start->deviceCode] {
        return client.pollDeviceFlow(code);
      },
      [this, run, generation](PlatformResult<DevicePoll> result) {
        if (run != deviceRun_) return;
        if (generation != signInGeneration_) {
          // Signed out or in with another account while the poll ran: this flow is over.
          cancelDeviceFlow();
          return;
        }
        if (!result.ok()) {
          endDeviceRun(run, result.error().message);
          return;
        }
        const DevicePoll& answer = result.value();
        switch (answer.kind()) {
          case DevicePoll::Kind::pending:
            pollLater(run);
            return;
          case DevicePoll::Kind::slowDown:
            run->intervalS += 5.0;
            pollLater(run);
            return;
          case DevicePoll::Kind::denied:
            endDeviceRun(
                run, "Sign-in did not complete: " + answer.as<DevicePoll::Denied>()->message + ".");
            return;
          case DevicePoll::Kind::expired:
            endDeviceRun(run, "Sign-in did not complete: " +
                                  answer.as<DevicePoll::Expired>()->message + ".");
            return;
          case DevicePoll::Kind::approved: {
            // The run ends here either way; taking it first tells useAuth that this sign-in
            // is the flow's own.
            deviceRun_.reset();
            if (auto failure = useAuth(*answer.as<AuthState>())) {
              setDeviceFlowStatus(failure->message);
              setDeviceFlow(std::nullopt);
              services_.island->clearOwn(this, {IslandEvent::Kind::deviceCode});
              return;
            }
            setDeviceFlow(std::nullopt);
            setDeviceFlowStatus(std::nullopt);
            return;
          }
        }
      });
}

void AppModel::endDeviceRun(const std::shared_ptr<DeviceRun>& run,
                            std::optional<std::string> status) {
  if (run != deviceRun_) return;
  deviceRun_.reset();
  setDeviceFlowStatus(std::move(status));
  setDeviceFlow(std::nullopt);
  // The code can no longer be approved; the island must not keep asking for it.
  services_.island->clearOwn(this, {IslandEvent::Kind::deviceCode});
}

void AppModel::cancelDeviceFlow() {
  deviceRun_.reset();
  setDeviceFlow(std::nullopt);
  setDeviceFlowStatus(std::nullopt);
  const auto& current = services_.island->current();
  if (current && current->kind() == IslandEvent::Kind::deviceCode) {
    services_.island->setCurrent(std::nullopt);
  }
}

void AppModel::signOut() {
  const bool forgotten = secrets_->remove(SecretStore::Item::auth);
  ++signInGeneration_;
  auth_.reset();
  emit authChanged();
  models_.clear();
  emit modelsChanged();
  usage_.reset();
  emit usageChanged();
  activityRows_.clear();
  emit activityRowsChanged();
  conversations_.clear();
  emit conversationsChanged();
  memory_.reset();
  emit memoryChanged();
  handOverToActivityLog(std::nullopt);
  // A flow left running would sign the person in again at a later approval.
  if (deviceRun_) cancelDeviceFlow();
  // Signed out in this run either way; a key left behind would quietly sign the person in again
  // at the next launch, so they are told. The outcome is this sign-out's alone.
  setSignOutProblem(forgotten ? std::nullopt
                              : std::optional(PlatformError::local(
                                    PlatformError::Code::api,
                                    "Signed out, but the key could not be removed from the "
                                    "keyring. It may sign you in again at the next launch.")));
}

void AppModel::setSignOutProblem(std::optional<PlatformError> problem) {
  if (signOutProblem_ == problem) return;
  signOutProblem_ = std::move(problem);
  emit signOutProblemChanged();
}

void AppModel::setDeviceFlow(std::optional<DeviceCodeStart> start) {
  deviceFlow_ = std::move(start);
  emit deviceFlowChanged();
}

void AppModel::setDeviceFlowStatus(std::optional<std::string> status) {
  deviceFlowStatus_ = std::move(status);
  emit deviceFlowStatusChanged();
}

void AppModel::setLoadError(std::optional<PlatformError> error) {
  loadError_ = std::move(error);
  loadErrorIsLocal_ = false;
  emit loadErrorChanged();
}

void AppModel::setLocalProblem(PlatformError problem) {
  // Marked before the notice, so a reader told of the change already knows what kind it is.
  loadError_ = std::move(problem);
  loadErrorIsLocal_ = true;
  emit loadErrorChanged();
}

// Workspace data ------------------------------------------------------------------------------

void AppModel::refreshAll(std::function<void()> done) {
  if (!auth_) {
    if (done) done();
    return;
  }
  // A new refresh clears what the last one reported, but not a problem with this computer's own
  // files, which the person may not have seen yet.
  if (!loadErrorIsLocal_) setLoadError(std::nullopt);
  const auto client = std::make_shared<const PlatformClient>(this->client());
  auto refresh = std::make_shared<Refresh>();
  refresh->ticket = takeTicket(Lane::refresh);
  refresh->usageTicket = takeTicket(Lane::usage);
  refresh->conversationsTicket = takeTicket(Lane::conversations);
  refresh->done = std::move(done);
  // All five leave at once; their answers are taken in this fixed order as they are complete.
  auto request = [this, refresh](auto slot, auto work) {
    runInBackground(this, std::move(work), [this, refresh, slot](auto result) {
      (*refresh).*slot = std::move(result);
      assignRefreshed(refresh);
    });
  };
  request(&Refresh::models, [client] { return client->models(); });
  request(&Refresh::usage, [client] { return client->usage(usageDays); });
  request(&Refresh::activity, [client] { return client->activity(activityLimit); });
  request(&Refresh::conversations, [client] { return client->conversations(conversationLimit); });
  request(&Refresh::memory, [client] { return client->memory(); });
}

void AppModel::assignRefreshed(const std::shared_ptr<Refresh>& refresh) {
  ++refresh->finished;
  // A newer refresh owns the data and the error now; this one's results, failures included, go.
  const bool current = holds(refresh->ticket);
  // Takes the next result in order when it has arrived; false when it has not or it failed.
  auto take = [&](auto& slot, auto assign) {
    if (!slot) return false;
    if (!slot->ok()) {
      refresh->failed = true;
      setLoadError(slot->error());
      return false;
    }
    assign(std::move(slot->value()));
    ++refresh->assigned;
    return true;
  };
  auto publish = [this](auto& field, void (AppModel::*changed)()) {
    return [this, &field, changed](auto value) {
      field = std::move(value);
      emit(this->*changed)();
    };
  };
  // Data that a load of its own (the usage page's window, a list refresh) asked for after this
  // refresh started keeps that load's result.
  auto publishIfHeld = [this](const Ticket& ticket, auto publishing) {
    return [this, ticket, publishing](auto value) {
      if (holds(ticket)) publishing(std::move(value));
    };
  };
  while (current && !refresh->failed) {
    bool progressed = false;
    switch (refresh->assigned) {
      case 0:
        progressed = take(refresh->models, publish(models_, &AppModel::modelsChanged));
        break;
      case 1:
        progressed = take(refresh->usage, publishIfHeld(refresh->usageTicket,
                                                        publish(usage_, &AppModel::usageChanged)));
        break;
      case 2:
        progressed =
            take(refresh->activity, publish(activityRows_, &AppModel::activityRowsChanged));
        break;
      case 3:
        progressed = take(refresh->conversations,
                          publishIfHeld(refresh->conversationsTicket,
                                        publish(conversations_, &AppModel::conversationsChanged)));
        break;
      case 4:
        progressed = take(refresh->memory, publish(memory_, &AppModel::memoryChanged));
        break;
      default:
        break;
    }
    if (!progressed) break;
  }
  if (refresh->finished == 5 && refresh->done) {
    auto done = std::move(refresh->done);
    done();
  }
}

void AppModel::refreshConversations(std::function<void()> done) {
  if (!auth_) {
    if (done) done();
    return;
  }
  auto client = this->client();
  const Ticket ticket = takeTicket(Lane::conversations);
  runInBackground(
      this, [client = std::move(client)] { return client.conversations(conversationLimit); },
      [this, ticket,
       done = std::move(done)](PlatformResult<std::vector<RemoteConversation>> result) {
        if (holds(ticket)) {
          // A failure republishes the list unchanged; observers get their notice all the same.
          if (result.ok()) conversations_ = std::move(result.value());
          emit conversationsChanged();
        }
        if (done) done();
      });
}

void AppModel::loadUsage(std::int64_t days,
                         std::function<void(std::optional<PlatformError>)> done) {
  auto client = this->client();
  const Ticket ticket = takeTicket(Lane::usage);
  runInBackground(
      this, [client = std::move(client), days] { return client.usage(days); },
      [this, ticket, done = std::move(done)](PlatformResult<std::optional<UsageReport>> result) {
        if (!holds(ticket)) {
          // A newer load, a refresh or a change of sign-in owns the report now.
          if (done) done(PlatformError::local(PlatformError::Code::cancelled, "Superseded."));
          return;
        }
        std::optional<PlatformError> failure;
        if (result.ok()) {
          setUsage(std::move(result.value()));
        } else {
          failure = result.error();
          setUsage(std::nullopt);
        }
        if (done) done(std::move(failure));
      });
}

AppModel::Ticket AppModel::takeTicket(Lane lane) {
  return Ticket{lane, ++lanes_[static_cast<int>(lane)], signInGeneration_};
}

bool AppModel::holds(const Ticket& ticket) const {
  return ticket.signIn == signInGeneration_ &&
         ticket.number == lanes_[static_cast<int>(ticket.lane)];
}

}  // namespace qvn::app
