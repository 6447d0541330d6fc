#pragma once

#include "desktop/AccessBackend.h"
#include "desktop/EditOutcome.h"
#include "desktop/FieldReader.h"
#include "desktop/FieldWriter.h"
#include "desktop/FocusedField.h"
#include "desktop/FrontApp.h"
#include "desktop/Scheduler.h"
#include "desktop/SelectionSource.h"
#include "desktop/ThreadedWriter.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class QObject;

namespace qvn::desktop {

class AccessThread;

// The application's only road into other applications: the application in front, its selection,
// the clipboard, pasting, the focused field and writes into it. All rules live here; the backend
// only reaches the desktop. Use it on the main thread. Nothing throws and nothing is shown: a
// failure is an empty value, false or `EditOutcome::failed`.
//
// Writes (paste, setText, replaceRange, pasteOverSelection) are the field writer's: they wait on
// the scheduler and report through a callback on the main thread. They run one at a time, in the
// order asked: a second write waits until the first has put the clipboard back, so two pastes
// never lose the person's clipboard. Over an accessibility thread they run there, and the main
// thread waits for none of them.
class Bridge {
 public:
  // What runs where the backend lives: `read` does the questions, with a reader of its own there,
  // and returns what to do with the answers, which runs on the main thread; dropped when
  // `receiver` is gone by then. Without an accessibility thread both run at once, here.
  using Reading = std::function<std::function<void()>(FieldReader&)>;
  void offThread(QObject* receiver, Reading read);
  // The same, waited for: after the work `offThread` was given before it, then the answer at once.
  // Only for what cannot go on without the answer.
  void onThread(Reading read);

  // Key codes and modifier flags of `key` (the numbering the rules were written in).
  static constexpr int keyA = 0;
  static constexpr int keyV = 9;
  static constexpr std::uint64_t flagShift = 0x20000;
  static constexpr std::uint64_t flagControl = 0x40000;
  static constexpr std::uint64_t flagOption = 0x80000;
  static constexpr std::uint64_t flagCommand = 0x100000;  // Ctrl on this desktop

  // Longest selection or clipboard text taken as context, in user-perceived characters.
  static constexpr qsizetype contextLimit = 20000;

  // Waits of the paste roads and of writes into fields (see FieldWriter).
  static constexpr auto pasteActivateWait = FieldWriter::pasteActivateWait;
  static constexpr auto pasteRestoreWait = FieldWriter::pasteRestoreWait;
  static constexpr auto pasteLateRestoreWait = FieldWriter::pasteLateRestoreWait;
  static constexpr auto writeActivateWait = FieldWriter::writeActivateWait;
  static constexpr auto selectAllWait = FieldWriter::selectAllWait;
  static constexpr auto writeRestoreWait = FieldWriter::writeRestoreWait;
  static constexpr auto quietWait = FieldWriter::quietWait;
  static constexpr int quietTries = FieldWriter::quietTries;
  static constexpr auto selectionPollWait = FieldWriter::selectionPollWait;
  static constexpr int selectionPollTries = FieldWriter::selectionPollTries;

  // Over a backend used on the calling thread: work meant for the accessibility thread runs at
  // once.
  Bridge(AccessBackend& backend, Scheduler& scheduler);
  // Over the backend of an accessibility thread: the bridge's own calls are waited for, except the
  // writes, which run there on its own timers, as does work given to `offThread`.
  Bridge(AccessThread& thread, Scheduler& scheduler);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Whether the desktop lets the bridge reach other applications, as the backend keeps it: cheap
  // enough to ask at every use.
  bool trusted();
  void requestTrust();

  // None when nothing is in front or this process is.
  std::optional<FrontApp> frontApp();
  // The application in front as the window system names it, at once: over an accessibility
  // thread it asks no application (so a terminal widget inside another application is not told;
  // FieldReader::withFocusedRole tells it), and it is none where only that thread can tell the
  // window in front (see `answerFrontHere`). Without a thread, `frontApp`.
  std::optional<FrontApp> frontNamed();
  // How `frontNamed` asks the window system for the window in front on the main thread.
  void answerFrontHere(std::function<std::optional<WindowApp>()> ask);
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
  // posted. The earlier clipboard content returns after the key. Where no key reaches the
  // application, the text replaces the selection of its focused field (or goes in at the caret)
  // by accessibility offsets first.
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
  // Calls `changed` once at the next change of the window in front, the focus, or the field
  // itself (its text or caret, its place); false when the field moved past `serial` (its
  // `changeSerial` as last read) or the desktop does not report all of these, so a watcher must
  // keep asking.
  bool watchField(const FocusedField& field, std::uint64_t serial, std::function<void()> changed);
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
  bool busy() const { return writer_.busy(); }
  // Every write into another application's field goes through it.
  ThreadedWriter& writer() { return writer_; }

  // Text rules, exposed for the callers that share them.
  static QString trimmed(const QString& text);
  static qsizetype characterCount(const QString& text);
  static QString firstCharacters(const QString& text, qsizetype count);
  static QString uniformLineBreaks(const QString& text);
  static ScreenRect flipFrame(QPointF position, QSizeF size, double firstScreenHeight);

 private:
  AccessThread* thread_ = nullptr;
  AccessBackend& backend_;
  Scheduler& scheduler_;
  ThreadedWriter writer_;
  FieldReader reader_;
  // Used only on the accessibility thread.
  std::shared_ptr<FieldReader> threadReader_;
  std::function<std::optional<WindowApp>()> frontHere_;
};

}  // namespace qvn::desktop
