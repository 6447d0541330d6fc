/*
 * Covers the finding as a plain value: what its constructor fills in, what is derived from its
 * span, what equality compares and how its kind converts to and from text. The defaults of the
 * checker's options are tested here as well.
 */
#include "qvnkit/writing/WritingFinding.h"

#include <gtest/gtest.h>

#include "qvnkit/writing/Writing.h"

namespace qvn {
namespace {

using Kind = WritingFinding::Kind;

// An empty list of choices is filled with the replacement, if there is one. A list that is given
// is stored as it is, so it need not contain the replacement: "the" with "then" and "they" keeps
// just those two.
TEST(WritingFinding, ChoicesDefaultToTheReplacementAlone) {
  struct Case {
    std::optional<std::string> replacement;
    std::vector<std::string> given;
    std::vector<std::string> stored;
  };
  const Case cases[] = {
      {"the", {}, {"the"}},
      {std::nullopt, {}, {}},
      {"the", {"then", "they"}, {"then", "they"}},
      {std::nullopt, {"then"}, {"then"}},
  };
  for (const auto& c : cases) {
    const WritingFinding f("misspelling", Kind::spelling, 0, 3, "teh", c.replacement, c.given,
                           "\"the\".");
    EXPECT_EQ(f.choices, c.stored);
    EXPECT_EQ(f.replacement, c.replacement);
  }
}

// The range holds a start and a length, not an end, so the span 4 to 6 becomes {4, 2} and an
// insertion at 3 becomes {3, 0}.
TEST(WritingFinding, IdAndRangeComeFromRuleAndSpan) {
  const WritingFinding a("double_space", Kind::grammar, 4, 6, "  ", " ", {}, "m");
  EXPECT_EQ(a.id(), "double_space:4:6");
  EXPECT_EQ(a.range(), (WritingFinding::Range{4, 2}));
  const WritingFinding b("double_space", Kind::grammar, 0, 0, "", " ", {}, "m");
  EXPECT_EQ(b.id(), "double_space:0:0");
  const WritingFinding c("x", Kind::style, 3, 3, "", std::nullopt, {}, "m");
  EXPECT_EQ(c.range(), (WritingFinding::Range{3, 0}));
}

TEST(WritingFinding, EqualityLooksAtEveryField) {
  const WritingFinding base("double_space", Kind::grammar, 4, 6, "  ", " ", {}, "Two spaces.");
  WritingFinding otherMessage = base;
  otherMessage.message = "Other.";
  EXPECT_EQ(base.id(), otherMessage.id());
  EXPECT_NE(base, otherMessage);
  // The choices were filled in when base was built and stay {" "} after the reset, so the
  // replacement is the one field that differs.
  WritingFinding noReplacement = base;
  noReplacement.replacement.reset();
  EXPECT_NE(base, noReplacement);
  WritingFinding reordered("double_space", Kind::grammar, 4, 6, "  ", " ", {"a", "b"}, "m");
  WritingFinding swapped("double_space", Kind::grammar, 4, 6, "  ", " ", {"b", "a"}, "m");
  EXPECT_NE(reordered, swapped);
  // Passing the replacement as the only choice equals leaving the choices out, because the
  // constructor stores the same list for both.
  EXPECT_EQ(base,
            WritingFinding("double_space", Kind::grammar, 4, 6, "  ", " ", {" "}, "Two spaces."));
}

TEST(WritingFinding, KindFromStringIsExact) {
  const std::pair<const char*, std::optional<Kind>> cases[] = {
      {"spelling", Kind::spelling}, {"grammar", Kind::grammar}, {"style", Kind::style},
      {"Style", std::nullopt},      {"", std::nullopt},         {"style ", std::nullopt},
  };
  for (const auto& [raw, kind] : cases) EXPECT_EQ(writingKindFromString(raw), kind) << raw;
  // The round trip ties the two conversions together: a changed name in just one of them fails
  // here.
  for (auto kind : {Kind::spelling, Kind::grammar, Kind::style}) {
    EXPECT_EQ(writingKindFromString(toString(kind)), kind);
  }
}

TEST(WritingOptions, DefaultsAndGivenValues) {
  const Writing::Options defaults;
  EXPECT_FALSE(defaults.casual);
  EXPECT_TRUE(defaults.spelling);
  EXPECT_EQ(defaults.longSentence, 40);
  // Zero must be kept as given and not be taken for an unset value, since it switches the long
  // sentence rule off.
  const Writing::Options off{.longSentence = 0};
  EXPECT_EQ(off.longSentence, 0);
  EXPECT_TRUE(off.spelling);
}

}  // namespace
}  // namespace qvn
