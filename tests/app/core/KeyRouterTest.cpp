/*
 * Checks that a stored key goes only to the router it was entered for. A test puts a sign-in in
 * the secret store, changes the router through the settings or the managed file, and then sees
 * whether a model on the same folder keeps the key. Both fake routers record their requests, and
 * the Authorization headers among them show where the key went. Two tests cover what must keep the
 * sign-in: another spelling of the same address, and a record stored without a router.
 */
#include <fstream>

#include "CoreFixture.h"
#include "app/core/ChatSession.h"
#include "qvnkit/settings/SignInRecord.h"

namespace qvn::app {
namespace {

using nlohmann::json;
using test::CoreFixture;

const std::string keyOfA = "qvn_key_entered_for_router_a";

// Two routers on loopback: A, where the person signed in, and B, which the organisation's file or
// a hand edit may name afterwards. Both are believable workspaces that accept any key, so only
// the application can keep A's key away from B.
class KeyRouterTest : public CoreFixture {
 protected:
  KeyRouterTest() {
    platform_.serveDemoWorkspace();
    routerB_.serveDemoWorkspace();
  }

  // Runs before routerB_ is destroyed, so background requests still on their way to it end while
  // it can answer.
  ~KeyRouterTest() override { settleBackground(); }

  Settings settingsFor(const qvn::test::FakePlatform& router) const {
    Settings settings = Settings::defaults();
    settings.platformUrl = router.baseUrl();
    return settings;
  }

