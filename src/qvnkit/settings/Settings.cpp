/*
 * Derives addresses and a transport warning from a settings record, and codes the record as JSON.
 * The dashboard link and the hosted-router test both start from the trimmed router address, so a
 * trailing slash in the setting makes no difference to them. Encoding and decoding are a strict
 * pair: a field added to one must be added to the other, and a document lacking a single key is
 * rejected whole.
 */
#include "qvnkit/settings/Settings.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "qvnkit/core/LocalCoding.h"
#include "qvnkit/settings/UrlParts.h"

namespace qvn {

using nlohmann::json;

std::string trimmingTrailingSlashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

const Settings& Settings::defaults() {
  static const Settings record;
  return record;
}

std::string Settings::baseURL() const {
  return trimmingTrailingSlashes(platformUrl);
}

bool Settings::isHostedRouter() const {
  return baseURL() == Brand::hostedURL && apiPrefix == "/api/v1";
}

std::optional<std::string> Settings::traceURL(const std::optional<std::string>& requestId) const {
  if (!requestId || requestId->empty()) return std::nullopt;
  // A router serving at its root has no platform, hence no dashboard.
  if (apiPrefix.empty()) return std::nullopt;
  auto parts = UrlParts::parse(baseURL() + "/platform/dashboard/activity");
  if (!parts) return std::nullopt;
  // Encoded because a raw "&" or "#" in the id would cut the value short.
  parts->query = "request_id=" + percentEncodeQueryValue(*requestId);
  return parts->toString();
}

std::optional<std::string> Settings::insecureWarning(std::string_view url) {
  const auto parts = UrlParts::parse(url);
  if (!parts || parts->scheme.empty() || parts->host.empty())
    return "The router address is not a valid URL.";
  const auto lower = [](std::string s) {
    // The parameter is unsigned because std::tolower is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
  };
  // Compared in lower case, so "HTTPS" counts as https too.
  if (lower(parts->scheme) == "https") return std::nullopt;
  // The IPv6 address is listed with and without brackets, so either form of the host matches. The
  // match is on the whole text: "localhost.example" still gets the warning.
  static constexpr std::array<std::string_view, 4> kThisMachine = {"localhost", "127.0.0.1", "::1",
                                                                   "[::1]"};
  const std::string host = lower(parts->host);
  if (std::find(kThisMachine.begin(), kThisMachine.end(), host) != kThisMachine.end())
    return std::nullopt;
  return "The router address uses plain http: the key and every request travel unencrypted. "
         "Use https unless the router runs on this machine.";
}

json Settings::toJson() const {
  return json{
      {"platformUrl", platformUrl},
      {"apiPrefix", apiPrefix},
      {"tenant", tenant},
      {"policy", policy},
      {"objective", objective.toJson()},
      {"shortcut", shortcut},
      {"attachClipboard", attachClipboard},
      {"readSelection", readSelection},
      {"keepOpen", keepOpen},
      {"onboarded", onboarded},
      {"theme", theme},
      {"logActivity", logActivity},
      {"assist", assist.toJson()},
      {"island", island},
      {"autoUpdate", autoUpdate},
      {"schemaVersion", schemaVersion},
  };
}

Settings Settings::decode(const json& value) {
  coding::asObject(value);
  Settings s;
  s.platformUrl = coding::text(value, "platformUrl");
  s.apiPrefix = coding::text(value, "apiPrefix");
  s.tenant = coding::text(value, "tenant");
  s.policy = coding::text(value, "policy");
  s.objective = Objective::decode(coding::required(value, "objective"));
  s.shortcut = coding::text(value, "shortcut");
  s.attachClipboard = coding::boolean(value, "attachClipboard");
  s.readSelection = coding::boolean(value, "readSelection");
  s.keepOpen = coding::boolean(value, "keepOpen");
  s.onboarded = coding::boolean(value, "onboarded");
  s.theme = coding::text(value, "theme");
  s.logActivity = coding::boolean(value, "logActivity");
  s.assist = AssistSettings::decode(coding::required(value, "assist"));
  s.island = coding::boolean(value, "island");
  s.autoUpdate = coding::boolean(value, "autoUpdate");
  // Taken as it stands, without comparing it to currentSchemaVersion; mergeSettings and Store's
  // saving set the current version themselves.
  s.schemaVersion = coding::integer(value, "schemaVersion");
  return s;
}

std::optional<Settings> Settings::fromJson(const json& value) {
  return coding::attempt([&] { return decode(value); });
}

}  // namespace qvn
