#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qvnkit/core/Brand.h"
#include "qvnkit/settings/AssistSettings.h"
#include "qvnkit/settings/Objective.h"

namespace qvn {

// Every "/" at the end removed; nothing else (no white space, inner slashes stay).
std::string trimmingTrailingSlashes(std::string_view text);

// The person's settings. The record enforces nothing on its values; the allowed sets are applied
// where settings files are read (mergeSettings) and by the settings window.
struct Settings {
  std::string platformUrl{Brand::hostedURL};
  std::string apiPrefix{Brand::defaultAPIPrefix};
  std::string tenant;
  std::string policy = "local";
  Objective objective = Objective::balanced;
  std::string shortcut = "cmd-shift-space";
  bool attachClipboard = false;
  bool readSelection = true;
  bool keepOpen = false;
  bool onboarded = false;
  std::string theme = "system";
  bool logActivity = true;
  AssistSettings assist;
  bool island = true;
  bool autoUpdate = true;
  std::int64_t schemaVersion = 1;

  bool operator==(const Settings&) const = default;

  // The version of the settings layout this build writes.
  static constexpr std::int64_t currentSchemaVersion = 1;

  // The defaults, equal to a value-initialised record; built once on first use.
  static const Settings& defaults();

  // platformUrl without trailing slashes.
  std::string baseURL() const;
  // Exactly the hosted platform under "/api/v1" (case-sensitive, prefix not trimmed).
  bool isHostedRouter() const;
  // The dashboard page of one request, or nothing (no id, router without platform, bad address).
  std::optional<std::string> traceURL(const std::optional<std::string>& requestId) const;
  // A warning about a router address, or nothing when it is https or on this machine.
  static std::optional<std::string> insecureWarning(std::string_view url);
  std::optional<std::string> insecureWarning() const { return insecureWarning(platformUrl); }

  // Strict local coding: all sixteen keys written; decoding needs every key with its type.
  // decode throws CodingError; fromJson gives none instead. "settings.json" is never read this
  // way but through mergeSettings, which tolerates bad values key by key.
  nlohmann::json toJson() const;
  static Settings decode(const nlohmann::json& value);
  static std::optional<Settings> fromJson(const nlohmann::json& value);
};

}  // namespace qvn
