/*
 * Checks PlatformClient from the outside: what it puts on the wire and how it turns replies or
 * failures into results. Most tests script a FakePlatform with on(), build a client from settings
 * that point at it, make a call, then inspect the result and the requests the fake recorded. The
 * trace header test needs no server, and some transport cases use a closed port or a peer that
 * answers with raw bytes. Tables of cases share one fake, so its recorded requests are cleared on
 * each pass before they are counted. Errors are compared by exact wording, so changing a
 * user-visible message in the client means changing it here too.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

#include "ClientTestSupport.h"

namespace qvn {
namespace {

using namespace std::chrono_literals;
using test::FakePlatform;
using test::FakeResponse;
using testing::clientFor;
using testing::settingsFor;
using Code = PlatformError::Code;

// The target must hold exactly one slash between router address, prefix and path, however the
// address ends. With the tail "///" and prefix "/api/v1" the request still goes to
// "/api/v1/usage?days=30", and with an empty prefix it goes to "/usage?days=30".
TEST(ClientCoreTest, AddressJoinsRouterPrefixAndPath) {
  FakePlatform platform;
  platform.on("GET", "/api/v1/usage", FakeResponse::json({}));
  platform.on("GET", "/custom/v2/usage", FakeResponse::json({}));
  platform.on("GET", "/usage", FakeResponse::json({}));
  const struct {
    std::string addressTail;
    std::string prefix;
    std::string target;
  } cases[] = {
      {"", "/api/v1", "/api/v1/usage?days=30"},
      {"/", "/api/v1", "/api/v1/usage?days=30"},
      {"///", "/api/v1", "/api/v1/usage?days=30"},
      {"/", "/custom/v2", "/custom/v2/usage?days=30"},
      {"", "", "/usage?days=30"},
  };
  for (const auto& c : cases) {
    // Without this the size check below would also count requests from earlier rows.
    platform.clearRequests();
    Settings settings = settingsFor(platform, c.prefix);
    settings.platformUrl += c.addressTail;
    const auto report = PlatformClient(settings, "k").usage(30);
    // A failed ASSERT returns from the test function, so the lines after it may rely on what it
    // checked; here the remaining rows are skipped as well.
    ASSERT_TRUE(report) << report.error().message;
    const auto seen = platform.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, c.target) << c.addressTail << " " << c.prefix;
  }
}

TEST(ClientCoreTest, TraceHeadersNameClientRequestAndTenant) {
  // regex_match has to match the whole string, so these patterns also fix the length and reject
  // upper-case digits.
  const std::regex hex32("[0-9a-f]{32}");
  const std::regex traceparent("00-[0-9a-f]{32}-[0-9a-f]{16}-01");
  // The rows cover an absent tenant, a tenant whose surrounding spaces must survive unchanged, an
  // extra header that is added to the list, and an extra X-Request-Id that takes the place of the
  // generated one.
  const struct {
    std::string tenant;
    HeaderList extra;
    HeaderList expectedFixed;  // besides the random ids
  } cases[] = {
      {"", {}, {{"X-QVN-App", "desktop-mac"}}},
      {" acme ", {}, {{"X-QVN-App", "desktop-mac"}, {"X-QVN-Tenant", " acme "}}},
      {"",
       {{"accept", "application/json"}},
       {{"X-QVN-App", "desktop-mac"}, {"accept", "application/json"}}},
      {"", {{"X-Request-Id", "mine"}}, {{"X-QVN-App", "desktop-mac"}, {"X-Request-Id", "mine"}}},
  };
  for (const auto& c : cases) {
    Settings settings;
    settings.tenant = c.tenant;
    const HeaderList headers = PlatformClient(settings, std::nullopt).traceHeaders(c.extra);
    for (const auto& [name, value] : c.expectedFixed) {
      EXPECT_EQ(findHeader(headers, name), value) << name;
    }
    // An empty tenant must leave the header out altogether rather than send it with an empty
    // value.
    EXPECT_EQ(findHeader(headers, "X-QVN-Tenant").has_value(), !c.tenant.empty());
    const auto requestId = findHeader(headers, "X-Request-Id");
    ASSERT_TRUE(requestId);
    // Only a generated id has to be 32 hex digits; the id passed in by the caller is kept as it
    // is.
    if (*requestId != "mine") {
      EXPECT_TRUE(std::regex_match(*requestId, hex32)) << *requestId;
    }
    const auto trace = findHeader(headers, "traceparent");
    ASSERT_TRUE(trace);
    // The length is 2 + 1 + 32 + 1 + 16 + 1 + 2 = 55: version, trace id, parent id and flags with
    // three dashes between them.
    EXPECT_EQ(trace->size(), 55u);
    EXPECT_TRUE(std::regex_match(*trace, traceparent)) << *trace;
    // findHeader yields a single value, so a duplicate could go unnoticed there. Counting the
    // entries proves that the caller's id replaces the generated one instead of joining it.
    size_t requestIds = 0;
    for (const auto& header : headers) requestIds += header.first == "X-Request-Id";
    EXPECT_EQ(requestIds, 1u);
  }

  // Both kinds of id go into one set, so 50 rounds must give 100 distinct values. A request id
  // that reused the trace id of the same call would fail too.
  std::set<std::string> seen;
  const PlatformClient client(Settings{}, std::nullopt);
  for (int i = 0; i < 50; ++i) {
    const HeaderList headers = client.traceHeaders();
    EXPECT_TRUE(seen.insert(*findHeader(headers, "X-Request-Id")).second);
    // Skips the three characters "00-" and takes the 32 digits of the trace id.
    EXPECT_TRUE(seen.insert(findHeader(headers, "traceparent")->substr(3, 32)).second);
  }
  EXPECT_EQ(PlatformClient::randomHex(0), "");
  // The argument counts bytes, not digits: 16 bytes give 32 hex digits.
  EXPECT_TRUE(std::regex_match(PlatformClient::randomHex(16), hex32));
}

TEST(ClientCoreTest, RequestsCarryKeyBodyAndHeadersAsAsked) {
  FakePlatform platform;
  platform.on("GET", "/api/v1/conversations/c1", FakeResponse::json({{"id", "c1"}}));
  platform.on("POST", "/api/v1/feedback", FakeResponse::empty());
  platform.on("POST", "/api/v1/auth/device/code",
              FakeResponse::json({{"device_code", "d"},
                                  {"user_code", "u"},
                                  {"verification_uri_complete", "https://example.test/a"}}));
  // A missing key and an empty key are separate rows, and neither may produce an authorization
  // header.
  const std::optional<std::string> noKey;
  const struct {
    const char* name;
    std::optional<std::string> key;
    // Makes the call under test and reports whether it succeeded, so that calls with different
    // result types fit in one table.
    std::function<bool(const PlatformClient&)> run;
    std::string method;
    std::string authorization;  // empty: no header
    bool hasBody;
  } cases[] = {
      {"GET with key", "sk-1", [](auto& c) { return c.conversation("c1").ok(); }, "GET",
       "Bearer sk-1", false},
      {"GET with empty key", "", [](auto& c) { return c.conversation("c1").ok(); }, "GET", "",
       false},
      {"GET without key", noKey, [](auto& c) { return c.conversation("c1").ok(); }, "GET", "",
       false},
      {"POST with key", "sk-2", [](auto& c) { return c.feedback("r", "t", true).ok(); }, "POST",
       "Bearer sk-2", true},
      {"unauthenticated POST holding a key", "sk-3",
       [](auto& c) { return c.startDeviceFlow("Quorvane for Mac on box").ok(); }, "POST", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform.clearRequests();
    const PlatformClient client(settingsFor(platform, "/api/v1", "team-7"), c.key);
    EXPECT_TRUE(c.run(client));
    const auto seen = platform.requests();
    ASSERT_EQ(seen.size(), 1u);
    const auto& request = seen[0];
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.header("authorization"), c.authorization);
    // An absent header also reads as an empty string, so the comparison above can't tell it from
    // one sent without a value. The count can, and it also catches a header sent twice.
    EXPECT_EQ(request.headerCount("authorization"), c.authorization.empty() ? 0u : 1u);
    EXPECT_EQ(request.headerCount("accept"), 1u);
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_EQ(request.header("X-QVN-App"), "desktop-mac");
    EXPECT_EQ(request.header("X-QVN-Tenant"), "team-7");
    EXPECT_EQ(request.header("X-Request-Id").size(), 32u);
    EXPECT_EQ(request.header("traceparent").size(), 55u);
    // In HTTP, Expect: 100-continue lets a client wait for an interim answer before it sends the
    // body; these calls must not ask for one.
    EXPECT_FALSE(request.hasHeader("Expect"));
    // A request without a body must not announce a content type either.
    if (c.hasBody) {
      EXPECT_EQ(request.header("content-type"), "application/json");
      EXPECT_TRUE(request.json().is_object());
    } else {
      EXPECT_FALSE(request.hasHeader("content-type"));
      EXPECT_EQ(request.body, "");
    }
  }
}

// The message is "detail" if that is a string, else "error_description", else a sentence built
// from the call and the status. A 422 whose detail is a list therefore reads "The conversation
// failed (422)."
TEST(ClientCoreTest, RefusalsFollowTheMessageRules) {
  FakePlatform platform;
  const struct {
    const char* name;
    FakeResponse response;
    Code code;
    std::string message;
    std::optional<std::string> requestId;
  } cases[] = {
      {"detail and request id",
       FakeResponse::json({{"detail", "Key revoked."}}, 401).withHeader("X-Request-Id", "req-77"),
       Code::authentication, "Key revoked.", "req-77"},
      {"request id header in other letter case",
       FakeResponse::json({{"detail", "No."}}, 403).withHeader("x-request-id", "req-lower"),
       Code::permission, "No.", "req-lower"},
      {"error_description without detail",
       FakeResponse::json({{"error_description", "Bad grant."}}, 400), Code::validation,
       "Bad grant.", std::nullopt},
      {"detail wins over error_description",
       FakeResponse::json({{"detail", "First."}, {"error_description", "Second."}}, 400),
       Code::validation, "First.", std::nullopt},
      {"detail as a list falls back",
       FakeResponse::json({{"detail", {{{"loc", "body"}, {"msg", "x"}}}}}, 422), Code::validation,
       "The conversation failed (422).", std::nullopt},
      {"detail as an object falls back",
       FakeResponse::json({{"detail", {{"message", "nested"}}}}, 404), Code::notFound,
       "The conversation failed (404).", std::nullopt},
      {"empty body", FakeResponse::empty(500), Code::server, "The conversation failed (500).",
       std::nullopt},
      {"HTML error page", FakeResponse::text("<h1>Bad gateway</h1>", "text/html", 502),
       Code::upstream, "The conversation failed (502).", std::nullopt},
      {"rate limit", FakeResponse::json({{"detail", "Slow down."}}, 429), Code::rateLimit,
       "Slow down.", std::nullopt},
      {"redirect is not followed",
       FakeResponse::json({}, 302).withHeader("Location", "/api/v1/conversations/other"), Code::api,
       "The conversation failed (302).", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform.clearRequests();
    // Registers the same method and path again on each pass, so the test relies on the newest
    // reply being the one served.
    platform.on("GET", "/api/v1/conversations/c1", c.response);
    const auto result = clientFor(platform).conversation("c1");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, c.code);
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(result.error().status, c.response.status);
    EXPECT_EQ(result.error().requestId, c.requestId);
    // One request per call shows that a 429, 500 or 502 is not retried and that the 302 is not
    // followed to its Location.
    EXPECT_EQ(platform.requests().size(), 1u);
  }
}

// models() has to parse its answer, so HTML with status 200 is an error that still carries the
// 200. feedback() and logActivity() need only the success status, so an empty 204 and a plain "OK"
// both pass.
TEST(ClientCoreTest, SuccessWithoutJsonIsAnErrorOnlyWhereTheAnswerIsRead) {
  FakePlatform platform;
  platform.on("GET", "/api/v1/models", FakeResponse::text("<html>hi</html>", "text/html"));
  platform.on("POST", "/api/v1/feedback", FakeResponse::empty(204));
  platform.on("POST", "/api/v1/usage/activity", FakeResponse::text("OK", "text/plain"));
  const PlatformClient client = clientFor(platform);
  const auto models = client.models();
  ASSERT_FALSE(models);
  EXPECT_EQ(models.error(),
            PlatformError::local(Code::api,
                                 "The catalogue got an answer that did not come from the "
                                 "platform. Check the address in Settings.",
                                 200));
  EXPECT_TRUE(client.feedback("r", "t", false));
  EXPECT_TRUE(client.logActivity({nlohmann::json{{"kind", "x"}}}));
}

TEST(ClientCoreTest, TransportFailuresGetTheirExactWords) {
  const std::string unreachable =
      "The router could not be reached. Check the connection and the address in Settings.";
  const std::string tooLong =
      "The router took too long to answer. Check the connection and try again.";

  {
    SCOPED_TRACE("refused port");
    const auto result = PlatformClient(testing::settingsAt(testing::closedAddress()), "k").models();
    ASSERT_FALSE(result);
    // The expected error is built without a status because no HTTP answer arrived. Comparing whole
    // errors checks that along with the code and the text.
    EXPECT_EQ(result.error(), PlatformError::local(Code::network, unreachable));
  }
  {
    SCOPED_TRACE("idle time-out");
    FakePlatform platform;
    // The reply is held back for 5 s against a limit of 150 ms, so the client gives up long before
    // it could arrive.
    platform.on("GET", "/api/v1/models", FakeResponse::json({{"items", {}}}).after(5s));
    const auto result = clientFor(platform, "k", "/api/v1", testing::callTimeout(150ms)).models();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), PlatformError::local(Code::network, tooLong));
  }
  // An empty reply and a banner from another protocol must end in the same error: the peer was
  // reached but gave no HTTP response.
  for (const std::string& reply : {std::string(), std::string("SSH-2.0-Other\r\n")}) {
    SCOPED_TRACE("no HTTP answer: " + reply);
    testing::RawReplyServer peer(reply);
    const auto result = PlatformClient(testing::settingsAt(peer.baseUrl()), "k").models();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              PlatformError::local(Code::network, "The catalogue produced no response."));
  }
  {
    SCOPED_TRACE("cancelled");
    FakePlatform platform;
    platform.on("GET", "/api/v1/models", FakeResponse::json({{"items", {}}}).after(10s));
    std::stop_source stop;
    // Declared after platform and stop, which it uses by reference. Locals are destroyed in
    // reverse order, so the jthread joins before either goes away, even when an ASSERT leaves the
    // block early.
    std::jthread stopper([&] {
      // Stops only once the request has reached the fake, so a call in progress is cancelled
      // rather than one not yet begun. The 5 s bound keeps the thread from waiting forever, and
      // the 10 s reply leaves time for the stop to win.
      platform.waitForRequests(1, 5s);
      stop.request_stop();
    });
    const auto result =
        clientFor(platform, "k", "/api/v1", testing::stoppedBy(stop.get_token())).models();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), PlatformError::local(Code::cancelled, "Stopped."));
  }
}

TEST(ClientCoreTest, UnusableAddressesSendNothing) {
  FakePlatform platform;
  const std::string port = std::to_string(platform.port());
  // Two addresses carry the fake's own port, so a request sent in spite of the bad scheme or the
  // space in the path could show up there. The literals are wrapped in std::string because a
  // braced list in a range-for needs elements of one type.
  for (const std::string& address :
       {"ftp://127.0.0.1:" + port, std::string("not a url"), std::string("http://"),
        std::string("file:///etc/passwd"), std::string("javascript:alert(1)"),
        "http://127.0.0.1:" + port + "/a b"}) {
    SCOPED_TRACE(address);
    const PlatformClient client(testing::settingsAt(address), "k");
    const auto models = client.models();
    ASSERT_FALSE(models);
    EXPECT_EQ(models.error(), PlatformClient::unusableAddress());
    EXPECT_EQ(models.error().message, "The router address is not a valid URL.");
    // Calls other than models() must refuse the address as well, including the one that polls the
    // device flow.
    EXPECT_FALSE(client.describeToken("t"));
    EXPECT_FALSE(client.pollDeviceFlow("d"));
  }
  // Checked once after the loop, as the requests are not cleared in between: no address may have
  // led to one.
  EXPECT_TRUE(platform.requests().empty());
}

}  // namespace
}  // namespace qvn
