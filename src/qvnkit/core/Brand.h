#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The product's names, identifiers, default addresses and paths, in one place.
namespace qvn::Brand {

inline constexpr std::string_view name = "Quorvane";
inline constexpr std::string_view appName = "Quorvane for Linux";
// Identifiers that the platform sees; they stay as the platform knows them.
inline constexpr std::string_view clientApp = "desktop-mac";
inline constexpr std::string_view bundleIdentifier = "local.quorvane.mac";
// Scheme and host only. A host under the reserved "example" domain until the product has its own,
// so that no third party ever receives a key sent to the default address.
inline constexpr std::string_view hostedURL = "https://quorvane.example";
inline constexpr std::string_view defaultAPIPrefix = "/api/v1";
inline constexpr std::string_view productPage = "https://quorvane.example/desktop";
inline constexpr std::string_view docsPage = "https://quorvane.example/docs/desktop";
inline constexpr std::string_view urlScheme = "qvn";
// Relative to the user's configuration folder ($XDG_CONFIG_HOME, by default ~/.config).
inline constexpr std::string_view supportFolder = "Quorvane/mac";
inline constexpr std::string_view managedSettingsPath = "/etc/xdg/Quorvane/managed.json";

// The running version: the project version this build was made with, or "dev".
std::string version();

// The version that a recorded value gives: a text unchanged (the empty text included); no value,
// or a value of another type, gives "dev".
std::string versionFrom(const std::optional<nlohmann::json>& value);

}  // namespace qvn::Brand
