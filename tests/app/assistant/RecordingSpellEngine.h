#pragma once

#include "desktop/spell/SpellEngine.h"

#include <map>

namespace qvn::test {

// A spell engine that answers from a script and records every call, so the adapter's rules can be
// checked without depending on which dictionaries a machine has.
class RecordingSpellEngine : public desktop::SpellEngine {
 public:
  std::vector<desktop::SpellResult> results;
  std::map<QString, QStringList> guessTable;

  // What the adapter did to the engine, in order.
  QStringList calls;
  QStringList ignored;
  bool automatic = false;
  QString lang = QStringLiteral("en_US");
  std::vector<std::optional<QString>> guessLanguages;

  void setIgnoredWords(const QStringList& words) override {
    calls << QStringLiteral("ignore");
    ignored = words;
  }
  void setAutomaticLanguage(bool on) override {
    calls << (on ? QStringLiteral("auto on") : QStringLiteral("auto off"));
    automatic = on;
  }
  bool automaticLanguage() const override { return automatic; }
  void setLanguage(const QString& language) override {
    calls << QStringLiteral("language ") + language;
    lang = language;
  }
  QString language() const override { return lang; }
  std::vector<desktop::SpellResult> check(const QString&, bool spelling, bool grammar) override {
    calls << QStringLiteral("check %1 %2").arg(spelling).arg(grammar);
    return results;
  }
  QStringList guesses(const QString& word, const std::optional<QString>& language) override {
    calls << QStringLiteral("guesses ") + word;
    guessLanguages.push_back(language);
    auto found = guessTable.find(word);
    return found == guessTable.end() ? QStringList{} : found->second;
  }
  QString diagnostic() const override { return {}; }
};

}  // namespace qvn::test
