#pragma once

// Internal to the writing checks: the few ICU services the rules need, over UTF-16 text.

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qvn::Writing::text {

icu::UnicodeString toUtf16(std::string_view utf8);
std::string toUtf8(const icu::UnicodeString& text);

// A pattern compiled once from a constant; shared read-only by every thread, each of which makes
// its own matchers. A pattern that failed to compile (a programming error) simply finds nothing.
class Pattern {
 public:
  Pattern(std::string_view source, std::uint32_t flags);

  // A matcher over `input`, which must outlive it; null when the pattern is unusable.
  std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& input) const;
  // Whether the pattern matches anywhere in `input`.
  bool find(const icu::UnicodeString& input) const;

 private:
  std::unique_ptr<icu::RegexPattern> compiled_;
};

// Full Unicode case mappings, the same whatever the user's locale.
icu::UnicodeString upper(const icu::UnicodeString& s);
icu::UnicodeString lower(const icu::UnicodeString& s);

// User-perceived characters (extended grapheme clusters).
std::int32_t graphemeCount(const icu::UnicodeString& s);
// The UTF-16 length of the first user-perceived character; 0 for the empty string.
std::int32_t firstGraphemeLength(const icu::UnicodeString& s);
// Words separated by white space, where a character counts as white space when its first code
// point has the White_Space property.
std::int64_t wordCount(const icu::UnicodeString& s, std::int32_t start, std::int32_t limit);

}  // namespace qvn::Writing::text
