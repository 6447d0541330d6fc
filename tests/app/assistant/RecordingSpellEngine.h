#pragma once

#include "desktop/spell/SpellEngine.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace qvn::test {

// A spell engine that answers from a script and records every call, so the adapter's rules can be
// checked without depending on which dictionaries a machine has.
class RecordingSpellEngine : public desktop::SpellEngine {
 public:
  std::vector<desktop::SpellResult> results;
  std::map<QString, QStringList> guessTable;
  // When set, these words are misspelled wherever they stand, instead of the fixed `results`.
  QStringList wrongWords;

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
  std::vector<desktop::SpellResult> check(const QString& text, bool spelling,
                                          bool grammar) override {
    calls << QStringLiteral("check %1 %2").arg(spelling).arg(grammar);
    if (wrongWords.isEmpty()) return results;
    // Every whole-word occurrence of a listed word is a spelling result.
    std::vector<desktop::SpellResult> found;
    if (!spelling) return found;
    for (const QString& word : wrongWords) {
      const QRegularExpression pattern(QStringLiteral("\\b") + QRegularExpression::escape(word) +
                                       QStringLiteral("\\b"));
      for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        found.push_back({desktop::SpellResult::Type::spelling,
                         match.capturedStart(),
                         match.capturedLength(),
                         {}});
      }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.location < b.location; });
    return found;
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
