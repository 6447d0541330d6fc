#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/core/ActivityLog.h"
#include "app/core/Clock.h"
#include "app/core/HistorySaver.h"
#include "app/core/IslandCenter.h"
#include "app/core/Notifications.h"
#include "qvnkit/client/PlatformClient.h"
#include "qvnkit/client/PlatformError.h"
#include "qvnkit/core/ActivityRow.h"
#include "qvnkit/core/AuthState.h"
#include "qvnkit/core/DeviceCodeStart.h"
#include "qvnkit/core/MemoryState.h"
#include "qvnkit/core/ModelCard.h"
#include "qvnkit/core/RemoteConversation.h"
#include "qvnkit/core/UsageReport.h"
#include "qvnkit/settings/Environment.h"
#include "qvnkit/settings/LocalThread.h"
#include "qvnkit/settings/SecretStore.h"
#include "qvnkit/settings/Settings.h"
#include "qvnkit/settings/SignInRecord.h"
#include "qvnkit/settings/Store.h"

namespace qvn::desktop {
class Bridge;
}

namespace qvn::app {

// What the model reaches outside itself, so tests can put their own in.
struct AppModelServices {
  Clock* clock = &Clock::system();
  IslandCenter* island = &IslandCenter::shared();
  NotificationCenter* notifications = &NotificationCenter::shared();
  // The process environment, given to a secret store made by the model.
  std::optional<Environment> environment;
  // Opens an address in the default browser.
  std::function<void(const std::string& url)> openUrl;
  // The computer's name as the person knows it; empty when the system gives none.
  std::function<std::string()> hostName;
};

// The application's shared state: the settings in force and the keys the organisation manages,
// the sign-in, the progress of a device sign-in, the Accessibility trust, the workspace data, the
// last load error and the local history. One instance lives on the main thread for the whole
// process; every window and controller observes it through its change signals.
//
// Platform calls run on the thread pool and come back to the main thread. A result that belongs
// to an earlier sign-in (the person signed out or switched accounts meanwhile) is dropped.
class AppModel : public QObject {
  Q_OBJECT

 public:
  using Services = AppModelServices;

  static constexpr std::size_t historyLimit = 50;
  static constexpr int usageDays = 30;
  static constexpr int activityLimit = 50;
  static constexpr int conversationLimit = 100;

  // Reads the settings, the stored sign-in and the local history; contacts nothing. Without a
  // secret store one is made in the store's folder under the bundle identifier. The bridge stays
  // with its owner, who keeps it (and its backend) for longer than the model.
  AppModel(std::shared_ptr<Store> store, std::shared_ptr<SecretStore> secrets,
           desktop::Bridge& bridge, Services services = {}, QObject* parent = nullptr);
  ~AppModel() override;

  Store& store() const { return *store_; }
  SecretStore& secrets() const { return *secrets_; }
  desktop::Bridge& bridge() const { return bridge_; }
  ActivityLog& activity() const { return *activity_; }
  IslandCenter& island() const { return *services_.island; }
  NotificationCenter& notifications() const { return *services_.notifications; }
  Clock& clock() const { return *services_.clock; }

  const Settings& settings() const { return settings_; }
  const std::vector<std::string>& managedKeys() const { return managedKeys_; }
  const std::optional<AuthState>& auth() const { return auth_; }
  bool accessibilityTrusted() const { return accessibilityTrusted_; }
  const std::optional<DeviceCodeStart>& deviceFlow() const { return deviceFlow_; }
  const std::optional<std::string>& deviceFlowStatus() const { return deviceFlowStatus_; }
  // A device sign-in is waiting for its start, its approval or its next poll.
  bool deviceFlowRunning() const { return deviceRun_ != nullptr; }
  const std::vector<ModelCard>& models() const { return models_; }
  const std::optional<UsageReport>& usage() const { return usage_; }
  const std::vector<ActivityRow>& activityRows() const { return activityRows_; }
  const std::vector<RemoteConversation>& conversations() const { return conversations_; }
  const std::optional<MemoryState>& memory() const { return memory_; }
  const std::optional<PlatformError>& loadError() const { return loadError_; }
  // The load error is a problem with this computer's own files or keyring, not a failed load.
  bool loadErrorIsLocal() const { return loadErrorIsLocal_; }
  // What went wrong with the last sign-out (the key stayed behind); none after a clean one, and
  // none again from the next sign-in or sign-out on.
  const std::optional<PlatformError>& signOutProblem() const { return signOutProblem_; }
  const SharedHistory& history() const { return history_; }

  // A new client with the settings and key of this moment; nothing is cached.
  PlatformClient client() const;
  // The application is ending: every call of the clients made here stops promptly, so none keeps
  // the process waiting for a slow or silent router. The activity upload has a client of its own.
  void stopPlatformCalls();

  // Writes the whole settings value, then publishes what the store reads back (the
  // organisation's values win) and posts qvnSettingsChanged. On failure nothing changes.
  std::optional<PlatformError> save(const Settings& settings);

  // The one-line sign-in and router label.
  std::string routerLabel() const;

  // Where the signed-in key really is (the keyring, or the private file a failed keyring write
  // left it in), as one sentence; none while signed out.
  std::optional<std::string> keyPlace() const;

