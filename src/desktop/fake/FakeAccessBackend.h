#pragma once

#include "desktop/AccessBackend.h"
#include "desktop/fake/ManualScheduler.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qvn::desktop::fake {

// One scripted element; tests change its fields directly.
class FakeElement : public AccessElement {
 public:
  explicit FakeElement(int id) : id(id) {}
  bool sameAs(const AccessElement& other) const override;

  int id;
  std::map<Attribute, QString> attributes;
  bool settable = false;
  bool setValueWorks = true;
  bool hasRange = false;
  std::optional<std::int64_t> count;
  std::optional<QPointF> position;
  std::optional<QSizeF> size;
  bool focused = true;
  // The caret or selection in UTF-16 units: moved by selectRange, setCaret and edits.
  std::optional<TextSpan> selected;
  // Whether in-place edits through the editable-text interface are accepted, and starts of edits
  // refused all the same.
  bool replaceWorks = true;
  std::set<std::int64_t> refuseAt;
  // How the second step of a replacement, the insert after the delete, goes: in; refused, the old
  // text gone; or reported failed although it went in (an application that answered late).
  enum class Insert { works, fails, failsButLands };
  Insert replaceInsert = Insert::works;
  // Whether in-place edits and setting the value change the text; when not, both still report
  // success, as some applications do.
  bool editsLand = true;
  // Whether a plain insert is accepted.
  bool insertWorks = true;
  // Whether the application reports changes of the text and caret; `changes` counts them.
  bool reportsChanges = false;
  std::uint64_t changes = 0;
  // Called at every change reported, while a watcher waits for one.
  std::function<void()> onChange;
  // Counts a change of the text or caret, and reports it.
  void changed();

  // Whether the desktop tells the person's changes from the bridge's own; `outside` counts the
  // person's.
  bool reportsOutside = false;
  std::uint64_t outside = 0;
  // Called after the delete of a replacement, before its insert: the person's key in between.
  std::function<void()> betweenSteps;
  // The field reports a zero-width no-break space after each emoji that it does not hold, as some
  // browsers do: whatever is written into it, its value as read carries one after each emoji.
  bool marksAfterEmoji = false;

  // The person types: the text becomes `text`, the caret goes to its end, a change is reported.
  void type(const QString& text);
  // The bridge's own edit: the same, but not the person's.
  void write(const QString& text);
  // What the field reports holding once it holds `text`.
  QString reported(const QString& text) const;
};

// A desktop held in memory: which application is in front, its focused element, the clipboard,
// and a log of everything the bridge did to it, stamped with the scheduler's time.
class FakeAccessBackend : public AccessBackend {
 public:
  struct Event {
    std::chrono::milliseconds at;
    std::string
        what;  // "activate 7", "key 9 1048576", "setValue 3 text", "clipboard text", "wake 7"
    bool operator==(const Event&) const = default;
  };

  explicit FakeAccessBackend(const ManualScheduler* clock = nullptr) : clock_(clock) {}

  // Makes an element, focused in the application with this pid.
  std::shared_ptr<FakeElement> focus(std::int32_t pid, int id);

  std::int32_t own = 1;
  bool isTrusted = true;
  std::optional<WindowApp> front;
  std::set<std::int32_t> running;
  std::int32_t activePid = 0;
  bool activationWorks = true;
  bool keysWork = true;
  double screenHeight = 1000;
  std::map<std::int32_t, std::shared_ptr<FakeElement>> focusedByPid;
  ClipboardContent clipboard;
  std::optional<QString> primary;             // the desktop's primary selection
  std::optional<std::uint64_t> primaryOwner;  // its holder; none: the desktop cannot tell
  std::vector<Event> events;
  int valueReads = 0;
  int focusLookups = 0;
  // Applications whose focus lookup answers nothing after hangFor, as one that hangs would.
  std::set<std::int32_t> hangs;
  std::chrono::milliseconds hangFor{300};
  // Called at every focus lookup, on the thread that asks: an application that answers when the
  // test says so.
  std::function<void()> onFocusLookup;
  // Called at every edit in place, on the thread that asks: an application that answers when the
  // test says so.
  std::function<void()> onEdit;
  // How long each read of a value takes, as a busy application would.
  std::chrono::milliseconds valueReadTakes{0};
  // Whether the desktop reports changes of the window in front and of the focus; `focusMoved`
  // reports one to the watcher, once.
  bool reportsFocus = false;
  std::function<void()> focusWatcher;
  // Watches of the focus set.
  int focusWatches = 0;
  void focusMoved();
  // Whether it also reports the changes of a field's text, caret and place to a watcher of the
  // field (with `reportsFocus`, for elements that report their changes); `focusMoved` reports a
  // move of the field too.
  bool reportsFieldChanges = false;
  int fieldWatches = 0;

