/*
 * Checks the text of the focused field, shows what it found on a badge, and writes fixes or
 * redactions back into the field. check() hands text to the worker, checked() stores the result
 * and may start the autopilot, and apply(), redact() and undo() queue jobs that go through the
 * bridge's writer and come back to written() or undone(). Asynchronous answers are matched against
 * checkGeneration_ or the field's text before they touch findings_ or insights_, because offsets
 * hold for one text. Code that changes this state calls publish() afterwards, and a queued job has
 * to run its end callback, or the queue is not told that it finished.
 */
#include "app/assistant/Assistant.h"

#include "app/assistant/BadgeController.h"
#include "app/assistant/CheckWorker.h"
#include "app/assistant/SystemSpell.h"
#include "app/bar/BarController.h"
#include "app/core/AppModel.h"
#include "app/core/DiagnosticFile.h"
#include "app/core/ProcessEnvironment.h"
#include "desktop/Bridge.h"
#include "desktop/WriteQueue.h"
#include "desktop/spell/SpellEngine.h"
#include "qvnkit/checks/Insights.h"
#include "qvnkit/checks/TextEdit.h"
#include "qvnkit/checks/WritingSurface.h"
#include "qvnkit/writing/Writing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <set>
#include <tuple>

namespace qvn::app {

namespace {

using desktop::AppKind;
using desktop::EditOutcome;
using desktop::FocusedField;
using Seconds = std::chrono::duration<double>;

// Added to now() for hideAt_ after a clean result and after a successful write that the person
// asked for.
constexpr Seconds kCleanShown{2.5};
// Takes the place of kCleanShown after a successful automatic write, so that badge gets the later
// hide time.
constexpr Seconds kAutopilotShown{8.0};

// Several kinds share one surface, so a terminal is checked like an editor. The switch has no
// default: browser, other and an unlisted value all end at the return below it.
WritingSurface surfaceOf(AppKind kind) {
  switch (kind) {
    case AppKind::terminal:
    case AppKind::editor:
      return WritingSurface::editor;
    case AppKind::office:
    case AppKind::notes:
      return WritingSurface::document;
    case AppKind::chat:
      return WritingSurface::chat;
    case AppKind::mail:
      return WritingSurface::mail;
    case AppKind::ai:
      return WritingSurface::aiPrompt;
    case AppKind::browser:
    case AppKind::other:
      break;
  }
  return WritingSurface::other;
}

QString q(const std::string& text) {
  return QString::fromStdString(text);
}

// Plain equality is tried first because normalizing builds two new strings. The second test lets
// "é" as one code unit equal "e" followed by a combining accent, which a field may hold for the
// same word.
bool sameCanonically(const QString& a, const QString& b) {
  return a == b ||
         a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// The finding still describes the text: its range holds what it was made for.
bool stillMatches(const QString& text, const WritingFinding& finding) {
  // The range is tested before mid() because mid() does not fail on a bad one: it cuts off a range
  // past the end, and a length of -1 returns the whole rest. An end equal to the text's size is
  // still valid.
  if (finding.start < 0 || finding.end < finding.start || finding.end > text.size()) return false;
  return sameCanonically(text.mid(finding.start, finding.end - finding.start), q(finding.original));
}

// Counted in UTF-16 units, like the offsets. A fix of the range 4 to 7 with "there" gives 5 - 3 =
// 2, and one without a replacement counts as a deletion and gives -3.
std::int64_t lengthChange(const WritingFinding& fix) {
  return q(fix.replacement.value_or(std::string())).size() - (fix.end - fix.start);
}

// "[\"a\", \"b\"]"
QString quotedList(const std::vector<std::string>& items) {
  QString out = QStringLiteral("[");
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += QStringLiteral(", ");
    out += QLatin1Char('"') + q(items[i]) + QLatin1Char('"');
  }
  return out + QLatin1Char(']');
}

std::string diagnosticFileOfProcess() {
  // Read once per process.
  static const std::string path = [] {
    const Environment environment = processEnvironment();
    const auto it = environment.find("QVN_MAC_DIAG_FILE");
    // An unset variable becomes an empty path, which setDiagnostic() takes as no file to write to.
    return it == environment.end() ? std::string() : it->second;
  }();
  return path;
}

// The finding touches a span: overlaps it, or holds the place of a deletion.
bool touches(const WritingFinding& finding, const std::vector<desktop::TextSpan>& spans) {
  return std::any_of(spans.begin(), spans.end(), [&](const desktop::TextSpan& span) {
    // An empty span marks where text was deleted, and both ends count: a finding from 4 to 7 is
    // touched by a deletion at 4 as well as at 7.
    if (span.start == span.end) return finding.start <= span.start && span.start <= finding.end;
    // Ranges are half-open, so a finding from 4 to 7 is not touched by a span from 7 to 9.
    return finding.start < span.end && span.start < finding.end;
  });
}

// The separator keeps "ab" to "c" apart from "a" to "bc". The position is left out on purpose of
// the key, so a fix taken back once is recognised wherever the same words turn up again.
std::string undoneKey(const WritingFinding& fix) {
  return fix.original + '\x1f' + fix.replacement.value_or(std::string());
}

}  // namespace

// One write of the assistant's own into a field: fixes or a redaction.
struct Assistant::Write {
  enum class Kind { fixes, redaction };
  Kind kind = Kind::fixes;
  bool automatic = false;
  FocusedField field;
  // The snapshot that the offsets in passed and ordered refer to. It stays as it was when the
  // write started, even if the field changes meanwhile.
  QString oldText;
  // Fixes: every finding passed in that still matches the text (with or without replacement).
  std::vector<WritingFinding> passed;
  // What is written: the findings with a replacement.
  std::vector<WritingFinding> ordered;
  // The part of ordered that the writer reports as written. It runs from the start of the text to
  // its end, while ordered runs backwards.
  std::vector<WritingFinding> landed;
  // Redaction.
  std::vector<PiiType> types;
  // The warning this redaction answers. finishWrite() takes it out of insights_ when the redaction
  // was complete.
  Insight insight;
  EditOutcome outcome = EditOutcome::written;
  desktop::WriteFailure failure = desktop::WriteFailure::none;
  std::int64_t count = 0;
  // What the field holds after the write, as far as the writer saw it.
  QString written;
  // Kept in undoState_ after a successful write, where its ranges are paired with landed by
  // position.
  desktop::WriteRecord record;
  // The writer replaced the text as a whole instead of range by range, which changes how the count
  // is made in written().
  bool whole = false;
  // Some replacements landed and the rest could not be written.
  bool partial = false;
  // Runs the caller's callback and tells the queue that the job is finished. Every way out of a
  // write has to reach it.
  std::function<void()> end;
};

// Compares just the values that belong to the kind. Two clean states with 10 and 12 characters
// differ, while two checking states are equal whatever their other fields hold.
bool operator==(const Assistant::Status& a, const Assistant::Status& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Assistant::Status::Kind::clean:
      return a.chars == b.chars;
    case Assistant::Status::Kind::applied:
      return a.outcome == b.outcome && a.count == b.count && a.automatic == b.automatic &&
             a.failure == b.failure;
    default:
      return true;
  }
}

