/*
 * Checks sign-in by device code and the check of a key, from the request that goes out to the
 * value that comes back. Most tests are tables: each row sets one answer on a fake platform, makes
 * one call through a new client, then compares the result and often the recorded request. Starting
 * can fail with an error, while polling turns even refusals into outcomes and keeps errors for a
 * connection that fails. The parsing of a sign-in body is also tested directly through authState,
 * without a server.
 */
#include <gtest/gtest.h>

#include "ClientTestSupport.h"

namespace qvn {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::FakePlatform;
using test::FakeResponse;
using testing::clientFor;
using Code = PlatformError::Code;

// Expected for a successful answer that lacks a usable code or address, whichever part is at
// fault.
const std::string kIncomplete = "Sign-in could not start: the platform's answer was incomplete.";

// Tests read it before and after a call, so that a time taken inside the call can be checked to
// lie between the two.
Instant now() {
  return std::chrono::system_clock::now();
}

TEST(DeviceFlowTest, StartReadsCodesAddressLifetimeAndInterval) {
  FakePlatform platform;
  const json complete = {{"device_code", "dev-1"},
                         {"user_code", "ABCD-EFGH"},
                         {"verification_uri_complete", "https://example.test/device?c=ABCD"}};
  // Works on a copy, so complete stays as it is for the next row; update adds the given keys and
  // overwrites those already there.
  auto with = [&](json extra) {
    json answer = complete;
    answer.update(extra);
    return answer;
  };
  // Both numbers are seconds. Without expires_in and interval the client uses 600 and 5, and an
  // interval of "7" as text counts as missing. Numbers are taken as they come: 0 stays 0 and -1
  // stays -1, with no lower bound applied.
  const struct {
    const char* name;
    json answer;
    double lifetime;
    double interval;
  } cases[] = {
      {"defaults", complete, 600, 5.0},
      {"given values", with({{"expires_in", 900}, {"interval", 2.5}}), 900, 2.5},
      {"interval as text is ignored", with({{"interval", "7"}}), 600, 5.0},
      {"zero lifetime", with({{"expires_in", 0}, {"interval", 0}}), 0, 0},
      {"negative passes", with({{"interval", -1}}), 600, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the count of one request below would include those of earlier rows.
    platform.clearRequests();
    platform.on("POST", "/api/v1/auth/device/code", FakeResponse::json(c.answer));
    const Instant before = now();
    // The client holds a key on purpose: the check for a missing authorization header would prove
    // nothing with a client that has none to send.
    const auto start = clientFor(platform, "held-key").startDeviceFlow("Quorvane for Mac on box");
    const Instant after = now();
    ASSERT_TRUE(start) << start.error().message;
    EXPECT_EQ(start->deviceCode, "dev-1");
    EXPECT_EQ(start->userCode, "ABCD-EFGH");
    EXPECT_EQ(start->verificationURL, "https://example.test/device?c=ABCD");
    EXPECT_EQ(start->intervalS, c.interval);
    // The exact moment of the call is unknown, so the expiry is held between two bounds: for a
    // lifetime of 900 it must lie from before + 900 s to after + 900 s.
    EXPECT_GE(start->expiresAt, before + std::chrono::duration<double>(c.lifetime));
    EXPECT_LE(start->expiresAt, after + std::chrono::duration<double>(c.lifetime));

    const auto seen = platform.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].json(), json({{"client_name", "Quorvane for Mac on box"}}));
    EXPECT_FALSE(seen[0].hasHeader("authorization"));
  }
}

