/*
 * Drives an activity log against a fake platform and a hand-moved clock. Events pass from track
 * into a bounded queue, and a flush, called directly or by the timer, empties that queue and
 * uploads its oldest part. What is recorded or sent depends on the account given to setAccount, so
 * a log needs its settings and key before the first track. Uploads finish in the background, hence
 * the waits before a test reads the recorded requests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "ManualClock.h"
#include "Wait.h"
#include "app/core/ActivityLog.h"
#include "support/FakePlatform.h"

namespace qvn::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class ActivityLogTest : public ::testing::Test {
 protected:
  ActivityLogTest() {
    // Registered before a test builds a log, so the first flush already finds an answer waiting.
    platform_.on("POST", "/api/v1/usage/activity", qvn::test::FakeResponse::json({{"ok", true}}));
  }

  Settings settings(bool logActivity = true) const {
    Settings s = Settings::defaults();
    s.platformUrl = platform_.baseUrl();
    s.logActivity = logActivity;
    return s;
  }

  std::vector<qvn::test::RecordedRequest> uploads() const {
    return platform_.requestsTo("POST", "/api/v1/usage/activity");
  }

  qvn::test::FakePlatform platform_;
  test::ManualClock clock_;
};

TEST_F(ActivityLogTest, RecordsOnlyWithLoggingOnAndAKey) {
  struct Case {
    bool logActivity;
    std::optional<std::string> key;
    bool kept;
  };
  const Case cases[] = {
      {true, "k", true},
      {false, "k", false},
      {true, std::nullopt, false},
      {false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    ActivityLog log(clock_);
    log.setAccount(settings(c.logActivity), c.key);
    log.track("bar_opened", {{"site", "mail"}});
    // Recording needs both conditions; an event tracked without them is dropped at once and not
    // held for a later sign-in.
    EXPECT_EQ(log.queued().size(), c.kept ? 1u : 0u) << c.logActivity << " " << c.key.has_value();
  }
}

TEST_F(ActivityLogTest, EventsCarryTimeAndKindThatFieldsMayReplace) {
  ActivityLog log(clock_);
  log.setAccount(settings(), "k");
  log.track("answer_received", {{"target_id", "m"}, {"request_id", "r"}, {"latency_ms", 12.5}});
  // Fields passed by the caller win over the log's own, so this event ends up with ts 7 and kind
  // "renamed".
  log.track("question_asked", {{"kind", "renamed"}, {"ts", 7}});
  const auto events = log.queued();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (json{{"ts", unixSeconds(clock_.now())},
                             {"kind", "answer_received"},
                             {"target_id", "m"},
                             {"request_id", "r"},
                             {"latency_ms", 12.5}}));
  // JSON equality treats 5 and 5.0 as equal, so the comparison above would not notice a time
  // stored as an integer.
  EXPECT_TRUE(events[0]["ts"].is_number_float());
  EXPECT_EQ(events[1], (json{{"ts", 7}, {"kind", "renamed"}}));
}

TEST_F(ActivityLogTest, KeepsTheNewestThousand) {
  ActivityLog log(clock_);
  log.setAccount(settings(), "k");
  // Numbers run from 0 to 1000, one more than fits, so only event 0 has to go.
  for (int i = 0; i < 1001; ++i) log.track("assist_check", {{"n", i}});
  const auto events = log.queued();
  ASSERT_EQ(events.size(), 1000u);
  EXPECT_EQ(events.front()["n"], 1);
  EXPECT_EQ(events.back()["n"], 1000);
}

// Once full, each new event takes the oldest one's place, however often the log has turned
// over: the order stays oldest first, and a flush sends the oldest and starts empty.
TEST_F(ActivityLogTest, KeepsOrderAcrossTurnsOfAFullLog) {
  // The counts cover one short of full, just full, a partial turn, a whole extra turn and several
  // turns. With 3456 events the queue keeps 2456 to 3455 and the upload carries 2456 to 2655.
  for (const int count : {999, 1000, 1700, 2000, 3456}) {
    SCOPED_TRACE(count);
    // Without this, the wait below would be satisfied by the previous count's upload, and
    // uploads()[0] would be the wrong request.
    platform_.clearRequests();
    ActivityLog log(clock_);
    log.setAccount(settings(), "k");
    for (int i = 0; i < count; ++i) log.track("assist_check", {{"n", i}});
    const auto events = log.queued();
    const int kept = std::min(count, 1000);
    ASSERT_EQ(events.size(), static_cast<std::size_t>(kept));
    for (int i = 0; i < kept; ++i) ASSERT_EQ(events[i]["n"], count - kept + i) << i;
    log.flush();
    EXPECT_TRUE(log.queued().empty());
    log.track("bar_opened", {{"site", "none"}});
    ASSERT_EQ(log.queued().size(), 1u);
    ASSERT_TRUE(platform_.waitForRequests(1, 10s));
    const json items = uploads()[0].json()["items"];
    ASSERT_EQ(items.size(), 200u);
    EXPECT_EQ(items.front()["n"], count - kept);
    EXPECT_EQ(items.back()["n"], count - kept + 199);
  }
}

TEST_F(ActivityLogTest, FlushSendsTheOldestTwoHundredInOneRequestAndDropsTheRest) {
  ActivityLog log(clock_);
  log.setAccount(settings(), "the-key");
  log.flush();  // nothing waiting: nothing is sent
  for (int i = 0; i < 450; ++i) log.track("assist_fix", {{"n", i}, {"site", "mail"}, {"auto", 0}});
  log.flush();
  EXPECT_TRUE(log.queued().empty());
  // Recorded after the flush took the queue: it waits for the next one.
  log.track("bar_opened", {{"site", "none"}});
  EXPECT_EQ(log.queued().size(), 1u);

  ASSERT_TRUE(platform_.waitForRequests(1, 10s));
  // Pending events run first, so that the count of one below also speaks for a second upload
  // triggered by them.
  test::drainEvents();
  const auto sent = uploads();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("authorization"), "Bearer the-key");
  const json items = sent[0].json()["items"];
  ASSERT_EQ(items.size(), 200u);
  EXPECT_EQ(items.front()["n"], 0);
  EXPECT_EQ(items.back()["n"], 199);
  EXPECT_EQ(items.front()["kind"], "assist_fix");
}

TEST_F(ActivityLogTest, FlushDiscardsWhatWaitedWhenLoggingWentOffOrTheKeyWentAway) {
  struct Case {
    bool logActivity;
    std::optional<std::string> key;
  };
  const Case cases[] = {{false, "k"}, {true, std::nullopt}};
  for (const auto& c : cases) {
    ActivityLog log(clock_);
    log.setAccount(settings(), "k");
    log.track("paste_back", {{"site", "chat"}, {"n", 1}});
    // The event was recorded under a valid account; the change of account comes before the flush,
    // which must go by the account in force when it runs.
    log.setAccount(settings(c.logActivity), c.key);
    log.flush();
    EXPECT_TRUE(log.queued().empty());
  }
  // A later upload of one event proves the discarded ones never left.
  ActivityLog log(clock_);
  log.setAccount(settings(), "k");
  log.track("app_started");
  log.flush();
  ASSERT_TRUE(platform_.waitForRequests(1, 10s));
  ASSERT_EQ(uploads().size(), 1u);
  EXPECT_EQ(uploads()[0].json()["items"].size(), 1u);
}

TEST_F(ActivityLogTest, TheTimerFlushesEveryFiveMinutes) {
  ActivityLog log(clock_);
  log.setAccount(settings(), "k");
  log.track("app_started");
  // One second short of the interval the event still waits; the next second completes 300 and
  // triggers the flush.
  clock_.advance(299s);
  EXPECT_EQ(log.queued().size(), 1u);
  clock_.advance(1s);
  EXPECT_TRUE(log.queued().empty());
  // A second round shows that the timer repeats rather than firing once.
  log.track("bar_opened", {{"site", "none"}});
  clock_.advance(300s);
  EXPECT_TRUE(log.queued().empty());
  ASSERT_TRUE(platform_.waitForRequests(2, 10s));
}

}  // namespace
}  // namespace qvn::app
