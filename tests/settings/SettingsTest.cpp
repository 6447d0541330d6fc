/*
 * Checks the settings record without touching a disk: the URLs and warnings worked out from the
 * router address, the objective presets, the default values and the trip to JSON and back. Most
 * tests run a table of inputs against exact expected results, and stream the input into the
 * failure message so that a broken row can be found. Each test builds its own Settings, so no
 * order between them matters. Decoding is strict here: a record with a key missing or of the wrong
 * type yields no settings at all.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "qvnkit/core/Brand.h"
#include "qvnkit/core/LocalCoding.h"
#include "qvnkit/settings/Settings.h"

namespace qvn {
namespace {

using nlohmann::json;

// Held as a std::string so that the tables below can append slashes and paths with +.
const std::string hosted{Brand::hostedURL};
// Compared in full, so a change of wording in Settings has to be made here too.
const std::string plainHttpWarning =
    "The router address uses plain http: the key and every request travel unencrypted. Use "
    "https unless the router runs on this machine.";
const std::string invalidWarning = "The router address is not a valid URL.";

TEST(Settings, TrailingSlashes) {
  // Only the run of slashes at the very end goes: "a//b/c/" keeps its inner pair, and " /api/ "
  // stays whole because it ends in a blank.
  const std::pair<std::string, std::string> cases[] = {
      {"/api/v1", "/api/v1"},
      {"/api/v1/", "/api/v1"},
      {"/api/v1///", "/api/v1"},
      {"a//b/c/", "a//b/c"},
      {"///", ""},
      {"", ""},
      {" /api/ ", " /api/ "},
      {"https://h.example/", "https://h.example"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trimmingTrailingSlashes(in), out) << in;
}

TEST(Settings, HostedRouter) {
  struct Case {
    std::string url, prefix;
    bool hosted;
  };
  // The address is compared after its trailing slashes are trimmed, the prefix exactly as it
  // stands: "/api/v1/" and "/API/v1" both fail to match.
  const Case cases[] = {
      {hosted, "/api/v1", true},
      {hosted + "/", "/api/v1", true},
      {hosted + "///", "/api/v1", true},
      {hosted, "", false},
      {hosted, "/api/v1/", false},
      {hosted, "/API/v1", false},
      {"https://router.corp.example", "/api/v1", false},
      {hosted + "/x", "/api/v1", false},
  };
  for (const auto& c : cases) {
    Settings s;
    s.platformUrl = c.url;
    s.apiPrefix = c.prefix;
    EXPECT_EQ(s.isHostedRouter(), c.hosted) << c.url << " " << c.prefix;
    // The base address leaves the API prefix out, whether or not the router is the hosted one.
    EXPECT_EQ(s.baseURL(), trimmingTrailingSlashes(c.url));
  }
}

TEST(Settings, TraceLink) {
  struct Case {
    std::string url, prefix;
    std::optional<std::string> id;
    std::optional<std::string> link;
  };
  // A link needs a non-empty id, a non-empty prefix and an address that parses. The prefix only
  // switches the link on: "/custom" gives the same path as "/api/v1". A path in the address is
  // kept, so "/base/" leads to "/base/platform/...".
  const Case cases[] = {
      {"https://p.example", "/api/v1", std::nullopt, std::nullopt},
      {"https://p.example", "/api/v1", "", std::nullopt},
      {"https://p.example", "", "req_1", std::nullopt},
      {"https://p.example", "/api/v1", "req_1",
       "https://p.example/platform/dashboard/activity?request_id=req_1"},
      {"https://p.example//", "/custom", "req_1",
       "https://p.example/platform/dashboard/activity?request_id=req_1"},
      {"http://127.0.0.1:8080/base/", "/api/v1", "a b",
       "http://127.0.0.1:8080/base/platform/dashboard/activity?request_id=a%20b"},
      // A request id can never add a second query item.
      {"https://p.example", "/api/v1", "x&admin=1",
       "https://p.example/platform/dashboard/activity?request_id=x%26admin%3D1"},
      {"https://p example", "/api/v1", "req_1", std::nullopt},
      {"https://[bad/", "/api/v1", "req_1", std::nullopt},
  };
  for (const auto& c : cases) {
    Settings s;
    s.platformUrl = c.url;
    s.apiPrefix = c.prefix;
    EXPECT_EQ(s.traceURL(c.id), c.link) << c.url << " " << c.id.value_or("<none>");
  }
}

TEST(Settings, InsecureWarning) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"https://router.example", std::nullopt},
      {"HTTPS://Router.Example/x", std::nullopt},
      {"http://localhost:8080", std::nullopt},
      {"http://LOCALHOST", std::nullopt},
      {"http://127.0.0.1:3000/api", std::nullopt},
      {"http://[::1]:8080", std::nullopt},
      {"http://user@localhost", std::nullopt},
      {"http://127.0.0.2", plainHttpWarning},
      {"http://router.example", plainHttpWarning},
      {"ftp://router.example", plainHttpWarning},
      {"http://localhost.evil.example", plainHttpWarning},
      {"router.example", invalidWarning},
      {"localhost:8080", invalidWarning},
      {"http://", invalidWarning},
      {"http:router", invalidWarning},
      {"", invalidWarning},
      {"https://bad host", invalidWarning},
  };
  for (const auto& [url, warning] : cases) {
    EXPECT_EQ(Settings::insecureWarning(url), warning) << url;
    Settings s;
    s.platformUrl = url;
    // The member form must agree with the static one, reading the address from platformUrl.
    EXPECT_EQ(s.insecureWarning(), warning) << url;
  }
  EXPECT_EQ(Settings::defaults().insecureWarning(), std::nullopt);
}

TEST(Objective, PresetsAndLabels) {
  const auto presets = Objective::presets();
  // Asserted, not merely expected: the loop below indexes expected by the size of presets, and a
  // fifth preset would read past its end.
  ASSERT_EQ(presets.size(), 4u);
  const std::pair<std::string_view, Objective> expected[] = {
      {"Balanced", {0.6, 0.3, 0.1}},
      {"Cheapest", {0.2, 0.7, 0.1}},
      {"Best quality", {0.85, 0.1, 0.05}},
      {"Fastest", {0.3, 0.1, 0.6}},
  };
  for (std::size_t i = 0; i < presets.size(); ++i) {
    EXPECT_EQ(presets[i].label, expected[i].first);
    EXPECT_EQ(presets[i].value, expected[i].second);
    EXPECT_EQ(presets[i].value.presetLabel(), expected[i].first);
  }
  // Weights match a preset only when all three are exactly equal, in their own places.
  // 0.10000000000000002 is the next double after 0.1 and already makes the label "Custom", as do
  // Balanced's weights in reverse.
  const std::pair<Objective, std::string> labels[] = {
      {{0.6, 0.3, 0.1}, "Balanced"},
      {{0.3, 0.1, 0.6}, "Fastest"},
      {{0.6, 0.3, 0.10000000000000002}, "Custom"},
      {{0.1, 0.3, 0.6}, "Custom"},
      {{0, 0, 0}, "Custom"},
  };
  for (const auto& [objective, label] : labels) EXPECT_EQ(objective.presetLabel(), label);
  EXPECT_EQ(Settings::defaults().objective.presetLabel(), "Balanced");
}

TEST(Settings, DefaultsAndEncoding) {
  const Settings& d = Settings::defaults();
  EXPECT_EQ(d, Settings{});
  EXPECT_EQ(d.platformUrl, hosted);
  EXPECT_EQ(d.apiPrefix, "/api/v1");
  EXPECT_EQ(d.shortcut, "cmd-shift-space");
  EXPECT_EQ(d.assist, AssistSettings::defaults());
  EXPECT_TRUE(d.isHostedRouter());

  const json j = d.toJson();
  const char* keys[] = {"platformUrl", "apiPrefix", "tenant",          "policy",
                        "objective",   "shortcut",  "attachClipboard", "readSelection",
                        "keepOpen",    "onboarded", "theme",           "logActivity",
                        "assist",      "island",    "autoUpdate",      "schemaVersion"};
  // The count and the lookups together fix the exact set of keys, so a new field fails here until
  // it is listed.
  EXPECT_EQ(j.size(), std::size(keys));
  for (const char* key : keys) EXPECT_TRUE(j.contains(key)) << key;
  EXPECT_EQ(j["objective"], json::parse(R"({"quality": 0.6, "cost": 0.3, "latency": 0.1})"));
  // Checked apart from the value, since nlohmann's comparison also holds 1.0 equal to 1.
  EXPECT_TRUE(j["schemaVersion"].is_number_integer());
  EXPECT_EQ(j["schemaVersion"], 1);
  EXPECT_EQ(j["assist"].size(), 11u);

  // Through text and back, as the store writes it.
  EXPECT_EQ(Settings::fromJson(json::parse(j.dump())), d);
}

TEST(Settings, StrictDecodingNeedsEveryKey) {
  Settings custom;
  custom.tenant = "acme";
  // Weights are neither limited to a range nor scaled to a sum: -2 must come back as -2.
  custom.objective = {1, -2, 0.5};
  custom.assist.ignore = {"Quorvane"};
  EXPECT_EQ(Settings::fromJson(custom.toJson()), custom);

  // Each entry does one kind of damage to a record that otherwise decodes. Nothing is converted on
  // the way in, so 1 does not pass for true, nor "0.3" for a weight.
  const std::pair<const char*, std::function<void(json&)>> breaks[] = {
      {"missing key", [](json& j) { j.erase("theme"); }},
      {"boolean as number", [](json& j) { j["island"] = 1; }},
      {"string as number", [](json& j) { j["tenant"] = 3; }},
      {"objective missing weight", [](json& j) { j["objective"].erase("cost"); }},
      {"objective weight as text", [](json& j) { j["objective"]["cost"] = "0.3"; }},
      {"assist missing key", [](json& j) { j["assist"].erase("language"); }},
      {"schemaVersion fraction", [](json& j) { j["schemaVersion"] = 1.5; }},
      {"null value", [](json& j) { j["policy"] = nullptr; }},
  };
  for (const auto& [name, damage] : breaks) {
    // A fresh copy for each case, or damage from an earlier one would hide a decoder that accepts
    // the next.
    json j = custom.toJson();
    damage(j);
    EXPECT_EQ(Settings::fromJson(j), std::nullopt) << name;
  }
  // decode reports by exception what fromJson reports as an empty optional.
  EXPECT_THROW(Settings::decode(json::array()), CodingError);
}

// JSON has no NaN or infinity, and nlohmann would write either as null without complaint, losing
// the weight. Throwing in toJson lets a save fail before it has replaced the old file.
TEST(Settings, EncodingRefusesWeightsJsonCannotHold) {
  Settings s;
  s.objective.cost = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(s.toJson(), CodingError);
  s.objective.cost = std::numeric_limits<double>::infinity();
  EXPECT_THROW(s.toJson(), CodingError);
}

}  // namespace
}  // namespace qvn
