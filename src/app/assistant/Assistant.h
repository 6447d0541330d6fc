#pragma once

#include "desktop/AccessBackend.h"
#include "desktop/EditOutcome.h"
#include "desktop/FieldWriter.h"
#include "desktop/FocusedField.h"
#include "desktop/TextChanges.h"
#include "qvnkit/checks/Insight.h"
#include "qvnkit/checks/PiiType.h"
#include "qvnkit/core/Instant.h"
#include "qvnkit/settings/AssistSettings.h"
#include "qvnkit/writing/WritingFinding.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace qvn::desktop {
class FieldReader;
class SpellEngine;
class WriteQueue;
}  // namespace qvn::desktop

namespace qvn::app {

class AppModel;
class BadgeController;
class BadgePanel;
class BarController;
class CheckWorker;

// What the assistant reaches beyond its model, so tests can put their own in. Every member has a
// working default for the running application.
struct AssistantParts {
  // Makes the spell-checking document; called once, on the thread that runs the checks. The
  // desktop's Enchant engine when none is given.
  std::function<std::unique_ptr<desktop::SpellEngine>()> spellEngine;
  // Makes the badge's window; the real one when none is given.
  std::function<std::unique_ptr<BadgePanel>()> badgePanel;
  // This process's id, whose own windows are never watched; the running process's when none.
  std::optional<std::int32_t> ownPid;
  // Where each change of the one-line state is appended; QVN_MAC_DIAG_FILE when none is given.
  // An empty string means no file.
  std::optional<QString> diagnosticFile;
};

// The writing assistant: watches the focused text field of the application in front, checks its
// text on this computer after a pause in typing, publishes findings and insights for the badge and
// the island, writes fixes and redactions into the field with undo, and hands a field to the
// command bar. One lives on the main thread for the whole process.
//
// Views read the published state below and redraw on `changed()`; they act through the
// operations. Writes into the field run one at a time and report when they have finished.
class Assistant : public QObject {
  Q_OBJECT

 public:
  using Parts = AssistantParts;

  // What the badge reports.
  struct Status {
    enum class Kind { clean, applied, idle, checking, issues };
    Kind kind = Kind::idle;
    std::int64_t chars = 0;  // clean: the text's user-perceived characters
    desktop::EditOutcome outcome = desktop::EditOutcome::failed;  // applied
    std::int64_t count = 0;                                       // applied
    bool automatic = false;                                       // applied: the autopilot wrote it
    // applied with nothing written: why the field was left as it was
    desktop::WriteFailure failure = desktop::WriteFailure::none;

    static Status clean(std::int64_t chars) { return {Kind::clean, chars, {}, 0, false}; }
    static Status applied(desktop::EditOutcome outcome, std::int64_t count, bool automatic,
                          desktop::WriteFailure failure = desktop::WriteFailure::none) {
      return {Kind::applied, 0, outcome, count, automatic, failure};
    }
    static Status idle() { return {}; }
    static Status checking() { return {Kind::checking, 0, {}, 0, false}; }
    static Status issues() { return {Kind::issues, 0, {}, 0, false}; }

    // Same case with equal values of that case.
    friend bool operator==(const Status& a, const Status& b);
  };

  // A write that failed, or left some of its fixes out, as the card says it until the next write,
  // another field or the card's closing: the one fix that did not land (none when several did
  // not, or for a redaction) and why; `undo` for an undo.
  struct WriteNote {
    std::optional<WritingFinding> fix;
    desktop::WriteFailure failure = desktop::WriteFailure::none;
    bool undo = false;

    bool operator==(const WriteNote&) const = default;
  };

  // What the last write left in the field, to take back: its ranges, followed through the
  // person's edits, and the fix each one wrote.
  struct UndoState {
    desktop::WriteRecord record;
    // One per range of the record, in the same order.
    std::vector<WritingFinding> fixes;
  };

  // ---- pure rules ------------------------------------------------------------------------------

  struct CheckDecision {
    bool ok = false;
    QString why;  // always a short reason, shown as the assistant's diagnostic line
    bool operator==(const CheckDecision&) const = default;
  };

  // The longest text checked, in UTF-16 units or the control's own count.
  static constexpr std::int64_t kLongestText = 20000;
  // Texts of this many user-perceived characters or fewer are too short to check.
  static constexpr std::int64_t kTooShort = 5;
  // An address or search box holds at most this many characters.
  static constexpr std::int64_t kLongestAddressBox = 199;