  // Signs in with A's key the way the person does, by pasting it, and ends that launch.
  void signInAtA() {
    // The model is local to this helper and gone on return; what is on disk and in the secret
    // store carries over to the next launch.
    auto model = makeModel();
    // The outer optional tells whether the callback ran, the inner one whether it brought an
    // error.
    std::optional<std::optional<PlatformError>> outcome;
    model->useToken(keyOfA, [&](std::optional<PlatformError> failure) { outcome = failure; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(outcome->has_value()) << (*outcome)->message;
    settleBackground();
  }

  // Everything a launch sends on its own and at the person's first request: the workspace
  // refresh, an answer in the bar and the activity upload.
  void useTheApplication(AppModel& model) {
    bool refreshed = false;
    model.refreshAll([&] { refreshed = true; });
    ASSERT_TRUE(test::waitUntil([&] { return refreshed; }));
    ChatSession session(model, "thread-1");
    session.send("hello", std::nullopt, true);
    ASSERT_TRUE(test::waitUntil([&] { return !session.running(); }));
    model.activity().track("bar_opened");
    model.activity().flush();
    settleBackground();
  }

  // Returns the header values in the order the requests came and skips requests without one, so an
  // empty result means that no key was sent.
  static std::vector<std::string> keysSeenBy(const qvn::test::FakePlatform& router) {
    std::vector<std::string> keys;
    for (const auto& request : router.requests()) {
      const std::string authorization = request.header("Authorization");
      if (!authorization.empty()) keys.push_back(authorization);
    }
    return keys;
  }

  void editSettingsFileByHand(const std::string& key, const std::string& value) {
    const auto file = folder_ / "support" / "settings.json";
    json document;
    // The temporary stream closes at the end of the statement, before the same file is opened
    // again for writing and emptied.
    std::ifstream(file) >> document;
    document[key] = value;
    std::ofstream(file) << document.dump(2);
  }

  // What moves the router between two launches.
  enum class Change { managedNamesB, managedMovesFromAToB, handEditNamesB, handEditChangesPrefix };
  void apply(Change change) {
    switch (change) {
      // Both write the same file here; they differ earlier, since the second case signs in with a
      // managed file that already names A.
      case Change::managedNamesB:
      case Change::managedMovesFromAToB:
        writeManaged({{"platformUrl", routerB_.baseUrl()}});
        return;
      case Change::handEditNamesB:
        editSettingsFileByHand("platformUrl", routerB_.baseUrl() + "/");
        return;
      case Change::handEditChangesPrefix:
        // The router's root instead of its REST interface: another server behind the same host.
        editSettingsFileByHand("apiPrefix", "");
        return;
    }
  }

  qvn::test::FakePlatform routerB_;
};

TEST_F(KeyRouterTest, AKeyNeverReachesARouterItWasNotEnteredFor) {
  struct Case {
    const char* name;
    Change change;
  };
  const Case cases[] = {
      {"the organisation's file names router B at the next launch", Change::managedNamesB},
      {"the organisation's file moves the router from A to B", Change::managedMovesFromAToB},
      {"a hand edit of settings.json names router B", Change::handEditNamesB},
      {"a hand edit gives router A's address another prefix", Change::handEditChangesPrefix},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A managed file left from the previous case would name B while the person signs in at A, so
    // each case starts without one and without a stored key.
    std::filesystem::remove(folder_ / "managed.json");
    secrets_->remove(SecretStore::Item::auth);
    platform_.clearRequests();
    routerB_.clearRequests();
    store_->save(settingsFor(platform_));
    if (c.change == Change::managedMovesFromAToB)
      writeManaged({{"platformUrl", platform_.baseUrl()}});
    signInAtA();
    ASSERT_FALSE(keysSeenBy(platform_).empty());
    ASSERT_EQ(keysSeenBy(platform_).front(), "Bearer " + keyOfA) << "the key was checked at A";
    const auto stored = secrets_->read<SignInRecord>(SecretStore::Item::auth);
    ASSERT_TRUE(stored && stored->router);
    EXPECT_EQ(*stored->router, RouterAddress::of(settingsFor(platform_)));
    // The sign-in rightly sent the key to A. Forgetting those requests lets the check below cover
    // A too, which matters for the changed prefix, where the host stays the same.
    platform_.clearRequests();

    apply(c.change);
    auto model = makeModel();
    EXPECT_FALSE(model->auth().has_value()) << "signed out before any request";
    EXPECT_FALSE(secrets_->readBytes(SecretStore::Item::auth).has_value());
    useTheApplication(*model);
    for (const auto* router : {&platform_, &routerB_}) {
      for (const auto& seen : keysSeenBy(*router)) EXPECT_NE(seen, "Bearer " + keyOfA);
    }
  }
}

TEST_F(KeyRouterTest, ARouterChangedByTheOrganisationWhileRunningSignsOutAtTheNextSave) {
  store_->save(settingsFor(platform_));
  signInAtA();
  auto model = makeModel();
  ASSERT_TRUE(model->auth().has_value());
  writeManaged({{"platformUrl", routerB_.baseUrl()}});
  Settings copy = model->settings();
  // The changed setting has nothing to do with the router, which shows that any difference found
  // comes from the managed file and not from the copy being saved.
  copy.keepOpen = !copy.keepOpen;
  ASSERT_FALSE(model->save(copy).has_value());
  EXPECT_FALSE(model->auth().has_value());
  routerB_.clearRequests();
  useTheApplication(*model);
  for (const auto& seen : keysSeenBy(routerB_)) EXPECT_NE(seen, "Bearer " + keyOfA);
}

TEST_F(KeyRouterTest, TheSameRouterWrittenAnotherWayKeepsTheSignIn) {
  store_->save(settingsFor(platform_));
  signInAtA();
  editSettingsFileByHand("platformUrl", platform_.baseUrl() + "///");
  auto model = makeModel();
  ASSERT_TRUE(model->auth().has_value());
  platform_.clearRequests();
  bool refreshed = false;
  model->refreshAll([&] { refreshed = true; });
  ASSERT_TRUE(test::waitUntil([&] { return refreshed; }));
  // Without this check the loop below would pass on an empty list.
  ASSERT_FALSE(keysSeenBy(platform_).empty());
  for (const auto& seen : keysSeenBy(platform_)) EXPECT_EQ(seen, "Bearer " + keyOfA);
}

TEST_F(KeyRouterTest, ARecordFromBeforeRoutersWereKeptStaysWithTheRouterInForce) {
  // An earlier build stored the sign-in alone.
  AuthState earlier = test::sampleAuth(keyOfA);
  // Writes a bare AuthState where the model now keeps a SignInRecord, so the launch below has to
  // read the older shape.
  secrets_->write(SecretStore::Item::auth, earlier);
  store_->save(settingsFor(routerB_));
  {
    auto model = makeModel();
    ASSERT_TRUE(model->auth().has_value()) << "nobody is signed out by the upgrade";
    EXPECT_EQ(model->auth()->apiKey, keyOfA);
  }
  const auto stored = secrets_->read<SignInRecord>(SecretStore::Item::auth);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->auth, earlier);
  EXPECT_EQ(stored->router, RouterAddress::of(settingsFor(routerB_)))
      << "from now on the key is bound to the router it was used with";

  // Bound, it no longer follows a later change.
  store_->save(settingsFor(platform_));
  // The key is now bound to B while the settings name A, so this launch signs out.
  auto model = makeModel();
  EXPECT_FALSE(model->auth().has_value());
}

}  // namespace
}  // namespace qvn::app