// badge_ and worker_ are built from parts_, not from the parameter, which has been moved from by
// then. Members are initialised in the order of their declaration, so parts_ has to be declared
// before both.
Assistant::Assistant(AppModel& model, Parts parts, QObject* parent)
    : QObject(parent),
      model_(model),
      parts_(std::move(parts)),
      badge_(std::make_unique<BadgeController>(this, parts_.badgePanel)),
      worker_(std::make_unique<CheckWorker>(parts_.spellEngine)),
      writer_(std::make_unique<desktop::WriteQueue>()) {
  model_.notifications().observe(QString::fromLatin1(qvnSettingsChanged), this,
                                 [this](const QVariant&) { settingsChanged(); });
  connect(&model_, &AppModel::accessibilityTrustedChanged, this, &Assistant::wake);
  // Run once by hand, so the starting state comes from the current settings and does not wait for
  // a first change.
  settingsChanged();
}

// Defined here because the deleters of the unique_ptr members need complete types, which the
// headers included above supply.
Assistant::~Assistant() = default;

void Assistant::setBar(BarController* bar) {
  bar_ = bar;
}

BarController* Assistant::bar() const {
  return bar_.data();
}

// A process id given in the parts replaces the real one. The result goes to leadingRefusal()
// together with the field.
std::int32_t Assistant::ownPid() const {
  return parts_.ownPid ? *parts_.ownPid
                       : static_cast<std::int32_t>(QCoreApplication::applicationPid());
}

Instant Assistant::now() const {
  return model_.clock().now();
}

void Assistant::publish() {
  // Waiting on a quiet field: what changed (a check's result, a write, the card) may need the
  // loop again.
  if (parkedOnField_) wake();
  emit changed();
}

// ---- published values -------------------------------------------------------------------------

QString Assistant::appName() const {
  return field_ ? field_->app.name : QString();
}

std::int64_t Assistant::itemCount() const {
  return static_cast<std::int64_t>(findings_.size() + insights_.size());
}

// The first secret or privacy warning wins over everything else, then the number of findings, then
// the title of the first remaining insight. One finding reads "1 writing suggestion", three read
// "3 writing suggestions", and with nothing to tell there is no headline.
std::optional<QString> Assistant::headline() const {
  for (const Insight& insight : insights_) {
    if (insight.kind == Insight::Kind::secret || insight.kind == Insight::Kind::privacy) {
      return q(insight.title);
    }
  }
  if (!findings_.empty()) {
    const auto count = static_cast<qsizetype>(findings_.size());
    return QString::number(count) + QStringLiteral(" writing suggestion") +
           (count == 1 ? QString() : QStringLiteral("s"));
  }
  if (!insights_.empty()) return q(insights_.front().title);
  return std::nullopt;
}

void Assistant::setExpanded(bool expanded) {
  // A repeated call ends here, so it neither publishes again nor asks for guesses again.
  if (expanded_ == expanded) return;
  expanded_ = expanded;
  // A failure once said goes with the card that said it.
  if (!expanded_) writeNote_.reset();
  // Published before the guesses are asked for: the card can open at once, and the words follow
  // with the publish in withGuesses().
  publish();
  // The card shows each word's guesses.
  if (expanded_) withGuesses({});
}

// Also true while guesses are outstanding, although they may bring no replacement in the end.
// applyAllNow() therefore has to cope with an empty list.
bool Assistant::offersFixes() const {
  return std::any_of(findings_.begin(), findings_.end(),
                     [](const WritingFinding& f) { return f.replacement.has_value(); }) ||
         (guessesPending_ && SystemSpell::needsGuesses(findings_));
}

