/*
 * Converts text between UTF-8 and ICU's UTF-16 strings, runs ICU patterns over it and splits it
 * into user-perceived characters. Text comes in through `fromUtf8` or `assignUtf8`; searching,
 * trimming and walking then answer in offsets into that UTF-16 form, which the ranged `toUtf8`
 * turns back into bytes. An ICU failure ends as a null pattern, fewer matches or a simpler way of
 * splitting. The break iterator kept per thread is the state that walkers share.
 */
#include "qvnkit/checks/IcuText.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstdio>

namespace qvn::icutext {

icu::UnicodeString fromUtf8(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
}

void assignUtf8(icu::UnicodeString& target, std::string_view utf8) {
  // A UTF-16 form never has more units than the UTF-8 form has bytes.
  const auto bytes = static_cast<std::int32_t>(utf8.size());
  // Until `releaseBuffer` the target is open for writing and must not be used as a string. A null
  // pointer means it was never opened, so there is nothing to release.
  char16_t* units = target.getBuffer(bytes > 0 ? bytes : 1);
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t length = 0;
  if (units != nullptr) {
    u_strFromUTF8WithSub(units, target.getCapacity(), &length, utf8.data(), bytes, 0xFFFD, nullptr,
                         &status);
    // A text that fills the buffer exactly gives only a warning, which counts as success. After an
    // error the target is closed empty, and the next line converts afresh.
    target.releaseBuffer(U_SUCCESS(status) ? length : 0);
  }
  if (units == nullptr || U_FAILURE(status)) target = fromUtf8(utf8);
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string toUtf8(const icu::UnicodeString& text, std::int32_t start, std::int32_t end) {
  std::string out;
  text.tempSubStringBetween(start, end).toUTF8String(out);
  return out;
}

std::unique_ptr<icu::RegexPattern> compilePattern(std::u16string_view source, std::uint32_t flags) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  // A read-only alias of the source; `false` says it need not end in NUL, which a string view does
  // not promise.
  const icu::UnicodeString pattern(false, source.data(), static_cast<std::int32_t>(source.size()));
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(pattern, flags, parseError, status));
  if (U_FAILURE(status)) {
    std::string text;
    pattern.toUTF8String(text);
    std::fprintf(stderr, "qvnkit checks: pattern rejected (%s at offset %d): %s\n",
                 u_errorName(status), static_cast<int>(parseError.offset), text.c_str());
    return nullptr;
  }
  return compiled;
}

std::vector<Span> findAll(const icu::RegexPattern* pattern, const icu::UnicodeString& text) {
  std::vector<Span> spans;
  if (pattern == nullptr) return spans;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
  if (U_FAILURE(status)) return spans;
  // An error in mid-search ends the loop and keeps the matches found before it.
  while (matcher->find(status) && U_SUCCESS(status)) {
    const std::int32_t start = matcher->start(status);
    const std::int32_t end = matcher->end(status);
    if (U_FAILURE(status)) break;
    spans.push_back({start, end});
  }
  return spans;
}

bool containsMatch(const icu::RegexPattern* pattern, const icu::UnicodeString& text) {
  if (pattern == nullptr) return false;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
  if (U_FAILURE(status)) return false;
  const bool found = matcher->find(status);
  return U_SUCCESS(status) && found;
}

namespace {
// Creating a break iterator loads rule data; one per thread is made once and reused.
icu::BreakIterator* threadCharacterIterator() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    // The root locale keeps the clusters the same under any user locale. A failed creation is
    // stored as null and not tried again on this thread.
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return iterator.get();
}
}  // namespace

GraphemeWalker::GraphemeWalker(const icu::UnicodeString& text, std::int32_t start, std::int32_t end)
    : text_(text), position_(start), end_(end) {
  if (position_ < 0) position_ = 0;
  if (end_ > text_.length()) end_ = text_.length();
}

bool GraphemeWalker::nextSlow(Span& cluster) {
  const char16_t* units = text_.getBuffer();
  // The last unit of the range stands alone, so the iterator is not needed.
  if (units[position_] < 0x300 && position_ + 1 >= end_) {
    cluster = {position_, end_};
    position_ = end_;
    return true;
  }
  std::int32_t boundary = icu::BreakIterator::DONE;
  if (auto* iterator = threadCharacterIterator()) {
    // The text is set at the first cluster that needs the iterator, once per walker. Another
    // walker started meanwhile would set its own text, and this one would go on in the wrong
    // string.
    if (!iteratorReady_) {
      iterator->setText(text_);
      iteratorReady_ = true;
    }
    boundary = iterator->following(position_);
  }
  if (boundary == icu::BreakIterator::DONE || boundary <= position_) {
    // Without break data, fall back to one code point per character.
    boundary = position_;
    // Steps over a surrogate pair as a whole: a pair at 4 and 5 gives boundary 6.
    UChar32 c;
    U16_NEXT(text_.getBuffer(), boundary, text_.length(), c);
    (void)c;
  }
  // A range that ends inside a cluster cuts it there, so no span passes the end.
  if (boundary > end_) boundary = end_;
  cluster = {position_, boundary};
  position_ = boundary;
  return true;
}

std::int64_t graphemeCount(const icu::UnicodeString& text, std::int32_t start, std::int32_t end) {
  std::int64_t count = 0;
  GraphemeWalker walker(text, start, end);
  Span cluster;
  while (walker.next(cluster)) ++count;
  return count;
}

bool isTrimSpace(UChar32 c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029 ||
         u_charType(c) == U_SPACE_SEPARATOR;
}

// Trims the front first, then the back no further than `start`. "  hi \n" gives {2, 4}; a text of
// nothing but spaces gives an empty span at its end.
Span trimmedSpan(const icu::UnicodeString& text) {
  const char16_t* units = text.getBuffer();
  std::int32_t start = 0;
  std::int32_t end = text.length();
  while (start < end) {
    std::int32_t next = start;
    UChar32 c;
    U16_NEXT(units, next, end, c);
    if (!isTrimSpace(c)) break;
    start = next;
  }
  while (end > start) {
    std::int32_t previous = end;
    UChar32 c;
    U16_PREV(units, start, previous, c);
    if (!isTrimSpace(c)) break;
    end = previous;
  }
  return {start, end};
}

}  // namespace qvn::icutext
