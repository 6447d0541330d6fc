/*
 * Exercises both ways to sign in, a pasted key and the device flow, together with signing out,
 * against a fake platform with scripted answers. A pasted key is checked by one request before it
 * is stored and adopted. The device flow asks for a code, opens the browser, then alternates
 * between sleeping on the manual clock and polling until it is approved, refused or expired.
 * Answers arrive in real time while sleeps end only when a test advances the clock, so the helpers
 * wait for the first and drive the second.
 */
#include <QThreadPool>

#include <algorithm>
#include <chrono>

#include "CoreFixture.h"

namespace qvn::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using qvn::test::FakeResponse;
using test::CoreFixture;
using test::sampleAuth;

// The same body serves as the answer to a key check and, with a token added, as the approval of a
// device sign-in.
json signInAnswer() {
  return {{"account", {{"id", "ws_9"}, {"name", "Lab"}, {"plan", "pro"}}},
          {"user", {{"email", "grace@example.com"}, {"name", "Grace"}}}};
}

FakeResponse approval(const std::string& key) {
  json answer = signInAnswer();
  answer["access_token"] = key;
  return FakeResponse::json(answer);
}

// Poll errors come with status 400 even when they only mean "not yet", so the flow has to go by
// the error word and not by the status.
FakeResponse pollError(const std::string& error, std::optional<std::string> description = {}) {
  json answer = {{"error", error}};
  if (description) answer["error_description"] = *description;
  return FakeResponse::json(answer, 400);
}

class SignInTest : public CoreFixture {
 protected:
  // Both times are in seconds. A negative expiresIn makes a code that has already expired when it
  // arrives.
  void scriptStart(double intervalS, double expiresIn = 600) {
    platform_.on("POST", "/api/v1/auth/device/code",
                 FakeResponse::json({{"device_code", "dev-code-1"},
                                     {"user_code", "WXYZ-1234"},
                                     {"verification_uri_complete",
                                      platform_.baseUrl() + "/device?user_code=WXYZ-1234"},
                                     {"expires_in", expiresIn},
                                     {"interval", intervalS}}));
  }

  // The waits of the device sign-in on the clock (the activity log's tick left out).
  std::vector<std::chrono::milliseconds> pollWaits() const {
    std::vector<std::chrono::milliseconds> waits;
    for (auto delay : clock_.pendingDelays()) {
      // Tells the two apart by length alone, so a poll interval equal to the log's flush interval
      // would be left out as well.
      if (delay != ActivityLog::flushInterval) waits.push_back(delay);
    }
    return waits;
  }

  // Waits until the flow sleeps before its next poll or has ended.
  void waitForFlow(const AppModel& model) {
    // A test must not advance the clock before the sleep is scheduled, or the time would pass with
    // nothing to wake. The end of the flow counts too, since a flow that has ended schedules no
    // further sleep.
    ASSERT_TRUE(
        test::waitUntil([&] { return !model.deviceFlowRunning() || !pollWaits().empty(); }));
  }

  // Runs the flow to its end; the waits it slept, in order.
  std::vector<std::chrono::milliseconds> runFlow(AppModel& model) {
    std::vector<std::chrono::milliseconds> slept;
    waitForFlow(model);
    while (model.deviceFlowRunning()) {
      const auto waits = pollWaits();
      // Ends the loop with a failure instead of hanging. More than ten sleeps means a flow that
      // does not finish, as no case here needs more than three.
      if (waits.empty() || slept.size() > 10) {
        ADD_FAILURE() << "the flow should sleep until its next poll";
        break;
      }
      // A replaced flow may leave its last sleep behind; it wakes to find itself stale.
      const auto wait = *std::min_element(waits.begin(), waits.end());
      slept.push_back(wait);
      // Moves by exactly the shortest sleep, so that no later poll is set off before its turn.
      clock_.advance(wait);
      waitForFlow(model);
    }
    return slept;
  }

