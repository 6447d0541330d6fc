#include "app/assistant/CheckWorker.h"
#include "app/assistant/SystemSpell.h"
#include "desktop/spell/EnchantSpellEngine.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

namespace qvn::app {
namespace {

// Against the real Enchant and the installed en_US dictionary. Enchant keeps personal word lists
// under the configuration folder, so it is pointed at a temporary one.
class EnchantSpell : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    setenv("HOME", home_.path().toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8().constData(), 1);
    auto engine = std::make_unique<desktop::EnchantSpellEngine>(QStringLiteral("en_US.UTF-8"));
    engine_ = engine.get();
    if (engine_->language().isEmpty()) GTEST_SKIP() << "no dictionary installed";
    spell_ = std::make_unique<SystemSpell>(std::move(engine));
  }
  QTemporaryDir home_;
  desktop::EnchantSpellEngine* engine_ = nullptr;
  std::unique_ptr<SystemSpell> spell_;
};

TEST_F(EnchantSpell, FindsAWordAfterAnEmojiAtItsUtf16Offset) {
  const QString text = QStringLiteral("😀 A smple sentence, don’t worry.");
  const auto findings = spell_->check(text, true, true, {}, {});
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].original, "smple");
  EXPECT_EQ(findings[0].start, 5);
  EXPECT_EQ(findings[0].end, 10);
  ASSERT_TRUE(findings[0].replacement.has_value());
  EXPECT_FALSE(findings[0].choices.empty());
  EXPECT_LE(findings[0].choices.size(), 5u);
}

TEST_F(EnchantSpell, AcceptedWordsBelongToTheDocumentOnly) {
  const QString text = QStringLiteral("Quorvane smple");
  EXPECT_EQ(spell_->check(text, true, false, {}, {}).size(), 2u);
  const auto accepted = spell_->check(text, true, false, {}, {QStringLiteral("Quorvane")});
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0].original, "smple");
  // Taking the word off the list brings the finding back: nothing went into a dictionary.
  EXPECT_EQ(spell_->check(text, true, false, {}, {}).size(), 2u);
}

TEST_F(EnchantSpell, MissingDictionaryFallsBackAndStillChecks) {
  const auto findings =
      spell_->check(QStringLiteral("a smple text"), true, false, QStringLiteral("xx_XX"), {});
  EXPECT_FALSE(engine_->language().isEmpty());
  EXPECT_TRUE(engine_->diagnostic().isEmpty());
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].original, "smple");
}

TEST_F(EnchantSpell, NoGrammarResultsOnThisDesktop) {
  EXPECT_TRUE(spell_->check(QStringLiteral("they was here"), false, true, {}, {}).empty());
}

TEST_F(EnchantSpell, AutomaticLanguageFollowsTheTextAndAnAskedOneStays) {
  if (engine_->installedLanguages().filter(QStringLiteral("de")).isEmpty()) {
    GTEST_SKIP() << "needs a German dictionary beside the English one";
  }
  const QString german =
      QString::fromUtf8("Ich habe heute keine Zeit, weil ich morgen fr\xC3\xBCh arbeiten muss.");
  const QString english =
      QStringLiteral("I have no time today because I must work early tomorrow morning.");
  EXPECT_TRUE(spell_->check(german, true, false, {}, {}).empty());
  EXPECT_TRUE(engine_->language().startsWith(QStringLiteral("de")))
      << engine_->language().toStdString();
  EXPECT_TRUE(spell_->check(english, true, false, {}, {}).empty());
  // Which English dictionary is taken depends on the ones installed ("en" beside "en_US").
  EXPECT_EQ(engine_->language().section(QLatin1Char('_'), 0, 0), "en")
      << engine_->language().toStdString();
  // Asked for English, German text is German's problem.
  EXPECT_FALSE(spell_->check(german, true, false, QStringLiteral("en_US"), {}).empty());
  EXPECT_EQ(engine_->language(), "en_US");
}

// Hunspell files of a made-up dictionary under Enchant's own configuration folder, where Enchant
// finds them beside the installed ones.
void writeDictionary(const QString& configDir, const QString& tag, const QStringList& words) {
  const QString folder = configDir + QStringLiteral("/hunspell");
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile aff(folder + QLatin1Char('/') + tag + QStringLiteral(".aff"));
  ASSERT_TRUE(aff.open(QIODevice::WriteOnly));
  aff.write("SET UTF-8\n");
  QFile dic(folder + QLatin1Char('/') + tag + QStringLiteral(".dic"));
  ASSERT_TRUE(dic.open(QIODevice::WriteOnly));
  dic.write(QByteArray::number(words.size()) + '\n');
  for (const QString& word : words) dic.write(word.toUtf8() + '\n');
}

