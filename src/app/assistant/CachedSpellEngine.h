/*
 * Wraps another spell engine and forwards its calls, but answers a repeated request for guesses
 * from a map instead of asking the wrapped engine again. The wrapped engine is owned here and must
 * not be null. Nothing is locked, so calls have to come from one thread at a time.
 */
#pragma once

#include "desktop/spell/SpellEngine.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qvn::app {

// Keeps the engine's suggestions per language and word: the same misspelling is met again at
// every check of a growing text, and asking the dictionaries is the slow part.
class CachedSpellEngine final : public desktop::SpellEngine {
 public:
  explicit CachedSpellEngine(std::unique_ptr<desktop::SpellEngine> inner)
      : inner_(std::move(inner)) {}

  void setIgnoredWords(const QStringList& words) override { inner_->setIgnoredWords(words); }
  void setAutomaticLanguage(bool on) override { inner_->setAutomaticLanguage(on); }
  bool automaticLanguage() const override { return inner_->automaticLanguage(); }
  void setLanguage(const QString& language) override { inner_->setLanguage(language); }
  QString language() const override { return inner_->language(); }
  std::vector<desktop::SpellResult> check(const QString& text, bool spelling,
                                          bool grammar) override {
    return inner_->check(text, spelling, grammar);
  }
  QStringList guesses(const QString& word, const std::optional<QString>& language) override {
    // With no language given, the key takes the engine's current one, so guesses stored under
    // another language are not returned after a switch.
    const QString key = language.value_or(inner_->language()) + QLatin1Char('\n') + word;
    const auto found = cache_.find(key);
    if (found != cache_.end()) return found->second;
    // Tested before the insert, so the map can reach 5001 entries; the next miss then empties it
    // whole.
    if (cache_.size() > kLimit) cache_.clear();
    QStringList guesses = inner_->guesses(word, language);
    cache_.emplace(key, guesses);
    return guesses;
  }
  QString diagnostic() const override { return inner_->diagnostic(); }

 private:
  static constexpr std::size_t kLimit = 5000;
  std::unique_ptr<desktop::SpellEngine> inner_;
  std::map<QString, QStringList> cache_;
};

}  // namespace qvn::app
