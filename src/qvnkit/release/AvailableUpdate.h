#pragma once

#include <optional>
#include <string>

#include "qvnkit/core/Instant.h"
#include "qvnkit/release/BuildVersion.h"
#include "qvnkit/release/ReleaseFile.h"

namespace qvn {

// The update offered to this installation: the manifest's version and the file for this machine.
struct AvailableUpdate {
  BuildVersion version;
  std::string channel;  // "preview" or "stable"
  ReleaseFile file;
  std::string downloadURL;
  std::optional<Instant> builtAt;

  // "512 KB", "150 MB": the file size rounded to whole units of 1024, half to even.
  std::string sizeLabel() const;

  bool operator==(const AvailableUpdate&) const = default;
};

}  // namespace qvn
