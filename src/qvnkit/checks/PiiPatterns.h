#pragma once

#include <unicode/regex.h>

#include <unicode/unistr.h>

#include <string_view>
#include <vector>

#include "qvnkit/checks/IcuText.h"
#include "qvnkit/checks/PiiType.h"

namespace qvn {

// The compiled pattern of each kind, built once on first use (safe when several threads ask at
// the same time) and then only read. A kind whose pattern failed to compile gives nullptr and
// so finds nothing, while the other kinds keep working.
const icu::RegexPattern* piiPattern(PiiType type);

// The leftmost non-overlapping matches of a kind's pattern, left to right, in UTF-16 offsets.
std::vector<icutext::Span> findPiiMatches(PiiType type, const icu::UnicodeString& text);

// The pattern's source, exactly as compiled.
std::u16string_view piiPatternSource(PiiType type);

}  // namespace qvn
