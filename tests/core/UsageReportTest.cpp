/*
 * Checks a usage report read from the platform, its computed cost, and its local form. fromRaw
 * takes the answer plus a number of days to fall back on, and builds three independent lists of
 * rows. costUsd adds up the daily rows when asked and is not stored, so the local form carries the
 * rows alone.
 */
#include <gtest/gtest.h>

#include "qvnkit/core/UsageReport.h"

#include "core/CodingCases.h"

namespace qvn {
namespace {

using nlohmann::json;

TEST(UsageReport, ReadsACompleteAnswer) {
  // Totals are truncated towards zero: 12.9 gives 12 and -3.7 gives -3, where rounding down would
  // give -4. The daily costs 0.25 and 0.5 add up exactly in binary, and the app's cost of 2 would
  // show at once if it were counted too.
  const json raw = json::parse(R"({
    "days": 7, "total": 12.9, "today": -3.7,
    "daily": [{"day": "2024-05-01", "requests": 5, "ok": 4, "tokens": 900, "cost_usd": 0.25,
               "mean_latency_ms": 800.5},
              {"day": "2024-05-01", "cost_usd": 0.5}],
    "by_app": [{"app": "desktop-mac", "requests": 3, "ok": 3, "tokens": 10, "cost_usd": 2},
               {"app": null}],
    "by_target": [{"target_id": "m1", "requests": 2}, {}]
  })");
  // Two rows for the same day stay separate instead of being merged. A null app becomes "api",
  // while a missing target id becomes an empty string.
  UsageReport expected{7,
                       12,
                       -3,
                       {{"2024-05-01", 5, 4, 900, 0.25, 800.5}, {"2024-05-01", 0, 0, 0, 0.5, 0}},
                       {{"desktop-mac", 3, 3, 10, 2}, {"api", 0, 0, 0, 0}},
                       {{"m1", 2, 0, 0, 0}, {"", 0, 0, 0, 0}}};
  // The 30 is only a fallback; the answer's own 7 wins.
  UsageReport report = UsageReport::fromRaw(raw, 30);
  EXPECT_EQ(report, expected);
  // Only the daily rows make up the cost.
  EXPECT_EQ(report.costUsd(), 0.75);
  // The id is the day's text, so the two rows of this report share one id and it cannot serve as a
  // unique key.
  EXPECT_EQ(report.daily[0].id(), "2024-05-01");
}

TEST(UsageReport, DefaultsOfAPoorAnswer) {
  struct Case {
    const char* name;
    const char* raw;
    std::int64_t days;
    std::size_t daily, byApp, byTarget;
  };
  // One element that is not an object empties its whole list: [{}, {}, 3] gives no daily rows, not
  // two. An empty object is still a valid row with default values.
  const Case cases[] = {
      {"empty object", "{}", 30, 0, 0, 0},
      {"not an object", "[1]", 30, 0, 0, 0},
      {"days as a string", R"({"days": "7"})", 30, 0, 0, 0},
      {"days beyond range", R"({"days": 1e30})", 30, 0, 0, 0},
      {"one number spoils only its own list",
       R"({"daily": [{}, {}, 3], "by_app": [{}], "by_target": [{}, null]})", 30, 0, 1, 0},
      {"daily as an object", R"({"daily": {"day": "x"}})", 30, 0, 0, 0},
      {"rows keep their order and duplicates", R"({"by_target": [{}, {}, {}]})", 30, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UsageReport report = UsageReport::fromRaw(json::parse(c.raw), 30);
    EXPECT_EQ(report.days, c.days);
    EXPECT_EQ(report.total, 0);
    EXPECT_EQ(report.today, 0);
    EXPECT_EQ(report.daily.size(), c.daily);
    EXPECT_EQ(report.byApp.size(), c.byApp);
    EXPECT_EQ(report.byTarget.size(), c.byTarget);
    EXPECT_EQ(report.costUsd(), 0);
  }
  UsageReport objectTotals = UsageReport::fromRaw(json::parse(R"({"total": {"n": 3}})"), 1);
  EXPECT_EQ(objectTotals.total, 0);
  // A numeric day is dropped, not turned into text as a numeric memory id is.
  UsageReport::Day numericDay = UsageReport::Day::fromRaw(json::parse(R"({"day": 20240501})"));
  EXPECT_EQ(numericDay.day, "");
}

TEST(UsageReport, LocalCoding) {
  UsageReport report{30, 12, 2, {{"d", 1, 1, 5, 0.25, 10}}, {{"a", 1, 1, 5, 0.5}}, {}};
  for (const UsageReport& r : {report, UsageReport{}}) {
    test::expectRoundTrip(
        r, [](const UsageReport& x) { return x.toJson(); },
        [](const json& j) { return UsageReport::fromJson(j); });
  }
  json encoded = report.toJson();
  // Computed values stay out of the stored form, so they cannot disagree with the rows they come
  // from.
  EXPECT_FALSE(encoded.contains("costUsd"));
  EXPECT_FALSE(encoded["daily"][0].contains("id"));
  test::expectSpoils(encoded,
                     {
                         {"extra key", [](json& j) { j["costUsd"] = 3; }, true},
                         {"no byTarget", [](json& j) { j.erase("byTarget"); }, false},
                         {"day without meanLatencyMs",
                          [](json& j) { j["daily"][0].erase("meanLatencyMs"); }, false},
                         {"slice id as number", [](json& j) { j["byApp"][0]["id"] = 1; }, false},
                         {"total null", [](json& j) { j["total"] = nullptr; }, false},
                         {"snake case keys",
                          [](json& j) {
                            // Copy before erasing: on a non-const object, reading j["byApp"] after
                            // the erase would insert the key again with null, and the case would
                            // no longer test a missing key.
                            j["by_app"] = j["byApp"];
                            j.erase("byApp");
                          },
                          false},
                     },
                     [](const json& j) { return UsageReport::fromJson(j); });
}

}  // namespace
}  // namespace qvn