// Runs the callback once the dictionary's guesses are in, or at once when there is nothing to wait
// for. The callback may be empty, as it is when the card merely wants its words filled in.
void Assistant::withGuesses(std::function<void()> then) {
  if (!guessesPending_ || !SystemSpell::needsGuesses(findings_) || !field_) {
    if (then) then();
    return;
  }
  if (then) guessWaiters_.push_back(std::move(then));
  // One request is under way at a time. Later callers have just joined the waiters and are served
  // by the same answer.
  if (guessing_) return;
  guessing_ = true;
  // The generation and the text are remembered together, so the answer can be matched to the
  // findings it was asked for.
  const std::uint64_t generation = checkGeneration_;
  const QString text = field_->text;
  std::vector<WritingFinding> asked;
  for (const WritingFinding& finding : findings_) {
    if (SystemSpell::takesGuesses(finding)) asked.push_back(finding);
  }
  worker_->guess(GuessRequest{std::move(asked), model_.settings().assist},
                 [this, generation, text](std::vector<WritingFinding> guessed) {
                   // Cleared before the waiters run, so that one of them can start a new request.
                   guessing_ = false;
                   // Findings of another check or another text wait for guesses of their own.
                   if (generation == checkGeneration_ && field_ && field_->text == text) {
                     guessesPending_ = false;
                     for (WritingFinding& finding : findings_) {
                       // Matched by rule, range and words, not by position in the list: a finding
                       // may have been ignored since the request went out. A finding without a
                       // counterpart stays as it is.
                       const auto same = std::find_if(
                           guessed.begin(), guessed.end(), [&](const WritingFinding& g) {
                             return g.rule == finding.rule && g.start == finding.start &&
                                    g.end == finding.end && g.original == finding.original;
                           });
                       if (same != guessed.end()) finding = *same;
                     }
                     publish();
                   }
                   // The list is emptied before the loop, so a waiter that calls withGuesses()
                   // again adds to a fresh list and not to the one being walked. Waiters run after
                   // an outdated answer too, which is why runAutopilot() compares the generation
                   // itself.
                   for (std::function<void()>& waiter : std::exchange(guessWaiters_, {})) {
                     waiter();
                   }
                 });
}

void Assistant::setDiagnostic(const QString& value) {
  // The same line twice in a row is neither appended to the file nor published a second time.
  if (diagnostic_ == value) return;
  diagnostic_ = value;
  // A path from the parts takes precedence over the one from the environment, even when it is
  // empty, which turns the file off.
  const std::string path =
      parts_.diagnosticFile ? parts_.diagnosticFile->toStdString() : diagnosticFileOfProcess();
  if (!path.empty()) DiagnosticFile::appendLine(path, now(), value.toStdString());
  publish();
}

// ---- the badge --------------------------------------------------------------------------------

void Assistant::hideBadge() {
  // Hiding closes the card too, so the badge comes back collapsed and without an old failure note.
  visible_ = false;
  expanded_ = false;
  writeNote_.reset();
  badge_->hide();
  publish();
}

void Assistant::showBadge(const desktop::ScreenRect& frame) {
  visible_ = true;
  // The view redraws from `visible` before the window comes forward.
  publish();
  badge_->show(frame);
}

void Assistant::followBadge(const desktop::ScreenRect& frame) {
  badge_->follow(frame);
}

// ---- the check pipeline -----------------------------------------------------------------------

void Assistant::dropRunningCheck() {
  // The worker is not stopped. Its answer arrives with the old generation and is discarded by the
  // comparison in check().
  ++checkGeneration_;
  // The text was never checked after all: once the assistant watches it again, it is.
  lastCheckedFingerprint_.clear();
  if (status_.kind == Status::Kind::checking) status_ = Status::idle();
}

// Technical text is answered within this call, other text goes to the worker and comes back
// through checked(). Raising the generation first makes an answer still on its way to an earlier
// check worthless.
void Assistant::check(const FocusedField& field) {
  const std::uint64_t generation = ++checkGeneration_;
  status_ = Status::checking();
  const AssistSettings assist = model_.settings().assist;
  const WritingSurface surface = surfaceOf(field.app.kind);
  const QString text = field.text;

  if (Writing::looksTechnical(text.toStdString())) {
    // Code gets only the quick secret check, here and now.
    findings_.clear();
    insights_.clear();
    for (Insight& insight : Insights::analyze(text.toStdString(), surface)) {
      // Insights of other kinds are dropped for technical text. keepStanding() below can still
      // bring back an earlier warning.
      if (insight.kind == Insight::Kind::secret) insights_.push_back(std::move(insight));
    }
    // Placeholders of a redaction can make the rest read as code: a warning of personal data
    // still in it stays.
    keepStanding(text);
    status_ =
        insights_.empty() ? Status::clean(desktop::Bridge::characterCount(text)) : Status::issues();
    showBadge(field.frame);
    if (!insights_.empty()) {
      model_.island().post(IslandEvent::assistant(headline().value_or(QString()).toStdString(),
                                                  itemCount(), field.app.name.toStdString()));
    } else {
      // A hide time is set just for the clean result. With a warning on show, this branch leaves
      // hideAt_ untouched.
      hideAt_ = now() + kCleanShown;
    }
    publish();
    return;
  }

  CheckRequest request{text, assist, surface, generation};
  worker_->submit(std::move(request), [this, field, text, generation](CheckResult result) {
    // A newer check or dropRunningCheck() has raised the number since, so this result must not
    // replace newer state.
    if (generation != checkGeneration_) return;
    checked(field, text, std::move(result.findings), std::move(result.insights),
            result.dictionaryFits, result.guessesLeft);
  });
  publish();
}

