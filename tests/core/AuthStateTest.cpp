/*
 * Checks what AuthState shows to the user and how it is stored as JSON. label() picks a display
 * text from the workspace or the user and must never reveal the key. toJson() and fromJson() have
 * to be called with the same DateForm, since that decides whether signedInAt is text or a number;
 * left out, it is ISO text. Decoding either yields a full state or nothing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qvnkit/core/AuthState.h"

#include "core/CodingCases.h"

namespace qvn {
namespace {

using nlohmann::json;

// The moment 2023-11-14T22:13:20Z, a whole second, so it comes through the ISO form unchanged.
const Instant signedIn = instantFromUnixSeconds(1700000000);

// The order is workspace name, then e-mail, then a fixed text. Presence decides, not content: an
// empty workspace name gives an empty label and does not fall through to the e-mail.
TEST(AuthState, Label) {
  struct Case {
    const char* name;
    std::optional<AuthState::Workspace> workspace;
    std::optional<AuthState::User> user;
    std::string expected;
  };
  const Case cases[] = {
      {"workspace name", AuthState::Workspace{"w", "Acme", "team"},
       AuthState::User{"a@b.example", "A"}, "Acme"},
      {"empty workspace name", AuthState::Workspace{"w", "", "team"},
       AuthState::User{"a@b.example", "A"}, ""},
      {"user e-mail", std::nullopt, AuthState::User{"a@b.example", "A"}, "a@b.example"},
      {"empty e-mail", std::nullopt, AuthState::User{"", "A"}, ""},
      {"neither", std::nullopt, std::nullopt, "Signed in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AuthState state{
        .apiKey = "qvn-secret", .workspace = c.workspace, .user = c.user, .signedInAt = signedIn};
    EXPECT_EQ(state.label(), c.expected);
    // Holds for each case, including the one where neither workspace nor user is there to be
    // shown.
    EXPECT_EQ(state.label().find("qvn-secret"), std::string::npos);
  }
}

// Optional fields without a value leave no key behind, not even a null. The exact comparison would
// also catch an additional key.
TEST(AuthState, CodingWritesPresentFieldsOnly) {
  AuthState minimal{.apiKey = "k", .signedInAt = signedIn};
  EXPECT_EQ(minimal.toJson(),
            json::parse(R"({"apiKey": "k", "signedInAt": "2023-11-14T22:13:20Z"})"));

  AuthState full{.apiKey = "k",
                 .keyId = "kid",
                 .workspace = AuthState::Workspace{"w1", "Acme", "team"},
                 .user = AuthState::User{"a@b.example", "Ann"},
                 .edition = "pro",
                 .signedInAt = signedIn};
  EXPECT_EQ(full.toJson(), json::parse(R"({
    "apiKey": "k", "keyId": "kid", "workspace": {"id": "w1", "name": "Acme", "plan": "team"},
    "user": {"email": "a@b.example", "name": "Ann"}, "edition": "pro",
    "signedInAt": "2023-11-14T22:13:20Z"})"));

  for (const AuthState& state : {minimal, full}) {
    // Each state has to survive both date forms, with writer and reader using the same one.
    for (DateForm form : {DateForm::iso8601, DateForm::referenceSeconds}) {
      test::expectRoundTrip(
          state, [&](const AuthState& r) { return r.toJson(form); },
          [&](const json& j) { return AuthState::fromJson(j, form); });
    }
  }
}

// ISO text is written in whole seconds, so 1700000000.5 comes back as 1700000000. Code that
// compares a stored state with the one in memory must reckon with this difference.
TEST(AuthState, FractionOfASecondDoesNotSurviveIsoText) {
  AuthState fractional{.apiKey = "k", .signedInAt = instantFromUnixSeconds(1700000000.5)};
  std::optional<AuthState> back = AuthState::fromJson(fractional.toJson());
  ASSERT_TRUE(back);
  EXPECT_NE(*back, fractional);
  EXPECT_EQ(back->signedInAt, signedIn);
}

// Optional fields may be null or absent, and unknown keys are ignored. A present field of the
// wrong type, or a workspace or user lacking a part, refuses the whole state instead of dropping
// that field. The number 721692800 is the same sign-in moment in reference seconds, yet it is
// refused because the default form expects text; a fraction in that text is refused too.
TEST(AuthState, DecodingRefusals) {
  const json good = json::parse(R"({
    "apiKey": "k", "keyId": "kid", "workspace": {"id": "w1", "name": "Acme", "plan": "team"},
    "user": {"email": "a@b.example", "name": "Ann"}, "edition": "pro",
    "signedInAt": "2023-11-14T22:13:20Z"})");
  test::expectSpoils(
      good,
      {
          {"unchanged", [](json&) {}, true},
          {"extra keys",
           [](json& j) {
             j["other"] = {1, 2};
           },
           true},
          {"keyId null", [](json& j) { j["keyId"] = nullptr; }, true},
          {"keyId absent", [](json& j) { j.erase("keyId"); }, true},
          {"workspace null", [](json& j) { j["workspace"] = nullptr; }, true},
          {"no signedInAt", [](json& j) { j.erase("signedInAt"); }, false},
          {"signedInAt as a number", [](json& j) { j["signedInAt"] = 721692800; }, false},
          {"signedInAt with a fraction",
           [](json& j) { j["signedInAt"] = "2023-11-14T22:13:20.5Z"; }, false},
          {"no apiKey", [](json& j) { j.erase("apiKey"); }, false},
          {"apiKey as a number", [](json& j) { j["apiKey"] = 5; }, false},
          {"workspace without plan", [](json& j) { j["workspace"].erase("plan"); }, false},
          {"workspace as a string", [](json& j) { j["workspace"] = "Acme"; }, false},
          {"user without email", [](json& j) { j["user"].erase("email"); }, false},
          {"edition as a number", [](json& j) { j["edition"] = 2; }, false},
          {"not an object", [](json& j) { j = "k"; }, false},
      },
      [](const json& j) { return AuthState::fromJson(j); });
  // The table only shows that null is accepted; this shows that it gives the same state as a
  // missing key.
  std::optional<AuthState> withNull = AuthState::fromJson(
      json::parse(R"({"apiKey": "k", "keyId": null, "signedInAt": "2023-11-14T22:13:20Z"})"));
  std::optional<AuthState> without =
      AuthState::fromJson(json::parse(R"({"apiKey": "k", "signedInAt": "2023-11-14T22:13:20Z"})"));
  ASSERT_TRUE(withNull && without);
  EXPECT_EQ(*withNull, *without);
  EXPECT_EQ(withNull->keyId, std::nullopt);
}

}  // namespace
}  // namespace qvn