  std::vector<qvn::test::RecordedRequest> polls() const {
    return platform_.requestsTo("POST", "/api/v1/auth/device/token");
  }
};

TEST_F(SignInTest, APastedKeyOrRouterTokenIsTrimmedCheckedStoredAndAdopted) {
  struct Case {
    std::string prefix;
    std::string pasted;
    std::string path;
    std::string key;
    std::string label;
  };
  // The first prefix has the key checked at /me and labels the island with the account's name; the
  // empty one has it checked at /whoami and shows the edition.
  const Case cases[] = {
      {"/api/v1", "  pasted-key\n", "/api/v1/me", "pasted-key", "Lab"},
      {"", "\trouter-token \n", "/whoami", "router-token", "community"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    platform_.clearRequests();
    // Both addresses have an answer in each round, so it is the model's choice, not a missing
    // answer, that decides which one is asked.
    platform_.on("GET", "/api/v1/me", FakeResponse::json(signInAnswer()));
    platform_.on("GET", "/whoami",
                 FakeResponse::json({{"authenticated", true}, {"edition", "community"}}));
    store_->save(platformSettings(c.prefix));
    secrets_->remove(SecretStore::Item::auth);
    auto model = makeModel();

    std::optional<std::optional<PlatformError>> outcome;
    model->useToken(c.pasted, [&](std::optional<PlatformError> failure) { outcome = failure; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    // The callback ran and brought no error; an empty outcome would mean that it had not run.
    EXPECT_EQ(*outcome, std::nullopt);

    const auto checks = platform_.requestsTo("GET", c.path);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].header("authorization"), "Bearer " + c.key);
    ASSERT_TRUE(model->auth().has_value());
    EXPECT_EQ(model->auth()->apiKey, c.key);
    const auto stored = secrets_->read<AuthState>(SecretStore::Item::auth);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->apiKey, c.key);
    EXPECT_EQ(stored->workspace, model->auth()->workspace);
    EXPECT_EQ(model->activity().apiKey(), std::optional<std::string>(c.key));
    EXPECT_EQ(island_.current(), IslandEvent::signedIn(c.label));

    // The workspace data follow on their own: five requests with the new key.
    ASSERT_TRUE(test::waitUntil([&] { return platform_.requests().size() >= 6; }));
    // Lets the remaining work end before the next round clears the recorded requests and replaces
    // the model.
    settleBackground();
  }
}

TEST_F(SignInTest, AKeyLongerThanTheLimitIsRefusedAndNeverSent) {
  platform_.on("GET", "/api/v1/me", FakeResponse::json(signInAnswer()));
  store_->save(platformSettings());
  auto model = makeModel();
  // Four characters over the limit even after trimming: the prefix comes on top of keyLimit
  // letters, and the blanks added below play no part.
  const std::string key = "qvn_" + std::string(AppModel::keyLimit, 'k');
  std::optional<std::optional<PlatformError>> outcome;
  model->useToken(" " + key + "\n", [&](std::optional<PlatformError> failure) { outcome = failure; });
  ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, AppModel::keyTooLong());
  EXPECT_NE(AppModel::keyTooLong().message.find(std::to_string(AppModel::keyLimit)), std::string::npos);
  // Gives a request sent by mistake the time to arrive before the list is checked.
  settleBackground();
  EXPECT_TRUE(platform_.requests().empty());
  EXPECT_FALSE(model->auth().has_value());
  EXPECT_FALSE(secrets_->read<AuthState>(SecretStore::Item::auth).has_value());
}

