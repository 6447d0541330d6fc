#pragma once

#include <chrono>

namespace qvn {

// A point in time with the fraction of a second kept, as the platform sends it (seconds since
// 1970-01-01 00:00:00 UTC). Two instants are equal only when they are the very same moment.
using Instant = std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<double>>;

inline Instant instantFromUnixSeconds(double seconds) {
  return Instant(std::chrono::duration<double>(seconds));
}

inline double unixSeconds(Instant instant) {
  return instant.time_since_epoch().count();
}

}  // namespace qvn