  static CheckDecision shouldCheck(const std::optional<desktop::FocusedField>& field,
                                   const AssistSettings& settings, std::int32_t ownPid);
  // The answer of `shouldCheck` when it does not depend on the field's text, so a field it refuses
  // costs no text read; none when the text must be read to decide.
  static std::optional<CheckDecision> refusalBeforeText(const desktop::FocusedField& field,
                                                        const AssistSettings& settings,
                                                        std::int32_t ownPid);

  // Whether the whole value of the field may be written at once, after a precise write failed.
  static bool wholeRewriteOk(const desktop::FocusedField& field);

  // The findings left after ignoring `ignored`: every finding of the same word in any case goes.
  static std::vector<WritingFinding> withoutIgnored(const std::vector<WritingFinding>& findings,
                                                    const WritingFinding& ignored);
  // The insights left after dismissing or redacting `insight`: every one with its identity goes.
  static std::vector<Insight> withoutInsight(const std::vector<Insight>& insights,
                                             const Insight& insight);

  // ---- the controller --------------------------------------------------------------------------

  // Starts watching when the settings say so, and follows every later settings change.
  explicit Assistant(AppModel& model, Parts parts = {}, QObject* parent = nullptr);
  ~Assistant() override;

  AppModel& model() const { return model_; }
  BadgeController* badge() const { return badge_.get(); }
  // The command bar the hand-over fills; the launch sets it. Held weakly.
  void setBar(BarController* bar);
  BarController* bar() const;

  // Published state.
  const std::optional<desktop::FocusedField>& field() const { return field_; }
  const std::vector<WritingFinding>& findings() const { return findings_; }
  const std::vector<Insight>& insights() const { return insights_; }
  const Status& status() const { return status_; }
  bool visible() const { return visible_; }
  bool expanded() const { return expanded_; }
  const QString& diagnostic() const { return diagnostic_; }
  bool canUndo() const { return canUndo_; }
  // The one fix whose write failed, while `status` reports that failure; none for any other write.
  const std::optional<WritingFinding>& failedFix() const { return failedFix_; }
  const std::optional<UndoState>& undoState() const { return undoState_; }
  const std::optional<WriteNote>& writeNote() const { return writeNote_; }

  // The watched field's application name, empty without a field.
  QString appName() const;
  // Findings and insights together: the number of items the badge and the island show.
  std::int64_t itemCount() const;
  // The one-line summary of the badge and the island; none when there is nothing to say.
  std::optional<QString> headline() const;

  // The badge opens or closes its card; an open card has the dictionary's guesses asked for.
  void setExpanded(bool expanded);
  // Some finding has a replacement, or a spelling finding waits for the dictionary's guesses
  // (asked for only when a card, "Fix all" or the autopilot needs them).
  bool offersFixes() const;
  // The dictionary's guesses were asked for and have not arrived yet.
  bool guessing() const { return guessing_; }

  // Writes the findings' replacements into the watched field, from the end of the text backwards;
  // `automatic` marks the autopilot. `done` runs once the write and its bookkeeping are over (at
  // once when there is nothing to do).
  void apply(std::vector<WritingFinding> findings, bool automatic, std::function<void()> done = {});
  // Every listed finding that has a replacement.
  void applyAll(std::function<void()> done = {});
  // Replaces every match of these kinds in the field by its placeholder.
  void redact(std::vector<PiiType> types, const Insight& insight, std::function<void()> done = {});
  // Puts back the text the field held before the last fix or redaction.
  void undo(std::function<void()> done = {});

  // Hand-over to the command bar: the field's text as context with this prompt as the draft; a
  // rewrite prompt fitting the application; the field's text itself as the draft.
  void ask(const QString& prompt);
  void improve();
  void route();

  // Ignores the finding's word for good; removes one insight from the current list; stores a
  // rule for one application (none removes it).
  void ignore(const WritingFinding& finding);
  void dismiss(const Insight& insight);
  void setAppRule(const QString& app, std::optional<bool> watch);

  // One step of the watch loop; the loop's timer calls it every 0.6 s while the assistant is on.
  // Its questions to the desktop run off the interface thread; the answers are taken when they
  // come (at once over a desktop used on this thread).
  void tick();

  // The rewrite prompt of `improve()` for an application kind.
  static QString improvePrompt(desktop::AppKind kind);

