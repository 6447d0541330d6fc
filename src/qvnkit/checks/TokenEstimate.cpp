/*
 * Walks UTF-8 text one scalar at a time, sorts the scalars into two classes and turns the two
 * counts into one weighted figure.
 */
#include "qvnkit/checks/TokenEstimate.h"

#include <unicode/utf8.h>

#include <cmath>
#include <limits>

namespace qvn {

namespace {
bool isCjk(UChar32 c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF);
}
}  // namespace

std::int64_t estimateTokens(std::string_view text) {
  if (text.empty()) return 0;
  std::int64_t cjk = 0;
  std::int64_t others = 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  std::int64_t i = 0;
  while (i < length) {
    if (bytes[i] < 0x80) {  // the common case, without the decoder
      ++others;
      ++i;
      continue;
    }
    UChar32 c;
    // An invalid sequence decodes as one replacement scalar, which counts as an other.
    U8_NEXT(bytes, i, length, c);
    if (isCjk(c)) {
      ++cjk;
    } else {
      ++others;
    }
  }
  // Rounding happens once, on the weighted sum: five ASCII letters weigh 1.25 and give 2, two kana
  // weigh 2.4 and give 3.
  const double estimate =
      std::ceil(static_cast<double>(others) * 0.25 + static_cast<double>(cjk) * 1.2);
  if (!std::isfinite(estimate) || estimate < 0) return 0;
  // As a double the int64 maximum rounds up to 2^63, which the cast cannot hold, so equality must
  // saturate too.
  if (estimate >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return static_cast<std::int64_t>(estimate);
}

}  // namespace qvn