// A 200 answer is refused when a field is missing, has the wrong type or holds an address that is
// not a web URL; plain verification_uri does not stand in for the complete one. The 429 row goes
// another way: its error is built from the status, and the text with the number is used because
// the body brings no message.
TEST(DeviceFlowTest, StartRefusesIncompleteAnswersAndOtherSchemes) {
  FakePlatform platform;
  const struct {
    const char* name;
    FakeResponse response;
    PlatformError error;
  } cases[] = {
      {"only verification_uri",
       FakeResponse::json({{"device_code", "d"},
                           {"user_code", "u"},
                           {"verification_uri", "https://example.test/device"}}),
       PlatformError::local(Code::api, kIncomplete)},
      {"user code is a number",
       FakeResponse::json({{"device_code", "d"},
                           {"user_code", 1234},
                           {"verification_uri_complete", "https://example.test/d"}}),
       PlatformError::local(Code::api, kIncomplete)},
      {"not an object", FakeResponse::json(json::array({1, 2})),
       PlatformError::local(Code::api, kIncomplete)},
      {"address of another scheme",
       FakeResponse::json({{"device_code", "d"},
                           {"user_code", "u"},
                           {"verification_uri_complete", "file:///etc/passwd"}}),
       PlatformError::local(Code::api, kIncomplete)},
      {"address that is not a URL",
       FakeResponse::json(
           {{"device_code", "d"}, {"user_code", "u"}, {"verification_uri_complete", "go here"}}),
       PlatformError::local(Code::api, kIncomplete)},
      {"rate limited without message", FakeResponse::json({}, 429),
       PlatformError::forStatus(429, "Sign-in failed (429).")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform.on("POST", "/api/v1/auth/device/code", c.response);
    // No lifetime or interval is given in the table, since the call must fail before either could
    // matter.
    const auto start = clientFor(platform).startDeviceFlow("x");
    ASSERT_FALSE(start);
    EXPECT_EQ(start.error(), c.error);
  }
}

// The error field decides before the status does: authorization_pending gives pending with 400 and
// with 200 alike. A code that is unknown, spelled in other letter case or not text ends as denied.
// The message comes from error_description or detail when present; otherwise expired says "the
// code expired" and denied names the status, as in "sign-in failed (502)".
TEST(DeviceFlowTest, PollTurnsEveryAnswerIntoAnOutcome) {
  FakePlatform platform;
  // The account id is a number here and must come out as the text "42" in the workspace.
  const json signIn = {{"access_token", "new-key"},
                       {"account", {{"id", 42}, {"name", "Acme"}, {"plan", "pro"}}},
                       {"user", {{"email", "a@b.c"}, {"name", "Ada"}}}};
  const struct {
    const char* name;
    FakeResponse response;
    // The message is compared for denied and expired only; in the other rows it stays empty and is
    // not looked at.
    DevicePoll::Kind kind;
    std::string message;  // denied / expired
  } cases[] = {
      {"pending 400", FakeResponse::json({{"error", "authorization_pending"}}, 400),
       DevicePoll::Kind::pending, ""},
      {"pending 200", FakeResponse::json({{"error", "authorization_pending"}}),
       DevicePoll::Kind::pending, ""},
      {"slow down 400", FakeResponse::json({{"error", "slow_down"}}, 400),
       DevicePoll::Kind::slowDown, ""},
      {"slow down 200", FakeResponse::json({{"error", "slow_down"}}), DevicePoll::Kind::slowDown,
       ""},
      {"expired plain", FakeResponse::json({{"error", "expired_token"}}, 400),
       DevicePoll::Kind::expired, "the code expired"},
      {"expired with description",
       FakeResponse::json({{"error", "expired_token"}, {"error_description", "too late"}}, 400),
       DevicePoll::Kind::expired, "too late"},
      {"denied with description",
       FakeResponse::json({{"error", "access_denied"}, {"error_description", "you said no"}}, 400),
       DevicePoll::Kind::denied, "you said no"},
      {"denied with detail", FakeResponse::json({{"detail", "unknown code"}}, 400),
       DevicePoll::Kind::denied, "unknown code"},
      {"denied bare", FakeResponse::json({{"error", "access_denied"}}, 400),
       DevicePoll::Kind::denied, "sign-in failed (400)"},
      {"HTML from a gateway", FakeResponse::text("<html>502</html>", "text/html", 502),
       DevicePoll::Kind::denied, "sign-in failed (502)"},
      {"letter case matters", FakeResponse::json({{"error", "Authorization_Pending"}}, 400),
       DevicePoll::Kind::denied, "sign-in failed (400)"},
      {"error that is not text", FakeResponse::json({{"error", 5}}, 401), DevicePoll::Kind::denied,
       "sign-in failed (401)"},
      {"token needs success",
       FakeResponse::json({{"access_token", "x"}, {"error", "authorization_pending"}}, 400),
       DevicePoll::Kind::pending, ""},
      {"approved", FakeResponse::json(signIn), DevicePoll::Kind::approved, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform.clearRequests();
    platform.on("POST", "/api/v1/auth/device/token", c.response);
    const auto poll = clientFor(platform, "held-key").pollDeviceFlow("dev-1");
    // Even a 502 with an HTML body must arrive as an outcome, so a failed result is wrong in each
    // row.
    ASSERT_TRUE(poll) << poll.error().message;
    EXPECT_EQ(poll->kind(), c.kind);
    // as gives null for any other kind, so of these three blocks only the one that fits the
    // outcome runs. A wrong kind is caught by the comparison above, not here.
    if (const auto* denied = poll->as<DevicePoll::Denied>()) {
      EXPECT_EQ(denied->message, c.message);
    }
    if (const auto* expired = poll->as<DevicePoll::Expired>()) {
      EXPECT_EQ(expired->message, c.message);
    }
    if (const auto* state = poll->as<AuthState>()) {
      EXPECT_EQ(state->apiKey, "new-key");
      EXPECT_EQ(state->workspace, (AuthState::Workspace{"42", "Acme", "pro"}));
      EXPECT_EQ(state->user, (AuthState::User{"a@b.c", "Ada"}));
    }
    const auto seen = platform.requests();
    ASSERT_EQ(seen.size(), 1u);
    // The whole body is compared, so an extra field fails the test too. The grant type is the
    // fixed name that the OAuth device flow standard, RFC 8628, gives to this exchange.
    EXPECT_EQ(seen[0].json(),
              json({{"device_code", "dev-1"},
                    {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}}));
    EXPECT_FALSE(seen[0].hasHeader("authorization"));
    EXPECT_EQ(seen[0].header("content-type"), "application/json");
    EXPECT_EQ(seen[0].header("accept"), "application/json");
  }
}

// The line runs between connected and not connected. A peer that accepts and hangs up without a
// word counts as an answer with status 0 and becomes denied, while a refused connection is an
// error with code network.
TEST(DeviceFlowTest, PollReportsOnlyTransportFailures) {
  // The empty reply makes the server close the connection without sending anything. It is a named
  // variable so that it keeps running until the poll is over.
  testing::RawReplyServer silent("");
  const auto noAnswer =
      PlatformClient(testing::settingsAt(silent.baseUrl()), std::nullopt).pollDeviceFlow("d");
  ASSERT_TRUE(noAnswer);
  EXPECT_EQ(*noAnswer, DevicePoll::denied("sign-in failed (0)"));

  const auto refused = PlatformClient(testing::settingsAt(testing::closedAddress()), std::nullopt)
                           .pollDeviceFlow("d");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            PlatformError::local(Code::network,
                                 "The router could not be reached. Check the connection and the "
                                 "address in Settings."));
}

// Each part of the body is optional and read on its own, so a missing or misshapen part leaves its
// field empty and does not spoil the others. The key always comes from the first argument, not
// from the body.
TEST(DeviceFlowTest, SignInAnswerBecomesAuthState) {
  const struct {
    const char* name;
    json body;
    // nullopt in these columns means that the field must be absent, which differs from a user with
    // two empty strings.
    std::optional<AuthState::Workspace> workspace;
    std::optional<AuthState::User> user;
    std::optional<std::string> keyId;
    std::optional<std::string> edition;
  } cases[] = {
      {"empty", json::object(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"numeric account id",
       {{"account", {{"id", 42}}}},
       AuthState::Workspace{"42", "Workspace", "free"},
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"top-level plan wins",
       {{"account", {{"id", "w"}, {"name", "Acme"}, {"plan", "pro"}}},
        {"plan", {{"name", "Team"}}}},
       AuthState::Workspace{"w", "Acme", "Team"},
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"plan without account",
       {{"plan", {{"name", "Team"}}}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"account not an object",
       {{"account", "w"}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"user defaults",
       {{"user", json::object()}},
       std::nullopt,
       AuthState::User{"", ""},
       std::nullopt,
       std::nullopt},
      {"numeric key id is not taken",
       {{"key", {{"id", 7}}}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"key id and edition",
       {{"key", {{"id", "k_1"}}}, {"edition", "enterprise"}},
       std::nullopt,
       std::nullopt,
       "k_1",
       "enterprise"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Instant before = now();
    const AuthState state = PlatformClient::authState("tok", c.body);
    EXPECT_EQ(state.apiKey, "tok");
    EXPECT_EQ(state.workspace, c.workspace);
    EXPECT_EQ(state.user, c.user);
    EXPECT_EQ(state.keyId, c.keyId);
    EXPECT_EQ(state.edition, c.edition);
    EXPECT_GE(state.signedInAt, before);
    EXPECT_LE(state.signedInAt, now());
  }
}

// The key passed in is the one that must be sent and returned. If the client sent the key it holds
// instead, a bad new key would pass the check on the strength of the old one.
TEST(DeviceFlowTest, KeyCheckAsksThePlatformWithTheKeyUnderTest) {
  FakePlatform platform;
  platform.on("GET", "/api/v1/me",
              FakeResponse::json({{"account", {{"id", "w1"}, {"name", "Acme"}}},
                                  {"user", {{"email", "a@b.c"}, {"name", "Ada"}}}}));
  // Runs once with a different key held and once with none, and expects the same request both
  // times.
  for (const std::optional<std::string>& held :
       {std::optional<std::string>("other-key"), std::optional<std::string>()}) {
    platform.clearRequests();
    const auto state = clientFor(platform, held).describeToken("sk-under-test");
    ASSERT_TRUE(state) << state.error().message;
    EXPECT_EQ(state->apiKey, "sk-under-test");
    // The answer names no plan, so the workspace falls back to "free".
    EXPECT_EQ(state->workspace, (AuthState::Workspace{"w1", "Acme", "free"}));
    const auto seen = platform.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/api/v1/me");
    EXPECT_EQ(seen[0].header("authorization"), "Bearer sk-under-test");
  }
}

// The prefix chooses whom the client asks: an empty one means a router at /whoami, and /api/v1
// means the platform at /api/v1/me. The error texts follow the same split, "token check" for the
// router and "key check" for the platform.
TEST(DeviceFlowTest, KeyAndTokenCheckOutcomes) {
  FakePlatform platform;
  // What a router's workspace looks like when the answer names no edition. A named edition
  // replaces the middle field, so "community" gives self-hosted, community, self-hosted.
  const AuthState::Workspace selfHosted{"self-hosted", "self-hosted", "self-hosted"};
  // The shared end of both messages; each row puts "The key check" or "The token check" in front.
  const std::string portal =
      " got an answer that did not come from the platform. Check the address in Settings.";
  const struct {
    const char* name;
    std::string prefix;
    std::string path;
    FakeResponse response;
    // A set error ends the row early, so workspace and edition are compared only where it is
    // nullopt.
    std::optional<PlatformError> error;
    std::optional<AuthState::Workspace> workspace;
    std::optional<std::string> edition;
  } cases[] = {
      {"router accepts", "", "/whoami", FakeResponse::json({{"authenticated", true}}), std::nullopt,
       selfHosted, "self-hosted"},
      {"router answers nothing in particular", "", "/whoami", FakeResponse::json(json::object()),
       std::nullopt, selfHosted, "self-hosted"},
      {"router names its edition", "", "/whoami",
       FakeResponse::json({{"authenticated", true}, {"edition", "community"}}), std::nullopt,
       AuthState::Workspace{"self-hosted", "community", "self-hosted"}, "community"},
      {"router rejects", "", "/whoami", FakeResponse::json({{"authenticated", false}}),
       PlatformError::local(Code::authentication, "The router rejected the token.", 401),
       std::nullopt, std::nullopt},
      {"router refuses without message", "", "/whoami", FakeResponse::json({}, 401),
       PlatformError::forStatus(401, "The token check failed (401)."), std::nullopt, std::nullopt},
      {"platform refuses without message", "/api/v1", "/api/v1/me", FakeResponse::empty(401),
       PlatformError::forStatus(401, "The key check failed (401)."), std::nullopt, std::nullopt},
      {"captive portal instead of the platform", "/api/v1", "/api/v1/me",
       FakeResponse::text("<html>Log in to the hotel Wi-Fi</html>", "text/html"),
       PlatformError::local(Code::api, "The key check" + portal, 200), std::nullopt, std::nullopt},
      {"captive portal instead of the router", "", "/whoami",
       FakeResponse::text("<html>Log in</html>", "text/html"),
       PlatformError::local(Code::api, "The token check" + portal, 200), std::nullopt,
       std::nullopt},
      {"platform with an empty object", "/api/v1", "/api/v1/me", FakeResponse::json(json::object()),
       std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The path changes between rows, and a route left from an earlier one could answer a request
    // that went to the wrong place.
    platform.clearRoutes();
    platform.clearRequests();
    platform.on("GET", c.path, c.response);
    Settings settings = testing::settingsFor(platform, c.prefix);
    // A trailing slash in the address must not be doubled: the target checked below is /whoami,
    // not //whoami.
    settings.platformUrl += "/";
    const auto state = PlatformClient(settings, std::nullopt).describeToken("tok");
    const auto seen = platform.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, c.path);
    EXPECT_EQ(seen[0].header("authorization"), "Bearer tok");
    if (c.error) {
      ASSERT_FALSE(state);
      EXPECT_EQ(state.error(), *c.error);
      // state holds an error here, so the checks on its value must not be reached.
      continue;
    }
    ASSERT_TRUE(state) << state.error().message;
    EXPECT_EQ(state->apiKey, "tok");
    EXPECT_EQ(state->workspace, c.workspace);
    EXPECT_EQ(state->edition, c.edition);
    EXPECT_EQ(state->keyId, std::nullopt);
    EXPECT_EQ(state->user, std::nullopt);
  }
}

}  // namespace
}  // namespace qvn
