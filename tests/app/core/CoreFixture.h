#pragma once

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <QThreadPool>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ManualClock.h"
#include "Wait.h"
#include "app/core/AppModel.h"
#include "desktop/atspi/AccessThread.h"
#include "desktop/Bridge.h"
#include "desktop/fake/FakeAccessBackend.h"
#include "desktop/fake/ManualScheduler.h"
#include "qvnkit/settings/KeyStore.h"
#include "support/FakePlatform.h"

namespace qvn::app::test {

// A key store that lives in memory, standing in for the desktop's Secret Service.
class MemoryKeyStore : public KeyStore {
 public:
  Lookup read(const std::string& service, const std::string& account) override {
    std::lock_guard guard(mutex_);
    const auto it = items_.find(service + "/" + account);
    if (it == items_.end()) return {KeyStoreStatus::notFound, {}};
    return {KeyStoreStatus::ok, it->second};
  }
  KeyStoreStatus write(const std::string& service, const std::string& account,
                       const std::string& secret) override {
    std::lock_guard guard(mutex_);
    if (refuseWrites) return KeyStoreStatus::failure;
    items_[service + "/" + account] = secret;
    return KeyStoreStatus::ok;
  }
  KeyStoreStatus remove(const std::string& service, const std::string& account) override {
    std::lock_guard guard(mutex_);
    if (refuseRemoval) return KeyStoreStatus::failure;
    items_.erase(service + "/" + account);
    return KeyStoreStatus::ok;
  }

  // A keyring that is locked or gone keeps its items.
  bool refuseRemoval = false;
  // A keyring that is locked or gone takes no new item.
  bool refuseWrites = false;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> items_;
};

inline AuthState sampleAuth(std::string key = "qvn_test_key_123") {
  AuthState auth;
  auth.apiKey = std::move(key);
  auth.keyId = "key_secret_id";
  auth.workspace = AuthState::Workspace{"ws_1", "Acme", "team"};
  auth.user = AuthState::User{"ada@example.com", "Ada"};
  auth.signedInAt = instantFromUnixSeconds(1'700'000'000.0);
  return auth;
}

// The threads of the model's history, as values.
inline std::vector<LocalThread> threadsOf(const SharedHistory& history) {
  std::vector<LocalThread> threads;
  for (const auto& thread : history) threads.push_back(*thread);
  return threads;
}

// Everything a model needs, on real files in a temporary folder, a fake platform on loopback, an
// in-memory key store, a scripted accessibility backend and a clock driven by the test.
class CoreFixture : public ::testing::Test {
 protected:
  CoreFixture()
      : folder_(dir_.path().toStdString()),
        store_(
            std::make_shared<Store>(folder_ / "support", folder_ / "managed.json", Environment{})),
        keyStore_(std::make_shared<MemoryKeyStore>()),
        secrets_(std::make_shared<SecretStore>(folder_ / "support", "local.quorvane.mac",
                                               Environment{}, keyStore_)),
        bridge_(backend_, scheduler_),
        island_(clock_) {}

  // The person's settings, pointing at the fake platform.
  Settings platformSettings(std::string prefix = "/api/v1") const {
    Settings settings = Settings::defaults();
    settings.platformUrl = platform_.baseUrl() + "/";
    settings.apiPrefix = std::move(prefix);
    return settings;
  }

  // Lets every platform call that is under way end and hands its result to the model.
  // Waits until no background task is left, including those that finishing tasks start from the
  // interface thread (a sign-in's answer starts the workspace refresh, whose lists start more):
  // a request still on its way would otherwise reach a fake router after the test cleared it.
  static void settleBackground() {
    do {
      QThreadPool::globalInstance()->waitForDone();
      drainEvents();
    } while (QThreadPool::globalInstance()->activeThreadCount() > 0);
  }

  void writeManaged(const nlohmann::json& document) {
    std::ofstream(folder_ / "managed.json") << document.dump();
  }

  std::unique_ptr<AppModel> makeModel() {
    AppModelServices services;
    services.clock = &clock_;
    services.island = &island_;
    services.notifications = &notifications_;
    services.environment = Environment{};
    services.openUrl = [this](const std::string& url) { opened_.push_back(url); };
    services.hostName = [this] { return hostName_; };
    return std::make_unique<AppModel>(store_, secrets_, modelBridge(), services);
  }

  // A model signed in with `auth` from the start, as after an earlier launch.
  std::unique_ptr<AppModel> makeSignedInModel(Settings settings, AuthState auth = sampleAuth()) {
    store_->save(settings);
    secrets_->write(SecretStore::Item::auth, auth);
    return makeModel();
  }

  QTemporaryDir dir_;
  std::filesystem::path folder_;
  qvn::test::FakePlatform platform_;
  std::shared_ptr<Store> store_;
  std::shared_ptr<MemoryKeyStore> keyStore_;
  std::shared_ptr<SecretStore> secrets_;
  desktop::fake::ManualScheduler scheduler_;
  // Stamps what it saw with the scheduler's time.
  desktop::fake::FakeAccessBackend backend_{&scheduler_};
  desktop::Bridge bridge_;
  // The scripted desktop on an accessibility thread of its own, as the running application has
  // it; the models made after `useAccessThread` go through it.
  void useAccessThread() {
    access_ = std::make_unique<desktop::AccessThread>(backend_);
    threadedBridge_ = std::make_unique<desktop::Bridge>(*access_, scheduler_);
  }
  desktop::Bridge& modelBridge() { return threadedBridge_ ? *threadedBridge_ : bridge_; }
  std::unique_ptr<desktop::AccessThread> access_;
  std::unique_ptr<desktop::Bridge> threadedBridge_;
  ManualClock clock_;
  IslandCenter island_;
  NotificationCenter notifications_;
  std::vector<std::string> opened_;
  std::string hostName_ = "studio";
};

}  // namespace qvn::app::test
