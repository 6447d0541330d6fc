/*
 * Pins down how PlatformError values are built from an HTTP status, a transport failure or a
 * caught exception, and what can be read from them afterwards. The code is the hinge: each factory
 * settles on one, and action() is then expected to follow from it. Errors that never had an HTTP
 * answer carry status 0 and no request id. The last test covers equality and the text form of the
 * codes, which the first three tests and their failure messages lean on.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "qvnkit/client/PlatformError.h"

namespace qvn {
namespace {

using Code = PlatformError::Code;

// The table sets each specially mapped status beside its neighbours, so a range that grows or
// shrinks by one shows up. For example 429 is rateLimit while 428 and 430 are api, and 502 to 504
// are upstream while 501 and 505 are server. Status 0 means network, but -1 falls to api, and 600
// still counts as server, so the server range is not cut off at 599.
TEST(PlatformErrorTest, StatusMapsToCode) {
  const struct {
    int status;
    Code code;
  } cases[] = {
      {0, Code::network},
      {200, Code::api},
      {204, Code::api},
      {302, Code::api},
      {-1, Code::api},
      {400, Code::validation},
      {401, Code::authentication},
      {402, Code::api},
      {403, Code::permission},
      {404, Code::notFound},
      {405, Code::api},
      {412, Code::api},
      {413, Code::validation},
      {414, Code::api},
      {422, Code::validation},
      {428, Code::api},
      {429, Code::rateLimit},
      {430, Code::api},
      {499, Code::api},
      {500, Code::server},
      {501, Code::server},
      {502, Code::upstream},
      {503, Code::upstream},
      {504, Code::upstream},
      {505, Code::server},
      {599, Code::server},
      {600, Code::server},
  };
  for (const auto& c : cases) {
    const PlatformError error = PlatformError::forStatus(c.status, "said", std::string("req-1"));
    EXPECT_EQ(error.code, c.code) << c.status;
    EXPECT_EQ(error.status, c.status);
    EXPECT_EQ(error.message, "said");
    EXPECT_EQ(error.requestId, "req-1");
  }
  // Without the third argument the request id is absent, which is not the same as an empty string.
  EXPECT_EQ(PlatformError::forStatus(404, "gone").requestId, std::nullopt);
}

TEST(PlatformErrorTest, ActionFollowsCode) {
  const struct {
    Code code;
    std::optional<std::string> action;
  } cases[] = {
      {Code::network, "Try again"},
      {Code::rateLimit, "Try again"},
      {Code::upstream, "Try again"},
      {Code::server, "Try again"},
      {Code::authentication, "Open Settings"},
      {Code::permission, std::nullopt},
      {Code::notFound, std::nullopt},
      {Code::validation, std::nullopt},
      {Code::api, std::nullopt},
      {Code::cancelled, std::nullopt},
  };
  for (const auto& c : cases) {
    // Built through local(), so no status is involved and the code alone has to decide the action.
    EXPECT_EQ(PlatformError::local(c.code, "m").action(), c.action) << toString(c.code);
  }
}

// The second argument names the operation. It shows up only in the noResponse sentence; the
// timeout and unreachable texts have fixed wording. A cancelled call offers no action, since the
// user stopped it.
TEST(PlatformErrorTest, TransportFailuresGetTheirSentences) {
  const struct {
    TransportFailure failure;
    Code code;
    std::string message;
    std::optional<std::string> action;
  } cases[] = {
      {TransportFailure::cancelled, Code::cancelled, "Stopped.", std::nullopt},
      {TransportFailure::timedOut, Code::network,
       "The router took too long to answer. Check the connection and try again.", "Try again"},
      {TransportFailure::unreachable, Code::network,
       "The router could not be reached. Check the connection and the address in Settings.",
       "Try again"},
      {TransportFailure::noResponse, Code::network, "Sign-in produced no response.", "Try again"},
  };
  for (const auto& c : cases) {
    const PlatformError error = PlatformError::fromTransport(c.failure, "Sign-in");
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.status, 0);
    EXPECT_EQ(error.requestId, std::nullopt);
    EXPECT_EQ(error.action(), c.action);
    EXPECT_EQ(error.errorDescription(), c.message);
  }
}

TEST(PlatformErrorTest, ExplainKeepsPlatformErrorsAndWordsOthers) {
  const PlatformError upstream = PlatformError::forStatus(503, "busy", std::string("r-9"));
  // Whole-value comparison: status, message and request id must survive the trip through the
  // exception pointer, not just the code.
  EXPECT_EQ(PlatformError::explain(std::make_exception_ptr(upstream)), upstream);

  // A foreign std::exception becomes an api error whose message is its what() text.
  const PlatformError other =
      PlatformError::explain(std::make_exception_ptr(std::runtime_error("bad json here")));
  EXPECT_EQ(other.code, Code::api);
  EXPECT_EQ(other.message, "bad json here");
  EXPECT_EQ(other.status, 0);
  EXPECT_EQ(other.action(), std::nullopt);

  // A thrown int has no what() to quote, so only the code is pinned here.
  EXPECT_EQ(PlatformError::explain(std::make_exception_ptr(42)).code, Code::api);
}

TEST(PlatformErrorTest, EqualityAndCodeNames) {
  PlatformError a = PlatformError::forStatus(500, "x", std::string("1"));
  PlatformError b = a;
  EXPECT_EQ(a, b);
  // The copy differs in nothing but the request id, which proves that the id takes part in
  // equality.
  b.requestId = "2";
  EXPECT_NE(a, b);

  for (Code code :
       {Code::network, Code::authentication, Code::permission, Code::notFound, Code::rateLimit,
        Code::validation, Code::upstream, Code::server, Code::api, Code::cancelled}) {
    // Every name written by toString must be readable again; a new code belongs in this list too.
    EXPECT_EQ(platformErrorCodeFromString(toString(code)), code);
  }
  EXPECT_EQ(toString(Code::rateLimit), "rateLimit");
  // Names match exactly and with case: near misses and the empty string give nullopt instead of a
  // fallback code.
  for (const char* other : {"rate_limit", "RateLimit", "ratelimit", "", "notfound"}) {
    EXPECT_EQ(platformErrorCodeFromString(other), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace qvn
