/*
 * Runs an AppModel's refresh against a fake platform and checks what is asked, in which order the
 * results are published, and what is kept after an error, a sign-out or a switch of account. SetUp
 * scripts a whole demo workspace, so a test replaces just the paths it cares about, before the
 * requests it wants to affect. It then builds a model, starts the refresh and waits for the
 * completion callback or lets the background work settle. Only after that are the recorded
 * signals, the requests and the model's fields compared.
 */
#include <QThreadPool>

#include <chrono>
#include <set>

#include "CoreFixture.h"

namespace qvn::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using qvn::test::FakeResponse;
using test::CoreFixture;

class WorkspaceRefreshTest : public CoreFixture {
 protected:
  void SetUp() override { platform_.serveDemoWorkspace(); }

  // Returns void because ASSERT_TRUE needs that; a wait that gives up ends this helper alone, and
  // the calling test goes on to its own expectations.
  void refresh(AppModel& model) {
    bool done = false;
    model.refreshAll([&] { done = true; });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
  }

  // The order in which the model published its five data fields.
  static void watch(AppModel& model, std::vector<std::string>& order) {
    // Connected without a context object, so these lambdas keep writing to `order` for as long as
    // the model lives.
    QObject::connect(&model, &AppModel::modelsChanged, [&] { order.push_back("models"); });
    QObject::connect(&model, &AppModel::usageChanged, [&] { order.push_back("usage"); });
    QObject::connect(&model, &AppModel::activityRowsChanged, [&] { order.push_back("activity"); });
    QObject::connect(&model, &AppModel::conversationsChanged,
                     [&] { order.push_back("conversations"); });
    QObject::connect(&model, &AppModel::memoryChanged, [&] { order.push_back("memory"); });
  }
};

TEST_F(WorkspaceRefreshTest, FiveRequestsWithOneKeyAssignedInTheirFixedOrder) {
  // The catalogue answers last, yet it is assigned first and the others wait for it.
  platform_.on(
      "GET", "/api/v1/models",
      FakeResponse::json({{"items", json::array({{{"id", "m1"}, {"name", "M1"}}})}}).after(300ms));
  auto model = makeSignedInModel(platformSettings());
  std::vector<std::string> order;
  watch(*model, order);
  refresh(*model);

  EXPECT_EQ(order,
            (std::vector<std::string>{"models", "usage", "activity", "conversations", "memory"}));
  struct Expected {
    const char* path;
    const char* param;
    // No value means the parameter must be missing from the request, as with the limit of the
    // models and memory requests.
    std::optional<std::string> value;
  };
  const Expected expected[] = {{"/api/v1/models", "limit", std::nullopt},
                               {"/api/v1/usage", "days", "30"},
                               {"/api/v1/activity", "limit", "50"},
                               {"/api/v1/conversations", "limit", "100"},
                               {"/api/v1/memory", "limit", std::nullopt}};
  for (const auto& e : expected) {
    const auto sent = platform_.requestsTo("GET", e.path);
    // Exactly one: neither building the signed-in model nor the refresh may ask for a path twice.
    // The ASSERT also guards the sent[0] below.
    ASSERT_EQ(sent.size(), 1u) << e.path;
    EXPECT_EQ(sent[0].queryParam(e.param), e.value) << e.path;
    EXPECT_EQ(sent[0].header("authorization"), "Bearer qvn_test_key_123");
  }
  ASSERT_EQ(model->models().size(), 1u);
  EXPECT_EQ(model->models()[0].id, "m1");
  EXPECT_TRUE(model->usage().has_value());
  EXPECT_FALSE(model->activityRows().empty());
  EXPECT_FALSE(model->conversations().empty());
  EXPECT_TRUE(model->memory().has_value());
  EXPECT_EQ(model->loadError(), std::nullopt);
}

