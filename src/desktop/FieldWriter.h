#pragma once

#include "desktop/AccessBackend.h"
#include "desktop/ClipboardContent.h"
#include "desktop/EditOutcome.h"
#include "desktop/FocusedField.h"
#include "desktop/Scheduler.h"
#include "desktop/WriteQueue.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qvn::desktop {

// One change of a field's text: [start, end) held `original` and becomes `replacement`. Offsets
// in UTF-16 units of the text the change was made for.
struct FieldEdit {
  std::int64_t start = 0;
  std::int64_t end = 0;
  QString original;
  QString replacement;

  bool operator==(const FieldEdit&) const = default;
};

// Where one written change stands in the field's text: [start, end) holds `written`, which
// replaced `original`. `edited`: the person changed it since, so it can no longer be taken back.
struct WrittenRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
  QString written;
  QString original;
  bool edited = false;

  bool operator==(const WrittenRange&) const = default;
};

// What a write left in a field, kept to take it back: each change that landed, followed through
// the person's edits since, by where they changed the text.
struct WriteRecord {
  FocusedField field;
  // The field's text the ranges are in.
  QString text;
  std::vector<WrittenRange> ranges;

  // Follows the field's text to `now`: a range after a change moves with it, a range the change
  // touches is marked edited.
  void follow(const QString& now);
  // Some range can still be taken back.
  bool undoable() const;
};

// A write of several changes into a field.
struct WriteRequest {
  FocusedField field;
  // The field's text the edits were made for; none to take the text found at the first step.
  std::optional<QString> text;
  // None overlapping another.
  std::vector<FieldEdit> edits;
  // A change refused in place may be pasted over a selection of its range.
  bool allowPaste = false;
  // The whole value may be set when a change cannot be written in place or pasted.
  bool allowWhole = false;
  // The text written or replaced holds a secret: it is never selected, so never offered as the
  // primary selection, and never pasted.
  bool secret = false;
};

struct WriteReport {
  EditOutcome outcome = EditOutcome::failed;
  // Why a change did not land (the first one that did not); none when all landed.
  WriteFailure failure = WriteFailure::none;
  // The request's edits that are in the field, by index.
  std::vector<std::size_t> landed;
  // The value was set whole.
  bool whole = false;
  // What landed, where it stands in the field's text after the write.
  WriteRecord record;
};

// Carries every write into another application's field: the writing assistant's fixes,
// redactions, undo and whole rewrites, and the command bar's paste-back. Writes run one at a time
// on the main thread and report through a callback. Each step of a write:
//   1. waits until the person left the field alone a moment;
//   2. holds the person's keys (where the session can), then compares exactly the text the step
//      touches, where the person's changes since have moved it;
//   3. edits by offsets, with no selection, or pastes over a selection of exactly that range;
//   4. reads the field back;
//   5. puts the person's caret and selection where their own typing left them, moved by the
//      step's own edit (the only change made while the keys were held), and lets the keys go.
// No selection stands while the person's keys reach the field. Where the session cannot hold the
// keyboard, the step checks again at each point instead and gives up when the person came in.
class FieldWriter {
 public:
  // Key codes and flags of the paste keys (see Bridge).
  static constexpr int keyA = 0;
  static constexpr int keyV = 9;
  static constexpr std::uint64_t flagCommand = 0x100000;

