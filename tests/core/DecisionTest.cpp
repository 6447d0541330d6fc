/*
 * Checks the two ways a decision is built from JSON, and the one-line text made from it. The
 * router's metadata is read leniently: a missing or ill-typed key falls back to a stream value or
 * a default, and the rest is still used. The local form written by toJson is read strictly: a
 * missing required key or a wrong type makes fromJson refuse the whole record. The conversation
 * record has a lenient reader of its own, which also gets direct tests. Most cases are table rows
 * compared with a complete expected object, so an unexpected change in another field fails as
 * well.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "qvnkit/core/Decision.h"
#include "qvnkit/core/Format.h"

#include "core/CodingCases.h"

namespace qvn {
namespace {

using nlohmann::json;

// Typed as an optional string so that table rows and calls can pass it wherever a stream value or
// trace id may be absent.
const std::optional<std::string> none;

TEST(Decision, ReadsRouterMetadata) {
  const json complete = json::parse(R"({
    "request_id": "req-1", "target": "claude-x", "confidence": 0.875, "cost_usd": 0.002,
    "latency_ms": 850, "fallback": false, "fallback_from": ["a"], "provider": "anthro",
    "tokens_saved": 12.7,
    "conversation": {"id": "c1", "new": true, "topic_shift": 1, "resumed": false, "idle_s": 30.5,
      "turns": 4.9, "remembered": [{"kind": "pref", "content": "tea"}, {"content": ""}],
      "forgot": [3, "x", 2.5], "memories_used": 2, "memory": false}
  })");
  // The metadata carries its own request id and target, so both stream values must lose. The trace
  // id has no key in this JSON and comes from the last argument.
  Decision d = Decision::fromMeta(complete, "stream-req", "stream-target", "trace-9");
  EXPECT_EQ(d.requestId, "req-1");
  EXPECT_EQ(d.traceId, "trace-9");
  EXPECT_EQ(d.target, "claude-x");
  EXPECT_EQ(d.confidence, 0.875);
  EXPECT_EQ(d.costUsd, 0.002);
  EXPECT_EQ(d.latencyMs, 850.0);
  // The "fallback" key says false, yet the non-empty "fallback_from" list is enough to set the
  // flag.
  EXPECT_TRUE(d.fallback);
  EXPECT_EQ(d.provider, "anthro");
  // Fractions are cut off, not rounded: 12.7 becomes 12, and 4.9 turns become 4 below.
  EXPECT_EQ(d.tokensSaved, 12);
  ASSERT_TRUE(d.conversation);
  // Shows the lenient conversions at work: topic_shift 1 reads as true, a remembered entry without
  // a kind gets "note", and the numbers 3 and 2.5 in the forgot list become the texts "3" and
  // "2.5".
  ConversationInfo expected{
      "c1", true, true, false, 30.5, 4, {{"pref", "tea"}, {"note", ""}}, {"3", "x", "2.5"},
      2,    false};
  EXPECT_EQ(*d.conversation, expected);
}

TEST(Decision, MissingAndIllTypedKeysTakeTheirDefaults) {
  struct Case {
    const char* name;
    json meta;
    std::optional<std::string> streamRequestId;
    std::optional<std::string> streamTarget;
    Decision expected;
  };
  Decision bare;
  bare.target = "auto";
  // Copies the default decision before changing it, so a row names just the fields that differ and
  // no row affects the next.
  auto with = [&](auto change) {
    Decision d = bare;
    change(d);
    return d;
  };
  // An empty string in the metadata is a present value and beats the stream, while null or a wrong
  // type counts as absent and lets the stream value through. For tokens saved, the sign is judged
  // before the fraction is cut: 0 and -5 give no value, but 0.5 is positive and gives 0. The value
  // 1e30 fits no 64-bit integer and is dropped. A conversation needs a non-empty string id, or
  // none is recorded.
  const Case cases[] = {
      {"empty object, no stream values", json::object(), none, none, bare},
      {"empty object with stream values", json::object(), "R", "T",
       with([](Decision& d) { d.requestId = "R", d.target = "T"; })},
      {"not an object", json::array({1}), "R", "T",
       with([](Decision& d) { d.requestId = "R", d.target = "T"; })},
      {"empty strings win over the stream", json::parse(R"({"request_id": "", "target": ""})"), "R",
       "T", with([](Decision& d) { d.target = ""; })},
      {"numeric request id is ignored", json::parse(R"({"request_id": 5})"), "R", none,
       with([](Decision& d) { d.requestId = "R"; })},
      {"nulls read as absent",
       json::parse(R"({"request_id": null, "target": null, "confidence": null, "cost_usd": null,
                       "fallback": null, "provider": null, "conversation": null})"),
       none, none, bare},
      {"fallback from a non-empty list",
       json::parse(R"({"fallback": false, "fallback_from": [1]})"), none, none,
       with([](Decision& d) { d.fallback = true; })},
      {"empty fallback list", json::parse(R"({"fallback_from": []})"), none, none, bare},
      {"fallback list not an array", json::parse(R"({"fallback_from": "a"})"), none, none, bare},
      {"fallback as the number 1", json::parse(R"({"fallback": 1})"), none, none,
       with([](Decision& d) { d.fallback = true; })},
      {"empty provider", json::parse(R"({"provider": ""})"), none, none, bare},
      {"provider not a string", json::parse(R"({"provider": 3})"), none, none, bare},
      {"tokens saved 0", json::parse(R"({"tokens_saved": 0})"), none, none, bare},
      {"tokens saved negative", json::parse(R"({"tokens_saved": -5})"), none, none, bare},
      {"tokens saved below one", json::parse(R"({"tokens_saved": 0.5})"), none, none,
       with([](Decision& d) { d.tokensSaved = 0; })},
      {"tokens saved beyond range", json::parse(R"({"tokens_saved": 1e30})"), none, none, bare},
      {"numeric strings are not numbers",
       json::parse(R"({"confidence": "0.9", "cost_usd": "1", "latency_ms": "2"})"), none, none,
       bare},
      {"confidence is not clamped", json::parse(R"({"confidence": 1.7})"), none, none,
       with([](Decision& d) { d.confidence = 1.7; })},
      {"conversation without id", json::parse(R"({"conversation": {"new": true}})"), none, none,
       bare},
      {"conversation with empty id", json::parse(R"({"conversation": {"id": ""}})"), none, none,
       bare},
      {"conversation with numeric id", json::parse(R"({"conversation": {"id": 7}})"), none, none,
       bare},
      {"conversation with id alone", json::parse(R"({"conversation": {"id": "c"}})"), none, none,
       with([](Decision& d) { d.conversation = ConversationInfo{.id = "c"}; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decision::fromMeta(c.meta, c.streamRequestId, c.streamTarget, none), c.expected);
  }
}

TEST(ConversationInfo, ReaderRefusesAllButObjectsWithAnId) {
  // The empty object is of the right type but lacks an id, so it is refused along with the
  // non-objects.
  const json values[] = {json(nullptr), json::array(), json("c1"), json(3), json::object()};
  for (const json& value : values) {
    SCOPED_TRACE(value.dump());
    EXPECT_EQ(ConversationInfo::fromRaw(&value), std::nullopt);
  }
  // A null pointer stands for an absent key and is a different input from the pointer to a JSON
  // null in the loop. Both must give no record.
  EXPECT_EQ(ConversationInfo::fromRaw(nullptr), std::nullopt);

  // Defaults of an id-only record: memory on, nothing remembered.
  const json idOnly = json::parse(R"({"id": "c"})");
  std::optional<ConversationInfo> info = ConversationInfo::fromRaw(&idOnly);
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->isNew || info->topicShift || info->resumed);
  EXPECT_EQ(info->idleS, std::nullopt);
  EXPECT_EQ(info->turns, std::nullopt);
  EXPECT_TRUE(info->remembered.empty() && info->forgot.empty());
  EXPECT_EQ(info->memoriesUsed, 0);
  EXPECT_TRUE(info->memory);

  // One string among the remembered objects spoils the whole list; "memory" only as a boolean.
  const json mixed = json::parse(
      R"({"id": "c", "remembered": [{"kind": "a", "content": "b"}, "x"], "memory": "no",
          "forgot": "x", "turns": "3", "memories_used": -2.7})");
  // Ill-typed optional parts do not cost the record itself, since the id is good. "no" is not a
  // boolean, so memory keeps its default of true, the text "3" gives no turns, and -2.7 is cut
  // toward zero to -2.
  info = ConversationInfo::fromRaw(&mixed);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->remembered.empty());
  EXPECT_TRUE(info->forgot.empty());
  EXPECT_TRUE(info->memory);
  EXPECT_EQ(info->turns, std::nullopt);
  EXPECT_EQ(info->memoriesUsed, -2);
}

TEST(Decision, Summary) {
  // The separator is a middle dot with a space on either side. It stands between parts that are
  // present, so an absent part must not leave a doubled or trailing dot.
  const std::string dot = " \u00B7 ";
  struct Case {
    const char* name;
    Decision decision;
    std::string expected;
  };
  // The expected cost and latency in the first row come from Format itself, so that row checks
  // order and joining, not number layout. Confidence is multiplied by 100 and then rounded: 0.874
  // gives 87, 0.875 gives 87.5 and so 88. With -0.001 the result is -0.1, which rounds to zero and
  // must lose its sign.
  const Case cases[] = {
      {"every part",
       {.requestId = "r",
        .target = "T",
        .confidence = 0.5,
        .costUsd = 0.002,
        .latencyMs = 850,
        .fallback = true},
       "T" + dot + "50%" + dot + Format::usd(0.002) + dot + Format::ms(850) + dot + "fallback"},
      {"two parts only", {.target = "T", .confidence = 0.874}, "T" + dot + "87%"},
      {"halves round away from zero", {.target = "T", .confidence = 0.875}, "T" + dot + "88%"},
      {"zero", {.target = "T", .confidence = 0}, "T" + dot + "0%"},
      {"small negative is not minus zero", {.target = "T", .confidence = -0.001}, "T" + dot + "0%"},
      {"not clamped", {.target = "T", .confidence = 1.5}, "T" + dot + "150%"},
      {"provider, savings and conversation stay out",
       {.target = "T",
        .confidence = 1,
        .latencyMs = 1500,
        .provider = "p",
        .tokensSaved = 3,
        .conversation = ConversationInfo{.id = "c"}},
       "T" + dot + "100%" + dot + "1.5 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.decision.summary(), c.expected);
  }
  // A percentage beyond every integer still gives a text.
  Decision huge{.target = "T", .confidence = 1e300};
  // The exact digits are left open. What counts is that rounding 1e302 does not go through an
  // integer type that cannot hold it.
  EXPECT_TRUE(huge.summary().ends_with("%"));
}

TEST(Decision, LocalCodingRoundTripsAndLeavesOutAbsentOptionals) {
  Decision full{.requestId = "r",
                .traceId = "t",
                .target = "m",
                .confidence = 0.25,
                .costUsd = 0,
                .latencyMs = 12.5,
                .fallback = true,
                .provider = "p",
                .tokensSaved = 9,
                .conversation = ConversationInfo{
                    "c", true, false, true, 1.5, 3, {{"k", "v"}}, {"x"}, 2, false}};
  Decision bare{.requestId = "", .target = "auto"};
  // One record has every optional set and the other has none, so both the written and the left-out
  // form of each optional are covered. The helper also searches the text for "null", so no value
  // in these records may contain that word.
  for (const Decision& d : {full, bare}) {
    test::expectRoundTrip(
        d, [](const Decision& r) { return r.toJson(); },
        [](const json& j) { return Decision::fromJson(j); });
  }
  json encoded = bare.toJson();
  // Comparing the whole object proves that absent optionals leave no key behind, while confidence
  // and fallback are written even at their defaults.
  EXPECT_EQ(encoded, json::parse(
                         R"({"requestId": "", "target": "auto", "confidence": 0.0,
                             "fallback": false})"));
  // A round trip alone would pass under any key name used by both directions. This pins the stored
  // name "new" for the field isNew.
  EXPECT_EQ(full.toJson()["conversation"]["new"], true);
}

TEST(Decision, LocalCodingRefusals) {
  // The starting record holds a conversation so that the later rows can damage nested keys as well
  // as top-level ones.
  const json good =
      Decision{.requestId = "r", .target = "m", .conversation = ConversationInfo{.id = "c"}}
          .toJson();
  // The strict reader differs from fromMeta on the same kinds of input: the number 1 is no
  // fallback flag here, and 1.5 tokens is refused instead of cut to 1. A null optional and an
  // unknown key are accepted. One bad optional, or one bad entry inside the conversation, refuses
  // the entire decision.
  test::expectSpoils(
      good,
      {
          {"unchanged", [](json&) {}, true},
          {"extra key", [](json& j) { j["other"] = 1; }, true},
          {"optional null", [](json& j) { j["traceId"] = nullptr; }, true},
          {"missing requestId", [](json& j) { j.erase("requestId"); }, false},
          {"missing confidence", [](json& j) { j.erase("confidence"); }, false},
          {"null target", [](json& j) { j["target"] = nullptr; }, false},
          {"numeric target", [](json& j) { j["target"] = 3; }, false},
          {"fallback as number", [](json& j) { j["fallback"] = 1; }, false},
          {"fractional tokensSaved", [](json& j) { j["tokensSaved"] = 1.5; }, false},
          {"optional of wrong type", [](json& j) { j["costUsd"] = "1"; }, false},
          {"conversation missing memory", [](json& j) { j["conversation"].erase("memory"); },
           false},
          {"conversation spoils remembered",
           [](json& j) { j["conversation"]["remembered"] = json::array({json::object()}); }, false},
          {"conversation not an object", [](json& j) { j["conversation"] = "c"; }, false},
          {"not an object", [](json& j) { j = json::array(); }, false},
      },
      [](const json& j) { return Decision::fromJson(j); });
}

}  // namespace
}  // namespace qvn
