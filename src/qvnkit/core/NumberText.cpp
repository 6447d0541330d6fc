#include "qvnkit/core/NumberText.h"

#include <array>
#include <charconv>

namespace qvn::number_text {

namespace {
// Large enough for the fixed form of the largest double with a handful of decimals.
using Buffer = std::array<char, 400>;
}  // namespace

std::string fixed(double value, int decimals) {
  Buffer buffer;
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                              std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return shortest(value);
  return std::string(buffer.data(), result.ptr);
}

std::string whole(double roundedValue) {
  return fixed(roundedValue + 0.0, 0);
}

std::string shortest(double value) {
  Buffer buffer;
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

}  // namespace qvn::number_text