  static constexpr std::chrono::milliseconds pasteActivateWait{180};
  static constexpr std::chrono::milliseconds pasteRestoreWait{600};
  static constexpr std::chrono::milliseconds writeActivateWait{120};
  static constexpr std::chrono::milliseconds selectAllWait{60};
  static constexpr std::chrono::milliseconds writeRestoreWait{400};
  // A step is taken only after the field was left alone this long: no change of its text or
  // caret but the writer's own. After `quietTries` such waits the write gives up.
  static constexpr std::chrono::milliseconds quietWait{300};
  static constexpr int quietTries = 40;
  // Some applications make a selection a moment after they report it made: a paste over it waits
  // this long between looks, this many times; and then for the paste to show, as long again.
  static constexpr std::chrono::milliseconds selectionPollWait{20};
  static constexpr int selectionPollTries = 40;
  // A paste is looked for only after this: the application reads the clipboard from this process
  // first, and answers nothing else until it has it.
  static constexpr std::chrono::milliseconds pasteShowWait{150};
  // A paste that has not shown may still be on its way: a busy application reads the clipboard
  // late. Our text stays on the clipboard this long before the person's comes back, so a late
  // read never pastes the person's own clipboard or nothing at all.
  static constexpr std::chrono::milliseconds pasteLateRestoreWait{2500};
  // After a paste's key the application asks this process for the clipboard, and some answer
  // nothing else until they have it: a question about the field before then keeps them waiting
  // until they give up, and the paste comes empty. The field is looked at once the clipboard was
  // read and no further read came for one poll, or after this many polls.
  static constexpr int clipboardReadTries = 50;

  FieldWriter(AccessBackend& backend, Scheduler& scheduler);
  ~FieldWriter();
  FieldWriter(const FieldWriter&) = delete;
  FieldWriter& operator=(const FieldWriter&) = delete;

  // Puts the text on the clipboard and presses Ctrl+V in the application; true once the key was
  // posted. The earlier clipboard content returns after the key; without the grant or the
  // application the text stays on the clipboard for a paste by hand.
  void paste(const QString& text, std::int32_t pid, std::function<void(bool)> done);
  // The command bar's paste-back: `paste`, except where no key reaches the application (a
  // native window in a Wayland session): there the text replaces the selection of its focused
  // field (or goes in at its caret) by accessibility offsets, as a paste would, and a field that
  // refuses gets the paste.
  void pasteBack(const QString& text, const FrontApp& app, std::function<void(bool)> done);
  // Pastes over whatever is selected in the application.
  void pasteOverSelection(const QString& text, std::int32_t pid, std::function<void(bool)> done);
  // Sets the field's whole value, or with `allowPaste` selects all in it and pastes over it.
  void setText(const QString& text, const FocusedField& field, bool allowPaste,
               std::function<void(EditOutcome)> done);
  // Writes one replacement over [start, end), which must hold `original`.
  void replaceRange(const FocusedField& field, std::int64_t start, std::int64_t end,
                    const QString& original, const QString& replacement, bool allowPaste,
                    std::function<void(EditOutcome)> done);
  // Writes several changes, from the end of the text backwards.
  void write(WriteRequest request, std::function<void(WriteReport)> done);
  // Takes back every range of `record` the person has not edited since, where it stands now; a
  // range edited since stays, and the report says `editedSince`. The report's record holds what
  // is left to take back.
  void undo(const WriteRecord& record, bool allowPaste, bool allowWhole,
            std::function<void(WriteReport)> done);

  // A write is running or waiting.
  bool busy() const { return queue_.busy(); }

  // What may be written into a field of a text read from it: marks some applications add only to
  // what they report (a zero-width no-break space after an emoji) are left out.
  static QString writable(const QString& text);

 private:
  struct Run;
  struct Paste;
  using RunPtr = std::shared_ptr<Run>;

  void wait(std::chrono::milliseconds delay, std::function<void()> then);
  // Holds the keyboard where the session can and waits for keys already on their way; `then`
  // gets whether the keys are held.
  void holdKeys(std::function<void()> then);
  void releaseKeys();
  void whenQuiet(const ElementRef& element, std::function<void(bool)> then,
                 int tries = quietTries);
  // Calls `then` once other programs have read the clipboard more than `before` times and the
  // reads have stopped, or after `clipboardReadTries` polls; at once where reads cannot be told.
  void whenClipboardRead(std::optional<std::uint64_t> before, std::function<void()> then,
                         std::optional<std::uint64_t> last = std::nullopt,
                         int tries = clipboardReadTries);
  void whenSelected(const ElementRef& element, const QString& selected,
                    std::function<void(bool)> then, int tries = selectionPollTries);
  // Calls `then(true)` once the field holds `text` at `at` (with `exact`, holds exactly `text`),
  // or `then(false)` after `tries` looks.
  void whenShown(const FocusedField& field, std::int64_t at, const QString& text,
                 std::function<void(bool)> then, bool exact = false,
                 int tries = selectionPollTries);
  std::optional<QString> valueOf(const FocusedField& field);
  bool isTerminalField(const FocusedField& field) const;