TEST_F(SignInTest, ARefusedKeyChangesNothing) {
  platform_.on(
      "GET", "/api/v1/me",
      FakeResponse::json({{"detail", "Unknown key."}}, 401).withHeader("X-Request-Id", "r9"));
  store_->save(platformSettings());
  auto model = makeModel();
  std::optional<std::optional<PlatformError>> outcome;
  model->useToken("bad", [&](std::optional<PlatformError> failure) { outcome = failure; });
  ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
  ASSERT_TRUE(outcome->has_value());
  // The error carries the platform's own text, the status and the request id from the header, so
  // the cause is not lost on the way to the caller.
  EXPECT_EQ(**outcome,
            (PlatformError{PlatformError::Code::authentication, "Unknown key.", 401, "r9"}));
  EXPECT_FALSE(model->auth().has_value());
  EXPECT_FALSE(secrets_->read<AuthState>(SecretStore::Item::auth).has_value());
  EXPECT_FALSE(island_.current().has_value());
}

TEST_F(SignInTest, AKeyCheckThatOutlivesASignOutIsDropped) {
  // The delay keeps the check on its way while signOut runs right after useToken.
  platform_.on("GET", "/api/v1/me", FakeResponse::json(signInAnswer()).after(200ms));
  auto model = makeSignedInModel(platformSettings());
  std::optional<std::optional<PlatformError>> outcome;
  model->useToken("other-key", [&](std::optional<PlatformError> failure) { outcome = failure; });
  model->signOut();
  settleBackground();
  ASSERT_TRUE(outcome.has_value());
  ASSERT_TRUE(outcome->has_value());
  // The caller still gets its callback, with cancelled in place of the success the platform sent.
  EXPECT_EQ((*outcome)->code, PlatformError::Code::cancelled);
  EXPECT_FALSE(model->auth().has_value());
  EXPECT_FALSE(secrets_->read<AuthState>(SecretStore::Item::auth).has_value());
}

TEST_F(SignInTest, ASignOutWhoseKeyStaysBehindSaysSo) {
  auto model = makeSignedInModel(platformSettings());
  keyStore_->refuseRemoval = true;
  model->signOut();
  // The sign-out holds in the running model even though the store refuses; signOutProblem is what
  // tells that the key is still stored.
  EXPECT_FALSE(model->auth().has_value());
  ASSERT_TRUE(model->signOutProblem().has_value());
  EXPECT_NE(model->signOutProblem()->message.find("could not be removed"), std::string::npos);

  keyStore_->refuseRemoval = false;
  auto again = makeSignedInModel(platformSettings());
  again->signOut();
  EXPECT_FALSE(again->signOutProblem().has_value());
}

TEST_F(SignInTest, SignOutForgetsTheKeyAndTheWorkspaceButKeepsTheRest) {
  platform_.serveDemoWorkspace();
  auto model = makeSignedInModel(platformSettings());
  // Local history is not workspace data, so this thread has to survive the sign-out.
  model->remember(LocalThread{"t", "kept", std::nullopt, {}, clock_.now()});
  bool refreshed = false;
  model->refreshAll([&] { refreshed = true; });
  ASSERT_TRUE(test::waitUntil([&] { return refreshed; }));
  // Makes sure that there is something to forget; otherwise the empty list of models below would
  // prove nothing.
  ASSERT_FALSE(model->models().empty());
  model->signOut();
  EXPECT_FALSE(model->auth().has_value());
  EXPECT_FALSE(secrets_->read<AuthState>(SecretStore::Item::auth).has_value());
  EXPECT_TRUE(model->models().empty());
  EXPECT_FALSE(model->usage().has_value());
  EXPECT_TRUE(model->activityRows().empty());
  EXPECT_TRUE(model->conversations().empty());
  EXPECT_FALSE(model->memory().has_value());
  EXPECT_EQ(model->activity().apiKey(), std::nullopt);
  EXPECT_EQ(model->history().size(), 1u);
  EXPECT_EQ(model->settings(), platformSettings());
}

