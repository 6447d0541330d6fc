#include "qvnkit/release/AvailableUpdate.h"

#include <cstdio>

namespace qvn {

std::string AvailableUpdate::sizeLabel() const {
  // "%.0f" rounds a half to the even neighbour and, without a fraction or grouping, writes the
  // same digits in every locale.
  char text[48];
  if (file.size < 1048576) {
    std::snprintf(text, sizeof text, "%.0f KB", static_cast<double>(file.size) / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(file.size) / 1048576.0);
  }
  return text;
}

}  // namespace qvn
