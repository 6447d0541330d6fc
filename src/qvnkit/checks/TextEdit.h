#pragma once

#include <cstdint>
#include <string>

namespace qvn {

// One replacement in a text. Offsets are UTF-16 code units of the text the edit was made for
// (half-open [start, end)), so they agree with the accessibility ranges of the field it came from.
// Strings are UTF-8.
struct TextEdit {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::string original;     // the text in [start, end) when the edit was made
  std::string replacement;  // what takes its place

  bool operator==(const TextEdit&) const = default;
};

}  // namespace qvn
