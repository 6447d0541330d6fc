/*
 * Checks how SystemSpell turns an engine's raw results into findings, with a scripted engine in
 * place of real dictionaries. A test places results and guesses in the engine, runs a check on a
 * text, then compares the findings or the engine's log of calls. The script does not look at the
 * text, so each offset has to be counted by hand to fit it. The log also shows order, which
 * matters where language and ignored words must be set before checking.
 */
#include "app/assistant/RecordingSpellEngine.h"
#include "app/assistant/SystemSpell.h"

#include <gtest/gtest.h>

namespace qvn::app {
namespace {

using desktop::GrammarDetail;
using desktop::SpellResult;
using test::RecordingSpellEngine;

struct Fixture {
  RecordingSpellEngine* engine = nullptr;
  std::unique_ptr<SystemSpell> spell;
  Fixture() {
    auto owned = std::make_unique<RecordingSpellEngine>();
    // Taken before the move, which leaves the local pointer null. The engine itself stays where it
    // is, so this pointer is valid as long as the spell object that now owns it.
    engine = owned.get();
    spell = std::make_unique<SystemSpell>(std::move(owned));
    // Construction already switches the automatic language on, which the engine logs; clearing
    // leaves only the calls a test causes itself.
    engine->calls.clear();
  }
};

SpellResult spellingAt(std::int64_t location, std::int64_t length) {
  return {SpellResult::Type::spelling, location, length, {}};
}

TEST(SystemSpell, CreationSwitchesAutomaticLanguageOn) {
  auto owned = std::make_unique<RecordingSpellEngine>();
  auto* engine = owned.get();
  SystemSpell spell(std::move(owned));
  EXPECT_TRUE(engine->automatic);
}

TEST(SystemSpell, BothChecksOffLeavesTheEngineAlone) {
  Fixture f;
  // A scripted result and an ignored word give the check something to pass on, so an empty log
  // shows that it stops before touching the engine's word list or language.
  f.engine->results = {spellingAt(0, 4)};
  EXPECT_TRUE(
      f.spell->check(QStringLiteral("teh cat"), false, false, {}, {QStringLiteral("x")}).empty());
  EXPECT_TRUE(f.engine->calls.isEmpty());
}

TEST(SystemSpell, SpellingFiltersAndMessages) {
  struct Case {
    const char* text;
    std::int64_t start, length;
    QStringList guesses;
    bool kept;
    const char* message;
  };
  // Offsets count UTF-16 units, so the Arabic digit is one unit although it takes two bytes in
  // UTF-8: its word spans 4 to 8. A lone capital such as "B" is kept, unlike the longer
  // all-capitals "NASA".
  const Case cases[] = {
      {"a smple text",
       2,
       5,
       {"simple", "sample"},
       true,
       "\"smple\" is not in the dictionary; did you mean \"simple\"?"},
      {"a zqxv text", 2, 4, {}, true, "\"zqxv\" is not in the dictionary."},
      {"see NASA now", 4, 4, {"NASAL"}, false, nullptr},  // all capitals
      {"the X1000 ok", 4, 5, {"X"}, false, nullptr},      // a digit
      {"the ٣abc ok", 4, 4, {"abc"}, false, nullptr},     // a non-Latin decimal digit
      {"my iPhone ok", 3, 6, {"phone"}, false, nullptr},  // a capital after the first letter
      {"grade B here", 6, 1, {"b"}, true, "\"B\" is not in the dictionary; did you mean \"b\"?"},
      {"Helo world",
       0,
       4,
       {"Hello"},
       true,
       "\"Helo\" is not in the dictionary; did you mean \"Hello\"?"},
  };
  for (const Case& c : cases) {
    Fixture f;
    const QString text = QString::fromUtf8(c.text);
    const QString word = text.mid(c.start, c.length);
    f.engine->results = {spellingAt(c.start, c.length)};
    f.engine->guessTable[word] = c.guesses;
    const auto findings = f.spell->check(text, true, false, {}, {});
    SCOPED_TRACE(c.text);
    if (!c.kept) {
      EXPECT_TRUE(findings.empty());
      // A dropped word must not reach the guess lookup either, even though guesses are scripted
      // for it.
      EXPECT_FALSE(f.engine->calls.contains(QStringLiteral("guesses ") + word));
      continue;
    }
    ASSERT_EQ(findings.size(), 1u);
    const WritingFinding& found = findings[0];
    EXPECT_EQ(found.rule, "spelling");
    EXPECT_EQ(found.kind, WritingFinding::Kind::spelling);
    EXPECT_EQ(found.start, c.start);
    EXPECT_EQ(found.end, c.start + c.length);
    EXPECT_EQ(found.original, word.toStdString());
    EXPECT_EQ(found.message, c.message);
    if (c.guesses.isEmpty()) {
      EXPECT_FALSE(found.replacement.has_value());
      EXPECT_TRUE(found.choices.empty());
    } else {
      EXPECT_EQ(found.replacement, c.guesses.first().toStdString());
    }
  }
}

TEST(SystemSpell, AtMostFiveChoicesFirstIsTheReplacement) {
  Fixture f;
  f.engine->results = {spellingAt(0, 3)};
  // Eight guesses are scripted; the first five are kept in the engine's order.
  f.engine->guessTable[QStringLiteral("teh")] = {"the", "tech", "ten", "tea",
                                                 "tee", "tel",  "Ted", "eh"};
  const auto findings = f.spell->check(QStringLiteral("teh end"), true, false, {}, {});
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].replacement, "the");
  EXPECT_EQ(findings[0].choices, (std::vector<std::string>{"the", "tech", "ten", "tea", "tee"}));
}

