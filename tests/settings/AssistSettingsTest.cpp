/*
 * Checks the defaults of the assist settings and the two ways of reading them from JSON. The merge
 * is lenient: it starts from the defaults and takes over each usable key. The strict reader
 * returns nothing when a key is missing or has the wrong type. What toJson writes must come back
 * equal through both.
 */
#include <gtest/gtest.h>

#include <functional>

#include "qvnkit/settings/AssistSettings.h"

namespace qvn {
namespace {

using nlohmann::json;

// Lets a row state only its difference from the defaults, so a changed default does not have to be
// repeated in every row.
AssistSettings with(const std::function<void(AssistSettings&)>& change) {
  AssistSettings a = AssistSettings::defaults();
  change(a);
  return a;
}

TEST(AssistSettings, Defaults) {
  const AssistSettings d = AssistSettings::defaults();
  EXPECT_TRUE(d.enabled && d.spelling && d.grammar && d.style && d.pasteFallback);
  EXPECT_EQ(d.pauseMs, 1200);
  // The map is compared as a whole, so an added or removed app kind fails here too. The editor is
  // the one kind that starts switched off.
  const std::map<std::string, bool> apps = {{"browser", true}, {"editor", false}, {"mail", true},
                                            {"chat", true},    {"office", true},  {"notes", true},
                                            {"ai", true},      {"other", true}};
  EXPECT_EQ(d.apps, apps);
  EXPECT_TRUE(d.appRules.empty());
  EXPECT_EQ(d.autopilot, "off");
  EXPECT_TRUE(d.ignore.empty());
  EXPECT_EQ(d.language, "");
}

TEST(AssistSettings, MergeTakesEachKeyByItself) {
  struct Case {
    const char* name;
    json value;
    AssistSettings expected;
  };
  const AssistSettings d = AssistSettings::defaults();
  // A bad value leaves its own key at the default and does not affect the others. The pause must
  // be a whole number from 300 to 10000; values outside are not clamped, so 299 gives 1200. In
  // apps, unknown names are skipped, but one value of the wrong type discards the whole map:
  // editor stays off when mail is "no". appRules accepts names of its own. Flags also accept the
  // numbers 0 and 1.
  const Case cases[] = {
      {"no value", json(), d},
      {"string", "on", d},
      {"array", json::array({1, 2}), d},
      {"empty object", json::object(), d},
      {"pause low edge", {{"pauseMs", 300}}, with([](auto& a) { a.pauseMs = 300; })},
      {"pause high edge", {{"pauseMs", 10000}}, with([](auto& a) { a.pauseMs = 10000; })},
      {"pause whole float", {{"pauseMs", 800.0}}, with([](auto& a) { a.pauseMs = 800; })},
      {"pause 299", {{"pauseMs", 299}}, d},
      {"pause 10001", {{"pauseMs", 10001}}, d},
      {"pause 0", {{"pauseMs", 0}}, d},
      {"pause negative", {{"pauseMs", -5}}, d},
      {"pause text", {{"pauseMs", "800"}}, d},
      {"pause fraction", {{"pauseMs", 800.5}}, d},
      {"pause huge", {{"pauseMs", 1e300}}, d},
      {"apps known and unknown",
       {{"apps", {{"editor", true}, {"terminal", true}}}},
       with([](auto& a) { a.apps["editor"] = true; })},
      {"apps one bad value", {{"apps", {{"editor", true}, {"mail", "no"}}}}, d},
      {"apps as numbers 0/1", {{"apps", {{"mail", 0}}}}, with([](auto& a) {
         a.apps["mail"] = false;
       })},
      {"appRules taken whole", {{"appRules", {{"slack", false}}}}, with([](auto& a) {
         a.appRules = {{"slack", false}};
       })},
      {"appRules as array", {{"appRules", json::array()}}, d},
      {"autopilot all", {{"autopilot", "all"}}, with([](auto& a) { a.autopilot = "all"; })},
      {"autopilot spelling", {{"autopilot", "spelling"}}, with([](auto& a) {
         a.autopilot = "spelling";
       })},
      {"autopilot capital", {{"autopilot", "All"}}, d},
      {"autopilot other", {{"autopilot", "sometimes"}}, d},
      {"autopilot empty", {{"autopilot", ""}}, d},
      {"ignore kept with order and duplicates",
       {{"ignore", {"Foo", "foo", "Foo"}}},
       with([](auto& a) {
         a.ignore = {"Foo", "foo", "Foo"};
       })},
      {"ignore with a number", {{"ignore", json::array({"Foo", 3})}}, d},
      {"language empty", {{"language", ""}}, d},
      {"language set", {{"language", "en_GB"}}, with([](auto& a) { a.language = "en_GB"; })},
      {"language number", {{"language", 5}}, d},
      {"enabled false", {{"enabled", false}}, with([](auto& a) { a.enabled = false; })},
      {"enabled 0", {{"enabled", 0}}, with([](auto& a) { a.enabled = false; })},
      {"enabled 2", {{"enabled", 2}}, d},
      {"enabled text", {{"enabled", "false"}}, d},
      {"enabled null", {{"enabled", nullptr}}, d},
      {"several at once, one bad",
       {{"spelling", false}, {"style", false}, {"pasteFallback", false}, {"grammar", "x"}},
       with([](auto& a) {
         a.spelling = false;
         a.style = false;
         a.pasteFallback = false;
       })},
      {"unknown key ignored", {{"colour", "blue"}}, d},
  };
  for (const auto& c : cases) EXPECT_EQ(AssistSettings::merge(c.value), c.expected) << c.name;
}

TEST(AssistSettings, CodingRoundTrips) {
  const AssistSettings custom = with([](auto& a) {
    a.enabled = false;
    a.pauseMs = 450;
    a.apps["editor"] = true;
    a.appRules = {{"terminal emulator", true}, {"slack", false}};
    a.autopilot = "spelling";
    a.ignore = {"Quorvane", "qvn"};
    a.language = "de_DE";
  });
  // The custom value differs from the defaults in several fields, since a reader that always
  // returned the defaults would pass with the defaults alone.
  for (const AssistSettings& a : {AssistSettings::defaults(), custom}) {
    const json j = a.toJson();
    // A new setting changes this count, a reminder to cover it in the reader and the merge as
    // well.
    EXPECT_EQ(j.size(), 11u);
    // Going through text shows that the values survive being written out, not just the copy in
    // memory.
    EXPECT_EQ(AssistSettings::fromJson(json::parse(j.dump())), a);
    // What the store writes reads back equal through the lenient merge too.
    EXPECT_EQ(AssistSettings::merge(j), a);
  }
  // Empty maps, lists and texts are written, never left out.
  const json d = AssistSettings::defaults().toJson();
  EXPECT_EQ(d["appRules"], json::object());
  EXPECT_EQ(d["ignore"], json::array());
  EXPECT_EQ(d["language"], "");

  // One missing key refuses the whole object; no default is filled in, unlike in the merge.
  json missing = custom.toJson();
  missing.erase("language");
  EXPECT_EQ(AssistSettings::fromJson(missing), std::nullopt);
  json wrong = custom.toJson();
  // The strict reader does not take 1 for true, while the merge accepts 0 and 1 in the same place.
  wrong["apps"]["mail"] = 1;
  EXPECT_EQ(AssistSettings::fromJson(wrong), std::nullopt);
}

}  // namespace
}  // namespace qvn
