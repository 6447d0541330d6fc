#pragma once

// Internal to the writing checks: the few ICU services the rules need, over UTF-16 text.

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "qvnkit/checks/IcuText.h"

namespace qvn::Writing::text {

using icutext::fromUtf8;
using icutext::graphemeCount;
using icutext::toUtf8;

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

// Where a match of a pattern can begin. Trying the matcher only where a cheap look at the text
// allows a match gives exactly the matches of a plain left-to-right search, at a fraction of the
// cost for patterns that open with a word boundary, a look-behind or a long list of words, which
// the regular-expression engine would otherwise try at every position of the text.
struct MatchStarts {
  // False only where the pattern certainly cannot match; empty: try everywhere.
  std::function<bool(std::u16string_view text, std::int32_t position)> mayStart;
  // Text every match contains; without it the pattern cannot match anywhere.
  std::u16string_view needs;
  // For a pattern that opens with "\b", then a run of characters of one set, then a tail that
  // cannot begin with one of them ("\b[\w-]+\.com"): the end of that run from `position`. Every
  // start inside a run meets the same tail, so once a try at a word boundary in the run has
  // failed, no later start in it can match and the search goes on at its end. Without this a
  // long joined token ("x-x-x-…") is read again from each of its boundaries.
  std::function<std::int32_t(std::u16string_view text, std::int32_t position)> runEnd = nullptr;
};

using MatchCallback =
    std::function<void(const icu::RegexMatcher& m, std::int32_t start, std::int32_t end)>;

// Every match of `pattern` over the whole of `text`, left to right and without overlap, as a plain
// search would give them; `starts` only says where the search may skip ahead.
void forEachMatch(const Pattern& pattern, const icu::UnicodeString& text, const MatchStarts& starts,
                  const MatchCallback& onMatch);

// [A-Za-z0-9_]: the ASCII part of "\w".
inline bool asciiWord(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'_';
}

// The end of the run from `position` of characters that are "\w" as the regular-expression
// engine defines it, or one of the ASCII characters `also`.
std::int32_t wordRunEnd(std::u16string_view text, std::int32_t position, std::u16string_view also);

// Full Unicode case mappings, the same whatever the user's locale.
icu::UnicodeString upper(const icu::UnicodeString& s);
icu::UnicodeString lower(const icu::UnicodeString& s);

// The UTF-16 length of the first user-perceived character; 0 for the empty string.
std::int32_t firstGraphemeLength(const icu::UnicodeString& s);
// Words separated by white space, where a character counts as white space when its first code
// point has the White_Space property.
std::int64_t wordCount(const icu::UnicodeString& s, std::int32_t start, std::int32_t limit);

}  // namespace qvn::Writing::text