void Assistant::checked(const FocusedField& field, const QString& text,
                        std::vector<WritingFinding> findings, std::vector<Insight> insights,
                        bool dictionaryFits, bool guessesLeft) {
  // The generation alone is not enough: the text can change before the next check starts, and the
  // offsets in these findings would then point at the wrong words.
  if (!field_ || field_->text != text) return;
  // Switched off meanwhile, the assistant or the application: the result is no longer wanted.
  const AssistSettings assist = model_.settings().assist;
  if (!assist.enabled || leadingRefusal(*field_, assist, ownPid())) {
    dropRunningCheck();
    publish();
    return;
  }

  findings_ = std::move(findings);
  guessesPending_ = guessesLeft;
  insights_ = std::move(insights);
  // Has to follow the assignment above, because it compares the earlier warnings with the new
  // insights and appends to them.
  keepStanding(text);

  std::vector<std::string> rules;
  for (const WritingFinding& finding : findings_) rules.push_back(finding.rule);
  std::vector<std::string> kinds;
  for (const Insight& insight : insights_) kinds.emplace_back(toString(insight.kind));
  // Gives a line such as: checked 42 characters in App: 1 finding(s) ["rule"], 0 insight(s) []. It
  // holds counts, rule names and kinds, not the text itself.
  setDiagnostic(QStringLiteral("checked ") +
                QString::number(desktop::Bridge::characterCount(text)) +
                QStringLiteral(" characters in ") + field.app.name + QStringLiteral(": ") +
                QString::number(static_cast<qulonglong>(findings_.size())) +
                QStringLiteral(" finding(s) ") + quotedList(rules) + QStringLiteral(", ") +
                QString::number(static_cast<qulonglong>(insights_.size())) +
                QStringLiteral(" insight(s) ") + quotedList(kinds));
  model_.activity().track("assist_check",
                          {{"site", desktop::toString(field.app.kind)},
                           {"n", static_cast<std::int64_t>(findings_.size())},
                           {"insights", static_cast<std::int64_t>(insights_.size())}});

  // An insight about cost is no issue by itself. With nothing else found, the status is clean and
  // the badge gets a hide time, although insights_ is not empty.
  const bool issues = !findings_.empty() ||
                      std::any_of(insights_.begin(), insights_.end(),
                                  [](const Insight& i) { return i.kind != Insight::Kind::cost; });
  if (issues) {
    status_ = Status::issues();
    showBadge(field.frame);
    if (const auto line = headline()) {
      model_.island().post(
          IslandEvent::assistant(line->toStdString(), itemCount(), field.app.name.toStdString()));
    }
    runAutopilot(dictionaryFits);
  } else {
    status_ = Status::clean(desktop::Bridge::characterCount(text));
    hideAt_ = now() + kCleanShown;
    showBadge(field.frame);
  }
  publish();
  // A card left open shows the new findings' guesses.
  if (expanded_) withGuesses({});
}

// Carries earlier warnings over into a new result as long as their data is still in the text. If
// two items were found, one was replaced and the new check reports none, redactionEdits() still
// yields one edit and the warning is added again.
void Assistant::keepStanding(const QString& text) {
  const std::string plain = text.toStdString();
  for (const Insight& standing : standingInsights_) {
    const auto* redact = std::get_if<Insight::Redact>(&standing.action);
    // Without a redaction there are no types to look for in the text, so such an insight lives
    // only as long as the check that made it.
    if (!redact) continue;
    // A warning of the same kind in the new result speaks for the same data.
    const bool said = std::any_of(insights_.begin(), insights_.end(),
                                  [&](const Insight& i) { return i.kind == standing.kind; });
    if (!said && !Insights::redactionEdits(plain, redact->types).empty()) {
      insights_.push_back(standing);
    }
  }
  // The merged list is the basis for the next check. A warning whose data has gone is missing from
  // it and does not come back by this way.
  standingInsights_ = insights_;
}

void Assistant::followTyping(const QString& text, bool typed) {
  typed_.follow(text, typed);
}

// Moves the ranges of the last write along with later changes to the same element, so undo finds
// them where they stand now. Text of another element is ignored, since its offsets have nothing to
// do with the record.
void Assistant::followWritten(const FocusedField& field, const QString& text) {
  if (!undoState_ || !desktop::sameElement(undoState_->record.field.element, field.element)) return;
  undoState_->record.follow(text);
  // Once nothing in the record can be taken back, the state and the flag go together. undo()
  // relies on undoState_, while canUndo_ is the flag kept beside it.
  if (!undoState_->record.undoable()) {
    undoState_.reset();
    canUndo_ = false;
  }
}

void Assistant::runAutopilot(bool dictionaryFits) {
  const std::string mode = model_.settings().assist.autopilot;
  if (mode != "spelling" && mode != "all") return;
  if (!typedChange_ || autopilotUsed_) return;
  // Spelling fixes are the dictionary's guesses, asked for now.
  const std::uint64_t generation = checkGeneration_;
  withGuesses([this, generation, dictionaryFits] {
    // If another check began while the guesses were fetched, that check makes its own call and
    // this one lapses.
    if (generation == checkGeneration_) autopilot(dictionaryFits);
  });
}