TEST_F(SignInTest, DeviceFlowOutcomes) {
  struct Case {
    const char* name;
    double intervalS;
    std::vector<FakeResponse> answers;
    std::vector<std::chrono::milliseconds> waits;
    std::optional<std::string> status;
    bool signedIn;
  };
  // Each slow_down adds five seconds to the interval for good: 2 s, then 7 s, then 12 s. A plain
  // pending leaves it as it was, and a poll that ends the flow is followed by no further sleep.
  const std::vector<Case> cases = {
      {"pending then approved",
       2,
       {pollError("authorization_pending"), approval("dev-key")},
       {2000ms, 2000ms},
       std::nullopt,
       true},
      {"slow down twice",
       2,
       {pollError("slow_down"), pollError("slow_down"), approval("dev-key")},
       {2000ms, 7000ms, 12000ms},
       std::nullopt,
       true},
      {"denied",
       3,
       {pollError("access_denied", "The request was refused")},
       {3000ms},
       "Sign-in did not complete: The request was refused.",
       false},
      {"expired by the platform",
       3,
       {pollError("expired_token")},
       {3000ms},
       "Sign-in did not complete: the code expired.",
       false},
      // However small the interval the platform sends, polls are a second apart at least.
      {"interval below a second",
       0.05,
       {pollError("authorization_pending"), approval("dev-key")},
       {1000ms, 1000ms},
       std::nullopt,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.clearRequests();
    secrets_->remove(SecretStore::Item::auth);
    island_.setCurrent(std::nullopt);
    opened_.clear();
    scriptStart(c.intervalS);
    platform_.onSequence("POST", "/api/v1/auth/device/token", c.answers);
    store_->save(platformSettings());
    auto model = makeModel();

    model->startDeviceFlow();
    // Set before startDeviceFlow returns, so the status can be read without running the event
    // loop.
    EXPECT_EQ(model->deviceFlowStatus(),
              std::optional<std::string>("Contacting " + platform_.baseUrl() + "\u2026"));
    waitForFlow(*model);
    ASSERT_TRUE(model->deviceFlow().has_value());
    EXPECT_EQ(model->deviceFlow()->userCode, "WXYZ-1234");
    EXPECT_EQ(model->deviceFlowStatus(),
              std::optional<std::string>("Approve code WXYZ-1234 in the browser."));
    EXPECT_EQ(island_.current(), IslandEvent::deviceCode("WXYZ-1234"));
    EXPECT_EQ(opened_,
              std::vector<std::string>{platform_.baseUrl() + "/device?user_code=WXYZ-1234"});
    const auto starts = platform_.requestsTo("POST", "/api/v1/auth/device/code");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].json()["client_name"], "Quorvane for Linux on studio");
    // The first poll comes one interval after the browser opened.
    EXPECT_TRUE(polls().empty());

    EXPECT_EQ(runFlow(*model), c.waits);
    // One poll for each scripted answer: the flow neither stops before the final answer nor asks
    // again after it.
    EXPECT_EQ(polls().size(), c.answers.size());
    for (const auto& poll : polls()) EXPECT_EQ(poll.json()["device_code"], "dev-code-1");
    EXPECT_EQ(model->deviceFlowStatus(), c.status);
    EXPECT_FALSE(model->deviceFlow().has_value());
    EXPECT_EQ(model->auth().has_value(), c.signedIn);
    if (c.signedIn) {
      EXPECT_EQ(model->auth()->apiKey, "dev-key");
      EXPECT_EQ(island_.current(), IslandEvent::signedIn("Lab"));
    }
    settleBackground();
  }
}

