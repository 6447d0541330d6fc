#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qvnkit/core/Instant.h"
#include "qvnkit/release/BuildVersion.h"
#include "qvnkit/release/ReleaseFile.h"

namespace qvn {

// What the release feed publishes for one channel.
struct ReleaseManifest {
  BuildVersion version;
  std::string channel;  // "preview" or "stable"
  std::optional<Instant> builtAt;
  std::vector<ReleaseFile> files;

  // Lenient: only bytes that are not JSON, a top level that is not an object, or a missing or
  // unreadable "version" give nothing. A bad file entry is dropped on its own.
  static std::optional<ReleaseManifest> parse(std::string_view bytes);

  bool operator==(const ReleaseManifest&) const = default;
};

// An internet date-time (RFC 3339), with or without fractional seconds; nothing otherwise.
std::optional<Instant> parseInternetDateTime(std::string_view text);

}  // namespace qvn
