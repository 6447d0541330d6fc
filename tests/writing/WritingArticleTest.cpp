/*
 * Pins down two helpers that work on single words: one decides whether "an" goes before a word,
 * the other gives a suggestion the case of the word it replaces. Both are called directly with
 * literals, so no text is checked and no finding is built here.
 */
#include <gtest/gtest.h>

#include "qvnkit/writing/Writing.h"

namespace qvn {
namespace {

TEST(WritingWantsAn, ChoosesTheArticleBySound) {
  // Spelling alone does not settle these, so near neighbours stand side by side. "herb" and
  // "herbs" take "an" but "herbal" does not, so a shared beginning is not enough. An accented
  // first vowel gives false in both its composed and decomposed form, and so does the empty word.
  const std::pair<const char*, bool> cases[] = {
      // Initialisms read letter by letter.
      {"FBI", true},
      {"HTML", true},
      {"MRI", true},
      {"SQL", true},
      {"URL", false},
      {"UFO", false},
      {"CD", false},
      // Capitals read as words.
      {"NASA", false},
      {"HOUR", true},
      {"OK", true},
      {"ONE", false},
      // Silent h.
      {"hour", true},
      {"Hourly", true},
      {"honest", true},
      {"honour", true},
      {"honor", true},
      {"heir", true},
      {"herb", true},
      {"herbs", true},
      {"herbal", false},
      {"house", false},
      {"hotel", false},
      // Vowel letters with a consonant sound.
      {"university", false},
      {"European", false},
      {"one", false},
      {"usual", false},
      {"Ukulele", false},
      {"URLs", false},
      {"one-off", false},
      // Plain vowels and consonants.
      {"umbrella", true},
      {"apple", true},
      {"Idea", true},
      {"elephant", true},
      {"A", true},
      {"E", true},
      {"X", false},
      {"b", false},
      {"", false},
      {"élan", false},
      {"e\u0301lan", false},
  };
  for (const auto& [word, an] : cases) EXPECT_EQ(Writing::wantsAn(word), an) << word;
}

TEST(WritingMatchCase, FollowsTheTypedCase) {
  struct Case {
    const char* original;
    const char* suggestion;
    const char* expected;
  };
  // A lone capital counts as a capitalised word, so "A" gives "An", while two or more characters
  // without a lower-case letter raise the whole suggestion, which is why "12" gives "ABC".
  // Upper-casing may lengthen the text: "straße" has six letters, "STRASSE" seven.
  const Case cases[] = {
      {"A", "an", "An"},
      {"AN", "a", "A"},
      {"an", "a", "a"},
      {"Alot", "a lot", "A lot"},
      {"ALOT", "a lot", "A LOT"},
      {"alot", "a lot", "a lot"},
      {"I", "me", "Me"},
      {"12", "abc", "ABC"},
      {"", "abc", "abc"},
      {"", "", ""},
      {"A", "", ""},
      {"ALOT", "", ""},
      {"DONT", "don't", "DON'T"},
      {"Dont", "don't", "Don't"},
      {"GROSS", "straße", "STRASSE"},
      {"Über", "über", "Über"},
      {"1a", "xyz", "xyz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Writing::matchCase(c.original, c.suggestion), c.expected)
        << c.original << " / " << c.suggestion;
  }
}

}  // namespace
}  // namespace qvn
