// The frame around the rules: protected stretches, priority, order, offsets and the line test.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "qvnkit/writing/Writing.h"

namespace qvn {
namespace {

struct Brief {
  std::string rule;
  std::int64_t start;
  std::int64_t end;
  bool operator==(const Brief&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Brief& b) {
  return os << b.rule << ":" << b.start << ":" << b.end;
}

std::vector<Brief> briefs(const std::string& text, const Writing::Options& options = {}) {
  std::vector<Brief> out;
  for (const auto& f : Writing::check(text, options)) out.push_back({f.rule, f.start, f.end});
  return out;
}

TEST(WritingCheck, ProtectedStretchesHideFindings) {
  struct Case {
    std::string text;
    std::vector<Brief> expected;
  };
  const Case cases[] = {
      {"", {}},
      {"Say the the now.", {{"repeated_word", 4, 11}}},
      {"Say `the the` now.", {}},
      {"Say\n```\nthe the\nx\n```\nNow.", {}},
      {"Go to https://example.com/dont,then now.", {}},
      {"Go to HTTP://localhost/dont now.", {}},
      {"Write to dont@example.com now.", {}},
      {"Open C:\\dont\\x now.", {}},
      {"Open /usr/dont/x now.", {}},
      {"/usr/dont is the start.", {}},
      {"Ask @dont now.", {}},
      {"Read dont.md now.", {}},
      {"Read DONT.JSON now.", {}},
      {"Visit dont-go.io/path,then now.", {}},
      // The same words outside any protected stretch are found.
      {"Open usr dont x now.", {{"contraction", 9, 13}}},
      {"Open a/dont now.", {{"contraction", 7, 11}}},
  };
  for (const auto& c : cases) EXPECT_EQ(briefs(c.text), c.expected) << c.text;
}

TEST(WritingCheck, FindingsThatOnlyTouchAProtectedStretchAreKept) {
  struct Case {
    std::string text;
    std::vector<Brief> expected;
  };
  const Case cases[] = {
      {"Run `make`,then go.", {{"space_after_punctuation", 10, 11}}},
      {"Hi @bob,then go.", {{"space_after_punctuation", 7, 8}}},
      {"See `x`  then.", {{"double_space", 7, 9}}},
  };
  for (const auto& c : cases) EXPECT_EQ(briefs(c.text), c.expected) << c.text;
}

TEST(WritingCheck, EarlierRulesWinAndResultIsOrderedByStart) {
  struct Case {
    std::string text;
    std::vector<Brief> expected;
  };
  const Case cases[] = {
      // pronoun_i runs before sentence_case on the same letter.
      {"i think", {{"pronoun_i", 0, 1}}},
      // space_before_punctuation takes the comma before space_after_punctuation.
      {"Word ,next", {{"space_before_punctuation", 4, 6}}},
      // repeated_word takes the pair before the misspelling rule sees it.
      {"Teh teh end.", {{"repeated_word", 0, 7}}},
      // Sorted by position, although double_space runs before sentence_case.
      {"hello world  again", {{"sentence_case", 0, 1}, {"double_space", 11, 13}}},
      // The article a in a code-free line is found; i and the month too, left to right.
      {"So i saw a apple in june.",
       {{"pronoun_i", 3, 4}, {"article", 9, 11}, {"proper_noun", 20, 24}}},
  };
  for (const auto& c : cases) EXPECT_EQ(briefs(c.text), c.expected) << c.text;
}

TEST(WritingCheck, LineTestLooksOnlyAtTheMatchedLine) {
  struct Case {
    std::string text;
    std::vector<Brief> expected;
  };
  const Case cases[] = {
      {"x = a apple", {}},
      {"- i think", {}},
      {"  > i think", {}},
      {"return a apple", {}},
      {"Functional a apple", {{"article", 11, 13}}},
      {"x = 1\nI saw a apple", {{"article", 12, 14}}},
      {"I saw a apple\nx = 1", {{"article", 6, 8}}},
      // Only the line feed ends a line: the carriage return stays with the first line.
      {"I saw a apple\r\ny = 1", {{"article", 6, 8}}},
      {"I saw a apple\ry = 1", {}},
      {"-i think", {{"pronoun_i", 1, 2}}},
  };
  for (const auto& c : cases) EXPECT_EQ(briefs(c.text), c.expected) << c.text;
}

TEST(WritingCheck, OptionGates) {
  const std::string text = "Teh plan, thx. " + std::string("Start") + [] {
    std::string s;
    for (int i = 1; i < 41; ++i) s += " word" + std::to_string(i);
    return s + ".";
  }();
  struct Case {
    Writing::Options options;
    std::vector<std::string> rules;
  };
  const Case cases[] = {
      {{}, {"misspelling", "long_sentence"}},
      {{.casual = true}, {"misspelling", "shorthand", "long_sentence"}},
      {{.spelling = false}, {"long_sentence"}},
      {{.longSentence = 0}, {"misspelling"}},
      {{.casual = true, .spelling = false, .longSentence = -3}, {"shorthand"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> rules;
    for (const auto& f : Writing::check(text, c.options)) rules.push_back(f.rule);
    EXPECT_EQ(rules, c.rules);
  }
}

TEST(WritingCheck, OffsetsCountUtf16CodeUnits) {
  struct Case {
    std::string prefix;
    std::int64_t shift;
  };
  // An emoji outside the Basic Multilingual Plane is two code units; é is one; a decomposed é two.
  const Case cases[] = {
      {"", 0}, {"\U0001F600 ", 3}, {"\u00E9 ", 2}, {"e\u0301 ", 3}, {"\U0001F600\U0001F600 ", 5}};
  for (const auto& c : cases) {
    const auto found = Writing::check(c.prefix + "Say the the now.", {});
    ASSERT_EQ(found.size(), 1u) << c.prefix;
    EXPECT_EQ(found[0].start, 4 + c.shift);
    EXPECT_EQ(found[0].end, 11 + c.shift);
    EXPECT_EQ(found[0].original, "the the");
  }
}

TEST(WritingCheck, SameResultsFromManyThreadsAtOnce) {
  const std::string text = "hello. i dont know teh  answer ,sorry!! Its not a apple in june.";
  std::vector<std::future<std::vector<WritingFinding>>> runs;
  for (int i = 0; i < 8; ++i) {
    runs.push_back(
        std::async(std::launch::async, [&] { return Writing::check(text, {.casual = true}); }));
  }
  const auto first = runs[0].get();
  EXPECT_GE(first.size(), 8u);
  for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i].get(), first);
}

}  // namespace
}  // namespace qvn
