/*
 * Checks the two ways an ActivityRow is read from JSON. fromRaw() takes the platform's rows and is
 * lenient: a field it can't use keeps its default and the rest is still read. fromJson() reads
 * back what toJson() wrote and is strict, giving no row at all when a required field is missing or
 * has the wrong type. The first test covers the lenient reader, the second the strict pair.
 */
#include <gtest/gtest.h>

#include <functional>

#include "qvnkit/core/ActivityRow.h"

#include "core/CodingCases.h"

namespace qvn {
namespace {

using nlohmann::json;
using Outcome = ActivityRow::Outcome;

// Some values are converted and not dropped: an id of 42.9 loses its fraction and becomes 42, and
// an ok of 0 becomes false, while the string "false" is ignored. An empty outcome object still
// yields an outcome, whereas null or an array yields none.
TEST(ActivityRow, ReadsRows) {
  struct Case {
    const char* name;
    const char* raw;
    std::function<void(ActivityRow&)> expect;  // changes to the row of an empty object
  };
  const Case cases[] = {
      {"empty object", "{}", [](ActivityRow&) {}},
      {"complete",
       R"({"id": 42.9, "ts": 0.5, "endpoint": "/v1/chat", "target_id": "m", "ok": false,
           "status": 502, "latency_ms": 12.5, "tokens": 300, "cost_usd": 0.01,
           "request_id": "r", "app": "desktop-mac",
           "outcome": {"reports": 2, "success": false, "quality": 0}})",
       [](ActivityRow& r) {
         r.id = 42, r.ts = instantFromUnixSeconds(0.5), r.endpoint = "/v1/chat";
         r.targetId = "m", r.ok = false, r.status = 502, r.latencyMs = 12.5, r.tokens = 300;
         r.costUsd = 0.01, r.requestId = "r", r.app = "desktop-mac";
         r.outcome = Outcome{2, false, 0.0};
       }},
      {"ok null", R"({"ok": null})", [](ActivityRow&) {}},
      {"ok as a string", R"({"ok": "false"})", [](ActivityRow&) {}},
      {"ok as 0", R"({"ok": 0})", [](ActivityRow& r) { r.ok = false; }},
      {"id as a string", R"({"id": "42"})", [](ActivityRow&) {}},
      {"id beyond range", R"({"id": 1e300})", [](ActivityRow&) {}},
      {"ts as a date string", R"({"ts": "2024-01-01T00:00:00Z"})", [](ActivityRow&) {}},
      {"empty outcome", R"({"outcome": {}})", [](ActivityRow& r) { r.outcome = Outcome{}; }},
      {"outcome null", R"({"outcome": null})", [](ActivityRow&) {}},
      {"outcome array", R"({"outcome": [1]})", [](ActivityRow&) {}},
      {"target null", R"({"target_id": null})", [](ActivityRow&) {}},
      {"target empty", R"({"target_id": ""})", [](ActivityRow& r) { r.targetId = ""; }},
      {"not an object", "7", [](ActivityRow&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActivityRow expected;
    // Starting from a default row means a case names only what its input changes, and an
    // unexpected change elsewhere also fails.
    c.expect(expected);
    EXPECT_EQ(ActivityRow::fromRaw(json::parse(c.raw)), expected);
  }
}

TEST(ActivityRow, LocalCoding) {
  ActivityRow full{.id = 7,
                   .ts = instantFromUnixSeconds(1700000000.25),
                   .endpoint = "/v1/chat",
                   .targetId = "m",
                   .ok = false,
                   .status = 200,
                   .latencyMs = 5,
                   .tokens = 9,
                   .costUsd = 0.5,
                   .requestId = "r",
                   .app = "a",
                   .outcome = Outcome{1, true, 0.5}};
  ActivityRow bare;
  for (const ActivityRow& row : {full, bare}) {
    test::expectRoundTrip(
        row, [](const ActivityRow& r) { return r.toJson(DateForm::referenceSeconds); },
        [](const json& j) { return ActivityRow::fromJson(j, DateForm::referenceSeconds); });
  }
  json encoded = bare.toJson(DateForm::referenceSeconds);
  // An absent outcome is left out and not written as null, though reading accepts null as well.
  EXPECT_FALSE(encoded.contains("outcome"));
  // Reference seconds count from 2001-01-01 UTC, which is 978307200 seconds after the Unix epoch.
  // The default ts is the epoch itself, hence the negative number.
  EXPECT_EQ(encoded["ts"], -978307200.0);
  // The flag in each case tells whether the altered JSON must still decode. Note the contrast with
  // fromRaw(): a status of 200.5 or an outcome without reports refuses the whole row here.
  test::expectSpoils(
      full.toJson(DateForm::referenceSeconds),
      {
          {"outcome null", [](json& j) { j["outcome"] = nullptr; }, true},
          {"success null", [](json& j) { j["outcome"]["success"] = nullptr; }, true},
          {"no ts", [](json& j) { j.erase("ts"); }, false},
          {"ts as text", [](json& j) { j["ts"] = "2024-01-01T00:00:00Z"; }, false},
          {"outcome without reports", [](json& j) { j["outcome"].erase("reports"); }, false},
          {"success as number", [](json& j) { j["outcome"]["success"] = 1; }, false},
          {"status as fraction", [](json& j) { j["status"] = 200.5; }, false},
      },
      [](const json& j) { return ActivityRow::fromJson(j, DateForm::referenceSeconds); });
}

}  // namespace
}  // namespace qvn
