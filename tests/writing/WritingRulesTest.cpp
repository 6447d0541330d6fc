// One table per rule: texts that fire, with span, replacement and message, and texts that must not.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "qvnkit/writing/Writing.h"

namespace qvn {
namespace {

using Kind = WritingFinding::Kind;

// One expected finding. The end of the span isn't listed, because expectRule derives it as start
// plus the length of original.
struct Fires {
  std::string text;
  std::int64_t start;
  std::string original;
  // std::nullopt stands for a finding that offers no rewrite, as with long_sentence, and then
  // choices must be empty too.
  std::optional<std::string> replacement;
  std::string message;
};

// Keeps one rule's findings in the order the check gave them, so a sample text may also trip other
// rules without upsetting the case at hand.
std::vector<WritingFinding> ofRule(const std::vector<WritingFinding>& all,
                                   const std::string& rule) {
  std::vector<WritingFinding> out;
  std::copy_if(all.begin(), all.end(), std::back_inserter(out),
               [&](const WritingFinding& f) { return f.rule == rule; });
  return out;
}

// Runs the full check on each text and looks only at the named rule. A text in fires must yield
// exactly one finding of that rule, so texts with two need their own assertions. A text in silent
// may still set off other rules. The options apply to both lists.
void expectRule(const std::string& rule, Kind kind, const std::vector<Fires>& fires,
                const std::vector<std::string>& silent, const Writing::Options& options = {}) {
  for (const auto& c : fires) {
    // The cases of a table share the same assertion lines, so a failure is told apart only by this
    // text.
    SCOPED_TRACE(c.text);
    const auto found = ofRule(Writing::check(c.text, options), rule);
    // Guards the found[0] below. On failure it returns from this helper, so the remaining cases
    // and the whole silent list are skipped for that call.
    ASSERT_EQ(found.size(), 1u);
    const auto& f = found[0];
    EXPECT_EQ(f.kind, kind);
    EXPECT_EQ(f.start, c.start);
    // One-byte characters only in these texts, so UTF-8 and UTF-16 lengths agree.
    EXPECT_EQ(f.end, c.start + static_cast<std::int64_t>(c.original.size()));
    EXPECT_EQ(f.original, c.original);
    EXPECT_EQ(f.replacement, c.replacement);
    // A finding with a replacement must list that same string as its single choice.
    EXPECT_EQ(f.choices, c.replacement ? std::vector<std::string>{*c.replacement}
                                       : std::vector<std::string>{});
    EXPECT_EQ(f.message, c.message);
  }
  for (const auto& text : silent) {
    EXPECT_TRUE(ofRule(Writing::check(text, options), rule).empty()) << text;
  }
}

// The first of the two words survives with its own case, so "it\tIT" becomes "it". The silent
// texts fix the limits: "had had" and "that that" are allowed in any case shown, as are triples,
// single letters, pairs split by a line break, and a second word that runs on through an
// apostrophe, a hyphen or an accented letter.
TEST(WritingRules, RepeatedWord) {
  expectRule("repeated_word", Kind::grammar,
             {
                 {"Go to the the shop.", 6, "the the", "the", "\"the\" is repeated."},
                 {"The the shop.", 0, "The the", "The", "\"The\" is repeated."},
                 {"We saw it\tIT today.", 7, "it\tIT", "it", "\"it\" is repeated."},
                 {"Go to the   the shop.", 6, "the   the", "the", "\"the\" is repeated."},
             },
             {"He had had enough.", "That that is.", "Ha ha ha.", "HAD HAD", "No no.", "A a b b.",
              "The theme.", "The the's.", "The the-end.", "The\nthe end.", "The théâtre"});
}

// The span takes in the whole run, so three blanks give one finding and shrink to one blank.
// Blanks at the start or end of the text, before a line break or mixed with a tab are left alone.
TEST(WritingRules, DoubleSpace) {
  expectRule("double_space", Kind::grammar,
             {
                 {"One  two.", 3, "  ", " ", "Two spaces where one will do."},
                 {"One   two.", 3, "   ", " ", "Two spaces where one will do."},
             },
             {"  Lead.", "End.  ", "One \t two.", "One\n  two.", "One two."});
}

// The span holds the blanks and the mark, and the replacement is the mark alone: in "Stop \t; go"
// it runs from 4 to 7. What follows a full stop matters, since ".Next" fires while ".5" and ".net"
// stay silent.
TEST(WritingRules, SpaceBeforePunctuation) {
  expectRule("space_before_punctuation", Kind::grammar,
             {
                 {"Word ,next", 4, " ,", ",", "No space before \",\"."},
                 {"Really ?", 6, " ?", "?", "No space before \"?\"."},
                 {"Stop \t; go", 4, " \t;", ";", "No space before \";\"."},
                 {"The end . Next", 7, " .", ".", "No space before \".\"."},
                 {"The end .", 7, " .", ".", "No space before \".\"."},
                 {"The end .Next", 7, " .", ".", "No space before \".\"."},
             },
             {"Pi is 3 .5 or so.", "See .net for it.", " , lead", "Fine, then."});
}

// The full stop is held to tighter conditions than the other marks because it also occurs inside
// names and abbreviations: "end.Next" fires, but "e.g.Next", "version.NET", "ab.Cd" and "end.next"
// don't. A comma before a digit, as in "1,000", is silent too.
TEST(WritingRules, SpaceAfterPunctuation) {
  expectRule("space_after_punctuation", Kind::grammar,
             {
                 {"One,two", 3, ",", ", ", "A space after \",\"."},
                 {"Wait!Now", 4, "!", "! ", "A space after \"!\"."},
                 {"Note:this", 4, ":", ": ", "A space after \":\"."},
                 {"See the end.Next time", 11, ".", ". ", "A space after the full stop."},
                 {"That is all.Then", 11, ".", ". ", "A space after the full stop."},
             },
             {"It cost 1,000 dollars.", "One, two.", "Go to x,1 now.", "Use e.g.Next time.",
              "Built on version.NET today.", "Is ab.Cd there?", "Its end.next one"});
}

// A mixed run is one finding, so "?!?" at 4 to 7 becomes a single "?". The three dots of an
// ellipsis must survive.
TEST(WritingRules, RepeatedPunctuation) {
  expectRule("repeated_punctuation", Kind::style,
             {
                 {"What?!?", 4, "?!?", "?", "One \"?\" is enough."},
                 {"Wow!!", 3, "!!", "!", "One \"!\" is enough."},
                 {"Yes,, sure.", 3, ",,", ",", "One \",\" is enough."},
             },
             {"Wait...", "Really?", "Go! Now? Yes."});
}

// The choice goes by sound rather than spelling: "an hour" but "a university", "an FBI" but "a
// URL". The span includes the blank after the article, hence "a " and "an ". In the user-friendly
// text only the second article, at 31, may fire. Lines that look like code, list items or quotes
// are silent, and so is an article parted from its noun by a line break or two blanks.
TEST(WritingRules, Article) {
  expectRule("article", Kind::grammar,
             {
                 {"I want a apple.", 7, "a ", "an ", "\"an\" before \"apple\"."},
                 {"A apple is red.", 0, "A ", "An ", "\"an\" before \"apple\"."},
                 {"It is an hotel.", 6, "an ", "a ", "\"a\" before \"hotel\"."},
                 {"It is an URL.", 6, "an ", "a ", "\"a\" before \"URL\"."},
                 {"AN UFO landed.", 0, "AN ", "A ", "\"a\" before \"UFO\"."},
                 {"Meet a FBI agent.", 5, "a ", "an ", "\"an\" before \"FBI\"."},
                 {"It is a user-friendly idea and a e-mail.", 31, "a ", "an ",
                  "\"an\" before \"e-mail\"."},
             },
             {"I want an apple.", "It is a URL.", "An FBI agent.", "A 3D print.", "An hour.",
              "A university.", "x = a apple", "if (a) { a apple }", "- a apple", "> a apple",
              "Ask a\nuser.", "It is a  apple."});
}

// Replacements follow the case of the text, so "ALOT" gives "A LOT" and "Alot" gives "A lot".
// Messages differ by entry: the "should have" one repeats the case as written, while the others
// shown stay in lower case.
TEST(WritingRules, Usage) {
  expectRule(
      "usage", Kind::grammar,
      {
          {"It costs alot.", 9, "alot", "a lot", "\"a lot\" is two words."},
          {"Alot of it.", 0, "Alot", "A lot", "\"a lot\" is two words."},
          {"ALOT", 0, "ALOT", "A LOT", "\"a lot\" is two words."},
          {"You should of asked.", 4, "should of", "should have",
           "\"should have\", not \"should of\"."},
          {"Should of known.", 0, "Should of", "Should have",
           "\"Should have\", not \"Should of\"."},
          {"Oh, your welcome.", 4, "your welcome", "you're welcome",
           "\"you're welcome\" - you are."},
          {"Your welcome.", 0, "Your welcome", "You're welcome", "\"you're welcome\" - you are."},
          {"I think their is a way.", 8, "their is", "there is",
           "\"there is\" - the place, not the possession."},
          {"Their are two.", 0, "Their are", "There are",
           "\"there are\" - the place, not the possession."},
          {"Its not mine.", 0, "Its not", "It's not", "\"it's\" - it is."},
          {"He said its been long.", 8, "its been", "it's been", "\"it's\" - it is."},
      },
      {"Allotment.", "A lot of it.", "You should often ask.", "Their house.", "Its tail.",
       "Should have known."});
}

TEST(WritingRules, Contraction) {
  expectRule(
      "contraction", Kind::grammar,
      {
          {"I dont know.", 2, "dont", "don't", "\"don't\" needs its apostrophe."},
          {"Dont go.", 0, "Dont", "Don't", "\"don't\" needs its apostrophe."},
          {"DONT GO", 0, "DONT", "DON'T", "\"don't\" needs its apostrophe."},
          {"Yes im here.", 4, "im", "I'm", "\"I'm\" needs its apostrophe."},
          {"We shouldnt wait.", 3, "shouldnt", "shouldn't", "\"shouldn't\" needs its apostrophe."},
      },
      {"I dont' know.", "I dont\u2019 know.", "I don't know.", "The donts list.", "Time is up."});
}

// The replacement takes the case of the text while the message quotes the lower-case form: "Teh"
// gives "The" but the message says "the". This first call passes no options, so it also pins
// spelling as on by default.
TEST(WritingRules, MisspellingOnlyWhenSpellingIsOn) {
  expectRule("misspelling", Kind::spelling,
             {
                 {"I recieve mail.", 2, "recieve", "receive", "\"receive\"."},
                 {"Teh end.", 0, "Teh", "The", "\"the\"."},
                 {"See you tommorow.", 8, "tommorow", "tomorrow", "\"tomorrow\"."},
             },
             {"I receive mail.", "Tehran is far.",
              // A long s folds onto s, but the table holds no such key.
              "\u017Feperate rooms."});
  // The same misspellings as above, now silent purely because of the option.
  expectRule("misspelling", Kind::spelling, {}, {"I recieve mail.", "Teh end."},
             Writing::Options{.spelling = false});
}

// A lone capital counts as a capitalised word, so "U" gives "You" and not "YOU". The message pairs
// the lower-case suggestion with the shorthand as typed.
TEST(WritingRules, ShorthandOnlyWhenCasualIsOn) {
  const Writing::Options casual{.casual = true};
  expectRule("shorthand", Kind::style,
             {
                 {"Thx for it.", 0, "Thx", "Thanks", "\"thanks\" reads better than \"Thx\"."},
                 {"U there?", 0, "U", "You", "\"you\" reads better than \"U\"."},
                 {"Send it pls.", 8, "pls", "please", "\"please\" reads better than \"pls\"."},
                 {"Is ur car red?", 3, "ur", "your", "\"your\" reads better than \"ur\"."},
             },
             {"Use the turn.", "Thanks."}, casual);
  // With default options the same texts are silent, so the rule has to be asked for.
  expectRule("shorthand", Kind::style, {}, {"Thx for it.", "U there?"});
}

// Only the letter itself is in the span, even in "i'm". The curly apostrophe in one text comes
// after the span, so the byte-based end still holds there. List items, quotes and code-like lines
// are skipped.
TEST(WritingRules, PronounI) {
  expectRule("pronoun_i", Kind::grammar,
             {
                 {"Yes i think so.", 4, "i", "I", "\"I\" is always a capital."},
                 {"Well, i'm here.", 6, "i", "I", "\"I\" is always a capital."},
                 {"So do i", 6, "i", "I", "\"I\" is always a capital."},
                 {"So i\u2019d go.", 3, "i", "I", "\"I\" is always a capital."},
                 {"Then i, too.", 5, "i", "I", "\"I\" is always a capital."},
             },
             {"- i think", "> i think", "  * i think", "x = 1; i think", "Go in.", "Pi is.",
              "I think.", "Is it i2 or not?"});
  // In "i.e." only the first i stands before a full stop on its own.
  const auto found = ofRule(Writing::check("So i.e. this.", {}), "pronoun_i");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].start, 3);
}

