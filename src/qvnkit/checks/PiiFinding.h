#pragma once

#include <cstdint>

#include "qvnkit/checks/PiiType.h"

namespace qvn {

// How many matches of one kind a text holds; a finding always counts at least one.
struct PiiFinding {
  PiiType type = PiiType::secret;
  std::int64_t count = 0;

  bool operator==(const PiiFinding&) const = default;
};

}  // namespace qvn
