#include "qvnkit/writing/WritingText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

namespace qvn::Writing::text {

icu::UnicodeString toUtf16(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

Pattern::Pattern(std::string_view source, std::uint32_t flags) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  compiled_.reset(icu::RegexPattern::compile(toUtf16(source), flags, parseError, status));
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
  for (std::int32_t p = 0; p <= length;) {
    if (!starts.mayStart(text, p) || !m->lookingAt(p, status)) {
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

namespace {

// Building a break iterator loads rules, so each thread keeps one and only resets its text.
icu::BreakIterator* characterIterator() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) it.reset();
    return it;
  }();
  return iterator.get();
}

}  // namespace

std::int32_t graphemeCount(const icu::UnicodeString& s) {
  auto* it = characterIterator();
  if (!it) return s.countChar32();
  it->setText(s);
  std::int32_t count = 0;
  for (std::int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) ++count;
  return count;
}

std::int32_t firstGraphemeLength(const icu::UnicodeString& s) {
  if (s.isEmpty()) return 0;
  auto* it = characterIterator();
  if (!it) return U16_IS_LEAD(s.charAt(0)) && s.length() > 1 ? 2 : 1;
  it->setText(s);
  std::int32_t b = it->next();
  return b == icu::BreakIterator::DONE ? s.length() : b;
}

std::int64_t wordCount(const icu::UnicodeString& s, std::int32_t start, std::int32_t limit) {
  // Pure ASCII (the usual case) needs no cluster analysis: no ASCII character joins another
  // except CR LF, and both halves of that are white space.
  bool ascii = true;
  for (std::int32_t i = start; i < limit && ascii; ++i) ascii = s.charAt(i) < 0x80;
  std::int64_t words = 0;
  bool inWord = false;
  if (ascii) {
    for (std::int32_t i = start; i < limit; ++i) {
      const bool space = u_hasBinaryProperty(s.charAt(i), UCHAR_WHITE_SPACE);
      if (!space && !inWord) ++words;
      inWord = !space;
    }
    return words;
  }
  icu::UnicodeString run(s, start, limit - start);
  auto* it = characterIterator();
  if (!it) return 0;
  it->setText(run);
  std::int32_t from = it->first();
  for (std::int32_t to = it->next(); to != icu::BreakIterator::DONE; from = to, to = it->next()) {
    const bool space = u_hasBinaryProperty(run.char32At(from), UCHAR_WHITE_SPACE);
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

}  // namespace qvn::Writing::text
