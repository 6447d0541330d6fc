#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qvn {

// The writing assistant's settings, carried whole inside Settings::assist.
struct AssistSettings {
  bool enabled = true;
  bool spelling = true;
  bool grammar = true;
  bool style = true;
  std::int64_t pauseMs = 1200;
  // Keyed by application kind; there is no "terminal" pair: terminals are never read.
  std::map<std::string, bool> apps = {{"browser", true}, {"editor", false}, {"mail", true},
                                      {"chat", true},    {"office", true},  {"notes", true},
                                      {"ai", true},      {"other", true}};
  std::map<std::string, bool> appRules;  // keyed by lower-case application name
  std::string autopilot = "off";         // "off", "spelling" or "all"
  bool pasteFallback = true;
  std::vector<std::string> ignore;
  std::string language;

  bool operator==(const AssistSettings&) const = default;

  // The defaults, equal to a value-initialised record.
  static AssistSettings defaults() { return AssistSettings{}; }

  // Lenient reading of the "assist" value of a settings file: every defect falls back to the
  // default field by field, never to an earlier value. A null json stands for "no value".
  static AssistSettings merge(const nlohmann::json& value);

  // Strict local coding: all eleven keys written; decoding needs all eleven with their types.
  // decode throws CodingError on a missing or ill-typed key; fromJson gives none instead.
  nlohmann::json toJson() const;
  static AssistSettings decode(const nlohmann::json& value);
  static std::optional<AssistSettings> fromJson(const nlohmann::json& value);
};

}  // namespace qvn
