/*
 * Carries the assistant's settings to and from JSON along two independent paths. The lenient one,
 * merge, starts from the defaults and takes over a field only when its value passes that field's
 * test, so bad input costs one field and not the record. The strict one, decode, reads what toJson
 * writes and throws on a missing or ill-typed key, which fromJson turns into an empty result. A
 * new field therefore needs its line in merge, toJson and decode alike.
 */
#include "qvnkit/settings/AssistSettings.h"

#include "qvnkit/core/Lenient.h"
#include "qvnkit/core/LocalCoding.h"

namespace qvn {

using nlohmann::json;

namespace {

// A JSON number whose value is exactly whole (800 and 800.0, not 800.5), within 64 bits.
std::optional<std::int64_t> wholeNumber(const json& v) {
  // The strict reader throws on anything else, and attempt turns that into nothing, so merge keeps
  // the default.
  return coding::attempt([&] { return coding::asInteger(v); });
}

// Every value a Boolean (leniently), or nothing: one bad value rejects the whole map.
std::optional<std::map<std::string, bool>> boolMap(const json* v) {
  if (!v || !v->is_object()) return std::nullopt;
  std::map<std::string, bool> out;
  for (const auto& [key, value] : v->items()) {
    const auto b = lenient::boolean(*v, key);
    if (!b) return std::nullopt;
    out[key] = *b;
  }
  return out;
}

// As with boolMap, one wrong item rejects the list: ["foo", 5] gives nothing, not ["foo"]. An
// empty array is a valid, empty list.
std::optional<std::vector<std::string>> stringList(const json* v) {
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& item : *v) {
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

bool isAutopilot(const std::string& s) {
  return s == "off" || s == "spelling" || s == "all";
}

}  // namespace

AssistSettings AssistSettings::merge(const json& value) {
  // Always from the defaults, not from earlier settings: a missing key resets its field.
  AssistSettings out;
  if (!value.is_object()) return out;
  const auto takeBool = [&](const char* key, bool& field) {
    if (auto b = lenient::boolean(value, key)) field = *b;
  };
  takeBool("enabled", out.enabled);
  takeBool("spelling", out.spelling);
  takeBool("grammar", out.grammar);
  takeBool("style", out.style);
  takeBool("pasteFallback", out.pasteFallback);
  // Out of range is ignored, not clamped: 300 and 10000 are taken, while 299 leaves the default
  // 1200.
  if (const json* v = lenient::find(value, "pauseMs"))
    if (auto n = wholeNumber(*v); n && *n >= 300 && *n <= 10000) out.pauseMs = *n;
  // Only kinds already in the defaults can change: {"mail": false, "terminal": true} turns mail
  // off and adds no key, and kinds not named keep their default.
  if (auto m = boolMap(lenient::find(value, "apps")))
    for (const auto& [key, on] : *m)
      if (auto it = out.apps.find(key); it != out.apps.end()) it->second = on;
  if (auto m = boolMap(lenient::find(value, "appRules"))) out.appRules = std::move(*m);
  if (auto s = lenient::text(value, "autopilot"); s && isAutopilot(*s)) out.autopilot = *s;
  if (auto list = stringList(lenient::find(value, "ignore"))) out.ignore = std::move(*list);
  if (auto s = lenient::text(value, "language")) out.language = *s;
  return out;
}

json AssistSettings::toJson() const {
  json j = json::object();
  j["enabled"] = enabled;
  j["spelling"] = spelling;
  j["grammar"] = grammar;
  j["style"] = style;
  j["pauseMs"] = pauseMs;
  // Created before the loop so that an empty map is still written, as {}; otherwise the key would
  // be missing and decode would throw. The same holds for "appRules" and "ignore".
  j["apps"] = json::object();
  for (const auto& [k, v] : apps) j["apps"][k] = v;
  j["appRules"] = json::object();
  for (const auto& [k, v] : appRules) j["appRules"][k] = v;
  j["autopilot"] = autopilot;
  j["pasteFallback"] = pasteFallback;
  j["ignore"] = json::array();
  for (const auto& word : ignore) j["ignore"].push_back(word);
  j["language"] = language;
  return j;
}

namespace {

std::map<std::string, bool> decodeBoolMap(const json& object, std::string_view key) {
  std::map<std::string, bool> out;
  for (const auto& [k, value] : coding::asObject(coding::required(object, key)).items())
    out[k] = coding::asBoolean(value);
  return out;
}

}  // namespace

AssistSettings AssistSettings::decode(const json& value) {
  coding::asObject(value);
  AssistSettings a;
  a.enabled = coding::boolean(value, "enabled");
  a.spelling = coding::boolean(value, "spelling");
  a.grammar = coding::boolean(value, "grammar");
  a.style = coding::boolean(value, "style");
  a.pauseMs = coding::integer(value, "pauseMs");
  // Replaces the default map whole, so the kinds are exactly those in the JSON, unlike in merge.
  a.apps = decodeBoolMap(value, "apps");
  a.appRules = decodeBoolMap(value, "appRules");
  a.autopilot = coding::text(value, "autopilot");
  a.pasteFallback = coding::boolean(value, "pasteFallback");
  a.ignore.clear();
  for (const auto& word : coding::asArray(coding::required(value, "ignore")))
    a.ignore.push_back(coding::asText(word));
  a.language = coding::text(value, "language");
  return a;
}

std::optional<AssistSettings> AssistSettings::fromJson(const json& value) {
  return coding::attempt([&] { return decode(value); });
}

}  // namespace qvn
