#pragma once

// Readable failure messages for the release records.

#include <ostream>

#include "qvnkit/release/ReleaseFile.h"

namespace qvn {

inline void PrintTo(const ReleaseFile& f, std::ostream* out) {
  *out << "{key " << f.key << ", os " << f.os << ", arch " << f.arch << ", ext " << f.ext
       << ", portable " << f.portable << ", native " << f.native << ", name " << f.name << ", size "
       << f.size << ", sha256 " << f.sha256 << "}";
}

}  // namespace qvn
