/*
 * Checks conversation headers and their turns, first as the platform sends them and then in the
 * local stored form. fromRaw replaces unusable values with defaults and accepts only certain
 * roles, whereas fromJson keeps a stored role unchanged and refuses required fields that are
 * missing or mistyped. The date form is passed to both toJson and fromJson and has to be the same
 * on both sides, since a reader refuses the other form.
 */
#include <gtest/gtest.h>

#include <functional>

#include "qvnkit/core/RemoteConversation.h"
#include "qvnkit/core/RemoteTurn.h"

#include "core/CodingCases.h"

namespace qvn {
namespace {

using nlohmann::json;

TEST(RemoteConversation, ReadsHeaders) {
  struct Case {
    const char* name;
    const char* raw;
    std::function<void(RemoteConversation&)> expect;  // changes to an empty object's header
  };
  // An id may be a number, and 42 and 42.0 both give "42", so the same conversation keeps one id
  // however the number is written. Turns are truncated towards zero, -2.5 to -2. The 1e19 would
  // fit an unsigned 64-bit integer but not a signed one, so it is dropped. An empty client is a
  // real value and is not replaced by the default.
  const Case cases[] = {
      {"empty object", "{}", [](RemoteConversation&) {}},
      {"complete",
       R"({"id": "c1", "title": "Plans", "client": "desktop-mac", "turns": 4,
           "last_target": "m", "created_at": 1700000000.5, "updated_at": 1700000100})",
       [](RemoteConversation& c) {
         c.id = "c1", c.title = "Plans", c.client = "desktop-mac", c.turns = 4;
         c.lastTarget = "m", c.createdAt = instantFromUnixSeconds(1700000000.5);
         c.updatedAt = instantFromUnixSeconds(1700000100);
       }},
      {"numeric id in text form", R"({"id": 42})", [](RemoteConversation& c) { c.id = "42"; }},
      {"fractional id", R"({"id": 42.0})", [](RemoteConversation& c) { c.id = "42"; }},
      {"null id", R"({"id": null})", [](RemoteConversation&) {}},
      {"numeric title", R"({"title": 5})", [](RemoteConversation&) {}},
      {"null title", R"({"title": null})", [](RemoteConversation&) {}},
      {"empty client stays", R"({"client": ""})", [](RemoteConversation& c) { c.client = ""; }},
      {"turns truncated", R"({"turns": 3.9})", [](RemoteConversation& c) { c.turns = 3; }},
      {"negative turns truncated", R"({"turns": -2.5})",
       [](RemoteConversation& c) { c.turns = -2; }},
      {"turns as digits", R"({"turns": "3"})", [](RemoteConversation&) {}},
      {"turns beyond range", R"({"turns": 1e19})", [](RemoteConversation&) {}},
      {"date string", R"({"created_at": "2024-01-01T00:00:00Z"})", [](RemoteConversation&) {}},
      {"camel-case key is not read", R"({"lastTarget": "m"})", [](RemoteConversation&) {}},
      {"not an object", R"(["c1"])", [](RemoteConversation&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected header and the one read are built separately, so the default times must be
    // fixed values; a default of the current time would make these comparisons fail.
    RemoteConversation expected;
    c.expect(expected);
    EXPECT_EQ(RemoteConversation::fromRaw(json::parse(c.raw)), expected);
  }
}

TEST(RemoteTurn, ReadsTurns) {
  struct Case {
    const char* name;
    const char* raw;
    std::function<void(RemoteTurn&)> expect;  // changes to an empty object's turn
  };
  // Roles are compared exactly, without trimming or folding case, so "Assistant" and "assistant "
  // end up with the same role as an empty object. A cost of 0 is kept as a known cost, distinct
  // from no cost at all, while the string "0.5" counts as none.
  const Case cases[] = {
      {"empty object", "{}", [](RemoteTurn&) {}},
      {"complete",
       R"({"seq": 3, "role": "assistant", "content": "Hi", "target": "m", "request_id": "r",
           "cost_usd": 0.25, "created_at": 1700000000.5})",
       [](RemoteTurn& t) {
         t.seq = 3, t.role = "assistant", t.content = "Hi", t.target = "m", t.requestId = "r";
         t.costUsd = 0.25, t.createdAt = instantFromUnixSeconds(1700000000.5);
       }},
      {"role in another case", R"({"role": "Assistant"})", [](RemoteTurn&) {}},
      {"role with a space", R"({"role": "assistant "})", [](RemoteTurn&) {}},
      {"other role", R"({"role": "system"})", [](RemoteTurn&) {}},
      {"numeric role", R"({"role": 1})", [](RemoteTurn&) {}},
      {"cost 0 is present", R"({"cost_usd": 0})", [](RemoteTurn& t) { t.costUsd = 0.0; }},
      {"cost as a string", R"({"cost_usd": "0.5"})", [](RemoteTurn&) {}},
      {"seq as digits", R"({"seq": "3"})", [](RemoteTurn&) {}},
      {"null content", R"({"content": null})", [](RemoteTurn&) {}},
      {"not an object", "null", [](RemoteTurn&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteTurn expected;
    c.expect(expected);
    EXPECT_EQ(RemoteTurn::fromRaw(json::parse(c.raw)), expected);
  }
  // Two turns with the same seq but different content share an id, yet are not equal: the id tells
  // which turn it is, and equality tells whether it has changed.
  RemoteTurn a = RemoteTurn::fromRaw(json::parse(R"({"seq": 5, "content": "a"})"));
  RemoteTurn b = RemoteTurn::fromRaw(json::parse(R"({"seq": 5, "content": "b"})"));
  EXPECT_EQ(a.id(), b.id());
  EXPECT_NE(a, b);
  // Guards the difference between a free turn and one whose cost is unknown.
  EXPECT_NE(RemoteTurn{}, RemoteTurn{.costUsd = 0.0});
}

TEST(WorkspaceConversation, LocalCoding) {
  const DateForm form = DateForm::referenceSeconds;
  RemoteConversation conversation{"c",
                                  "T",
                                  "desktop-mac",
                                  4,
                                  "m",
                                  instantFromUnixSeconds(1700000000.5),
                                  instantFromUnixSeconds(1700000001)};
  // The default header is included so that a header without its optional values also survives the
  // trip.
  for (const RemoteConversation& c : {conversation, RemoteConversation{}}) {
    test::expectRoundTrip(
        c, [&](const RemoteConversation& r) { return r.toJson(form); },
        [&](const json& j) { return RemoteConversation::fromJson(j, form); });
  }
  // A null client is still readable, but turns must be present and a number. A numeric title,
  // which fromRaw quietly ignores, is refused here.
  test::expectSpoils(conversation.toJson(form),
                     {
                         {"client null", [](json& j) { j["client"] = nullptr; }, true},
                         {"no turns", [](json& j) { j.erase("turns"); }, false},
                         {"turns null", [](json& j) { j["turns"] = nullptr; }, false},
                         {"title as number", [](json& j) { j["title"] = 1; }, false},
                         {"no updatedAt", [](json& j) { j.erase("updatedAt"); }, false},
                     },
                     [&](const json& j) { return RemoteConversation::fromJson(j, form); });

  // "system" is chosen on purpose: fromRaw would replace this role, so the round trip shows that
  // fromJson does not apply that rule. The fields not named here keep their defaults.
  RemoteTurn bare{.seq = 2, .role = "system", .content = "x"};
  // A stored role is kept as it is, without the platform reader's rule.
  test::expectRoundTrip(
      bare, [&](const RemoteTurn& r) { return r.toJson(form); },
      [&](const json& j) { return RemoteTurn::fromJson(j, form); });
  json encoded = bare.toJson(form);
  // The exact size together with the four names below proves that target, request id and cost are
  // left out when absent, not written as null.
  EXPECT_EQ(encoded.size(), 4u);
  for (const char* key : {"seq", "role", "content", "createdAt"})
    EXPECT_TRUE(encoded.contains(key));
  // A cost of 0.0 must be written and come back as present. The time lies before 2001, so in the
  // numeric form it is negative: 7 - 978307200 = -978307193.
  RemoteTurn full{3, "assistant", "y", "m", "r", 0.0, instantFromUnixSeconds(7)};
  test::expectRoundTrip(
      full, [&](const RemoteTurn& r) { return r.toJson(form); },
      [&](const json& j) { return RemoteTurn::fromJson(j, form); });
  // Numbers in text form are refused for both cost and seq; the raw reader would instead fall back
  // to the default.
  test::expectSpoils(full.toJson(form),
                     {
                         {"no role", [](json& j) { j.erase("role"); }, false},
                         {"cost as text", [](json& j) { j["costUsd"] = "0"; }, false},
                         {"seq as text", [](json& j) { j["seq"] = "3"; }, false},
                     },
                     [&](const json& j) { return RemoteTurn::fromJson(j, form); });
}

}  // namespace
}  // namespace qvn
