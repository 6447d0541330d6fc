#pragma once

#include "desktop/spell/SpellEngine.h"

#include <QHash>
#include <QSet>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qvn::desktop {

// Spell checking through Enchant-2 and the installed dictionaries. This desktop has no system
// grammar checker, so it never reports grammar results.
class EnchantSpellEngine : public SpellEngine {
 public:
  // `systemLocale` is the locale name the automatic language starts from ("de_DE.UTF-8" or
  // "de_DE"); empty means the process's own (LC_ALL, LC_MESSAGES, LANG).
  explicit EnchantSpellEngine(const QString& systemLocale = {});
  ~EnchantSpellEngine() override;
  EnchantSpellEngine(const EnchantSpellEngine&) = delete;
  EnchantSpellEngine& operator=(const EnchantSpellEngine&) = delete;

  void setIgnoredWords(const QStringList& words) override;
  void setAutomaticLanguage(bool on) override;
  bool automaticLanguage() const override { return automatic_; }
  void setLanguage(const QString& language) override;
  QString language() const override;
  std::vector<SpellResult> check(const QString& text, bool spelling, bool grammar) override;
  QStringList guesses(const QString& word, const std::optional<QString>& language) override;
  QString diagnostic() const override;

  // Every dictionary tag installed, sorted.
  QStringList installedLanguages() const;
  // The same list without an engine: opens no dictionary, so a window may ask for it.
  static QStringList installedDictionaries();
  // The dictionaries opened so far (each stays open for the engine's life), sorted.
  QStringList openedLanguages() const;

 private:
  struct Broker;
  // Picks the dictionary for the current mode: the asked language when installed, else the
  // system locale's, else en_US, else the first installed one.
  void chooseDictionary();
  bool spelledRight(const QString& word);
  // In automatic mode: switches to the installed dictionary that accepts the most of the text's
  // opening words (the one in use wins a tie). While the one in use accepts nine in ten of them,
  // only the other dictionaries of its language are asked.
  void followText(const QString& text, const std::vector<std::pair<int32_t, int32_t>>& spans);
  void use(const QString& tag);

  std::unique_ptr<Broker> broker_;
  QString systemLocale_;
  bool automatic_ = true;
  QString asked_;
  QSet<QString> ignored_;
  QStringList installed_;
  // The opening words the language was last chosen from.
  QString lastOpening_;
  // Answers of the current dictionary with the current accepted words, so a text checked again
  // after an edit asks the dictionary only about words it has not seen.
  QHash<QString, bool> known_;
};

}  // namespace qvn::desktop
