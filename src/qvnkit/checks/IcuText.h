#pragma once

// ICU helpers the checks share. Every position here is a UTF-16 code unit offset, because that is
// how the accessibility layer and the editors we write back into count.

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qvn::icutext {

// Invalid UTF-8 turns into U+FFFD rather than failing: every string is acceptable input.
icu::UnicodeString fromUtf8(std::string_view utf8);
// The same into an existing string, reusing its buffer when it is large enough.
void assignUtf8(icu::UnicodeString& target, std::string_view utf8);
std::string toUtf8(const icu::UnicodeString& text);
std::string toUtf8(const icu::UnicodeString& text, std::int32_t start, std::int32_t end);

// Compiles an ICU pattern. A pattern the engine rejects is a defect of our tables, not of the
// input, so it gives nullptr (with one diagnostic line) and the caller finds nothing with it.
std::unique_ptr<icu::RegexPattern> compilePattern(std::u16string_view source,
                                                  std::uint32_t flags = 0);

struct Span {
  std::int32_t start = 0;
  std::int32_t end = 0;
  bool operator==(const Span&) const = default;
};

// Leftmost non-overlapping matches, left to right. A null pattern finds nothing.
std::vector<Span> findAll(const icu::RegexPattern* pattern, const icu::UnicodeString& text);
bool containsMatch(const icu::RegexPattern* pattern, const icu::UnicodeString& text);

// User-perceived characters (extended grapheme clusters) in [start, end).
std::int64_t graphemeCount(const icu::UnicodeString& text, std::int32_t start, std::int32_t end);
inline std::int64_t graphemeCount(const icu::UnicodeString& text) {
  return graphemeCount(text, 0, text.length());
}

// White space and line breaks as a draft is trimmed: space separators, U+0009 to U+000D, U+0085,
// U+2028 and U+2029.
bool isTrimSpace(UChar32 c);
// The [start, end) of the text without leading and trailing trim spaces.
Span trimmedSpan(const icu::UnicodeString& text);

// Walks the grapheme clusters of [start, end) of a text that outlives the walker. Walkers share
// one break iterator per thread, so only one may be in use at a time on a thread.
class GraphemeWalker {
 public:
  GraphemeWalker(const icu::UnicodeString& text, std::int32_t start, std::int32_t end);
  explicit GraphemeWalker(const icu::UnicodeString& text)
      : GraphemeWalker(text, 0, text.length()) {}
  // The next cluster, or false when the range is used up.
  bool next(Span& cluster) {
    if (position_ >= end_) return false;
    // Below U+0300 every code point is Other, Control, CR or LF for grapheme breaking, so two
    // such units in a row are two characters unless they are CR LF. Most drafts are mostly such
    // text, and the rule-based iterator is only asked where something else is near.
    const char16_t* units = text_.getBuffer();
    if (units[position_] < 0x300 && position_ + 1 < end_ && units[position_ + 1] < 0x300) {
      const std::int32_t size =
          (units[position_] == u'\r' && units[position_ + 1] == u'\n') ? 2 : 1;
      cluster = {position_, position_ + size};
      position_ += size;
      return true;
    }
    return nextSlow(cluster);
  }

 private:
  bool nextSlow(Span& cluster);

  const icu::UnicodeString& text_;
  std::int32_t position_;
  std::int32_t end_;
  bool iteratorReady_ = false;
};

}  // namespace qvn::icutext
