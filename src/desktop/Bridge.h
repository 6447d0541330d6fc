#pragma once

#include "desktop/AccessBackend.h"
#include "desktop/EditOutcome.h"
#include "desktop/FocusedField.h"
#include "desktop/FrontApp.h"
#include "desktop/Scheduler.h"
#include "desktop/SelectionSource.h"
#include "desktop/WriteQueue.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace qvn::desktop {

// The application's only road into other applications: the application in front, its selection,
// the clipboard, pasting, the focused field and writes into it. All rules live here; the backend
// only reaches the desktop. Use it on the main thread. Nothing throws and nothing is shown: a
// failure is an empty value, false or `EditOutcome::failed`.
//
// Writes (paste, setText, pasteOverSelection) wait on the scheduler and report through a callback
// on the main thread. They run one at a time, in the order asked: a second write waits until the
// first has put the clipboard back, so two pastes never lose the person's clipboard.
class Bridge {
 public:
  // Key codes and modifier flags of `key` (the numbering the rules were written in).
  static constexpr int keyA = 0;
  static constexpr int keyV = 9;
  static constexpr std::uint64_t flagShift = 0x20000;
  static constexpr std::uint64_t flagControl = 0x40000;
  static constexpr std::uint64_t flagOption = 0x80000;
  static constexpr std::uint64_t flagCommand = 0x100000;  // Ctrl on this desktop

  // Longest selection or clipboard text taken as context, in user-perceived characters.
  static constexpr qsizetype contextLimit = 20000;

  // Waits of the paste roads.
  static constexpr std::chrono::milliseconds pasteActivateWait{180};
  static constexpr std::chrono::milliseconds pasteRestoreWait{600};
  static constexpr std::chrono::milliseconds writeActivateWait{120};
  static constexpr std::chrono::milliseconds selectAllWait{60};
  static constexpr std::chrono::milliseconds writeRestoreWait{400};
  // A write into a field takes each step only after the field was left alone this long: no change
  // of its text or caret but the bridge's own. After `quietTries` such waits it gives up.
  static constexpr std::chrono::milliseconds quietWait{300};
  static constexpr int quietTries = 40;
  // Some applications (a browser handing it on to another process) make a selection a moment
  // after they report it made: a paste over it waits this long between looks, this many times.
  static constexpr std::chrono::milliseconds selectionPollWait{20};
  static constexpr int selectionPollTries = 40;

  Bridge(AccessBackend& backend, Scheduler& scheduler);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Whether the desktop lets the bridge reach other applications, as the backend keeps it: cheap
  // enough to ask at every use.
  bool trusted();
  void requestTrust();

  // None when nothing is in front or this process is.
  std::optional<FrontApp> frontApp();
  // The process of the window in front (never ourselves), from the window system alone: it asks
  // the application nothing, so it costs nothing even when the application hangs.
  std::optional<std::int32_t> frontPid();
  // Raises and focuses the application's window, handing it the keyboard.
  void activate(std::int32_t pid);
  // The trimmed selection, cut to its first 20000 characters; none for terminals, secure fields,
  // no selection, or a selection of only whitespace.
  std::optional<QString> selectedText(const FrontApp& app);
  // Where the selection of `app` lies now, without reading it: cheap enough to take at a key
  // press, before the bar takes the focus.
  SelectionSource selectionSource(const FrontApp& app);
  // The same rules, read from where the selection lay when `source` was taken: the element the
  // application had focused then, and the primary selection only while it has not changed hands.
  std::optional<QString> selectedText(const FrontApp& app, const SelectionSource& source);
  // The trimmed clipboard text; none when empty or longer than 20000 characters.
  std::optional<QString> clipboardText();
  // Puts the text on the clipboard and presses Ctrl+V in the application; true once the key was
  // posted. The earlier clipboard content returns after the key.
  void paste(const QString& text, const FrontApp& app, std::function<void(bool)> done);

