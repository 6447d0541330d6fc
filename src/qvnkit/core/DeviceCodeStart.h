#pragma once

#include <string>

#include "qvnkit/core/Instant.h"

namespace qvn {

// The start of a device-authorization sign-in.
struct DeviceCodeStart {
  std::string deviceCode{};       // sent back with every poll, never shown
  std::string userCode{};         // shown while the flow runs
  std::string verificationURL{};  // the approval page, code included
  Instant expiresAt{};            // polling stops once now is no longer before it
  double intervalS = 0;           // wait between two polls, in seconds

  bool operator==(const DeviceCodeStart&) const = default;
};

}  // namespace qvn