// "march" and "may" are also ordinary words, so they are left in lower case. All capitals and the
// plural "mondays" are silent as well.
TEST(WritingRules, ProperNoun) {
  expectRule(
      "proper_noun", Kind::grammar,
      {
          {"See you monday.", 8, "monday", "Monday", "Monday takes a capital."},
          {"Since january.", 6, "january", "January", "January takes a capital."},
          {"By sunday, then.", 3, "sunday", "Sunday", "Sunday takes a capital."},
      },
      {"See you Monday.", "Since march.", "It may rain.", "See you MONDAY.", "All mondays."});
}

// The span is the one letter to raise. A line break starts a sentence even without a full stop
// before it, and a few blanks of indent are tolerated, but a wide gap within a line is not. Words
// with inner capitals or digits, dotted names and code-like lines keep their small letter.
TEST(WritingRules, SentenceCase) {
  expectRule(
      "sentence_case", Kind::grammar,
      {
          {"Done!  next one.", 7, "n", "N", "A sentence starts with a capital letter."},
          {"First line\nsecond line.", 11, "s", "S", "A sentence starts with a capital letter."},
          {"Fine.\n   more here.", 9, "m", "M", "A sentence starts with a capital letter."},
          {"Why? because.", 5, "b", "B", "A sentence starts with a capital letter."},
      },
      {"iPhone is nice.", "Done. Next one.", "A.b is fine.", "Ok. then x = 1",
       "Fine.          far away.", "Go. hello2 world.", "Use a.b.c here."});
  // Two findings in one text, which expectRule would reject. The start of the text counts as a
  // sentence start, and the last sentence needs no closing mark.
  const auto both = ofRule(Writing::check("hello. world", {}), "sentence_case");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].start, 0);
  EXPECT_EQ(both[0].replacement, "H");
  EXPECT_EQ(both[1].start, 7);
  EXPECT_EQ(both[1].replacement, "W");
}

