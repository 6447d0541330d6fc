#include "app/assistant/SystemSpell.h"
#include "desktop/spell/EnchantSpellEngine.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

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

}  // namespace
}  // namespace qvn::app