QStringList wordsOf(const QString& text) {
  return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QStringList otherLanguages(QStringList tags, const QString& language) {
  tags.removeIf(
      [&](const QString& tag) { return tag.section(QLatin1Char('_'), 0, 0) == language; });
  return tags;
}

// Each dictionary opened costs about a hundred milliseconds and stays in memory: while the one in
// use knows nine opening words in ten, only its regional variants are asked.
TEST_F(EnchantSpell, AutomaticLanguageAsksOtherLanguagesOnlyForTextNotInItsOwn) {
  const QString american = QStringLiteral(
      "the color of the old house was a warm shade of red that we all liked very much in summer");
  const QString slipped = QStringLiteral(
      "the color of the old house was a warm shade of red that we all liked very much in smmer");
  const QString british = QStringLiteral(
      "the colour of the old house was a warm shade of red that we all liked very much in summer");
  const QString config = home_.path() + QStringLiteral("/enchant");
  writeDictionary(config, QStringLiteral("en_GB"), wordsOf(british));
  // Another language that happens to know every word above: never asked about English text.
  writeDictionary(config, QStringLiteral("xh_ZA"),
                  wordsOf(american + QStringLiteral(" colour smmer")));
  setenv("ENCHANT_CONFIG_DIR", config.toUtf8().constData(), 1);
  struct Unset {
    ~Unset() { unsetenv("ENCHANT_CONFIG_DIR"); }
  } unset;

  struct Case {
    QString text;
    QString language;    // chosen after the check
    QStringList opened;  // dictionaries of English opened by then
    std::size_t findings;
  };
  const Case cases[] = {
      // Every opening word known: nothing else is opened.
      {american, QStringLiteral("en_US"), {QStringLiteral("en_US")}, 0},
      // A slip: the British variant is asked and knows fewer.
      {slipped, QStringLiteral("en_US"), {QStringLiteral("en_GB"), QStringLiteral("en_US")}, 1},
      // British spelling: the British variant knows more and is taken.
      {british, QStringLiteral("en_GB"), {QStringLiteral("en_GB"), QStringLiteral("en_US")}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    auto owned = std::make_unique<desktop::EnchantSpellEngine>(QStringLiteral("en_US.UTF-8"));
    desktop::EnchantSpellEngine& engine = *owned;
    ASSERT_TRUE(engine.installedLanguages().contains(QStringLiteral("en_GB")));
    ASSERT_EQ(engine.language(), "en_US");
    SystemSpell spell(std::move(owned));
    EXPECT_EQ(spell.check(c.text, true, false, {}, {}).size(), c.findings);
    EXPECT_EQ(engine.language(), c.language);
    // "en" beside "en_US" on machines with more English dictionaries: only English is compared.
    EXPECT_TRUE(otherLanguages(engine.openedLanguages(), QStringLiteral("en")).isEmpty())
        << engine.openedLanguages().join(QLatin1Char(' ')).toStdString();
    for (const QString& tag : c.opened) {
      EXPECT_TRUE(engine.openedLanguages().contains(tag)) << tag.toStdString();
    }
    if (c.opened.size() == 1) {
      EXPECT_EQ(engine.openedLanguages(), c.opened);
    }
  }
}

// The real spell checker, noting which words it was asked to guess for.
class CountingSpellEngine : public desktop::EnchantSpellEngine {
 public:
  using EnchantSpellEngine::EnchantSpellEngine;
  QStringList guessed;

  QStringList guesses(const QString& word, const std::optional<QString>& language) override {
    guessed << word;
    return EnchantSpellEngine::guesses(word, language);
  }
};

// A guess costs the dictionary tens of milliseconds a word: words whose findings are never
// published (inside an address, a path or an e-mail) are not guessed for, and the published ones
// carry the same guesses as the spell checker alone gives them.
TEST_F(EnchantSpell, ACheckGuessesOnlyForTheWordsItPublishes) {
  CheckRequest request;
  request.text = QStringLiteral(
      "Open https://qzxw.example/vbnmqpage or /srv/qwrtz/zxcvb_view.cpp, write to pqxz@wvbn.org "
      "and see the smple note.");
  auto owned = std::make_unique<CountingSpellEngine>(QStringLiteral("en_US.UTF-8"));
  CountingSpellEngine& counting = *owned;
  SystemSpell spell(std::move(owned));

  const CheckResult result = CheckWorker::run(spell, request);
  EXPECT_EQ(counting.guessed, QStringList{QStringLiteral("smple")});
  std::vector<WritingFinding> spelling;
  for (const WritingFinding& finding : result.findings) {
    if (finding.kind == WritingFinding::Kind::spelling) spelling.push_back(finding);
  }
  ASSERT_EQ(spelling.size(), 1u);
  const auto alone = spell_->check(request.text, true, false, {}, {});
  const auto same = std::find_if(alone.begin(), alone.end(), [&](const WritingFinding& finding) {
    return finding.start == spelling[0].start;
  });
  ASSERT_NE(same, alone.end());
  EXPECT_EQ(spelling[0], *same);
  EXPECT_TRUE(spelling[0].replacement.has_value());
  EXPECT_GE(spelling[0].choices.size(), 2u);
}

}  // namespace
}  // namespace qvn::app
