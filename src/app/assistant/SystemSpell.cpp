/*
 * Turns a spell engine's results into writing findings whose positions count UTF-16 units of the
 * text. A check sets the ignored words and language on the engine, drops results that do not fit
 * the text or look like names or codes, and words spelling findings without suggestions. Guesses
 * are filled in by a second pass over the findings. The engine keeps its language between calls,
 * so a pass that names none relies on the one set last.
 */
#include "app/assistant/SystemSpell.h"

#include <algorithm>

namespace qvn::app {

namespace {

constexpr qsizetype kMostChoices = 5;
const char* const kSpellingRule = "spelling";
const char* const kGrammarFallback = "The grammar checker flagged this.";

// Walks code points, not UTF-16 units: a digit outside the basic plane takes a surrogate pair,
// which is joined before the test and then skipped as one.
bool hasDecimalDigit(const QString& word) {
  for (auto it = word.cbegin(); it != word.cend(); ++it) {
    char32_t c = it->unicode();
    if (it->isHighSurrogate() && it + 1 != word.cend() && (it + 1)->isLowSurrogate()) {
      c = QChar::surrogateToUcs4(*it, *(it + 1));
      ++it;
    }
    if (QChar::isDigit(c)) return true;
  }
  return false;
}

// An inner capital marks a name or an identifier ("iPhone", "McDonald"), not a typo.
bool hasInnerCapital(const QString& word) {
  const auto ucs4 = word.toUcs4();
  // Starts at the second character, so "Teh" is still reported while "tHe" is not; the minimum
  // keeps the start within range for an empty word.
  return std::any_of(ucs4.begin() + std::min<qsizetype>(1, ucs4.size()), ucs4.end(),
                     [](char32_t c) { return QChar::isUpper(c); });
}

// Keeps the engine's order, so the first choice is the same word that callers set as the
// replacement.
std::vector<std::string> firstChoices(const QStringList& list) {
  std::vector<std::string> out;
  for (qsizetype i = 0; i < std::min(kMostChoices, list.size()); ++i) {
    out.push_back(list[i].toStdString());
  }
  return out;
}

std::string spellingMessage(const QString& word, const QStringList& guesses) {
  const QString quoted = QLatin1Char('"') + word + QLatin1Char('"');
  if (guesses.isEmpty())
    return (quoted + QStringLiteral(" is not in the dictionary.")).toStdString();
  return (quoted + QStringLiteral(" is not in the dictionary; did you mean \"") + guesses.first() +
          QStringLiteral("\"?"))
      .toStdString();
}

}  // namespace

SystemSpell::SystemSpell(std::unique_ptr<desktop::SpellEngine> engine)
    : engine_(std::move(engine)) {
  engine_->setAutomaticLanguage(true);
}

std::vector<WritingFinding> SystemSpell::check(const QString& text, bool spelling, bool grammar,
                                               const QString& language, const QStringList& ignore) {
  std::vector<WritingFinding> findings =
      checkLeavingGuesses(text, spelling, grammar, language, ignore);
  addGuesses(findings);
  return findings;
}

std::vector<WritingFinding> SystemSpell::checkLeavingGuesses(const QString& text, bool spelling,
                                                             bool grammar, const QString& language,
                                                             const QStringList& ignore) {
  std::vector<WritingFinding> findings;
  // Returns before the engine is touched, so its ignored words and language stay as the previous
  // call left them.
  if (!spelling && !grammar) return findings;

  engine_->setIgnoredWords(ignore);
  useLanguage(language);

  const std::int64_t length = text.size();
  for (const desktop::SpellResult& result : engine_->check(text, spelling, grammar)) {
    if (result.type == desktop::SpellResult::Type::grammar) {
      for (const desktop::GrammarDetail& detail : result.details) {
        if (!detail.range) continue;
        // A detail's range counts from its result, not from the text: a result at 20 with a detail
        // at 3 of length 4 covers 23 up to, but not including, 27. That still fits a text of
        // length 27.
        const std::int64_t start = result.location + detail.range->location;
        const std::int64_t end = start + detail.range->length;
        if (detail.range->length <= 0 || start < 0 || end > length) continue;
        const QStringList corrections = detail.corrections.value_or(QStringList{});
        std::optional<std::string> replacement;
        if (!corrections.isEmpty()) replacement = corrections.first().toStdString();
        const std::string message =
            detail.description ? detail.description->toStdString() : kGrammarFallback;
        findings.emplace_back("system_grammar", WritingFinding::Kind::grammar, start, end,
                              text.mid(start, end - start).toStdString(), replacement,
                              firstChoices(corrections), message);
      }
    } else if (result.type == desktop::SpellResult::Type::spelling) {
      const std::int64_t start = result.location;
      const std::int64_t end = start + result.length;
      if (result.length <= 0 || start < 0 || end > length) continue;
      const QString word = text.mid(start, end - start);
      if (hasDecimalDigit(word)) continue;
      // Words all in capitals pass as abbreviations from two characters on: "NASA" is skipped, a
      // lone "X" is not. Counting code points keeps one surrogate pair from passing as two
      // characters.
      if (word == word.toUpper() && word.toUcs4().size() >= 2) continue;
      if (hasInnerCapital(word)) continue;
      findings.emplace_back(kSpellingRule, WritingFinding::Kind::spelling, start, end,
                            word.toStdString(), std::nullopt, std::vector<std::string>{},
                            spellingMessage(word, {}));
    }
  }
  return findings;
}

void SystemSpell::useLanguage(const QString& language) {
  // Both branches set the automatic flag, since the engine still holds the choice of the call
  // before.
  if (language.isEmpty()) {
    engine_->setAutomaticLanguage(true);
  } else {
    engine_->setAutomaticLanguage(false);
    engine_->setLanguage(language);
  }
}

bool SystemSpell::takesGuesses(const WritingFinding& finding) {
  // The kind alone is not enough: the rule engine can report spelling too, and its findings must
  // keep their own replacement.
  return finding.rule == kSpellingRule && finding.kind == WritingFinding::Kind::spelling;
}

bool SystemSpell::needsGuesses(const std::vector<WritingFinding>& findings) {
  return std::any_of(findings.begin(), findings.end(), &SystemSpell::takesGuesses);
}

void SystemSpell::addGuesses(std::vector<WritingFinding>& findings, const QString& language) {
  useLanguage(language);
  addGuesses(findings);
}

void SystemSpell::addGuesses(std::vector<WritingFinding>& findings) {
  // Automatic mode passes no language and leaves the choice to the engine; a fixed language is
  // read once and passed with each word.
  const std::optional<QString> language =
      engine_->automaticLanguage() ? std::nullopt : std::optional(engine_->language());
  for (WritingFinding& finding : findings) {
    if (!takesGuesses(finding)) continue;
    // The word comes from the finding itself, so the checked text is not needed here and may have
    // changed since.
    const QString word = QString::fromStdString(finding.original);
    const QStringList guesses = engine_->guesses(word, language);
    // Cleared first, so a word without guesses does not keep a replacement from an earlier pass.
    finding.replacement.reset();
    if (!guesses.isEmpty()) finding.replacement = guesses.first().toStdString();
    finding.choices = firstChoices(guesses);
    finding.message = spellingMessage(word, guesses);
  }
}

}  // namespace qvn::app
