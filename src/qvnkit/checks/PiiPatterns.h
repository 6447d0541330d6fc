#pragma once

#include <unicode/regex.h>

#include <string_view>

#include "qvnkit/checks/PiiType.h"

namespace qvn {

// The compiled pattern of each kind, built once on first use (safe when several threads ask at
// the same time) and then only read. A kind whose pattern failed to compile gives nullptr and
// so finds nothing, while the other kinds keep working.
const icu::RegexPattern* piiPattern(PiiType type);

// The pattern's source, exactly as compiled.
std::u16string_view piiPatternSource(PiiType type);

}  // namespace qvn
