/*
 * Wraps ICU for the checks: compiled patterns that may be null, a match loop, case mapping and
 * word counting. forEachMatch is the core. It runs a plain search when no start test is given;
 * otherwise it walks the text itself, trying the engine only where the test allows and, given
 * runEnd, leaping over runs that have already failed. ICU errors end the matching quietly instead
 * of throwing.
 */
#include "qvnkit/writing/WritingText.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>

namespace qvn::Writing::text {

Pattern::Pattern(std::string_view source, std::uint32_t flags) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  compiled_.reset(icu::RegexPattern::compile(fromUtf8(source), flags, parseError, status));
  if (U_FAILURE(status)) compiled_.reset();
}

std::unique_ptr<icu::RegexMatcher> Pattern::matcher(const icu::UnicodeString& input) const {
  if (!compiled_) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  // Owned before the status is tested, so a matcher returned along with an error is freed.
  std::unique_ptr<icu::RegexMatcher> m(compiled_->matcher(input, status));
  if (U_FAILURE(status)) return nullptr;
  return m;
}

bool Pattern::find(const icu::UnicodeString& input) const {
  auto m = matcher(input);
  return m && m->find();
}

void forEachMatch(const Pattern& pattern, const icu::UnicodeString& text, const MatchStarts& starts,
                  const MatchCallback& onMatch) {
  if (!starts.needs.empty() &&
      text.indexOf(starts.needs.data(), static_cast<std::int32_t>(starts.needs.size()), 0) < 0) {
    return;
  }
  auto m = pattern.matcher(text);
  if (!m) return;
  UErrorCode status = U_ZERO_ERROR;
  if (!starts.mayStart) {
    while (m->find()) {
      const std::int32_t start = m->start(status);
      const std::int32_t end = m->end(status);
      if (U_FAILURE(status)) return;
      onMatch(*m, start, end);
    }
    return;
  }
  // lookingAt(p) makes the same attempt at p that a search makes there: the region stays the
  // whole text, so look-behind, "^" and "\b" see what lies before p.
  const std::int32_t length = text.length();
  // A view into the text's own buffer, so the callback must not change `text`.
  const std::u16string_view units(text.getBuffer(), static_cast<std::size_t>(length));
  // Whether "\b" holds at a position, asked of the engine itself: its boundaries pass over
  // combining marks, which no quick look at the text gets exactly right.
  static const Pattern boundaryPattern("\\b", 0);
  std::unique_ptr<icu::RegexMatcher> boundary;
  if (starts.runEnd) {
    boundary = boundaryPattern.matcher(text);
    if (!boundary) return;
  }
  // `<=` lets an empty match at the very end be found.
  for (std::int32_t p = 0; p <= length;) {
    if (!starts.mayStart(units, p) || !m->lookingAt(p, status)) {
      if (U_FAILURE(status)) return;
      if (boundary && boundary->lookingAt(p, status) && U_SUCCESS(status)) {
        // For "x-x-x" with "-" in the set, a failed try at 0 moves on to 5, not 1. The max keeps p
        // advancing where no run begins and runEnd returns p itself.
        p = std::max(p + 1, starts.runEnd(units, p));
      } else {
        if (U_FAILURE(status)) return;
        ++p;
      }
      continue;
    }
    const std::int32_t start = m->start(status);
    const std::int32_t end = m->end(status);
    if (U_FAILURE(status)) return;
    onMatch(*m, start, end);
    // An empty match would otherwise be found again at the same place for ever.
    p = end > start ? end : start + 1;
  }
}

std::int32_t wordRunEnd(std::u16string_view text, std::int32_t position, std::u16string_view also) {
  const auto length = static_cast<std::int32_t>(text.size());
  while (position < length) {
    const char16_t unit = text[static_cast<std::size_t>(position)];
    if (unit < 0x80) {
      if (!asciiWord(unit) && also.find(unit) == std::u16string_view::npos) break;
      ++position;
      continue;
    }
    std::int32_t next = position;
    UChar32 c;
    // Reads a surrogate pair as one code point; `position` takes `next` only if that is a word
    // character, so the result does not split a pair.
    U16_NEXT(text.data(), next, length, c);
    // [\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\u200c\u200d], the engine's "\w".
    const bool word = u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
                      (U_GET_GC_MASK(c) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0 ||
                      c == 0x200C || c == 0x200D;
    if (!word) break;
    position = next;
  }
  return position;
}

icu::UnicodeString upper(const icu::UnicodeString& s) {
  // toUpper works in place, hence the copy. The result may be longer: "ß" becomes "SS".
  icu::UnicodeString copy(s);
  return copy.toUpper(icu::Locale::getRoot());
}

icu::UnicodeString lower(const icu::UnicodeString& s) {
  icu::UnicodeString copy(s);
  return copy.toLower(icu::Locale::getRoot());
}

std::int32_t firstGraphemeLength(const icu::UnicodeString& s) {
  icutext::GraphemeWalker walker(s);
  icutext::Span first;
  return walker.next(first) ? first.end : 0;
}

std::int64_t wordCount(const icu::UnicodeString& s, std::int32_t start, std::int32_t limit) {
  std::int64_t words = 0;
  bool inWord = false;
  icutext::GraphemeWalker walker(s, start, limit);
  for (icutext::Span c; walker.next(c);) {
    const bool space = u_hasBinaryProperty(s.char32At(c.start), UCHAR_WHITE_SPACE);
    // A word is counted on its first character, so "one two" gives 2 however many blanks lie
    // between.
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

}  // namespace qvn::Writing::text
