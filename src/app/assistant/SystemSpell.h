#pragma once

#include "desktop/spell/SpellEngine.h"
#include "qvnkit/writing/WritingFinding.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace qvn::app {

// Turns the desktop's spell checker into writing findings of the same shape as the rule
// engine's, so that both lists merge, show and apply alike. It owns no policy beyond three filters
// on spelling hits and the wording of its messages. Like its engine it belongs to the one thread
// that runs the writing checks.
class SystemSpell {
 public:
  // Takes the engine for this document and switches automatic language choice on.
  explicit SystemSpell(std::unique_ptr<desktop::SpellEngine> engine);

  // Checks the whole text. `language` empty means automatic; `ignore` replaces the words accepted
  // for this document. Never fails: an engine that reports nothing gives an empty list.
  std::vector<WritingFinding> check(const QString& text, bool spelling, bool grammar,
                                    const QString& language, const QStringList& ignore);

  // The same check with the spelling findings still without their guesses (no replacement, no
  // choices, the message without "did you mean"), for a caller that drops some findings before
  // they are shown: a guess costs the dictionary tens of milliseconds per word, the rest of the
  // check a few for the whole text. `addGuesses` then completes the ones kept, right after and
  // with the same settings, so they come out exactly as `check` makes them.
  std::vector<WritingFinding> checkLeavingGuesses(const QString& text, bool spelling, bool grammar,
                                                  const QString& language,
                                                  const QStringList& ignore);
  void addGuesses(std::vector<WritingFinding>& findings);
  // The same later, with `language` chosen again as `checkLeavingGuesses` chose it.
  void addGuesses(std::vector<WritingFinding>& findings, const QString& language);
  // Some findings are spelling findings of the dictionary, which `addGuesses` completes.
  static bool needsGuesses(const std::vector<WritingFinding>& findings);
  // The finding is one of them.
  static bool takesGuesses(const WritingFinding& finding);

  // Why spelling cannot be checked right now, for the assistant's diagnostic line; empty when it
  // can.
  QString diagnostic() const { return engine_->diagnostic(); }

  desktop::SpellEngine& engine() { return *engine_; }

 private:
  void useLanguage(const QString& language);

  std::unique_ptr<desktop::SpellEngine> engine_;
};

}  // namespace qvn::app