void Assistant::autopilot(bool dictionaryFits) {
  // Read again, because the guesses may have taken a while and the setting may have changed since
  // runAutopilot() looked.
  const std::string mode = model_.settings().assist.autopilot;
  if (mode != "spelling" && mode != "all") return;
  // Only text the person typed, once per change: its own fixes never start it again.
  if (!typedChange_ || autopilotUsed_) return;
  std::set<std::string> undone;
  for (const WritingFinding& fix : undoneFixes_) undone.insert(undoneKey(fix));
  // Only what the person typed since the field was focused: the rest of the text may be an old
  // draft, a quote or someone else's words, which stay in the card for a click.
  if (field_) followTyping(field_->text, false);
  std::vector<WritingFinding> selected;
  for (const WritingFinding& finding : findings_) {
    if (!finding.replacement || undone.count(undoneKey(finding))) continue;
    if (!touches(finding, typed_.spans())) continue;
    // Spelling is fixed in both modes, provided the dictionary fits the text. Grammar needs the
    // mode "all", and findings of any other kind are left for a click.
    const bool spelling = finding.kind == WritingFinding::Kind::spelling && dictionaryFits;
    const bool grammar = finding.kind == WritingFinding::Kind::grammar && mode == "all";
    if (spelling || grammar) selected.push_back(finding);
  }
  if (selected.empty()) return;
  // Spent only when there is something to write. After an empty selection, a later check of the
  // same change may still use the turn.
  autopilotUsed_ = true;
  apply(std::move(selected), true);
}

// ---- writes -----------------------------------------------------------------------------------

void Assistant::apply(std::vector<WritingFinding> findings, bool automatic,
                      std::function<void()> done) {
  // The job may start long after this call, when the assistant could be gone. The guarded pointer
  // then reads as null and the job just ends.
  QPointer<Assistant> self(this);
  writer_->enqueue([self, findings = std::move(findings), automatic,
                    done = std::move(done)](std::function<void()> finished) {
    // The caller's callback comes before the queue's, so the caller hears of this write before the
    // queue is told to go on.
    auto end = [done, finished] {
      if (done) done();
      finished();
    };
    if (!self || !self->field_ || findings.empty()) return end();
    auto write = std::make_shared<Write>();
    write->kind = Write::Kind::fixes;
    write->automatic = automatic;
    write->field = *self->field_;
    write->oldText = write->field.text;
    write->end = end;
    // Inputs are read now, when the write starts: a finding that no longer describes the text
    // stays out of it, and so does one in an address, a secret or personal data.
    for (WritingFinding& finding :
         Writing::outsideProtected(write->oldText.toStdString(), std::move(findings))) {
      if (stillMatches(write->oldText, finding)) write->passed.push_back(std::move(finding));
    }
    if (write->passed.empty()) return end();
    for (const WritingFinding& finding : write->passed) {
      if (finding.replacement) write->ordered.push_back(finding);
    }
    // The last range comes first, so an edit does not shift those still to come: a fix at 20
    // leaves the offsets of a fix at 5 valid.
    std::stable_sort(
        write->ordered.begin(), write->ordered.end(),
        [](const WritingFinding& a, const WritingFinding& b) { return a.start > b.start; });
    self->startWrite(write);
  });
}

// The findings are gathered after the wait and not before it, so the fixes include the
// replacements that have just arrived.
void Assistant::applyAll(std::function<void()> done) {
  // The spelling fixes are the dictionary's guesses.
  withGuesses([this, done = std::move(done)]() mutable { applyAllNow(std::move(done)); });
}

void Assistant::applyAllNow(std::function<void()> done) {
  std::vector<WritingFinding> fixable;
  for (const WritingFinding& finding : findings_) {
    if (finding.replacement) fixable.push_back(finding);
  }
  if (fixable.empty()) {
    // The callback runs although nothing was written, so a caller waiting for the end is not left
    // hanging.
    if (done) done();
    return;
  }
  apply(std::move(fixable), false, std::move(done));
}

void Assistant::redact(std::vector<PiiType> types, const Insight& insight,
                       std::function<void()> done) {
  QPointer<Assistant> self(this);
  writer_->enqueue([self, types = std::move(types), insight,
                    done = std::move(done)](std::function<void()> finished) {
    auto end = [done, finished] {
      if (done) done();
      finished();
    };
    if (!self || !self->field_) return end();
    auto write = std::make_shared<Write>();
    write->kind = Write::Kind::redaction;
    write->field = *self->field_;
    write->oldText = write->field.text;
    write->types = types;
    write->insight = insight;
    write->end = end;
    const std::string text = write->oldText.toStdString();
    // Worked out when the job starts, from the text as it is then. A write ahead in the queue may
    // have moved everything since the warning was made.
    const std::vector<TextEdit> edits = Insights::redactionEdits(text, types);
    // Nothing of these types is left in the text, so the job ends without touching the status or
    // the field.
    if (edits.empty()) return end();
    for (const TextEdit& edit : edits) {
      // Each edit is dressed as a finding so that writing, counting and undo share one path with
      // the fixes.
      WritingFinding fix("redaction", WritingFinding::Kind::style, edit.start, edit.end,
                         edit.original, edit.replacement, {}, {});
      write->passed.push_back(fix);
      write->ordered.push_back(fix);
    }
    std::stable_sort(
        write->ordered.begin(), write->ordered.end(),
        [](const WritingFinding& a, const WritingFinding& b) { return a.start > b.start; });
    self->startWrite(write);
  });
}