// A sentence of n different words that no other rule objects to.
std::string words(int n, const std::string& first = "Start") {
  // The argument first counts as one word whatever it holds: words(3) is "Start word1 word2.", but
  // words(41, "Start the the") has 43 words.
  std::string out = first;
  for (int i = 1; i < n; ++i) out += " word" + std::to_string(i);
  return out + ".";
}

// The default limit is 40 and is itself allowed: 40 words pass and 41 fire. The span includes the
// closing full stop but not the line break after it. The texts with a web address or a repeated
// word are over the limit and still must stay silent.
TEST(WritingRules, LongSentence) {
  const std::string fortyOne = words(41);
  const std::string twoSentences = "Short one. " + fortyOne;
  expectRule(
      "long_sentence", Kind::style,
      {
          {fortyOne, 0, fortyOne, std::nullopt, "A 41-word sentence: consider splitting it."},
          // The run starts right after the previous full stop, its blank included.
          {twoSentences, 10, " " + fortyOne, std::nullopt,
           "A 41-word sentence: consider splitting it."},
          {words(41) + "\nNext line.", 0, fortyOne, std::nullopt,
           "A 41-word sentence: consider splitting it."},
      },
      {words(40), words(41, "Start https://localhost/x"), words(41, "Start the the"), words(10)});
  // The limit follows the option with the same edge, so 10 words pass and 11 fire.
  expectRule(
      "long_sentence", Kind::style,
      {{words(11), 0, words(11), std::nullopt, "A 11-word sentence: consider splitting it."}},
      {words(10)}, Writing::Options{.longSentence = 10});
  // Zero and negative limits switch the rule off; they don't make every sentence too long.
  for (std::int64_t off : {0, -1}) {
    expectRule("long_sentence", Kind::style, {}, {fortyOne}, Writing::Options{.longSentence = off});
  }
}

TEST(WritingRules, LongSentenceCountsUserPerceivedWords) {
  // A combining mark after a blank joins the blank's character, so it starts no word; other
  // white space (no-break space, ideographic space) separates words like a plain space.
  std::string text = "Start";
  // Odd numbers get the no-break space and even ones the ideographic space. "Start" plus these 40
  // words makes 41, and "end" below is the 42nd.
  for (int i = 1; i < 41; ++i) text += (i % 2 ? "\u00A0w" : "\u3000w") + std::to_string(i);
  text += " \u0301end";
  // expectRule won't do here: the span holds characters of several bytes, so its length in bytes
  // would not match the reported offsets.
  const auto found = ofRule(Writing::check(text, {}), "long_sentence");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].message, "A 42-word sentence: consider splitting it.");
}

}  // namespace
}  // namespace qvn
