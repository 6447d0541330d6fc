#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qvnkit/settings/Settings.h"

// Reading the settings files, which nobody vouches for: each acceptable value is laid over the
// defaults key by key, and whatever cannot be used is ignored one key at a time.
namespace qvn {

// The keys an organisation may force, in the order in which forced keys are reported.
// "assistEnabled" stands for Settings::assist.enabled.
inline constexpr std::array<std::string_view, 9> managedKeys = {
    "platformUrl",   "apiPrefix",       "tenant",        "policy",    "logActivity",
    "readSelection", "attachClipboard", "assistEnabled", "autoUpdate"};

struct ManagedOverlay {
  Settings settings;
  std::vector<std::string> keys;  // the keys actually forced, in managedKeys order

  bool operator==(const ManagedOverlay&) const = default;
};

// A complete record from the parsed "settings.json" (none, or anything not an object, gives the
// defaults).
Settings mergeSettings(const std::optional<nlohmann::json>& document);

// The values that the parsed "managed.json" forces over `settings`, and which keys it forced.
ManagedOverlay managedOverlay(const std::optional<nlohmann::json>& document,
                              const Settings& settings);

}  // namespace qvn
