#pragma once

#include <cstdint>
#include <string>

namespace qvn {

// One downloadable file of a release, as the manifest announces it.
struct ReleaseFile {
  std::string key;   // identifier within the manifest, given or derived
  std::string os;    // "linux" for this desktop's builds
  std::string arch;  // "x64", "arm64", or "universal"
  std::string ext;   // kind of file by extension, without the leading dot ("tar.gz", "deb")
  bool portable = false;
  bool native = false;
  std::string name;       // a plain file name: the download's last path segment and cache name
  std::int64_t size = 0;  // bytes, above 0
  std::string sha256;     // 64 characters, lower case

  bool operator==(const ReleaseFile&) const = default;
};

}  // namespace qvn
