#include "qvnkit/writing/WritingText.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>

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
  const std::u16string_view units(text.getBuffer(), static_cast<std::size_t>(length));
  for (std::int32_t p = 0; p <= length;) {
    if (!starts.mayStart(units, p) || !m->lookingAt(p, status)) {
      if (U_FAILURE(status)) return;
      ++p;
      continue;
    }
    const std::int32_t start = m->start(status);
    const std::int32_t end = m->end(status);
    if (U_FAILURE(status)) return;
    onMatch(*m, start, end);
    p = end > start ? end : start + 1;
  }
}

icu::UnicodeString upper(const icu::UnicodeString& s) {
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
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

}  // namespace qvn::Writing::text
