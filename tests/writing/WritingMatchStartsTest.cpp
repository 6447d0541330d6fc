// The engine only tries a pattern where a quick look at the text allows a match to begin. These
// tests hold that shortcut to the plain left-to-right search, pattern by pattern, over texts built
// to meet every opening token: word lists, case folding beyond ASCII, blanks of every kind.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "qvnkit/writing/WritingRules.h"
#include "qvnkit/writing/WritingText.h"

namespace qvn::Writing {
namespace {

using Spans = std::vector<std::pair<std::int32_t, std::int32_t>>;

Spans matches(const text::Pattern& pattern, const icu::UnicodeString& t,
              const text::MatchStarts& starts) {
  Spans out;
  text::forEachMatch(
      pattern, t, starts,
      [&](const icu::RegexMatcher&, std::int32_t s, std::int32_t e) { out.emplace_back(s, e); });
  return out;
}

struct Named {
  std::string name;
  const text::Pattern* pattern;
  const text::MatchStarts* starts;
};

std::vector<Named> everyPattern() {
  std::vector<Named> out;
  int i = 0;
  for (const auto& p : rules::protectedPatterns()) {
    out.push_back({"protected " + std::to_string(++i), &p.pattern, &p.starts});
  }
  i = 0;
  for (const auto& r : rules::table()) {
    out.push_back(
        {std::string(r.id) + " (rule " + std::to_string(++i) + ")", &r.pattern, &r.starts});
  }
  return out;
}

const std::vector<std::string>& tokens() {
  static const std::vector<std::string> t{
      "the", "The", "THE", "a", "an", "A", "An", "apple", "hour", "URL", "i", "I", "alot", "Alot",
      "dont", "DONT", "im", "wont", "teh", "Teh", "recieve", "u", "ur", "thx", "monday", "june",
      "March", "could", "of", "Should of", "your", "welcome", "your welcome", "their", "their are",
      "is", "its", "not", "had", "end", "Next", "hello", "world", "word", "e", "x", "12", "_id",
      "C:\\dont\\x", "https://x.io/a", "bob@example.com", "a.b+c@d-e.org", "@bob", "/usr/bin",
      "file.md", "dont.json", "see.Then", "x = 1", "{ }", "`code`", "```", "’s", "'s", "-", "--",
      // Beyond ASCII: the Kelvin sign folds to k, the long s to s; ß, ligatures, accents,
      // combining marks, an emoji.
      "\u212A", "\u017Feperate", "\u017F", "stra\u00DFe", "\uFB01ne", "\u00E9t\u00E9", "e\u0301",
      "\u0301", "\U0001F600", "\u0130", "th\u0435",
      // Joined tokens, where the search skips from a failed boundary to the end of the run: with
      // and without the tail that completes a name or an address, and with marks and letters
      // beyond ASCII inside.
      "x-x-x", "-a-a", "1-1-", "sk-sk-", "-eyJ-eyJ", "x-y.zz", "x-y.io", "-x.md", "a-b@",
      "a.b+c-@d.io", "\u00E9-\u00E9-", "x\u0301-y.com", "\u00E9-x@e.co", "x_y-\u200D-z.ts",
      "--x.js", "x--"};
  return t;
}

const std::vector<std::string>& separators() {
  static const std::vector<std::string> s{
      " ",  " ",  " ",   "  ",     "   ",    "\t",     " \t ", "\n", "\r\n",      "\r",   "\n  ",
      ". ", ".",  "! ",  "?  ",    "?!",     ",",      ", ",   " ,", " .",        ";",    ":",
      "!!", ",,", "...", "\u00A0", "\u2028", "\u3000", "\v",   "\f", "         ", ".\n\n"};
  return s;
}

TEST(WritingMatchStarts, SameMatchesAsAPlainSearch) {
  std::mt19937 random(20261217);
  std::vector<std::string> texts{"", " ", "a", "i", "the the", "end.Next", "Word ,next"};
  for (int n = 0; n < 5000; ++n) {
    std::string text;
    const int parts = 1 + static_cast<int>(random() % 12);
    for (int k = 0; k < parts; ++k) {
      text += tokens()[random() % tokens().size()];
      text += separators()[random() % separators().size()];
    }
    if (random() % 2) text.pop_back();  // sometimes end inside a separator or a character
    texts.push_back(text);
  }
  const text::MatchStarts everywhere{};
  for (const auto& named : everyPattern()) {
    std::size_t found = 0;
    for (const auto& text : texts) {
      const icu::UnicodeString t = text::fromUtf8(text);
      const Spans plain = matches(*named.pattern, t, everywhere);
      found += plain.size();
      ASSERT_EQ(matches(*named.pattern, t, *named.starts), plain)
          << named.name << " over \"" << text << "\"";
    }
    // The texts reach every pattern, so the comparison means something.
    EXPECT_GT(found, 0u) << named.name;
  }
}

}  // namespace
}  // namespace qvn::Writing