void Assistant::startWrite(const std::shared_ptr<Write>& write) {
  // Marks the element as being written to until finishWrite() clears it. The write is
  // asynchronous, so the mark has to outlast this call.
  writingElement_ = write->field.element;
  writeNote_.reset();
  desktop::WriteRequest request;
  request.field = write->field;
  request.text = write->oldText;
  for (const WritingFinding& fix : write->ordered) {
    request.edits.push_back(
        {fix.start, fix.end, q(fix.original), q(fix.replacement.value_or(std::string()))});
  }
  request.allowPaste = mayPaste(write->automatic);
  request.allowWhole = wholeRewriteOk(write->field);
  // A placeholder goes over a secret: selecting it would offer it to every application.
  request.secret = write->kind == Write::Kind::redaction;
  QPointer<Assistant> self(this);
  model_.bridge().writer().write(std::move(request),
                                 [self, write](const desktop::WriteReport& report) {
                                   // With the assistant gone there is no state left to update, but
                                   // the queue still has to learn that the job is over.
                                   if (!self) return write->end();
                                   self->written(write, report);
                                 });
}

bool Assistant::mayPaste(bool automatic) const {
  // The autopilot writes while the person may be typing: a paste selects and waits, and keys
  // typed meanwhile would go into the wrong place.
  return !automatic && model_.settings().assist.pasteFallback;
}

// Turns the writer's report into an outcome and a count. With five findings passed and three of
// them carrying a replacement, a complete whole rewrite counts 5, while three separate ranges
// count 3.
void Assistant::written(const std::shared_ptr<Write>& write, const desktop::WriteReport& report) {
  write->outcome = report.outcome;
  write->failure = report.failure;
  write->whole = report.whole;
  write->record = report.record;
  write->written = report.record.text;
  // The indexes refer to the edits as startWrite() sent them, which is the order of ordered.
  // Sorting that list between the two calls would pick the wrong fixes.
  for (std::size_t index : report.landed) write->landed.push_back(write->ordered[index]);
  // The record's ranges are in text order; the fixes go with them in the same order.
  std::stable_sort(
      write->landed.begin(), write->landed.end(),
      [](const WritingFinding& a, const WritingFinding& b) { return a.start < b.start; });
  // Two of three landed is partial. None landed is not: that is a failure and is handled below.
  write->partial = !write->landed.empty() && write->landed.size() < write->ordered.size();
  if (write->ordered.empty()) {
    // Findings without a replacement: nothing to write, and they leave with the write.
    write->outcome = EditOutcome::written;
    write->failure = desktop::WriteFailure::none;
    write->count = 0;
  } else if (write->landed.empty()) {
    write->outcome = EditOutcome::failed;
    write->count = 0;
  } else if (write->kind == Write::Kind::fixes) {
    // A whole rewrite takes the findings without a replacement with it.
    write->count = static_cast<std::int64_t>(
        write->whole && !write->partial ? write->passed.size() : write->landed.size());
  } else {
    write->count = static_cast<std::int64_t>(write->landed.size());
  }
  // A redaction that replaced something is read back before success is reported. One that replaced
  // nothing has already failed and needs no reading.
  if (write->kind == Write::Kind::redaction && !write->landed.empty()) {
    return verifyRedaction(write);
  }
  finishWrite(write);
}

void Assistant::verifyRedaction(const std::shared_ptr<Write>& write) {
  // Read where the desktop is asked, never on the interface thread.
  model_.bridge().offThread(this, [this, write](desktop::FieldReader& reader) {
    // A copy, because the reader fills in the text it finds and write->field has to keep the field
    // as it was.
    auto probe = std::make_shared<FocusedField>(write->field);
    const bool read = reader.readText(*probe, kLongestText);
    // The verdict is handed back as a function instead of being acted on here, since finishWrite()
    // changes the assistant's state and this part runs off the interface thread.
    return std::function<void()>([this, write, probe, read] {
      // What cannot be read back cannot be confirmed, so it is reported as failed even though the
      // writer said that replacements landed.
      if (!read) {
        write->outcome = EditOutcome::failed;
        write->count = 0;
      } else if (!Insights::redactionEdits(probe->text.toStdString(), write->types).empty()) {
        // Some data is still there: what was replaced is reported, and the warning stays.
        write->partial = true;
      }
      finishWrite(write);
    });
  });
}