  // Ctrl+V replaces the selection of the active application's focused element by the clipboard's
  // text, as a real application would.
  bool pasteEdits = false;
  // The application reads the clipboard for a paste this long after Ctrl+V, as a busy browser
  // does, and answers nothing else meanwhile: a question about its field asked before then keeps
  // it waiting until it gives up, and the paste comes empty ("empty paste" in the log). The
  // clipboard's reads are counted only with this set.
  std::optional<std::chrono::milliseconds> pasteReadAfter;
  std::uint64_t clipboardReadCount = 0;

  std::vector<std::string> log() const;  // the events without their times

  std::int32_t ownPid() const override { return own; }
  bool trusted() override { return isTrusted; }
  void requestTrust() override;
  void wake(std::int32_t pid) override;
  std::optional<WindowApp> frontApp() override { return front; }
  bool isRunning(std::int32_t pid) override { return running.count(pid) > 0; }
  bool isActive(std::int32_t pid) override { return activePid == pid; }
  void activate(std::int32_t pid) override;
  ElementRef focusedElement(std::int32_t pid) override;
  std::optional<QString> attribute(const ElementRef& element, Attribute which) override;
  bool isValueSettable(const ElementRef& element) override;
  bool hasSelectedRange(const ElementRef& element) override;
  std::optional<std::int64_t> characterCount(const ElementRef& element) override;
  bool setValue(const ElementRef& element, const QString& text) override;
  bool selectRange(const ElementRef& element, std::int64_t start, std::int64_t length) override;
  bool hasFocus(const ElementRef& element) override;
  std::optional<QPointF> position(const ElementRef& element) override;
  std::optional<QSizeF> size(const ElementRef& element) override;
  double firstScreenHeight() override { return screenHeight; }
  // The keys the fake's key sender presses.
  bool postKey(int keyCode, std::uint64_t flags);
  KeySender& keySender() override { return keys_; }
  // Whether keys reach the applications' windows at all (not a native window's in a Wayland
  // session).
  bool keysReachApps = true;
  bool keysReach(std::int32_t) override { return keysReachApps; }
  // A hold of the keyboard, logged as "hold" and "release", only while `holdsKeyboard`.
  bool holdsKeyboard = false;
  bool held = false;
  KeyboardHold* keyboardHold() override { return holdsKeyboard ? &hold_ : nullptr; }
  std::optional<QString> primarySelection() override { return primary; }
  std::optional<std::uint64_t> primarySelectionOwner() override { return primaryOwner; }
  InPlaceEdit replaceText(const ElementRef& element, std::int64_t start, std::int64_t end,
                          const QString& text) override;
  bool insertText(const ElementRef& element, std::int64_t at, const QString& text) override;
  std::optional<TextSpan> selection(const ElementRef& element) override;
  bool setCaret(const ElementRef& element, std::int64_t offset) override;
  std::optional<std::uint64_t> changeSerial(const ElementRef& element) override;
  std::optional<std::uint64_t> outsideChanges(const ElementRef& element) override;
  bool watchFocus(std::function<void()> changed) override;
  bool watchField(const ElementRef& element, std::uint64_t serial,
                  std::function<void()> changed) override;
  std::optional<QString> clipboardText() override;
  ClipboardContent clipboardContent() override { return clipboard; }
  void setClipboardContent(const ClipboardContent& content) override;
  bool ownsClipboard() override { return !clipboardTaken; }
  std::optional<std::uint64_t> clipboardReads() override;
  // Another program takes the clipboard each time this backend sets it, keeping its text (as a
  // clipboard manager may).
  bool clipboardTaken = false;
  // Ctrl+A selects the whole text of the active application's focused element.
  bool selectAllByKey = false;

 private:
  struct Keys : KeySender {
    FakeAccessBackend* owner;
    explicit Keys(FakeAccessBackend* o) : owner(o) {}
    bool press(int keyCode, std::uint64_t flags) override { return owner->postKey(keyCode, flags); }
  };
  struct Hold : KeyboardHold {
    FakeAccessBackend* owner;
    explicit Hold(FakeAccessBackend* o) : owner(o) {}
    bool hold() override;
    void release() override;
    std::chrono::milliseconds settle() const override { return std::chrono::milliseconds(20); }
  };
  Keys keys_{this};
  Hold hold_{this};
  void record(std::string what);
  // Pastes the clipboard's text over the selection of the active application's focused element.
  void pasteNow();
  // A paste whose clipboard read is due: done once due; given up when the application is asked
  // something before.
  std::optional<std::chrono::milliseconds> pasteDue_;
  void settlePaste(bool asked);
  FakeElement* mine(const ElementRef& element) const;
  const ManualScheduler* clock_;
  std::weak_ptr<FakeElement> watched_;
};

}  // namespace qvn::desktop::fake
