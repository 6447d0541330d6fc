/*
 * Checks how writing findings are merged, filtered and written into a text, and when a text counts
 * as code. Each test walks a table of cases and compares the result with a literal, using EXPECT
 * in the loop so that one failing row does not hide the rows after it. Two short structs stand in
 * for full findings: one carries a replacement for the tests of writing, the other a rule, kind
 * and original for the tests of merging. Helper functions expand them and fill the remaining
 * fields with constants, so a difference can only come from what a row spells out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvnkit/writing/Writing.h"

namespace qvn {
namespace {

using Kind = WritingFinding::Kind;

// A span from start up to but not including end, so equal values mean an insertion. A missing
// replacement is advice that leaves the text alone, while an empty one deletes the span: {1, 7,
// ""} turns "abcdefgh" into "ah".
struct Fix {
  std::int64_t start;
  std::int64_t end;
  std::optional<std::string> replacement;
};

// Keeps the order of the list, which decides between fixes that start at the same place. The
// original is left empty even where the span covers text, so these cases also show that apply goes
// by offsets and does not compare the original with the text.
std::vector<WritingFinding> findings(const std::vector<Fix>& fixes) {
  std::vector<WritingFinding> out;
  for (const auto& f : fixes) {
    out.emplace_back("test", Kind::grammar, f.start, f.end, "", f.replacement,
                     std::vector<std::string>{}, "m");
  }
  return out;
}

TEST(WritingApply, WritesReplacementsFromTheEndBackwards) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Fix> fixes;
    std::string expected;
  };
  // Writing from the end keeps earlier offsets valid, and each written fix sets a limit that the
  // next must not cross. With {2, 5, "X"} and {4, 6, "Y"}, Y goes in first and the limit becomes
  // 4; X ends at 5 and is dropped, but would stay if it ended at 4. At equal starts the fix listed
  // first is written first: a span 3 to 5 leaves room for an insertion at 3, whereas the insertion
  // first sets the limit to 3 and shuts the span out.
  const Case cases[] = {
      {"nothing", "abcdefgh", {}, "abcdefgh"},
      {"advice only", "abcdefgh", {{0, 2, std::nullopt}, {3, 4, std::nullopt}}, "abcdefgh"},
      {"double space", "one  two", {{3, 5, " "}}, "one two"},
      {"later span wins an overlap", "abcdefgh", {{2, 5, "X"}, {4, 6, "Y"}}, "abcdYgh"},
      {"touching spans", "abcdefgh", {{2, 4, "X"}, {4, 6, "Y"}}, "abXYgh"},
      {"past the end", "abcdefgh", {{6, 20, "Z"}, {0, 1, "Q"}}, "Qbcdefgh"},
      {"same start, span first", "abcdefgh", {{3, 5, "X"}, {3, 3, "I"}}, "abcIXfgh"},
      {"same start, insertion first", "abcdefgh", {{3, 3, "I"}, {3, 5, "X"}}, "abcIdefgh"},
      {"insertion at the end", "abc", {{3, 3, "!"}}, "abc!"},
      {"deletion", "abcdefgh", {{1, 7, ""}}, "ah"},
      {"advice does not block a fix", "abcdefgh", {{0, 8, std::nullopt}, {1, 2, "B"}}, "aBcdefgh"},
      // Malformed spans are left out rather than corrupting the text.
      {"negative start", "abcdefgh", {{-1, 2, "X"}, {4, 5, "E"}}, "abcdEfgh"},
      {"inverted span", "abcdefgh", {{5, 3, "X"}, {0, 1, "A"}}, "Abcdefgh"},
      {"inverted span does not move the limit", "abcdefgh", {{7, 0, "X"}, {1, 2, "B"}}, "aBcdefgh"},
      {"both ends negative", "abc", {{-3, -1, "X"}}, "abc"},
      {"start past the end", "abc", {{5, 6, "X"}}, "abc"},
      // Offsets are UTF-16 code units: the emoji is two of them.
      {"astral character first", "\U0001F600 teh", {{3, 6, "the"}}, "\U0001F600 the"},
      {"multibyte replacement", "a b", {{1, 2, "\u2014"}}, "a\u2014b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Writing::apply(c.text, findings(c.fixes)), c.expected) << c.name;
  }
}

struct Spec {
  std::string rule;
  Kind kind;
  std::int64_t start;
  std::int64_t end;
  std::string original;
};

// Replacement, choices and message are the same for every finding made here, so comparing two of
// them comes down to the five fields of Spec.
WritingFinding make(const Spec& s) {
  return WritingFinding(s.rule, s.kind, s.start, s.end, s.original, std::nullopt, {}, "m");
}

std::vector<WritingFinding> make(const std::vector<Spec>& specs) {
  std::vector<WritingFinding> out;
  for (const auto& s : specs) out.push_back(make(s));
  return out;
}

// The expected lists are compared element by element, so order counts as much as content. Rule
// findings take precedence over dictionary findings they overlap, and spans that merely touch,
// such as 2 to 4 and 4 to 8, do not overlap.
TEST(WritingMerge, JoinsDropsAndOrders) {
  struct Case {
    const char* name;
    std::vector<Spec> rules;
    std::vector<Spec> dictionary;
    std::vector<std::string> ignore;
    std::vector<Spec> expected;
  };
  const Spec teh{"misspelling", Kind::spelling, 0, 3, "teh"};
  const Spec tehUpper{"spelling", Kind::spelling, 4, 7, "TEH"};
  const Spec tehTitle{"misspelling", Kind::spelling, 8, 11, "Teh"};
  // Survives the accepted word "Teh" where the three specs above do not: it is a grammar finding
  // and its original includes the full stop.
  const Spec tehDot{"sentence_case", Kind::grammar, 12, 16, "teh."};
  // A capital is dropped when a dictionary finding of kind spelling covers it, even if that
  // finding is then lost itself. With otherRule at 3 to 8, spellWord at 0 to 5 removes this one
  // and is in turn removed by the overlap, which leaves otherRule alone.
  const Spec capital{"sentence_case", Kind::grammar, 0, 1, "h"};
  const Spec spellWord{"spelling", Kind::spelling, 0, 5, "hellp"};
  const Spec grammarWord{"system_grammar", Kind::grammar, 0, 5, "hellp"};
  const Spec otherRule{"double_space", Kind::grammar, 3, 8, "lp wo"};
  const Case cases[] = {
      {"accepted word in any case", {teh, tehTitle, tehDot}, {tehUpper}, {"Teh"}, {tehDot}},
      {"accepted word folds with full lower-casing",
       {{"misspelling", Kind::spelling, 0, 3, "\u00C9T\u00C9"}},
       {},
       {"\u00E9t\u00E9"},
       {}},
      {"spelling covers a capital", {capital}, {spellWord}, {}, {spellWord}},
      {"grammar does not cover a capital", {capital}, {grammarWord}, {}, {capital}},
      {"covered capital and overlapped dictionary finding",
       {capital, otherRule},
       {spellWord},
       {},
       {otherRule}},
      {"touching spans both stay",
       {{"double_space", Kind::grammar, 2, 4, "  "}},
       {{"spelling", Kind::spelling, 4, 8, "wrld"}},
       {},
       {{"double_space", Kind::grammar, 2, 4, "  "}, {"spelling", Kind::spelling, 4, 8, "wrld"}}},
      {"earlier dictionary finding wins",
       {},
       {{"spelling", Kind::spelling, 0, 4, "abcd"}, {"spelling", Kind::spelling, 2, 6, "cdef"}},
       {},
       {{"spelling", Kind::spelling, 0, 4, "abcd"}}},
      {"ordered by start, rule first at equal starts",
       {{"usage", Kind::grammar, 9, 12, "x"}, {"article", Kind::grammar, 5, 5, ""}},
       {{"spelling", Kind::spelling, 20, 24, "y"},
        {"spelling", Kind::spelling, 0, 3, "z"},
        {"spelling", Kind::spelling, 5, 5, ""}},
       {},
       {{"spelling", Kind::spelling, 0, 3, "z"},
        {"article", Kind::grammar, 5, 5, ""},
        {"spelling", Kind::spelling, 5, 5, ""},
        {"usage", Kind::grammar, 9, 12, "x"},
        {"spelling", Kind::spelling, 20, 24, "y"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Writing::merge(make(c.rules), make(c.dictionary), c.ignore), make(c.expected))
        << c.name;
  }
}

// The count adds up the fixes of all passes. For "teh teh teh teh" the first pass joins two pairs
// (2 fixes), the second joins the remaining pair (1) and the third corrects the spelling (1),
// giving 4 and a "the" still without its capital.
TEST(WritingFixAll, FixesInUpToThreePasses) {
  struct Case {
    std::string text;
    Writing::Options options;
    std::string fixed;
    std::int64_t fixes;
  };
  const Case cases[] = {
      {"All good here.", {}, "All good here.", 0},
      {"", {}, "", 0},
      // Advice without a fix is never counted.
      {"Start" + std::string(" word") + "1 word2 word3.",
       {.longSentence = 2},
       "Start word1 word2 word3.",
       0},
      {"I dont know,really  now.", {}, "I don't know, really now.", 3},
      // Each pass uncovers the next fix: the pair, then the misspelling, then the capital.
      {"teh teh", {}, "The", 3},
      {"teh teh", {.spelling = false}, "Teh", 2},
      // A fourth pass would be needed; the text of the third is returned as it stands.
      {"teh teh teh teh", {}, "the", 4},
  };
  for (const auto& c : cases) {
    const auto result = Writing::fixAll(c.text, c.options);
    EXPECT_EQ(result.text, c.fixed) << c.text;
    EXPECT_EQ(result.fixes, c.fixes) << c.text;
  }
}

// The verdict weighs marks against the lines that are not blank. On a single line two marks are
// too few, as "std::x ${y" shows, and a backslash as the third tips it.
TEST(WritingLooksTechnical, CountsCodeMarksAgainstLines) {
  struct Case {
    const char* name;
    std::string text;
    bool code;
  };
  const std::string fourLines = "a = 1;\nb = 2;\nc = 3;\nd = 4;";
  std::string prose;
  // Five lines end in a semicolon and five have none, so the marks are there but too thin for ten
  // lines.
  for (int i = 0; i < 10; ++i) prose += i < 5 ? "Some words here; more words.\n" : "Plain line.\n";
  const Case cases[] = {
      {"empty", "", false},
      {"one call in braces", "{ run(); }", true},
      {"ten lines, five semicolons", prose, false},
      {"arrow", "x => y", false},
      {"four assignments", fourLines, true},
      {"four assignments on CR LF", "a = 1;\r\nb = 2;\r\nc = 3;\r\nd = 4;", true},
      {"blank lines do not count", "a = 1;\n\n\n\n\n\nb = 2;", true},
      {"keywords", "import x\nconst y\nreturn z", true},
      {"keywords inside words", "important constant returns", false},
      {"scope and template", "std::x ${y", false},
      {"scope, template and backslash", "std::x ${y \\", true},
      {"plain prose", "Hello there, how are you?", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Writing::looksTechnical(c.text), c.code) << c.name;
}

// A finding is dropped as soon as it overlaps a protected stretch, even partly: 42 to 49 begins
// inside "mail" and ends inside the address that starts at 46. A span beyond the end of the text
// is dropped too.
TEST(WritingApply, FindingsInAddressesSecretsOrPersonalDataAreLeftOut) {
  const std::string text =
      "Use sk-live-4f9a8b7c6d5e4f3a2b1c0d9e and mail ada@example.com or see "
      "https://example.org/teh page, call +1 415 555 0123, teh end.";
  struct Case {
    const char* name;
    std::int64_t start;
    std::int64_t end;
    bool kept;
  };
  const Case cases[] = {
      {"prose before", 0, 3, true},
      {"inside the key", 4, 6, false},
      {"the key's tail", 30, 40, false},
      {"inside the e-mail address", 46, 49, false},
      {"over the address's edge", 42, 49, false},
      {"inside the web address", 89, 92, false},
      {"inside the phone number", 107, 110, false},
      {"prose after", 121, 124, true},
      {"beyond the text", 200, 203, false},
  };
  // The offsets in the table are counted by hand, so these two checks stop the test if an edit to
  // the text shifts them. Byte positions from substr match the findings' UTF-16 offsets only
  // because the text is pure ASCII; keep it so.
  ASSERT_EQ(text.substr(121, 3), "teh");
  ASSERT_EQ(text.substr(89, 3), "teh");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<WritingFinding> one{
        WritingFinding("spelling", Kind::spelling, c.start, c.end, "x", "X", {}, "m")};
    EXPECT_EQ(Writing::outsideProtected(text, one).size(), c.kept ? 1u : 0u);
  }
}

}  // namespace
}  // namespace qvn
