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

// Hunspell files of a dictionary of our own under Enchant's configuration folder. The word list
// is small, so whether a word is known is up to the test alone; suggestions come from Hunspell's
// edits over it.
void writeDictionary(const QString& configDir, const QString& tag, const QStringList& words) {
  const QString folder = configDir + QStringLiteral("/hunspell");
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile aff(folder + QLatin1Char('/') + tag + QStringLiteral(".aff"));
  ASSERT_TRUE(aff.open(QIODevice::WriteOnly));
  aff.write("SET UTF-8\nTRY esianrtolcdugmphbyfvkwzqxj'\nWORDCHARS '\n");
  QFile dic(folder + QLatin1Char('/') + tag + QStringLiteral(".dic"));
  ASSERT_TRUE(dic.open(QIODevice::WriteOnly));
  dic.write(QByteArray::number(words.size()) + '\n');
  for (const QString& word : words) dic.write(word.toUtf8() + '\n');
}

QStringList wordsOf(const QString& text) {
  return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The English and German every test here may be asked about.
const QString kEnglishWords = QStringLiteral(
    "a A sentence don't worry text they was here I have no time today because must work early "
    "tomorrow morning open or write to and see the note sample simple");
const QString kGermanWords =
    QString::fromUtf8("Ich ich habe heute keine Zeit weil morgen fr\xC3\xBCh arbeiten muss");

// Against the real Enchant, but only ever with dictionaries of the test's own: Enchant's
// configuration folder (also where it keeps personal word lists) is a temporary one holding them,
// and its ordering there makes Hunspell answer for every language first, so dictionaries the
// machine has installed (another provider's English, another region's) cannot decide a result.
class EnchantSpell : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    setenv("HOME", home_.path().toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8().constData(), 1);
    config_ = home_.path() + QStringLiteral("/enchant");
    setenv("ENCHANT_CONFIG_DIR", config_.toUtf8().constData(), 1);
    writeDictionary(config_, QStringLiteral("en_US"), wordsOf(kEnglishWords));
    writeDictionary(config_, QStringLiteral("de_DE"), wordsOf(kGermanWords));
    order({QStringLiteral("en_US"), QStringLiteral("de_DE")});
    auto engine = std::make_unique<desktop::EnchantSpellEngine>(QStringLiteral("en_US.UTF-8"));
    engine_ = engine.get();
    ASSERT_EQ(engine_->language(), "en_US");
    spell_ = std::make_unique<SystemSpell>(std::move(engine));
  }
  void TearDown() override { unsetenv("ENCHANT_CONFIG_DIR"); }

  // Hunspell first for every language and for each of these by name (the system's ordering names
  // some languages with another provider first).
  void order(const QStringList& tags) {
    QFile ordering(config_ + QStringLiteral("/enchant.ordering"));
    ASSERT_TRUE(ordering.open(QIODevice::WriteOnly));
    ordering.write("*:hunspell\n");
    for (const QString& tag : tags) ordering.write(tag.toUtf8() + ":hunspell\n");
  }

  QTemporaryDir home_;
  QString config_;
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

// Each dictionary opened costs about a hundred milliseconds and stays in memory: while the one in
// use knows nine opening words in ten, only its regional variants are asked. The language is one
// reserved for local use ("qaa"), spelt like English in two regions: no machine has a dictionary
// of it, so none of the machine's can be asked, whatever it has installed.
TEST_F(EnchantSpell, AutomaticLanguageAsksOtherLanguagesOnlyForTextNotInItsOwn) {
  const QString american = QStringLiteral(
      "the color of the old house was a warm shade of red that we all liked very much in summer");
  const QString slipped = QStringLiteral(
      "the color of the old house was a warm shade of red that we all liked very much in smmer");
  const QString british = QStringLiteral(
      "the colour of the old house was a warm shade of red that we all liked very much in summer");
  writeDictionary(config_, QStringLiteral("qaa_US"), wordsOf(american));
  writeDictionary(config_, QStringLiteral("qaa_GB"), wordsOf(british));
  // Another language that happens to know every word above: never asked about this text.
  writeDictionary(config_, QStringLiteral("qab_ZA"),
                  wordsOf(american + QStringLiteral(" colour smmer")));
  order({QStringLiteral("qaa_US"), QStringLiteral("qaa_GB"), QStringLiteral("qab_ZA")});

  struct Case {
    QString text;
    QString language;    // chosen after the check
    QStringList opened;  // dictionaries opened by then
    std::size_t findings;
  };
  const Case cases[] = {
      // Every opening word known: nothing else is opened.
      {american, QStringLiteral("qaa_US"), {QStringLiteral("qaa_US")}, 0},
      // A slip: the other region's variant is asked and knows fewer.
      {slipped, QStringLiteral("qaa_US"), {QStringLiteral("qaa_GB"), QStringLiteral("qaa_US")}, 1},
      // The other region's spelling: its variant knows more and is taken.
      {british, QStringLiteral("qaa_GB"), {QStringLiteral("qaa_GB"), QStringLiteral("qaa_US")}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    auto owned = std::make_unique<desktop::EnchantSpellEngine>(QStringLiteral("qaa_US.UTF-8"));
    desktop::EnchantSpellEngine& engine = *owned;
    ASSERT_TRUE(engine.installedLanguages().contains(QStringLiteral("qaa_GB")));
    ASSERT_EQ(engine.language(), "qaa_US");
    SystemSpell spell(std::move(owned));
    EXPECT_EQ(spell.check(c.text, true, false, {}, {}).size(), c.findings);
    EXPECT_EQ(engine.language(), c.language);
    EXPECT_EQ(engine.openedLanguages(), c.opened);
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
  // The check itself asks for no guesses; they are asked for afterwards, for published words only.
  EXPECT_TRUE(counting.guessed.isEmpty());
  EXPECT_TRUE(result.guessesLeft);
  GuessRequest guessing;
  guessing.findings = result.findings;
  guessing.assist = request.assist;
  const std::vector<WritingFinding> guessed = CheckWorker::runGuesses(spell, guessing);
  EXPECT_EQ(counting.guessed, QStringList{QStringLiteral("smple")});
  std::vector<WritingFinding> spelling;
  for (const WritingFinding& finding : guessed) {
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
