#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qvnkit/checks/PiiFinding.h"

namespace qvn {

// The local verdict on a draft. It keeps no copy of the text.
struct Verdict {
  std::int64_t tokens = 0;
  std::vector<PiiFinding> findings;

  // Token estimate and findings over the whole text exactly as given (not trimmed).
  static Verdict of(std::string_view text);

  // "Contains an API key, an e-mail address and 2 IP addresses"; nothing without findings.
  std::optional<std::string> sentence() const;
  bool hasSecret() const;
  bool hasPii() const { return !findings.empty(); }

  bool operator==(const Verdict&) const = default;
};

}  // namespace qvn
