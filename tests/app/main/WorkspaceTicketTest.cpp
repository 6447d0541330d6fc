/*
 * Runs the app model against a fake platform server whose answers can be delayed, to see which of
 * several overlapping loads gets published. A load is started, then overtaken by a newer load, a
 * sign-out or a switch of account while its answer is still on the way. The tests then let the
 * late answer arrive before they look at the model. Each outcome is told apart by a mark in the
 * data, such as the number of days or an id.
 */
#include <gtest/gtest.h>

#include "app/core/CoreFixture.h"

#include <QThread>

namespace qvn::app::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using qvn::test::FakeResponse;
using qvn::test::RecordedRequest;

// The model's one rule for loads of workspace data: the latest request started wins, and a
// change of sign-in voids everything started before it.
class WorkspaceTicketTest : public CoreFixture {
 protected:
  // The routes are set up before the model exists, so requests made from sign-in onwards find an
  // answer.
  void SetUp() override {
    platform_.serveDemoWorkspace();
    model_ = makeSignedInModel(platformSettings());
  }
  // Background work is settled while the model is still alive, since late answers report back to
  // it.
  void TearDown() override {
    settleBackground();
    model_.reset();
  }

  std::unique_ptr<AppModel> model_;
};

TEST_F(WorkspaceTicketTest, TicketsOfALaneAreSupersededAndASignInChangeVoidsThemAll) {
  const auto first = model_->takeTicket(AppModel::Lane::usage);
  const auto other = model_->takeTicket(AppModel::Lane::conversations);
  EXPECT_TRUE(model_->holds(first));
  const auto second = model_->takeTicket(AppModel::Lane::usage);
  EXPECT_FALSE(model_->holds(first));
  EXPECT_TRUE(model_->holds(second));
  EXPECT_TRUE(model_->holds(other));  // lanes do not touch each other
  model_->signOut();
  EXPECT_FALSE(model_->holds(second));
  EXPECT_FALSE(model_->holds(other));
}

TEST_F(WorkspaceTicketTest, AnOlderUsageLoadThatAnswersLastIsDropped) {
  // The answer depends on the query: 7 days takes 300 ms and 30 days comes at once, so the load
  // started first answers last.
  platform_.on("GET", "/api/v1/usage", [](const RecordedRequest& request) {
    const long days = std::stol(request.queryParam("days").value_or("30"));
    return FakeResponse::json({{"total", days}, {"daily", json::array()}})
        .after(days == 7 ? 300ms : 0ms);
  });
  std::optional<PlatformError> older;
  // Starts out holding an error, so finding it empty at the end proves that the callback ran and
  // reported success. The older one starts empty for the opposite reason: it must receive an
  // error.
  std::optional<PlatformError> newer{PlatformError::local(PlatformError::Code::api, "unheard")};
  model_->loadUsage(7, [&](std::optional<PlatformError> f) { older = std::move(f); });
  model_->loadUsage(30, [&](std::optional<PlatformError> f) { newer = std::move(f); });
  ASSERT_TRUE(waitUntil([&] { return older.has_value(); }));
  settleBackground();
  ASSERT_TRUE(model_->usage().has_value());
  EXPECT_EQ(model_->usage()->days, 30);
  EXPECT_FALSE(newer.has_value());
  EXPECT_EQ(older->code, PlatformError::Code::cancelled);
}

TEST_F(WorkspaceTicketTest, UsageArrivingAfterASignOutOrAnAccountSwitchIsDropped) {
  platform_.on("GET", "/api/v1/usage",
               FakeResponse::json({{"total", 5}, {"daily", json::array()}}).after(200ms));
  model_->loadUsage(7);
  model_->signOut();
  settleBackground();
  EXPECT_FALSE(model_->usage().has_value());

  ASSERT_FALSE(model_->useAuth(sampleAuth("qvn_first")).has_value());
  settleBackground();
  // Clears the report left by the first account, so the wait below cannot be satisfied by old
  // data.
  model_->setUsage(std::nullopt);
  model_->loadUsage(7);
  ASSERT_FALSE(model_->useAuth(sampleAuth("qvn_second")).has_value());
  // The switch's own refresh loads 30 days; the 7-day answer of the first account never lands.
  ASSERT_TRUE(waitUntil([this] { return model_->usage().has_value(); }));
  // Outlasts the 200 ms delay, giving the dropped 7-day answer time to arrive and do harm if it
  // were still accepted.
  QThread::msleep(250);
  settleBackground();
  ASSERT_TRUE(model_->usage().has_value());
  EXPECT_EQ(model_->usage()->days, 30);
}

TEST_F(WorkspaceTicketTest, AFailedUsageLoadPublishesNoReportAndTellsWhy) {
  platform_.on("GET", "/api/v1/usage", FakeResponse::json({{"detail", "down"}}, 503));
  model_->refreshAll();
  settleBackground();
  std::optional<PlatformError> failure;
  // An empty error alone could mean success or a callback that never ran; this flag tells the two
  // apart.
  bool heard = false;
  model_->loadUsage(7, [&](std::optional<PlatformError> f) {
    heard = true;
    failure = std::move(f);
  });
  settleBackground();
  ASSERT_TRUE(heard);
  ASSERT_TRUE(failure.has_value());
  EXPECT_FALSE(model_->usage().has_value());
}

TEST_F(WorkspaceTicketTest, AnOlderRefreshThatFailsAfterANewerStartedLeavesNoError) {
  platform_.onSequence("GET", "/api/v1/models",
                       {FakeResponse::json({{"detail", "down"}}, 503).after(300ms),
                        FakeResponse::json({{"items", json::array()}})});
  model_->refreshAll();
  // The first refresh must reach the server before the second starts, or the second could take the
  // delayed 503 from the sequence.
  ASSERT_TRUE(platform_.waitForRequests(5, 2s));
  model_->refreshAll();
  settleBackground();
  QThread::msleep(350);
  settleBackground();
  EXPECT_FALSE(model_->loadError().has_value());
}

TEST_F(WorkspaceTicketTest, AListRefreshStartedLaterWinsOverAnEarlierOne) {
  platform_.onSequence(
      "GET", "/api/v1/conversations",
      {FakeResponse::json({{"items", json::array({{{"id", "old"}, {"title", "Old"}}})}})
           .after(300ms),
       FakeResponse::json({{"items", json::array({{{"id", "new"}, {"title", "New"}}})}})});
  model_->refreshConversations();
  // Makes sure the earlier refresh is the one that draws the slow "old" answer.
  ASSERT_TRUE(platform_.waitForRequests(1, 2s));
  model_->refreshConversations();
  settleBackground();
  QThread::msleep(350);
  settleBackground();
  // One entry shows that the lists were not merged, and its id shows which refresh won.
  ASSERT_EQ(model_->conversations().size(), 1u);
  EXPECT_EQ(model_->conversations().front().id, "new");
}

}  // namespace
}  // namespace qvn::app::test