TEST(SystemSpell, GrammarDetailsInOrderBadOnesSkipped) {
  Fixture f;
  const QString text = QStringLiteral("they was here and there");  // 23 units
  SpellResult grammar{SpellResult::Type::grammar, 5, 10, {}};
  // Detail ranges count from the start of the result, here 5: {0, 3} gives 5 to 8, "was", and {4,
  // 4} gives 9 to 13, "here". {15, 10} would end at 30, beyond the 23 units. The first detail has
  // six corrections, so the cut to five choices shows here too.
  grammar.details = {
      {GrammarDetail::Range{0, 3}, QStringList{"were", "are", "be", "is", "am", "been"},
       QStringLiteral("Use \"were\".")},
      {GrammarDetail::Range{0, 0}, std::nullopt, std::nullopt},      // empty
      {GrammarDetail::Range{15, 10}, std::nullopt, std::nullopt},    // past the end
      {std::nullopt, QStringList{"x"}, QStringLiteral("no range")},  // no range
      {GrammarDetail::Range{4, 4}, std::nullopt, std::nullopt},      // bare
  };
  // The second result is neither spelling nor grammar and must add no finding.
  f.engine->results = {grammar, {SpellResult::Type::other, 0, 4, {}}};
  const auto findings = f.spell->check(text, false, true, {}, {});
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].rule, "system_grammar");
  EXPECT_EQ(findings[0].kind, WritingFinding::Kind::grammar);
  EXPECT_EQ(findings[0].start, 5);
  EXPECT_EQ(findings[0].end, 8);
  EXPECT_EQ(findings[0].original, "was");
  EXPECT_EQ(findings[0].replacement, "were");
  EXPECT_EQ(findings[0].choices.size(), 5u);
  EXPECT_EQ(findings[0].message, "Use \"were\".");
  EXPECT_EQ(findings[1].original, "here");
  EXPECT_FALSE(findings[1].replacement.has_value());
  EXPECT_TRUE(findings[1].choices.empty());
  EXPECT_EQ(findings[1].message, "The grammar checker flagged this.");
}

TEST(SystemSpell, OffsetsAreUtf16AfterAnAstralCharacter) {
  Fixture f;
  const QString text = QStringLiteral("😀 smple");  // the emoji is two UTF-16 units
  // The emoji fills units 0 and 1 and the space unit 2, so the word starts at 3; counting whole
  // characters would give 2.
  f.engine->results = {spellingAt(3, 5)};
  const auto findings = f.spell->check(text, true, false, {}, {});
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].start, 3);
  EXPECT_EQ(findings[0].end, 8);
  EXPECT_EQ(findings[0].original, "smple");
}

TEST(SystemSpell, LanguageRuleAndIgnoredWords) {
  Fixture f;
  f.engine->results = {spellingAt(0, 4)};
  f.spell->check(QStringLiteral("Hllo there"), true, true, QStringLiteral("de_DE"),
                 {QStringLiteral("Quorvane")});
  // Ignored words and language are both set before the check, so they apply to it. The two digits
  // are the spelling and grammar flags.
  EXPECT_EQ(f.engine->calls,
            (QStringList{"ignore", "auto off", "language de_DE", "check 1 1", "guesses Hllo"}));
  EXPECT_EQ(f.engine->ignored, QStringList{"Quorvane"});
  ASSERT_EQ(f.engine->guessLanguages.size(), 1u);
  EXPECT_EQ(f.engine->guessLanguages[0], QStringLiteral("de_DE"));
  EXPECT_FALSE(f.engine->automatic);  // stays off until a later call asks for automatic

  f.engine->calls.clear();
  f.spell->check(QStringLiteral("Hllo there"), true, false, {}, {});
  EXPECT_EQ(f.engine->calls, (QStringList{"ignore", "auto on", "check 1 0", "guesses Hllo"}));
  // With no language asked for, the guess lookup gets none either, rather than the "de_DE" of the
  // earlier check.
  EXPECT_EQ(f.engine->guessLanguages.back(), std::nullopt);
  // The empty list is still handed over, which clears the word left from the first check.
  EXPECT_TRUE(f.engine->ignored.isEmpty());
}

}  // namespace
}  // namespace qvn::app