TEST_F(WorkspaceRefreshTest, TheFirstFailureInOrderIsKeptAndLaterResultsAreDropped) {
  struct Case {
    const char* failing;
    std::set<std::string> refreshed;
  };
  // The refreshed set is what comes before the failing request in the fixed order: when usage
  // fails only models is published, when memory, the last, fails the four before it are.
  const Case cases[] = {
      {"/api/v1/models", {}},
      {"/api/v1/usage", {"models"}},
      {"/api/v1/memory", {"models", "usage", "activity", "conversations"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    // Puts back the answers the previous case replaced; without it the first load below would
    // already fail.
    platform_.serveDemoWorkspace();
    auto model = makeSignedInModel(platformSettings());
    refresh(*model);  // a first full load to tell kept values from new ones
    ASSERT_EQ(model->loadError(), std::nullopt);
    // Copies, so they keep the first load's values while the model is refreshed again.
    const auto oldModels = model->models();
    const auto oldConversations = model->conversations();

    // A later request fails, and the catalogue is slow even then: order still decides.
    platform_.on("GET", c.failing,
                 FakeResponse::json({{"detail", "Storage is down."}}, 503)
                     .withHeader("X-Request-Id", "req-503"));
    // The new list is empty while the demo's is not, so an empty list afterwards means that this
    // answer was taken.
    platform_.on("GET", "/api/v1/conversations",
                 FakeResponse::json({{"items", json::array()}}).after(100ms));
    std::vector<std::string> order;
    watch(*model, order);
    refresh(*model);
    // Lets work still under way end, so that a result published after the callback would show up
    // in `order` as well.
    settleBackground();

    EXPECT_EQ(std::set<std::string>(order.begin(), order.end()), c.refreshed);
    EXPECT_EQ(model->loadError(),
              (PlatformError{PlatformError::Code::upstream, "Storage is down.", 503, "req-503"}));
    EXPECT_EQ(model->conversations().empty(), c.refreshed.count("conversations") > 0);
    if (c.refreshed.count("models") == 0) {
      EXPECT_EQ(model->models(), oldModels);
    }
  }
}

TEST_F(WorkspaceRefreshTest, ASuccessfulRefreshClearsTheOldErrorAtItsStart) {
  platform_.on("GET", "/api/v1/memory", FakeResponse::json({{"detail", "nope"}}, 500));
  auto model = makeSignedInModel(platformSettings());
  refresh(*model);
  ASSERT_TRUE(model->loadError().has_value());
  platform_.serveDemoWorkspace();
  // No event loop runs between this call and the next check, so the error has to be cleared inside
  // refreshAll itself.
  model->refreshAll();
  EXPECT_EQ(model->loadError(), std::nullopt);  // before any answer
  settleBackground();
  EXPECT_EQ(model->loadError(), std::nullopt);
}

TEST_F(WorkspaceRefreshTest, SignedOutNothingIsAskedAndNothingChanges) {
  store_->save(platformSettings());
  auto model = makeModel();
  int changes = 0;
  QObject::connect(model.get(), &AppModel::loadErrorChanged, [&] { ++changes; });
  bool all = false;
  bool list = false;
  model->refreshAll([&] { all = true; });
  model->refreshConversations([&] { list = true; });
  // Both callbacks have run before any pass of the event loop: signed out, the completion is
  // called at once, so a caller waiting for it is not left hanging.
  EXPECT_TRUE(all);
  EXPECT_TRUE(list);
  settleBackground();
  EXPECT_TRUE(platform_.requests().empty());
  EXPECT_EQ(changes, 0);
}

TEST_F(WorkspaceRefreshTest, AFailedListRefreshKeepsTheListAndTheError) {
  auto model = makeSignedInModel(platformSettings());
  refresh(*model);
  const auto list = model->conversations();
  ASSERT_FALSE(list.empty());
  platform_.on("GET", "/api/v1/conversations", FakeResponse::json({{"detail", "down"}}, 500));
  int notices = 0;
  QObject::connect(model.get(), &AppModel::conversationsChanged, [&] { ++notices; });
  bool done = false;
  model->refreshConversations([&] { done = true; });
  ASSERT_TRUE(test::waitUntil([&] { return done; }));
  EXPECT_EQ(model->conversations(), list);
  EXPECT_EQ(model->loadError(), std::nullopt);
  // The signal comes once even though the list is unchanged: a failed refresh still tells the
  // listeners that it has ended.
  EXPECT_EQ(notices, 1);
  const auto sent = platform_.requestsTo("GET", "/api/v1/conversations");
  // The last request is the one from refreshConversations; the full refresh before it sent its
  // own.
  EXPECT_EQ(sent.back().queryParam("limit"), std::optional<std::string>("100"));
}

TEST_F(WorkspaceRefreshTest, ResultsThatOutliveASignOutOrAnAccountSwitchAreDropped) {
  struct Case {
    const char* name;
    bool switchAccount;
  };
  const Case cases[] = {{"sign out", false}, {"another account", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.serveDemoWorkspace();
    // Slow on purpose: the answer is still due when the account changes, and its id marks any card
    // that came from the old account.
    platform_.on("GET", "/api/v1/models",
                 FakeResponse::json({{"items", json::array({{{"id", "old"}}})}}).after(200ms));
    auto model = makeSignedInModel(platformSettings());
    model->refreshAll();
    model->refreshConversations();
    if (c.switchAccount) {
      // Replaced before useAuth, which starts a refresh of its own; the new account has no models,
      // so a card named old could only be a late result.
      platform_.on("GET", "/api/v1/models", FakeResponse::json({{"items", json::array()}}));
      ASSERT_EQ(model->useAuth(test::sampleAuth("second-key")), std::nullopt);
    } else {
      model->signOut();
    }
    settleBackground();
    settleBackground();  // the refresh the switch started, too
    for (const auto& card : model->models()) EXPECT_NE(card.id, "old");
    // Only the sign-out must leave the list empty; the second account loads the demo conversations
    // for itself.
    if (!c.switchAccount) {
      EXPECT_TRUE(model->conversations().empty());
      EXPECT_EQ(model->loadError(), std::nullopt);
    }
  }
}

}  // namespace
}  // namespace qvn::app
