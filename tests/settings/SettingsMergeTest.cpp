/*
 * Tests two ways of laying a JSON document over Settings: mergeSettings puts a personal document
 * over the defaults, and managedOverlay forces values over a given base and lists the keys it
 * took. Both judge each key alone, so a bad value leaves its field as it was and does not stop the
 * others. They differ in places: an empty platformUrl is passed over by the merge but forced by
 * the overlay. Every case compares the whole Settings, so a stray change in another field fails
 * too.
 */
#include <gtest/gtest.h>

#include <functional>

#include "qvnkit/core/Brand.h"
#include "qvnkit/settings/SettingsMerge.h"

namespace qvn {
namespace {

using nlohmann::json;

// Builds an expected value from the defaults plus one change, so a case names only what differs.
Settings with(const std::function<void(Settings&)>& change) {
  Settings s = Settings::defaults();
  change(s);
  return s;
}

TEST(MergeSettings, TakesAcceptedValuesKeyByKey) {
  struct Case {
    const char* name;
    json document;  // null stands for no document
    Settings expected;
  };
  const Settings d = Settings::defaults();
  // Policy and theme must match a known word exactly, capitals included. The objective is taken
  // whole or not at all: one missing or textual weight leaves all three at their defaults.
  const Case cases[] = {
      {"no document", json(), d},
      {"array", json::array({1}), d},
      {"string", "settings", d},
      {"empty object", json::object(), d},
      {"empty address kept hosted", {{"platformUrl", ""}}, d},
      {"address as number", {{"platformUrl", 5}}, d},
      {"address of blanks taken", {{"platformUrl", "  "}}, with([](auto& s) {
         // Only the empty address is refused; blanks, and text that is no address, pass unjudged.
         s.platformUrl = "  ";
       })},
      {"address that is no address taken", {{"platformUrl", "not a url"}}, with([](auto& s) {
         s.platformUrl = "not a url";
       })},
      {"empty prefix", {{"apiPrefix", ""}}, with([](auto& s) { s.apiPrefix = ""; })},
      {"tenant", {{"tenant", "acme"}}, with([](auto& s) { s.tenant = "acme"; })},
      {"policy quote", {{"policy", "quote"}}, with([](auto& s) { s.policy = "quote"; })},
      {"policy capital", {{"policy", "Quote"}}, d},
      {"theme dark", {{"theme", "dark"}}, with([](auto& s) { s.theme = "dark"; })},
      {"theme capital", {{"theme", "Dark"}}, d},
      {"objective of integers",
       {{"objective", {{"quality", 1}, {"cost", 0}, {"latency", 0}}}},
       with([](auto& s) {
         // The order in the braces is quality, cost, latency, and JSON integers become doubles.
         s.objective = {1.0, 0.0, 0.0};
       })},
      {"objective negative taken",
       {{"objective", {{"quality", -1}, {"cost", 2.5}, {"latency", 0}}}},
       with([](auto& s) {
         // Neither the sign nor the sum is checked: -1, 2.5 and 0 add up to 1.5 and are taken as
         // they are.
         s.objective = {-1.0, 2.5, 0.0};
       })},
      {"objective booleans count as numbers",
       {{"objective", {{"quality", true}, {"cost", false}, {"latency", 0}}}},
       with([](auto& s) {
         s.objective = {1.0, 0.0, 0.0};
       })},
      {"objective missing latency", {{"objective", {{"quality", 1}, {"cost", 0}}}}, d},
      {"objective weight as text",
       {{"objective", {{"quality", "1"}, {"cost", 0}, {"latency", 0}}}},
       d},
      {"objective as array", {{"objective", json::array({1, 0, 0})}}, d},
      {"shortcut accelerator", {{"shortcut", "CommandOrControl+Shift+K"}}, with([](auto& s) {
         // The accelerator is turned into its preset id, so Settings holds an id whichever form
         // the document used.
         s.shortcut = "cmd-shift-k";
       })},
      {"shortcut preset id", {{"shortcut", "cmd-shift-o"}}, with([](auto& s) {
         s.shortcut = "cmd-shift-o";
       })},
      {"shortcut unknown", {{"shortcut", "cmd-shift-x"}}, d},
      {"shortcut number", {{"shortcut", 49}}, d},
      {"boolean as text", {{"keepOpen", "true"}}, d},
      {"boolean as null", {{"readSelection", nullptr}}, d},
      {"booleans as 0/1", json{{"readSelection", 0}, {"onboarded", 1}}, with([](auto& s) {
         // 0 and 1 stand for false and true, but this is no general truth test: the next case
         // refuses 2.
         s.readSelection = false;
         s.onboarded = true;
       })},
      {"boolean 2", {{"island", 2}}, d},
      {"every boolean flipped",
       json{{"attachClipboard", true},
            {"readSelection", false},
            {"keepOpen", true},
            {"onboarded", true},
            {"logActivity", false},
            {"island", false},
            {"autoUpdate", false}},
       with([](auto& s) {
         s.attachClipboard = true;
         s.readSelection = false;
         s.keepOpen = true;
         s.onboarded = true;
         s.logActivity = false;
         s.island = false;
         s.autoUpdate = false;
       })},
      {"assist as string", {{"assist", "on"}}, d},
      {"assist as number", {{"assist", 3}}, d},
      {"assist merged", {{"assist", {{"enabled", false}, {"pauseMs", 5}}}}, with([](auto& s) {
         // Only enabled changes here. The pauseMs of 5 is not taken, which shows that the members
         // of assist are judged one by one, unlike those of the objective.
         s.assist.enabled = false;
       })},
      {"schemaVersion ignored", {{"schemaVersion", 7}}, d},
      {"schemaVersion text ignored", {{"schemaVersion", "2"}}, d},
      {"bad values do not disturb good ones",
       json{{"policy", 1}, {"tenant", "t"}, {"theme", nullptr}},
       with([](auto& s) { s.tenant = "t"; })},
      {"unknown key", {{"colour", "red"}}, d},
  };
  for (const auto& c : cases) {
    const Settings merged = mergeSettings(c.document);
    EXPECT_EQ(merged, c.expected) << c.name;
    // The version stays 1 whatever the document says, 7 and "2" included.
    EXPECT_EQ(merged.schemaVersion, 1) << c.name;
  }
}

TEST(MergeSettings, ReadsBackWhatTheStoreWrites) {
  // The table passes a JSON null for a missing document; this is the empty optional itself.
  EXPECT_EQ(mergeSettings(std::nullopt), Settings::defaults());
  Settings s;
  s.platformUrl = "http://127.0.0.1:9000/";
  // An empty prefix is a value in its own right and must come back empty, not be taken for a
  // missing key.
  s.apiPrefix = "";
  s.tenant = "acme";
  s.policy = "quote";
  s.objective = {0.5, 0.25, 0.25};
  s.shortcut = "ctrl-space";
  s.attachClipboard = true;
  s.theme = "light";
  s.assist.autopilot = "all";
  s.assist.appRules = {{"gedit", true}};
  // Goes through indented text, so the writer and the merge must agree on every key name and value
  // form used here.
  EXPECT_EQ(mergeSettings(json::parse(s.toJson().dump(2))), s);
  EXPECT_EQ(mergeSettings(Settings::defaults().toJson()), Settings::defaults());
}

TEST(ManagedOverlay, ForcesAndReports) {
  Settings base = Settings::defaults();
  // The base differs from the defaults, so an overlay that started from the defaults instead would
  // show in the results.
  base.tenant = "mine";
  base.assist.spelling = false;
  struct Case {
    const char* name;
    json document;  // null stands for no document
    Settings expected;
    // The keys that took effect, under their names in the document: assistEnabled, not assist.
    // Refused and unmanaged keys are not listed.
    std::vector<std::string> keys;
  };
  const auto over = [&](const std::function<void(Settings&)>& change) {
    Settings s = base;
    change(s);
    return s;
  };
  // Some keys that the merge accepts have no force here: theme and the assist object are ignored
  // even with valid values.
  const Case cases[] = {
      {"no document", json(), base, {}},
      {"array", json::array({{{"tenant", "x"}}}), base, {}},
      {"string", "x", base, {}},
      {"empty object", json::object(), base, {}},
      {"log off, theme ignored",
       json{{"logActivity", false}, {"theme", "dark"}},
       over([](auto& s) { s.logActivity = false; }),
       {"logActivity"}},
      {"tenant null", {{"tenant", nullptr}}, base, {}},
      {"policy outside the set", {{"policy", "strict"}}, base, {}},
      {"policy quote",
       {{"policy", "quote"}},
       over([](auto& s) { s.policy = "quote"; }),
       {"policy"}},
      {"empty address forced",
       {{"platformUrl", ""}},
       over([](auto& s) { s.platformUrl = ""; }),
       {"platformUrl"}},
      {"assist enabled only",
       {{"assistEnabled", false}},
       over([](auto& s) { s.assist.enabled = false; }),
       {"assistEnabled"}},
      {"assist object ignored", {{"assist", {{"enabled", false}}}}, base, {}},
      {"boolean as text", {{"autoUpdate", "false"}}, base, {}},
      {"boolean as 0",
       {{"autoUpdate", 0}},
       over([](auto& s) { s.autoUpdate = false; }),
       {"autoUpdate"}},
      {"text as number", {{"apiPrefix", 1}}, base, {}},
      {"listed in key order, not file order",
       json::parse(R"({"autoUpdate": false, "readSelection": false, "platformUrl": "https://r.corp",
                       "attachClipboard": true, "apiPrefix": "/v2", "tenant": "corp"})"),
       over([](auto& s) {
         // nlohmann::json sorts object keys, so a walk over the document would start with
         // apiPrefix and attachClipboard. The expected list follows neither that order nor the
         // text, so the overlay must go by a fixed order of its own.
         s.autoUpdate = false;
         s.readSelection = false;
         s.platformUrl = "https://r.corp";
         s.attachClipboard = true;
         s.apiPrefix = "/v2";
         s.tenant = "corp";
       }),
       {"platformUrl", "apiPrefix", "tenant", "readSelection", "attachClipboard", "autoUpdate"}},
  };
  for (const auto& c : cases) {
    const ManagedOverlay result = managedOverlay(c.document, base);
    EXPECT_EQ(result.settings, c.expected) << c.name;
    // Comparing vectors checks the order of the keys as well as which ones are there.
    EXPECT_EQ(result.keys, c.keys) << c.name;
  }
  // The extra parentheses keep the macro from splitting the braced value at its comma.
  EXPECT_EQ(managedOverlay(std::nullopt, base), (ManagedOverlay{base, {}}));
}

}  // namespace
}  // namespace qvn
