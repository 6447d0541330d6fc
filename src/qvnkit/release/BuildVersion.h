#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvn {

// The version of a build as the release feed and the running application state it:
// major.minor.patch, optionally a pre-release channel and a build number within it (1.4.0-beta.3).
struct BuildVersion {
  std::int64_t major = 0;
  std::int64_t minor = 0;
  std::int64_t patch = 0;
  std::string channel;     // empty for a release build
  std::int64_t build = 0;  // 0 when there is no channel

  // Nothing for a malformed text; build metadata after "+" is ignored.
  static std::optional<BuildVersion> parse(std::string_view text);

  // "1.2.3", or "1.2.3-beta.4" for a pre-release.
  std::string description() const;
  bool isPreview() const { return !channel.empty(); }
  // The feed channel this build follows: "preview" or "stable".
  std::string_view updateChannel() const { return isPreview() ? "preview" : "stable"; }

  // All five fields, the channel as exact text.
  bool operator==(const BuildVersion&) const = default;
};

// Core first; a pre-release is below the release of its core; two releases or two pre-releases
// of one core are ordered by build alone: channel names are never compared, so 1.2.3-alpha.5 and
// 1.2.3-beta.5 are neither below nor above each other, yet not equal.
bool operator<(const BuildVersion& a, const BuildVersion& b);
inline bool operator>(const BuildVersion& a, const BuildVersion& b) {
  return b < a;
}
inline bool operator<=(const BuildVersion& a, const BuildVersion& b) {
  return !(b < a);
}
inline bool operator>=(const BuildVersion& a, const BuildVersion& b) {
  return !(a < b);
}

}  // namespace qvn