  // The tick interval, the text cap of a read, and how long the badge stays without a field.
  static constexpr std::chrono::milliseconds kTickInterval{600};
  // A field whose changes the desktop does not report is described again this often.
  static constexpr std::chrono::milliseconds kFullReadInterval{3000};
  // A loop waiting for the desktop's word still looks this often: an application whose report
  // never comes (a paragraph replaced by a new one, a focus it does not announce) leaves the
  // assistant late, never silent.
  static constexpr std::chrono::milliseconds kParkedLook{5000};

 signals:
  // Any published value changed.
  void changed();

 private:
  struct Write;

  static std::optional<CheckDecision> leadingRefusal(const desktop::FocusedField& field,
                                                     const AssistSettings& settings,
                                                     std::int32_t ownPid);
  std::int32_t ownPid() const;
  Instant now() const;
  void settingsChanged();
  // What one tick asks of the desktop, with what the loop knew when it asked, and the answers.
  struct WatchRequest {
    Instant at{};
    std::int32_t own = 0;
    AssistSettings assist;
    // Applications left alone for now, after answering slowly.
    std::set<std::int32_t> resting;
    std::optional<desktop::FocusedField> known;
    bool describeDue = false;
    QString lastDescription;
    bool haveText = false;
    std::optional<std::uint64_t> lastSerial;
    std::int64_t lastChars = -1;
  };
  struct WatchRead {
    WatchRequest request;
    std::optional<std::int32_t> front;
    bool resting = false;
    bool described = false;
    std::optional<desktop::FocusedField> found;
    std::optional<CheckDecision> refusal;
    std::optional<std::uint64_t> serial;
    bool reread = false;
    // How long the lookup, and the whole read, took.
    qint64 lookupMs = 0;
    qint64 tookMs = 0;
  };
  // What a look asks with: what the loop knows now.
  WatchRequest watchRequest(const AssistSettings& assist) const;
  static WatchRead readField(desktop::FieldReader& reader, const WatchRequest& request);
  // Whether a look found the desktop as the look the loop parked on did: the same application in
  // front, the same focused element with the same role, name, count, place and change serial, and
  // the same refusal, read quickly and without reading the text again. The loop would park on it
  // the same way, so the watch it set then still holds.
  static bool sameLook(const WatchRead& parkedOn, const WatchRead& look);
  // What the loop does after a look at the desktop: look again at the next tick; wait until the
  // window in front, the focus, the settings or the grant change; or wait for that or for the
  // watched field to report a change of its text, caret or place.
  enum class Next { look, waitForFocus, waitForField };
  // The answers of one look at the desktop.
  Next watched(WatchRead& read);
  Next watchedField(WatchRead& read);
  void ticked(Next next);
  void scheduleTick(std::uint64_t generation, std::chrono::milliseconds delay = kTickInterval);
  // Stops the ticks until the desktop reports another window in front or another focus (when it
  // reports them), and starts them again then.
  void park();
  // Stops the ticks until the desktop reports a change of the field `fieldWatch_` names (its
  // text, caret or place), another focus or another window in front; the ticks go on where the
  // desktop does not report all of these for the field.
  void parkOnField();
  void lookWhileParked();
  // The look a parked loop makes every `kParkedLook`: asked off the interface thread, which hears
  // of it only when the look found something the loop's watch would not have reported.
  void lookParked();
  void wake();
  void setDiagnostic(const QString& value);
  void hideBadge();
  void showBadge(const desktop::ScreenRect& frame);
  void followBadge(const desktop::ScreenRect& frame);
  void check(const desktop::FocusedField& field);
  // A running check's result will be dropped: its text counts as unchecked.
  void dropRunningCheck();
  void checked(const desktop::FocusedField& field, const QString& text,
               std::vector<WritingFinding> findings, std::vector<Insight> insights,
               bool dictionaryFits, bool guessesLeft);
  void runAutopilot(bool dictionaryFits);
  void autopilot(bool dictionaryFits);
  void applyAllNow(std::function<void()> done);
  // Runs `then` once the spelling findings carry the dictionary's guesses (at once when they do,
  // or when there are none); the guesses of one check are asked for once.
  void withGuesses(std::function<void()> then);
  // Puts back the standing insights whose data `text` still holds, then remembers what stands.
  void keepStanding(const QString& text);
  // Moves the typed spans over to `text`; with `typed` the change counts as the person's.
  void followTyping(const QString& text, bool typed);
  bool sameAsPublished(const desktop::FocusedField& field) const;
  void startWrite(const std::shared_ptr<Write>& write);
  void written(const std::shared_ptr<Write>& write, const desktop::WriteReport& report);
  void verifyRedaction(const std::shared_ptr<Write>& write);
  void finishWrite(const std::shared_ptr<Write>& write);
  void undone(const UndoState& saved, const desktop::WriteReport& report);
  // Follows the record of the last write through a text read from its field; the offer to undo
  // goes once nothing in it can be taken back.
  void followWritten(const desktop::FocusedField& field, const QString& text);
  // Whether the paste fallback may be used for a write; never for the autopilot's.
  bool mayPaste(bool automatic) const;
  void handOver(const std::optional<QString>& context, const QString& draft, const char* event);
  void publish();

