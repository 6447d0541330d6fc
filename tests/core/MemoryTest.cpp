/*
 * Covers the two ways a memory item comes out of JSON: fromRaw takes the platform's answer and
 * falls back to defaults where a value does not fit, while fromJson reads back what toJson wrote
 * and refuses missing or mistyped fields. The raw cases compare whole items, and the state test
 * builds its items with fromRaw before sending them through the local form.
 */
#include <gtest/gtest.h>

#include <functional>

#include "qvnkit/core/MemoryItem.h"
#include "qvnkit/core/MemoryState.h"

#include "core/CodingCases.h"

namespace qvn {
namespace {

using nlohmann::json;

TEST(MemoryItem, ReadsFacts) {
  struct Case {
    const char* name;
    const char* raw;
    std::function<void(MemoryItem&)> expect;  // changes to an empty object's item
  };
  // For disabled_at only null or absence means enabled; even false or a word disables the item. A
  // numeric id becomes text, but a numeric kind is dropped. The -1e30 fits no 64-bit integer, and
  // converting such a double directly would be undefined behaviour, so uses keeps its default.
  const Case cases[] = {
      {"empty object", "{}", [](MemoryItem&) {}},
      {"complete",
       R"({"id": "f1", "kind": "preference", "content": "tea", "uses": 3,
           "disabled_at": 1717000000, "updated_at": 1717000000.5})",
       [](MemoryItem& m) {
         m.id = "f1", m.kind = "preference", m.content = "tea", m.uses = 3, m.disabled = true;
         m.updatedAt = instantFromUnixSeconds(1717000000.5);
       }},
      {"numeric id", R"({"id": 17})", [](MemoryItem& m) { m.id = "17"; }},
      {"numeric kind", R"({"kind": 4})", [](MemoryItem&) {}},
      {"null content", R"({"content": null})", [](MemoryItem&) {}},
      {"uses truncated", R"({"uses": 3.9})", [](MemoryItem& m) { m.uses = 3; }},
      {"uses as digits", R"({"uses": "3"})", [](MemoryItem&) {}},
      {"uses beyond range", R"({"uses": -1e30})", [](MemoryItem&) {}},
      {"disabled_at null", R"({"disabled_at": null})", [](MemoryItem&) {}},
      {"disabled_at false", R"({"disabled_at": false})", [](MemoryItem& m) { m.disabled = true; }},
      {"disabled_at text", R"({"disabled_at": "yesterday"})",
       [](MemoryItem& m) { m.disabled = true; }},
      {"a disabled flag is not read", R"({"disabled": true})", [](MemoryItem&) {}},
      {"date string", R"({"updated_at": "2024-05-29T16:26:40Z"})", [](MemoryItem&) {}},
      {"not an object", R"("f1")", [](MemoryItem&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from a default item means a field that changes without being named in the case also
    // fails the comparison.
    MemoryItem expected;
    c.expect(expected);
    EXPECT_EQ(MemoryItem::fromRaw(json::parse(c.raw)), expected);
  }
}

TEST(MemoryState, EqualityAndLocalCoding) {
  const DateForm form = DateForm::referenceSeconds;
  MemoryItem a = MemoryItem::fromRaw(json::parse(R"({"id": "a", "content": "x", "uses": 1})"));
  MemoryItem b = MemoryItem::fromRaw(json::parse(R"({"id": "b", "disabled_at": 5})"));
  // Same id, different uses: equality must look at more than the id.
  MemoryItem a2 = a;
  a2.uses = 2;
  EXPECT_NE(a, a2);
  MemoryState state{true, "account", {a, b}};
  EXPECT_NE(state, (MemoryState{true, "account", {b, a}}));

  // The default state covers the form with no items.
  for (const MemoryState& s : {state, MemoryState{}}) {
    test::expectRoundTrip(
        s, [&](const MemoryState& r) { return r.toJson(form); },
        [&](const json& j) { return MemoryState::fromJson(j, form); });
  }
  // The flag is true where the changed JSON must still be read and false where it must be refused.
  test::expectSpoils(
      state.toJson(form),
      {
          {"extra key", [](json& j) { j["x"] = 1; }, true},
          {"item without updatedAt", [](json& j) { j["items"][0].erase("updatedAt"); }, false},
          {"item with disabled as text", [](json& j) { j["items"][1]["disabled"] = "yes"; }, false},
          {"no subject", [](json& j) { j.erase("subject"); }, false},
          {"items not an array", [](json& j) { j["items"] = json::object(); }, false},
      },
      [&](const json& j) { return MemoryState::fromJson(j, form); });
  // This works because a has the default updatedAt; a time such as 1717000000.5 would lose its
  // half second in the text form.
  EXPECT_EQ(MemoryItem::fromJson(a.toJson(DateForm::iso8601), DateForm::iso8601), a);
}

}  // namespace
}  // namespace qvn