// The common end of fixes and redactions: stores the undo state, brings the published text and
// findings up to date, and reports the result. A partial write counts as ok here and can be undone
// for the part that landed.
void Assistant::finishWrite(const std::shared_ptr<Write>& write) {
  const Instant at = now();
  const bool fixes = write->kind == Write::Kind::fixes;
  const bool ok = write->outcome != EditOutcome::failed;
  appliedAt_ = at;
  if (ok) {
    undoState_ = UndoState{write->record, write->landed};
    canUndo_ = true;
    // Only the field that still has the focus takes the new text and its findings.
    if (sameAsPublished(write->field)) {
      lastText_ = write->written;
      field_->text = write->written;
      if (fixes) {
        std::set<std::string> gone;
        for (const WritingFinding& finding : write->landed) gone.insert(finding.id());
        // Passed findings without a replacement leave with the write as well.
        for (const WritingFinding& finding : write->passed) {
          if (!finding.replacement) gone.insert(finding.id());
        }
        // The findings left stand where they stood, moved with the text; one whose words the
        // person changed meanwhile is dropped, and the next check says what stands.
        std::vector<WritingFinding> kept;
        for (WritingFinding finding : findings_) {
          if (gone.count(finding.id())) continue;
          // Both ranges are in offsets of the old text, so the changes simply add up. With one fix
          // ahead that grows the text by 2, a finding from 10 to 14 moves to 12 to 16; a fix
          // behind it adds nothing.
          std::int64_t delta = 0;
          for (const WritingFinding& fix : write->landed) {
            if (fix.end <= finding.start) delta += lengthChange(fix);
          }
          finding.start += delta;
          finding.end += delta;
          // Compared with the new text after the shift. This also drops a finding whose words were
          // altered by an overlapping fix.
          if (!stillMatches(write->written, finding)) continue;
          kept.push_back(std::move(finding));
        }
        findings_ = std::move(kept);
      } else {
        // After a partial redaction some of the data is still in the text, so the warning has to
        // stay.
        if (!write->partial) insights_ = withoutInsight(insights_, write->insight);
        // Unlike after fixes, the findings are not moved along here. Their offsets belong to the
        // text before the placeholders, and the next check makes new ones.
        findings_.clear();
      }
      // Without a fingerprint the new text counts as unchecked.
      lastCheckedFingerprint_.clear();
      lastChangeAt_ = at;
      // The assistant's own write is not typing. Left true, the flag could let the autopilot
      // answer its own change.
      typedChange_ = false;
    }
    if (fixes) {
      model_.activity().track("assist_fix", {{"site", desktop::toString(write->field.app.kind)},
                                             {"n", write->count},
                                             {"auto", write->automatic ? 1 : 0}});
    } else {
      model_.activity().track(
          "redaction", {{"site", desktop::toString(write->field.app.kind)}, {"n", write->count}});
    }
  }
  status_ = Status::applied(write->outcome, write->count, write->automatic,
                            ok ? desktop::WriteFailure::none : write->failure);
  writeNote_.reset();
  if (!ok || write->partial) {
    WriteNote note;
    note.failure = write->failure;
    std::vector<WritingFinding> left;
    for (const WritingFinding& fix : write->ordered) {
      const bool in = std::any_of(write->landed.begin(), write->landed.end(),
                                  [&](const WritingFinding& f) { return f.id() == fix.id(); });
      if (!in) left.push_back(fix);
    }
    // The note names a fix only if exactly one is left over. With two or more, or after a
    // redaction, it carries just the failure.
    if (fixes && left.size() == 1) note.fix = left.front();
    writeNote_ = note;
  }
  // A failure stays said until the card closes.
  if (ok) hideAt_ = at + (write->automatic ? kAutopilotShown : kCleanShown);
  const QString outcome = QString::fromLatin1(desktop::toString(write->outcome));
  setDiagnostic((fixes ? QStringLiteral("applied ") : QStringLiteral("redacted ")) +
                QString::number(write->count) + QStringLiteral(" (") + outcome +
                QStringLiteral(") in ") + write->field.app.name);
  const std::string app = write->field.app.name.toStdString();
  // Fixes that changed nothing post no event, whereas a redaction is posted even with a count of
  // 0, so a failed one is announced too.
  if (fixes && write->count != 0) {
    model_.island().post(IslandEvent::fixed(write->count, write->automatic, app, write->outcome));
  } else if (!fixes) {
    model_.island().post(IslandEvent::redacted(write->count, app, write->outcome));
  }
  writingElement_.reset();
  publish();
  // Comes last, so that a job waiting in the queue finds the new text and the cleared mark.
  write->end();
}

void Assistant::undo(std::function<void()> done) {
  QPointer<Assistant> self(this);
  writer_->enqueue([self, done = std::move(done)](std::function<void()> finished) {
    auto end = [done, finished] {
      if (done) done();
      finished();
    };
    if (!self || !self->undoState_) return end();
    // A copy, since undoState_ can be changed or dropped by followWritten() while the writer is
    // still at work.
    const UndoState saved = *self->undoState_;
    self->writingElement_ = saved.record.field.element;
    self->writeNote_.reset();
    // Each range goes back where it stands now; one the person edited since stays as it is.
    self->model_.bridge().writer().undo(saved.record, self->mayPaste(false),
                                        wholeRewriteOk(saved.record.field),
                                        [self, saved, end](const desktop::WriteReport& report) {
                                          if (self) self->undone(saved, report);
                                          end();
                                        });
  });
}

void Assistant::undone(const UndoState& saved, const desktop::WriteReport& report) {
  // One flag for each saved fix. Whatever stays false was not taken back and goes into the state
  // for another undo.
  std::vector<bool> taken(saved.fixes.size(), false);
  for (std::size_t index : report.landed) {
    if (index < taken.size()) {
      taken[index] = true;
      // Remembered for autopilot(), which skips a finding with the same original and replacement
      // from now on.
      undoneFixes_.push_back(saved.fixes[index]);
    }
  }
  // What is left can be taken back later, unless the person edited it.
  UndoState left{report.record, {}};
  for (std::size_t i = 0; i < saved.fixes.size(); ++i) {
    if (!taken[i]) left.fixes.push_back(saved.fixes[i]);
  }
  // Fixes and ranges are paired by position, so their numbers must agree. If one of three was
  // taken back, two fixes and two ranges remain and undo stays available; on a mismatch the state
  // is dropped.
  if (left.record.undoable() && left.fixes.size() == left.record.ranges.size()) {
    undoState_ = std::move(left);
    canUndo_ = true;
  } else {
    undoState_.reset();
    canUndo_ = false;
  }
  if (!report.landed.empty() && sameAsPublished(saved.record.field)) {
    lastText_ = report.record.text;
    field_->text = report.record.text;
    lastCheckedFingerprint_.clear();
    lastChangeAt_ = now();
    typedChange_ = false;
    // The findings were made for the text before the undo, and their offsets no longer hold. The
    // cleared fingerprint lets the restored text be checked anew.
    findings_.clear();
  }
  status_ = Status::applied(
      report.outcome, 0, false,
      report.outcome == EditOutcome::failed ? report.failure : desktop::WriteFailure::none);
  writeNote_.reset();
  if (report.outcome == EditOutcome::failed) writeNote_ = WriteNote{std::nullopt, report.failure, true};
  writingElement_.reset();
  publish();
}