TEST_F(SignInTest, TheCodeExpiresOnTheClock) {
  struct Case {
    const char* name;
    double expiresIn;
    std::size_t polls;
  };
  // A pass that began before the expiry still polls; the next test of the date ends the flow.
  const Case cases[] = {{"during the second sleep", 10, 2}, {"before the first poll", -5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.clearRequests();
    scriptStart(6, c.expiresIn);
    platform_.on("POST", "/api/v1/auth/device/token", pollError("authorization_pending"));
    store_->save(platformSettings());
    auto model = makeModel();
    model->startDeviceFlow();
    runFlow(*model);
    EXPECT_EQ(polls().size(), c.polls);
    EXPECT_EQ(model->deviceFlowStatus(),
              std::optional<std::string>("The code expired. Start again."));
    EXPECT_FALSE(model->deviceFlow().has_value());
    EXPECT_FALSE(model->auth().has_value());
  }
}

TEST_F(SignInTest, ASignInThatEndsWithoutApprovalTakesItsCodeOffTheIsland) {
  struct Case {
    const char* name;
    double expiresIn;
    std::vector<FakeResponse> answers;
    bool otherEventMeanwhile;
  };
  const std::vector<Case> cases = {
      // First, while the test's clock is still near the real time the expiry is counted from.
      {"expired on the clock", 10, {pollError("authorization_pending")}, false},
      {"refused", 600, {pollError("access_denied", "No")}, false},
      {"expired by the platform", 600, {pollError("expired_token")}, false},
      {"the poll failed", 600, {FakeResponse::json({{"detail", "Down for repairs"}}, 500)}, false},
      {"another event came since", 600, {pollError("access_denied", "No")}, true},
  };
  const IslandEvent other = IslandEvent::notice("Copied", "doc.on.doc");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    island_.setCurrent(std::nullopt);
    scriptStart(6, c.expiresIn);
    platform_.onSequence("POST", "/api/v1/auth/device/token", c.answers);
    store_->save(platformSettings());
    auto model = makeModel();
    model->startDeviceFlow();
    waitForFlow(*model);
    ASSERT_EQ(island_.current(), IslandEvent::deviceCode("WXYZ-1234"));
    // From here the code is no longer what the island shows, so the end of the flow has to leave
    // the island alone.
    if (c.otherEventMeanwhile) island_.post(other);
    runFlow(*model);
    EXPECT_FALSE(model->auth().has_value());
    // The island ends up empty rather than showing an error, because the reason for the failure is
    // told in deviceFlowStatus.
    EXPECT_EQ(island_.current(),
              c.otherEventMeanwhile ? std::optional<IslandEvent>(other) : std::nullopt);
    settleBackground();
  }
}

TEST_F(SignInTest, TheClientNameFallsBackWhenTheComputerHasNoName) {
  hostName_ = "";
  scriptStart(1);
  store_->save(platformSettings());
  auto model = makeModel();
  model->startDeviceFlow();
  waitForFlow(*model);
  const auto starts = platform_.requestsTo("POST", "/api/v1/auth/device/code");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].json()["client_name"], "Quorvane for Linux on this computer");
  // Ends the flow while it sleeps, before any poll, for which this test has no answer scripted.
  model->cancelDeviceFlow();
}

TEST_F(SignInTest, AFailedStartShowsTheError) {
  platform_.on("POST", "/api/v1/auth/device/code",
               FakeResponse::json({{"detail", "Device sign-in is off."}}, 403));
  store_->save(platformSettings());
  auto model = makeModel();
  model->startDeviceFlow();
  // Returns because the flow has ended; a refused start schedules no sleep.
  waitForFlow(*model);
  EXPECT_EQ(model->deviceFlowStatus(), std::optional<std::string>("Device sign-in is off."));
  EXPECT_FALSE(model->deviceFlow().has_value());
  EXPECT_FALSE(island_.current().has_value());
}