  AppModel& model_;
  Parts parts_;
  std::unique_ptr<BadgeController> badge_;
  QPointer<BarController> bar_;
  std::unique_ptr<CheckWorker> worker_;
  std::unique_ptr<desktop::WriteQueue> writer_;

  // Published.
  std::optional<desktop::FocusedField> field_;
  std::vector<WritingFinding> findings_;
  std::vector<Insight> insights_;
  Status status_;
  bool visible_ = false;
  bool expanded_ = false;
  QString diagnostic_ = QStringLiteral("off");
  bool canUndo_ = false;
  std::optional<WritingFinding> failedFix_;
  std::optional<WriteNote> writeNote_;

  // The watch loop's memory.
  bool running_ = false;
  // A tick's questions are out; `readGeneration_` moves when the loop stops, so answers to a loop
  // that was switched off are dropped.
  bool reading_ = false;
  std::uint64_t readGeneration_ = 0;
  bool parked_ = false;
  // The next tick's and the next parked look's timers: parking, waking and stopping drop the
  // waiting timer itself, so a stopped timer never wakes the process.
  std::unique_ptr<QObject> tickTimer_;
  std::unique_ptr<QObject> lookTimer_;
  // The last look the loop took, and the one it parked on.
  std::shared_ptr<const WatchRead> lastRead_;
  std::shared_ptr<const WatchRead> parkedOn_;
  // Parked on a field: anything published meanwhile (a check's result, a write, the card) may
  // need the loop again, so it runs again.
  bool parkedOnField_ = false;
  // The field a look found quiet, with its change serial then: what `parkOnField` waits on.
  std::optional<std::pair<desktop::FocusedField, std::uint64_t>> fieldWatch_;
  std::uint64_t timerGeneration_ = 0;
  // What the last text read saw, so a tick reads the text again only after a change.
  std::optional<std::uint64_t> lastSerial_;
  std::int64_t lastChars_ = -1;
  Instant lastDescribedAt_{};
  // The application in front whose focused element could not be found, and since when.
  std::optional<std::pair<std::int32_t, Instant>> noFocusSince_;
  // The settings and answer of the last text rules run, reused while nothing was read again.
  std::optional<std::pair<AssistSettings, CheckDecision>> lastDecision_;
  // The element a write of the assistant's own is going into; its changes start no check.
  desktop::ElementRef writingElement_;
  // The spelling findings of the last check still lack the dictionary's guesses; those asked for
  // are on their way to the callers waiting for them.
  bool guessesPending_ = false;
  bool guessing_ = false;
  std::vector<std::function<void()>> guessWaiters_;
  // The autopilot acts once per change the person typed, and never redoes an undone fix.
  bool typedChange_ = false;
  bool autopilotUsed_ = false;
  // The parts of the text the person changed since the field was focused; the autopilot writes
  // no fix outside them.
  desktop::TypedSpans typed_;
  desktop::ElementRef typedElement_;
  std::vector<WritingFinding> undoneFixes_;
  // The field's warnings the person neither dismissed nor fully redacted: one whose data is still
  // in the text stays, whatever a later check of it says.
  std::vector<Insight> standingInsights_;
  // Applications that answered slowly, and until when they are left alone.
  struct BackOff {
    Instant until{};
    std::chrono::duration<double> wait{0};
  };
  std::map<std::int32_t, BackOff> slowApps_;
  std::optional<QString> lastText_;
  QString lastElementDescription_;
  Instant lastChangeAt_{};
  QString lastCheckedFingerprint_;
  Instant lastSeen_{};
  std::optional<Instant> hideAt_;
  Instant appliedAt_{};
  std::optional<UndoState> undoState_;
  // Moves on with every check started and every change that makes a running check's result
  // worthless; a result under an older value is dropped.
  std::uint64_t checkGeneration_ = 0;
};

}  // namespace qvn::app