  // The one paste routine: the text on the clipboard, the application in front, Ctrl+V, the
  // clipboard back.
  void pasteSteps(std::shared_ptr<Paste> paste, std::function<void(bool)> done);

  void runWrite(const RunPtr& run);
  void nextStep(const RunPtr& run);
  void step(const RunPtr& run, std::size_t index);
  // Follows the field from what the writer knew it held to `now`; false when the step's edit was
  // touched by the change.
  void follow(const RunPtr& run, const QString& now);
  void landed(const RunPtr& run, std::size_t index, const QString& now,
              const std::optional<TextSpan>& caret, EditOutcome how);
  void failStep(const RunPtr& run, std::size_t index, WriteFailure why);
  // Pastes the step's replacement over its range; `expected` is the field's text once it is in.
  void pasteStep(const RunPtr& run, std::size_t index, const std::optional<TextSpan>& caret,
                 const QString& expected);
  void wholeStep(const RunPtr& run);
  // Selects all and pastes `text`; `caret` is where the caret goes when it landed, `back` where
  // the person had it, for when it did not.
  void wholePaste(const RunPtr& run, const QString& text, const std::optional<TextSpan>& caret,
                  const std::optional<TextSpan>& back);
  void finishRun(const RunPtr& run);
  // After a replacement whose delete landed and whose insert failed: the old text goes back
  // wherever the field lacks it at its place. Written when the replacement is in after all.
  EditOutcome afterHalfReplacement(const FocusedField& field, const QString& before,
                                   std::int64_t start, std::int64_t end,
                                   const QString& replacement);
  // After a replacement that did not go in: the person's caret back where they had it, moved by
  // the delete when the old text could not be put back.
  void caretAfterHalf(const FocusedField& field, const QString& before, const FieldEdit& edit,
                      const std::optional<TextSpan>& caret);
  // Puts the caret or selection at `wanted` unless it is there already; without the keys held,
  // only while the field holds `expected` (the person typed otherwise).
  // After a paste of ours, `pasted` is where the paste left the caret: the caret is put whatever
  // the field reports, as some report the paste's caret late or not at all.
  void putCaret(const FocusedField& field, const std::optional<TextSpan>& wanted,
                const QString& expected, const std::optional<TextSpan>& pasted = std::nullopt);
  // The caret or selection of the field, which holds `text`: where the writer put it last, while
  // the field still holds the text it left and reports only carets of before that (some report a
  // caret set while the keys are held only once the person moves it or the text changes).
  std::optional<TextSpan> caretOf(const FocusedField& field, const std::optional<QString>& text);
  // After a paste over `ours` that did not land: the caret goes back where the person had it,
  // unless the field shows a selection the person made since.
  void dropSelection(const FocusedField& field, const TextSpan& ours,
                     const std::optional<TextSpan>& caret);

  AccessBackend& backend_;
  Scheduler& scheduler_;
  std::shared_ptr<FieldWriter*> self_;
  WriteQueue queue_;
  bool holding_ = false;
  struct CaretPut {
    ElementRef element;
    QString text;
    TextSpan put;
    // What the field may still report meanwhile: its carets of before, the paste's.
    std::vector<std::optional<TextSpan>> stale;
  };
  std::optional<CaretPut> caretPut_;
};

}  // namespace qvn::desktop