TEST_F(SignInTest, CancellingOrSigningOutStopsTheFlow) {
  enum class Act { cancel, signOut, otherKey };
  struct Case {
    const char* name;
    Act act;
    bool islandShowsCode;
    std::optional<IslandEvent> island;  // none: as the island showed it
  };
  const Case cases[] = {
      {"cancel while the island shows the code", Act::cancel, true, std::nullopt},
      {"cancel while the island shows something else", Act::cancel, false, std::nullopt},
      {"sign out", Act::signOut, true, std::nullopt},
      {"another key adopted meanwhile", Act::otherKey, true, IslandEvent::signedIn("Acme")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.clearRequests();
    scriptStart(2);
    // An approval is ready at once, so a single poll that slipped through would sign in with
    // late-key.
    platform_.on("POST", "/api/v1/auth/device/token", approval("late-key"));
    store_->save(platformSettings());
    // Signing out needs someone signed in, so that case alone starts with a stored key.
    auto model = c.act == Act::signOut ? makeSignedInModel(platformSettings()) : makeModel();
    model->startDeviceFlow();
    waitForFlow(*model);
    ASSERT_TRUE(model->deviceFlow().has_value()) << model->deviceFlowStatus().value_or("-");
    const auto other = IslandEvent::notice("Copied", "doc.on.doc");
    if (!c.islandShowsCode) island_.post(other);

    switch (c.act) {
      case Act::cancel:
        model->cancelDeviceFlow();
        break;
      case Act::signOut:
        model->signOut();
        break;
      case Act::otherKey:
        // useAuth reports through its return value and not a callback, so the flow must already be
        // over when the checks below run.
        ASSERT_EQ(model->useAuth(sampleAuth("pasted-key")), std::nullopt);
        break;
    }
    EXPECT_FALSE(model->deviceFlowRunning());
    EXPECT_FALSE(model->deviceFlow().has_value());
    EXPECT_EQ(model->deviceFlowStatus(), std::nullopt);
    // Three outcomes: the event the case names, an empty island when the code was taken off, or
    // the unrelated notice left as it was.
    EXPECT_EQ(island_.current(), c.island            ? c.island
                                 : c.islandShowsCode ? std::nullopt
                                                     : std::optional(other));

    // The approval that would have come is never asked for, and nobody is signed in again.
    clock_.advance(10s);
    // Ten seconds cover the two second sleep several times over, so a flow still alive would have
    // polled by now.
    settleBackground();
    EXPECT_TRUE(polls().empty());
    EXPECT_EQ(model->auth() ? std::optional(model->auth()->apiKey) : std::nullopt,
              c.act == Act::otherKey ? std::optional<std::string>("pasted-key") : std::nullopt);
  }
}

TEST_F(SignInTest, APollAnsweredAfterASignOutIsDropped) {
  scriptStart(2);
  // The approval is held back for 200 ms of real time, long enough for the sign-out to come
  // between poll and answer.
  platform_.on("POST", "/api/v1/auth/device/token", approval("late-key").after(200ms));
  auto model = makeSignedInModel(platformSettings());
  model->startDeviceFlow();
  waitForFlow(*model);
  clock_.advance(2s);  // the poll leaves
  model->signOut();
  settleBackground();
  // The poll did leave; what is dropped is its approval, which would otherwise have signed in with
  // late-key.
  EXPECT_EQ(polls().size(), 1u);
  EXPECT_FALSE(model->auth().has_value());
  EXPECT_FALSE(secrets_->read<AuthState>(SecretStore::Item::auth).has_value());
  EXPECT_FALSE(model->deviceFlowRunning());
}

TEST_F(SignInTest, AStartAgainReplacesTheRunningFlow) {
  scriptStart(2);
  platform_.onSequence("POST", "/api/v1/auth/device/token",
                       {pollError("authorization_pending"), approval("dev-key")});
  store_->save(platformSettings());
  auto model = makeModel();
  model->startDeviceFlow();
  waitForFlow(*model);
  model->startDeviceFlow();
  // waitForFlow would return at once here, because the first flow's sleep is still on the clock;
  // the new code is the sign to wait for instead.
  ASSERT_TRUE(test::waitUntil([&] { return model->deviceFlow().has_value(); }));
  // The first flow's sleep is still on the clock but belongs to nobody now.
  EXPECT_EQ(runFlow(*model).size(), 2u);
  // Both sleeps fall due at the same moment, but only the second flow polls; a poll from the first
  // would have used up one of the two scripted answers.
  EXPECT_EQ(polls().size(), 2u);
  EXPECT_EQ(model->auth()->apiKey, "dev-key");
}

}  // namespace
}  // namespace qvn::app
