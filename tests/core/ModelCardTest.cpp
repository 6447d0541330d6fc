/*
 * Checks how a model card is gathered from a nested platform entry and how it is stored locally.
 * fromRaw looks for each value in its own place in the entry, tries a second place for some, and
 * keeps a default when nothing usable is found. The local form made by toJson is flat, and
 * fromJson is strict about types where fromRaw is lenient. Most raw cases state only their
 * difference from a default card.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qvnkit/core/ModelCard.h"

#include "core/CodingCases.h"

namespace qvn {
namespace {

using nlohmann::json;

TEST(ModelCard, ReadsACompleteEntry) {
  // Both sources are present for two fields to show which one wins: vendor_name beats vendor, and
  // the model's input price of 3 beats the pricing value of 5. Counts are truncated, 200000.9 to
  // 200000 and 12.9 to 12, and the modality 1 becomes the text "1".
  const json raw = json::parse(R"({
    "id": "m1", "name": "Model One", "kind": "embedding", "vendor_name": "Vendor", "vendor": "v",
    "enabled": false, "latency_ms": 420.5, "quality_prior": 0.8,
    "model": {"reasoning": true, "input_usd_per_1m": 3, "output_usd_per_1m": 15,
              "benchmarks": {"intelligence_index": 61.5}},
    "pricing": {"usd_per_1m_tokens": 5},
    "capabilities": {"context_window": 200000.9, "modalities": ["text", "image", 1]},
    "stats": {"requests": 12.9, "success_rate": 0.99, "cost_usd": 1.25}
  })");
  // The values are matched to fields by position, so reordering two fields of the same type in
  // ModelCard would still compile but shift the meaning here.
  ModelCard expected{"m1",
                     "Model One",
                     "embedding",
                     "Vendor",
                     false,
                     true,
                     3.0,
                     15.0,
                     200000,
                     420.5,
                     0.8,
                     61.5,
                     {"text", "image", "1"},
                     12,
                     0.99,
                     1.25};
  EXPECT_EQ(ModelCard::fromRaw(raw), expected);
}

TEST(ModelCard, DefaultsAndPlaces) {
  struct Case {
    const char* name;
    const char* raw;
    std::function<void(ModelCard&)> expect;  // changes to the card of an empty entry
  };
  // The id stands in for a name that is absent or not a string, but an empty string counts as a
  // name. An input price of the wrong type, such as "3", counts as missing and lets the pricing
  // value through. For enabled, the number 0 means false, while the string "false" is ignored and
  // the default true stays. 1e20 exceeds the signed 64-bit limit of about 9.2e18.
  const Case cases[] = {
      {"empty entry", "{}", [](ModelCard&) {}},
      {"not an object", "[1, 2]", [](ModelCard&) {}},
      {"id alone names the card", R"({"id": "m"})", [](ModelCard& c) { c.id = "m", c.name = "m"; }},
      {"numeric name gives the id", R"({"id": "m", "name": 5})",
       [](ModelCard& c) { c.id = "m", c.name = "m"; }},
      {"empty name stays empty", R"({"id": "m", "name": ""})", [](ModelCard& c) { c.id = "m"; }},
      {"numeric id is missing", R"({"id": 5})", [](ModelCard&) {}},
      {"vendor when vendor_name is not a string", R"({"vendor_name": 3, "vendor": "v"})",
       [](ModelCard& c) { c.vendor = "v"; }},
      {"enabled as a string keeps the default", R"({"enabled": "false"})", [](ModelCard&) {}},
      {"enabled as 0", R"({"enabled": 0})", [](ModelCard& c) { c.enabled = false; }},
      {"pricing when model has no input price",
       R"({"model": {"input_usd_per_1m": "3"}, "pricing": {"usd_per_1m_tokens": 5}})",
       [](ModelCard& c) { c.inputUsdPerM = 5; }},
      {"pricing when model is not an object",
       R"({"model": [1], "pricing": {"usd_per_1m_tokens": 5}})",
       [](ModelCard& c) { c.inputUsdPerM = 5; }},
      {"capabilities as an array",
       R"({"capabilities": [{"context_window": 5, "modalities": ["text"]}]})", [](ModelCard&) {}},
      {"modalities not an array", R"({"capabilities": {"modalities": "text"}})", [](ModelCard&) {}},
      {"keys in the wrong place are ignored",
       R"({"reasoning": true, "intelligence_index": 9, "model": {"enabled": false,
           "intelligence_index": 9, "latency_ms": 3}, "stats": {"latency_ms": 5},
           "pricing": {"input_usd_per_1m": 2}})",
       [](ModelCard&) {}},
      {"context window beyond range is dropped",
       R"({"capabilities": {"context_window": 1e20}, "stats": {"requests": -1e20}})",
       [](ModelCard&) {}},
      {"nulls read as absent",
       R"({"id": null, "kind": null, "enabled": null, "stats": null, "latency_ms": null})",
       [](ModelCard&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelCard expected;
    c.expect(expected);
    EXPECT_EQ(ModelCard::fromRaw(json::parse(c.raw)), expected);
  }
  // The empty entry's card, spelled out.
  ModelCard empty = ModelCard::fromRaw(json::object());
  // The table compares against a default-constructed card, so a changed default would alter both
  // sides and go unnoticed there; these literal values catch it.
  EXPECT_EQ(empty.id, "");
  EXPECT_EQ(empty.name, "");
  EXPECT_EQ(empty.kind, "llm");
  EXPECT_TRUE(empty.enabled);
  EXPECT_FALSE(empty.reasoning);
  EXPECT_EQ(empty.requests, 0);
  EXPECT_EQ(empty.costUsd, 0);
}

TEST(ModelCard, LocalCoding) {
  ModelCard full{"m1",   "M",   "llm", "V",  true,     true, 3.0,  15.0,
                 200000, 420.5, 0.8,   61.5, {"text"}, 12,   0.99, 1.25};
  // The bare card has none of the optional values, the full one has them all, so both branches of
  // writing and reading are used.
  ModelCard bare = ModelCard::fromRaw(json::object());
  for (const ModelCard& card : {full, bare}) {
    test::expectRoundTrip(
        card, [](const ModelCard& c) { return c.toJson(); },
        [](const json& j) { return ModelCard::fromJson(j); });
  }
  // Missing optional values leave their keys out instead of being written as null, while the empty
  // list and the zero counts are still written.
  EXPECT_EQ(bare.toJson(), json::parse(R"({"id": "", "name": "", "kind": "llm", "enabled": true,
      "reasoning": false, "modalities": [], "requests": 0, "costUsd": 0.0})"));
  // A null vendor reads as no vendor. The numeric modality and numeric enabled are refused here
  // although fromRaw accepts numbers in both places.
  test::expectSpoils(full.toJson(),
                     {
                         {"vendor null", [](json& j) { j["vendor"] = nullptr; }, true},
                         {"no kind", [](json& j) { j.erase("kind"); }, false},
                         {"no modalities", [](json& j) { j.erase("modalities"); }, false},
                         {"numeric modality", [](json& j) { j["modalities"] = {1}; }, false},
                         {"requests as text", [](json& j) { j["requests"] = "12"; }, false},
                         {"enabled as number", [](json& j) { j["enabled"] = 1; }, false},
                     },
                     [](const json& j) { return ModelCard::fromJson(j); });
}

}  // namespace
}  // namespace qvn