  // The focused element of the application in front; its text is read only when it reports at
  // most `maxChars` characters (or no count) and is not a secure field.
  std::optional<FocusedField> focusedField(std::int64_t maxChars);
  // The same field with its text left unread (`text` empty), so rules that need no text can refuse
  // it first; `readText` then fetches the text once.
  std::optional<FocusedField> focusedFieldWithoutText();
  // The same, reusing what `known` says of the element when the focus is still on it: its role,
  // name and abilities stay while it has the focus, so only its count and frame are asked for.
  std::optional<FocusedField> focusedFieldWithoutText(const FocusedField& known);
  // Reads the text of a field found earlier, when it reports at most `maxChars` characters and is
  // not a secure field; false when nothing was read.
  bool readText(FocusedField& field, std::int64_t maxChars);
  // Moves whenever the field's application reports a change of its text or caret; none when the
  // desktop does not report them.
  std::optional<std::uint64_t> changeSerial(const FocusedField& field);
  // Calls `changed` once at the next change of the window in front or of the focus; false when the
  // desktop does not report them, so a watcher must keep asking.
  bool watchFocus(std::function<void()> changed);
  // The caret or selection of the field, and putting it back.
  std::optional<TextSpan> selection(const FocusedField& field);
  bool restoreSelection(const FocusedField& field, const TextSpan& span);
  // Writes one replacement over [start, end) of the field's text, once the field is quiet: reads
  // the range and compares it with `original` (canonically), replaces it by offsets through the
  // editable-text interface, with no selection, and reads the field back; the caret and selection
  // end where they were, moved by the edit. When the edit is refused or changes nothing and
  // `allowPaste`, selects the range and pastes over it, but only while the field still has the
  // focus. Written or pasted only when the field holds the replacement. Offsets in UTF-16 units.
  void replaceRange(const FocusedField& field, std::int64_t start, std::int64_t end,
                    const QString& original, const QString& replacement, bool allowPaste,
                    std::function<void(EditOutcome)> done);
  // Sets the field's value once the field is quiet, or when that is impossible or changes nothing
  // and `allowPaste`, selects all in the field and pastes over it; written only when the field
  // reads back as `text`.
  void setText(const QString& text, const FocusedField& field, bool allowPaste,
               std::function<void(EditOutcome)> done);
  // Pastes over whatever is selected in the application; true when the application was there
  // and the paste ran to its end.
  void pasteOverSelection(const QString& text, const FrontApp& app, std::function<void(bool)> done);
  // Selects a range of the field's text, in UTF-16 units.
  bool selectRange(const FocusedField& field, std::int64_t start, std::int64_t length);

  // Presses one key with modifiers; a key that cannot be made is not sent.
  void key(int keyCode, std::uint64_t flags);

  // A write is running or waiting.
  bool busy() const { return writes_.busy(); }

  // Text rules, exposed for the callers that share them.
  static QString trimmed(const QString& text);
  static qsizetype characterCount(const QString& text);
  static QString firstCharacters(const QString& text, qsizetype count);
  static QString uniformLineBreaks(const QString& text);
  static ScreenRect flipFrame(QPointF position, QSizeF size, double firstScreenHeight);

 private:
  using Job = WriteQueue::Job;
  void enqueue(Job job) { writes_.enqueue(std::move(job)); }
  void wait(std::chrono::milliseconds delay, std::function<void()> then);
  void pasteSteps(const QString& text, std::int32_t pid, std::function<void(bool)> done);
  void setTextSteps(const QString& text, const FocusedField& field, bool allowPaste,
                    std::function<void(EditOutcome)> done);
  // With `mustHaveFocus`, the key is pressed only while that element still has the focus (and,
  // with `selected`, while its selection still holds that text).
  void overSelectionSteps(const QString& text, std::int32_t pid, std::function<void(bool)> done,
                          ElementRef mustHaveFocus = nullptr,
                          std::optional<QString> selected = std::nullopt);
  bool isTerminalField(const FocusedField& field);
  void replaceRangeSteps(const FocusedField& field, std::int64_t start, std::int64_t end,
                         const QString& original, const QString& replacement, bool allowPaste,
                         std::function<void(EditOutcome)> done);
  // After a replacement whose delete landed and whose insert failed: written when the
  // replacement is in after all, otherwise failed, with the old text put back wherever the field
  // lacks it at its place (found by the text around it, the person may have typed meanwhile).
  EditOutcome afterHalfReplacement(const FocusedField& field, const QString& before,
                                   std::int64_t start, std::int64_t end,
                                   const QString& replacement);
  // Calls `then(true)` once the field reported no change but the bridge's own over a whole
  // `quietWait`, or `then(false)` after `tries` waits that each saw one. At once where the desktop
  // cannot tell.
  void whenQuiet(const ElementRef& element, std::function<void(bool)> then, int tries = quietTries);
  // The replacement by paste, after an edit in place that was refused or changed nothing.
  void pasteReplacement(const FocusedField& field, std::int64_t start, std::int64_t end,
                        const QString& original, const QString& replacement,
                        const std::optional<TextSpan>& caret,
                        std::function<void(EditOutcome)> done);
  // Calls `then(true)` once the field selects `selected`, or `then(false)` after `tries` looks.
  void whenSelected(const ElementRef& element, const QString& selected,
                    std::function<void(bool)> then, int tries = selectionPollTries);
  // After a paste over `ours` that did not land: the caret goes back where the person had it
  // (the end of `ours` when unknown), unless the field shows a selection the person made since.
  void dropSelection(const FocusedField& field, const TextSpan& ours,
                     const std::optional<TextSpan>& caret);
  // Puts the caret or selection where the person had it, moved by one replacement, unless it is
  // there already or the field no longer holds `expected` (the person typed).
  void keepCaret(const FocusedField& field, const std::optional<TextSpan>& caret,
                 std::int64_t start, std::int64_t end, std::int64_t written,
                 const QString& expected);
  std::optional<QString> valueOf(const FocusedField& field);

  AccessBackend& backend_;
  Scheduler& scheduler_;
  // Scheduled steps hold a weak copy and stop when the bridge is gone.
  std::shared_ptr<Bridge*> self_;
  WriteQueue writes_;
  // Applications whose accessibility support was already asked to start, once per process id.
  std::set<std::int32_t> woken_;
};

}  // namespace qvn::desktop