  // Puts the thread first in the local history (replacing one with its id), keeps 50, stores.
  // The file is written on a worker from a snapshot (see HistorySaver); a failed write is shown
  // as the load error and on the island; the list in memory stands.
  void remember(LocalThread thread);
  // Empties the local history and its file; a failed write is shown as remember()'s is.
  void clearHistory();
  // Waits until the history handed to the file so far is written; the application calls it on
  // its way out.
  void finishSaving();
  // The history is being written, or waits to be.
  bool savingHistory() const { return historySaver_->busy(); }

  // The report the person copies for support; never carries the key.
  std::string diagnostics() const;

  // Asks the desktop again whether this process may use the accessibility interface.
  void checkAccessibility();
  // The command bar's "Clear" and the usage page's window of days write these directly.
  void setHistory(std::vector<LocalThread> history);
  void setUsage(std::optional<UsageReport> usage);

  // Sign-in and sign-out.
  std::optional<PlatformError> useAuth(const AuthState& record);
  // The longest key or token taken, in bytes once trimmed. Workspace keys are a few dozen
  // characters and router tokens a few hundred; anything longer is a wrong paste.
  static constexpr std::size_t keyLimit = 8192;
  // Why a key longer than keyLimit was refused.
  static PlatformError keyTooLong();

  // Checks a pasted workspace key or router token with the platform and adopts what it
  // describes; `done` gets the failure, or none once signed in. A key longer than keyLimit is
  // refused whole: nothing is sent, and no part of it is used.
  void useToken(const std::string& token,
                std::function<void(std::optional<PlatformError>)> done = {});
  void startDeviceFlow();
  void cancelDeviceFlow();
  void signOut();

  // Workspace data. `done` runs once the operation has ended (also when it did nothing).
  void refreshAll(std::function<void()> done = {});
  void refreshConversations(std::function<void()> done = {});
  // The report of the last `days` days for the usage page. A success publishes it; a failure
  // publishes none. `done` hears the failure or none; a load that no longer counts (see Ticket)
  // publishes nothing and tells `done` it was cancelled.
  void loadUsage(std::int64_t days, std::function<void(std::optional<PlatformError>)> done = {});

  // Decides which of several requests for the same data may still publish its result: the
  // request started last wins, and a sign-in, sign-out or account switch voids every request
  // started before it. Every load of workspace data goes through here.
  enum class Lane { refresh, usage, conversations };
  struct Ticket {
    Lane lane = Lane::refresh;
    std::uint64_t number = 0;
    std::uint64_t signIn = 0;
  };
  Ticket takeTicket(Lane lane);
  bool holds(const Ticket& ticket) const;

 signals:
  void settingsChanged();
  void managedKeysChanged();
  void authChanged();
  void accessibilityTrustedChanged();
  void deviceFlowChanged();
  void deviceFlowStatusChanged();
  void modelsChanged();
  void usageChanged();
  void activityRowsChanged();
  void conversationsChanged();
  void memoryChanged();
  void loadErrorChanged();
  void signOutProblemChanged();
  void historyChanged();

 private:
  struct DeviceRun;
  struct Refresh;

  void handOverToActivityLog(std::optional<std::string> apiKey);
  void setDeviceFlow(std::optional<DeviceCodeStart> start);
  void setDeviceFlowStatus(std::optional<std::string> status);
  void setLoadError(std::optional<PlatformError> error);
  void setSignOutProblem(std::optional<PlatformError> problem);
  // Takes the stored sign-in when its key belongs to the router in force, else signs out.
  void adoptStoredSignIn();
  void pollLater(const std::shared_ptr<DeviceRun>& run);
  void poll(const std::shared_ptr<DeviceRun>& run);
  void endDeviceRun(const std::shared_ptr<DeviceRun>& run, std::optional<std::string> status);
  void assignRefreshed(const std::shared_ptr<Refresh>& refresh);
  std::string deviceClientName() const;

  std::shared_ptr<Store> store_;
  std::shared_ptr<SecretStore> secrets_;
  desktop::Bridge& bridge_;
  Services services_;
  std::unique_ptr<ActivityLog> activity_;

  Settings settings_;
  std::vector<std::string> managedKeys_;
  std::optional<AuthState> auth_;
  std::stop_source ending_;
  bool accessibilityTrusted_ = false;
  std::optional<DeviceCodeStart> deviceFlow_;
  std::optional<std::string> deviceFlowStatus_;
  std::shared_ptr<DeviceRun> deviceRun_;
  std::vector<ModelCard> models_;
  std::optional<UsageReport> usage_;
  std::vector<ActivityRow> activityRows_;
  std::vector<RemoteConversation> conversations_;
  std::optional<MemoryState> memory_;
  std::optional<PlatformError> loadError_;
  // The load error tells of this computer's own files or key store, not of the platform: a
  // workspace refresh must not wipe it before the person has read it.
  bool loadErrorIsLocal_ = false;
  std::optional<PlatformError> signOutProblem_;
  void setLocalProblem(PlatformError problem);
  // Problems the store met reading its files become the load error, so the person hears of them.
  void showStoreProblems();
  void historyNotSaved(const std::exception_ptr& error);
  SharedHistory history_;
  std::unique_ptr<HistorySaver> historySaver_;

  // Moves on at every sign-in and sign-out: work started under an older value is stale.
  std::uint64_t signInGeneration_ = 0;
  // The number of the latest ticket taken in each lane.
  std::uint64_t lanes_[3] = {0, 0, 0};
};

}  // namespace qvn::app