// ---- hand-over --------------------------------------------------------------------------------

QString Assistant::improvePrompt(AppKind kind) {
  // A terminal gets the general wording at the end, although surfaceOf() groups it with the
  // editors.
  switch (kind) {
    case AppKind::editor:
      return QStringLiteral(
          "Fix the spelling and grammar in the comments and prose below, leave the code "
          "untouched:");
    case AppKind::mail:
      return QStringLiteral(
          "Improve this e-mail: fix spelling and grammar, keep the meaning and tone, keep it "
          "about as long:");
    case AppKind::chat:
      return QStringLiteral(
          "Rewrite this message so it reads clearly and politely, keep the meaning and the tone:");
    default:
      break;
  }
  return QStringLiteral("Fix spelling and grammar, keep the meaning and tone:");
}

// Passes the field's text to the bar, as context or as a draft. Without a field or a bar it does
// nothing, and the badge stays where it is.
void Assistant::handOver(const std::optional<QString>& context, const QString& draft,
                         const char* event) {
  if (!field_) return;
  BarController* bar = bar_.data();
  if (!bar) return;
  // Copied first, because hideBadge() publishes and whoever listens might change field_ before the
  // bar has been given its target.
  const FocusedField field = *field_;
  hideBadge();
  bar->setFrontApp(field.app);
  bar->setTarget(field);
  // An empty context is treated like none, and the label goes with it, so the bar does not get a
  // label for text that is not there.
  const bool withContext = context && !context->isEmpty();
  bar->setContext(withContext ? context : std::nullopt,
                  withContext ? std::optional<QString>(QStringLiteral("Text in ") + field.app.name)
                              : std::nullopt);
  // The reset has to come before the draft, as a reset afterwards could take the draft away again.
  bar->session().reset();
  bar->session().setDraft(draft.toStdString());
  bar->present(field.app);
  model_.activity().track(event, {{"site", desktop::toString(field.app.kind)}});
}

void Assistant::ask(const QString& prompt) {
  if (!field_) return;
  handOver(field_->text, prompt, "assist_improve");
}

void Assistant::improve() {
  if (!field_ || !bar_) return;
  handOver(field_->text, improvePrompt(field_->app.kind), "assist_improve");
}

void Assistant::route() {
  if (!field_) return;
  // The text itself becomes the draft and there is no context. ask() and improve() do it the other
  // way round, with the prompt as draft and the text as context.
  handOver(std::nullopt, field_->text, "assist_route");
}

// ---- ignore, dismiss, application rules -------------------------------------------------------

void Assistant::ignore(const WritingFinding& finding) {
  Settings settings = model_.settings();
  std::vector<std::string>& words = settings.assist.ignore;
  words.push_back(finding.original);
  // unique() removes neighbours only, so the list has to be sorted first: b, a, b becomes a, b, b
  // and then a, b.
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  model_.save(settings);
  findings_ = withoutIgnored(findings_, finding);
  if (findings_.empty() && insights_.empty()) {
    // With the last item gone the badge turns clean and gets a hide time. Without a focused field
    // the character count is 0.
    status_ = Status::clean(field_ ? desktop::Bridge::characterCount(field_->text) : 0);
    hideAt_ = now() + kCleanShown;
  }
  publish();
}

void Assistant::dismiss(const Insight& given) {
  // A copy: the caller may hand one of the published insights, which the first line replaces.
  const Insight insight = given;
  insights_ = withoutInsight(insights_, insight);
  // Removed from the standing warnings too, otherwise keepStanding() would bring it back at the
  // next check for as long as the data is in the text.
  standingInsights_ = withoutInsight(standingInsights_, insight);
  if (findings_.empty() && insights_.empty()) {
    status_ = Status::clean(field_ ? desktop::Bridge::characterCount(field_->text) : 0);
    hideAt_ = now() + kCleanShown;
  }
  publish();
}

// Has three cases: true and false store a rule for the application, and no value erases it so that
// the default applies. The key is lower-cased, so the spelling of the name's capitals does not
// matter.
void Assistant::setAppRule(const QString& app, std::optional<bool> watch) {
  Settings settings = model_.settings();
  const std::string key = app.toLower().toStdString();
  if (watch) {
    settings.assist.appRules[key] = *watch;
  } else {
    settings.assist.appRules.erase(key);
  }
  model_.save(settings);
  // Only an explicit false acts at once. Erasing a rule or setting true leaves the badge and a
  // running check alone.
  if (watch && !*watch) {
    // A check under way for this application is no longer wanted.
    dropRunningCheck();
    // Comes after the check is dropped, so the publish inside it no longer shows a checking state.
    hideBadge();
  }
}

}  // namespace qvn::app
