/*
 * Exercises the application model with real settings, history and secret files in a test folder
 * and a fake platform behind it. A test usually writes those files first and then makes the model,
 * because the model reads them when it starts. Changes then go through the model, and the tests
 * compare three places: the model's own state, what the store holds, and what was announced
 * through notifications or the island. History is written in the background, so finishSaving has
 * to come before a look at the stored result or at a write error.
 */
#include <QDir>

#include <algorithm>
#include <fstream>
#include <functional>

#include "CoreFixture.h"
#include "qvnkit/core/Brand.h"

namespace qvn::app {
namespace {

using test::CoreFixture;
using test::sampleAuth;

class AppModelTest : public CoreFixture {};

// Every entry gets the same fixed instant and no conversation or messages, so that entries differ
// only by id and title and compare equal after a round trip through the store.
LocalThread thread(std::string id, std::string title) {
  return LocalThread{
      std::move(id), std::move(title), std::nullopt, {}, instantFromUnixSeconds(1e9)};
}

TEST_F(AppModelTest, StartReadsSettingsSignInAndHistoryAndHandsTheKeyToTheLog) {
  Settings settings = platformSettings();
  settings.shortcut = "cmd-shift-k";
  // Stored before the model exists, since the model takes its history from the store when it
  // starts.
  store_->saveHistory({thread("t1", "first"), thread("t2", "second")}, 50);
  auto model = makeSignedInModel(settings);

  EXPECT_EQ(model->settings().shortcut, "cmd-shift-k");
  ASSERT_TRUE(model->auth().has_value());
  EXPECT_EQ(model->auth()->apiKey, "qvn_test_key_123");
  ASSERT_EQ(model->history().size(), 2u);
  EXPECT_EQ(model->history()[0]->id, "t1");
  EXPECT_TRUE(model->accessibilityTrusted());
  EXPECT_FALSE(model->deviceFlow().has_value());
  EXPECT_TRUE(model->models().empty());
  // The log must hold the key and settings from the start, otherwise events tracked before the
  // first save or sign-in would be dropped.
  EXPECT_EQ(model->activity().apiKey(), std::optional<std::string>("qvn_test_key_123"));
  EXPECT_EQ(model->activity().settings(), model->settings());
  // Starting contacts nothing.
  EXPECT_TRUE(platform_.requests().empty());
}

TEST_F(AppModelTest, SaveReadsBackWithManagedValuesWinningAndPostsOnlyOnSuccess) {
  struct Case {
    const char* name;
    nlohmann::json managed;  // null: no managed file
    std::string expectedTenant;
    std::vector<std::string> expectedKeys;
  };
  const Case cases[] = {
      {"plain", nullptr, "mine", {}},
      {"forced", {{"tenant", "org-tenant"}}, "org-tenant", {"tenant"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases share one folder, so a managed file from an earlier case would otherwise still
    // force its tenant.
    std::filesystem::remove(folder_ / "managed.json");
    if (!c.managed.is_null()) writeManaged(c.managed);
    auto model = makeModel();
    int posts = 0;
    QObject receiver;
    // The observer is attached before the first save, because both saves below are counted.
    notifications_.observe(qvnSettingsChanged, &receiver, [&](const QVariant&) { ++posts; });

    Settings wanted = model->settings();
    wanted.tenant = "mine";
    wanted.logActivity = false;
    // An empty result means success. The model then shows what was read back and not what was
    // passed in: in the forced case "mine" goes in and "org-tenant" comes out.
    EXPECT_EQ(model->save(wanted), std::nullopt);
    EXPECT_EQ(model->settings().tenant, c.expectedTenant);
    EXPECT_FALSE(model->settings().logActivity);
    EXPECT_EQ(model->managedKeys(), c.expectedKeys);
    EXPECT_EQ(model->activity().settings(), model->settings());
    // The person's own value is what the file keeps.
    EXPECT_EQ(store_->personalSettings().tenant, "mine");
    // Saving again without a change still tells the observers.
    EXPECT_EQ(model->save(model->settings()), std::nullopt);
    // Draining first makes the count hold whether a notification is delivered directly or through
    // the event queue.
    test::drainEvents();
    EXPECT_EQ(posts, 2);
  }
}

TEST_F(AppModelTest, AFailedSaveChangesNothingAndPostsNothing) {
  // The model starts on a usable folder, so the failure can only come from the save and there is a
  // known state to compare with.
  auto model = makeModel();
  const Settings before = model->settings();
  // A folder where the settings file belongs cannot be replaced by a file (root or not).
  std::filesystem::create_directories(store_->folder() / "settings.json" / "blocker");
  int posts = 0;
  QObject receiver;
  notifications_.observe(qvnSettingsChanged, &receiver, [&](const QVariant&) { ++posts; });

  Settings wanted = before;
  wanted.tenant = "lost";
  const auto failure = model->save(wanted);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->code, PlatformError::Code::api);
  // A local failure travels in the same error type as a platform one; status 0 and no request id
  // show that no HTTP answer stands behind it.
  EXPECT_EQ(failure->status, 0);
  EXPECT_EQ(failure->requestId, std::nullopt);
  EXPECT_TRUE(failure->message.starts_with("Settings could not be saved: ")) << failure->message;
  EXPECT_EQ(model->settings(), before);
  // Gives a notification still in the event queue the chance to arrive, so that zero really means
  // none was posted.
  test::drainEvents();
  EXPECT_EQ(posts, 0);
}

TEST_F(AppModelTest, RouterLabelFollowsSignInAndRouter) {
  // The label takes the first name it finds: the workspace, then the user's address, then plain
  // "Signed in". Removing both leaves only the last.
  AuthState nobody = sampleAuth();
  nobody.workspace.reset();
  nobody.user.reset();
  AuthState userOnly = sampleAuth();
  userOnly.workspace.reset();
  struct Case {
    std::optional<AuthState> auth;
    bool hosted;
    std::string label;
  };
  const Case cases[] = {
      {std::nullopt, true, "Not signed in"}, {std::nullopt, false, "Router on this machine"},
      {sampleAuth(), true, "Acme"},          {userOnly, true, "ada@example.com"},
      {nobody, true, "Signed in"},           {sampleAuth(), false, "Acme \u00B7 on-premises"},
  };
  for (const auto& c : cases) {
    // Hosted means the default router address; platformSettings points at the fake platform on
    // this machine, which counts as on-premises.
    Settings settings = c.hosted ? Settings::defaults() : platformSettings();
    store_->save(settings);
    if (c.auth) {
      secrets_->write(SecretStore::Item::auth, *c.auth);
    } else {
      // The secret store outlives each case, so a signed-out case has to remove the record that an
      // earlier one wrote.
      secrets_->remove(SecretStore::Item::auth);
    }
    EXPECT_EQ(makeModel()->routerLabel(), c.label);
  }

  // The label is read fresh: saving another router address changes it at the next read.
  secrets_->remove(SecretStore::Item::auth);
  store_->save(Settings::defaults());
  auto model = makeModel();
  EXPECT_EQ(model->routerLabel(), "Not signed in");
  ASSERT_EQ(model->save(platformSettings()), std::nullopt);
  EXPECT_EQ(model->routerLabel(), "Router on this machine");
}

TEST_F(AppModelTest, RememberMovesToTheFrontKeepsFiftyAndStores) {
  auto model = makeModel();
  // Each remembered thread goes to the front, so after t0 to t49 the newest, t49, leads and t0 is
  // last. That is exactly the limit, with nothing dropped yet.
  for (int i = 0; i < 50; ++i) model->remember(thread("t" + std::to_string(i), "old"));
  ASSERT_EQ(model->history().size(), 50u);
  EXPECT_EQ(model->history().front()->id, "t49");
  EXPECT_EQ(model->history().back()->id, "t0");

  // A known id moves to the front with its new content, and only once.
  model->remember(thread("t10", "new title"));
  ASSERT_EQ(model->history().size(), 50u);
  EXPECT_EQ(model->history().front()->title, "new title");
  EXPECT_EQ(std::count_if(model->history().begin(), model->history().end(),
                          [](const auto& t) { return t->id == "t10"; }),
            1);
  // Moving a known thread must not push another out: t0 is still there because the count never
  // passed 50.
  EXPECT_EQ(model->history().back()->id, "t0");

  // A new thread with 50 others drops the least recently remembered one.
  model->remember(thread("fresh", "fresh"));
  EXPECT_EQ(model->history().size(), 50u);
  EXPECT_EQ(model->history().front()->id, "fresh");
  // The list held 50, so adding "fresh" costs the last entry, t0, and t1 becomes the oldest.
  EXPECT_EQ(model->history().back()->id, "t1");

  // The store is written in the background; reading it before this call could find an older list.
  model->finishSaving();
  EXPECT_EQ(store_->history(), test::threadsOf(model->history()));
}

TEST_F(AppModelTest, DamagedSettingsFilesAreShownAtStartAndTheDamagedOneIsKept) {
  std::filesystem::create_directories(folder_ / "support");
  // The trailing comma makes the file invalid JSON although it is readable to a person, so the
  // tenant in it must not be taken over.
  std::ofstream(folder_ / "support" / "settings.json") << R"({"tenant": "mine",})";
  std::ofstream(folder_ / "managed.json") << "{not json";
  auto model = makeModel();
  EXPECT_EQ(model->settings(), Settings::defaults());
  ASSERT_TRUE(model->loadError().has_value());
  // Both files are damaged and both problems go into one message, the organisation's file first,
  // so that neither hides the other.
  EXPECT_EQ(model->loadError()->message,
            "The organisation's settings file " + (folder_ / "managed.json").string() +
                " could not be read; none of its settings are in force. The settings file could "
                "not be read and was kept as settings.json.bad; the defaults are in use.");

  // The first save writes the new file beside the kept one.
  Settings changed = Settings::defaults();
  changed.tenant = "new";
  EXPECT_EQ(model->save(changed), std::nullopt);
  std::ifstream kept(folder_ / "support" / "settings.json.bad");
  // The kept copy must match the damaged file byte for byte, because it is the only remaining
  // record of what the person had set.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), R"({"tenant": "mine",})");
  EXPECT_EQ(store_->personalSettings().tenant, "new");
}

TEST_F(AppModelTest, AWorkspaceRefreshKeepsAProblemWithThisComputersFiles) {
  platform_.serveDemoWorkspace();
  store_->save(platformSettings());
  // Only the organisation's file is damaged; the personal settings stay valid so that the refresh
  // can still reach the fake platform.
  std::ofstream(folder_ / "managed.json") << "{not json";
  secrets_->write(SecretStore::Item::auth, sampleAuth());
  auto model = makeModel();
  ASSERT_TRUE(model->auth().has_value());
  ASSERT_TRUE(model->loadError().has_value());
  const std::string problem = model->loadError()->message;

  model->refreshAll();
  // The refresh works in the background; without settling, the check below might see the error
  // before the refresh had a chance to clear it.
  settleBackground();
  // Without this check a refresh that never succeeded would pass too, as it would have no reason
  // to clear the error.
  EXPECT_FALSE(model->models().empty()) << "the refresh went through";
  ASSERT_TRUE(model->loadError().has_value()) << "and did not wipe what the person must read";
  EXPECT_EQ(model->loadError()->message, problem);
}

TEST_F(AppModelTest, AHistoryThatCannotBeSavedIsShown) {
  // A folder standing where the file must go makes every write fail, as a full disk would.
  std::filesystem::create_directories(folder_ / "support" / "threads.json" / "occupied");
  const struct {
    const char* name;
    std::function<void(AppModel&)> act;
  } cases[] = {
      {"remember", [](AppModel& model) { model.remember(thread("t1", "first")); }},
      {"clear", [](AppModel& model) { model.clearHistory(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = makeModel();
    // Both cases end in the same kind of event, so one left from the case before would satisfy the
    // check below.
    island_.setCurrent(std::nullopt);
    c.act(*model);
    // The write fails in the background, so the error and the island event can be relied on only
    // after this returns.
    model->finishSaving();
    ASSERT_TRUE(model->loadError().has_value());
    EXPECT_TRUE(model->loadError()->message.starts_with("The history could not be saved: "))
        << model->loadError()->message;
    ASSERT_TRUE(island_.current().has_value());
    const auto* failed = island_.current()->as<IslandEvent::Failed>();
    ASSERT_NE(failed, nullptr);
    // The island and the model must carry the same error, so that a person reads one story in both
    // places.
    EXPECT_EQ(failed->error, *model->loadError());
  }
}

TEST_F(AppModelTest, DiagnosticsNameEverythingButTheKey) {
  AuthState bare = sampleAuth();
  bare.workspace.reset();
  bare.user.reset();
  struct Case {
    const char* name;
    std::optional<AuthState> auth;
    nlohmann::json managed;
    // Nine lines are fixed; the tenth appears only when a managed file forces settings.
    std::size_t lines;
    std::string signedInLine;
  };
  const Case cases[] = {
      {"signed out", std::nullopt, nullptr, 9, "signed in: no"},
      {"workspace", sampleAuth(), nullptr, 9, "signed in: Acme \u00B7 team"},
      {"bare record", bare, nullptr, 9, "signed in: Signed in \u00B7 -"},
      {"managed",
       sampleAuth(),
       {{"autoUpdate", false}, {"tenant", "t"}},
       10,
       "signed in: Acme \u00B7 team"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder_ / "managed.json");
    if (!c.managed.is_null()) writeManaged(c.managed);
    store_->save(platformSettings());
    if (c.auth) {
      secrets_->write(SecretStore::Item::auth, *c.auth);
    } else {
      secrets_->remove(SecretStore::Item::auth);
    }
    // Set before the model is made, so that the report built from it shows the missing permission.
    backend_.isTrusted = false;
    const std::string report = makeModel()->diagnostics();
    const QStringList lines = QString::fromStdString(report).split('\n');
    ASSERT_EQ(static_cast<std::size_t>(lines.size()), c.lines) << report;
    EXPECT_EQ(lines[0].toStdString(), std::string(Brand::appName) + " " + Brand::version());
    EXPECT_TRUE(lines[1].startsWith("Linux "));
    EXPECT_EQ(lines[2].toStdString(), "router: " + platform_.baseUrl() + "/api/v1 (on-premises)");
    EXPECT_EQ(lines[3].toStdString(), c.signedInLine);
    EXPECT_EQ(lines[4], "secrets: " + QString::fromStdString(secrets_->backend()));
    EXPECT_EQ(lines[5], "accessibility: not granted");
    EXPECT_EQ(lines[6], "shortcut: Ctrl+Shift+Space");
    EXPECT_EQ(lines[7].toStdString(), "settings: " + store_->folder().string());
    // Only a managed autoUpdate of false turns the line to "off" here; the other cases leave
    // updates at their default.
    EXPECT_EQ(lines[8], c.managed.is_null() || !c.managed.contains("autoUpdate")
                            ? "updates: automatic on"
                            : "updates: automatic off");
    if (c.lines == 10) {
      // The order is the report's own: the JSON object keeps its keys sorted, with autoUpdate
      // before tenant.
      EXPECT_EQ(lines[9].toStdString(),
                "managed (" + (folder_ / "managed.json").string() + "): tenant, autoUpdate");
    }
    // People pass this report on, so neither the key nor the name key_secret_id may appear
    // anywhere in it.
    EXPECT_EQ(report.find("qvn_test_key_123"), std::string::npos);
    EXPECT_EQ(report.find("key_secret_id"), std::string::npos);
  }
}

TEST_F(AppModelTest, AClientKeepsTheKeyOfTheMomentItWasTaken) {
  auto model = makeSignedInModel(platformSettings());
  // A client carries its own copy of the key and settings. Work that is under way with it
  // therefore keeps one identity while the model signs out, and only a client taken afterwards
  // goes without the key.
  const PlatformClient before = model->client();
  model->signOut();
  const PlatformClient after = model->client();
  EXPECT_EQ(before.apiKey(), std::optional<std::string>("qvn_test_key_123"));
  EXPECT_EQ(after.apiKey(), std::nullopt);
  EXPECT_EQ(after.settings(), model->settings());
}

}  // namespace
}  // namespace qvn::app
