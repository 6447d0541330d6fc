#pragma once

#include "desktop/AccessElement.h"
#include "desktop/ClipboardContent.h"
#include "desktop/KeySender.h"
#include "desktop/KeyboardHold.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace qvn::desktop {

// The application in front as the window system reports it, before classification.
struct WindowApp {
  QString name;                  // empty when unknown
  std::optional<QString> appId;  // desktop-file id or window class, case kept
  std::int32_t pid = 0;
  QString windowClass{};  // WM_CLASS class name, empty when unknown

  bool operator==(const WindowApp&) const = default;
};

// A span of an element's text in UTF-16 units, [start, end); a caret when both are equal.
struct TextSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;

  bool operator==(const TextSpan&) const = default;
};

// How an edit in place ended. A replacement takes the old text out, then puts the new text in:
// when the second step fails after the first landed, the old text is gone and the new one may
// still arrive (an application that answers late), so nothing may be written over it unseen.
enum class InPlaceEdit {
  replaced,  // the new text is in
  refused,   // nothing was changed
  removed,   // the old text was taken out; whether the new one went in is not known
};

// Attributes of an element, in the vocabulary of the bridge's rules.
enum class Attribute { role, subrole, description, title, placeholder, value, selectedText };

// The few things the bridge needs of the desktop. Every call is made on the main thread; none
// throws, a failure is an empty value or false. Offsets and counts are in UTF-16 units: a backend
// whose accessibility toolkit counts otherwise converts.
class AccessBackend {
 public:
  virtual ~AccessBackend() = default;

  virtual std::int32_t ownPid() const = 0;
  // The accessibility bus is up and enabled.
  virtual bool trusted() = 0;
  // Enables accessibility and opens the desktop's accessibility settings.
  virtual void requestTrust() = 0;
  // Asks an application whose elements could not be read to start its accessibility support.
  virtual void wake(std::int32_t pid) = 0;

  virtual std::optional<WindowApp> frontApp() = 0;
  virtual bool isRunning(std::int32_t pid) = 0;
  virtual bool isActive(std::int32_t pid) = 0;
  virtual void activate(std::int32_t pid) = 0;

  virtual ElementRef focusedElement(std::int32_t pid) = 0;
  virtual std::optional<QString> attribute(const ElementRef& element, Attribute which) = 0;
  virtual bool isValueSettable(const ElementRef& element) = 0;
  virtual bool hasSelectedRange(const ElementRef& element) = 0;
  virtual std::optional<std::int64_t> characterCount(const ElementRef& element) = 0;
  virtual bool setValue(const ElementRef& element, const QString& text) = 0;
  virtual bool selectRange(const ElementRef& element, std::int64_t start, std::int64_t length) = 0;
  virtual bool hasFocus(const ElementRef& element) = 0;
  // Position and size in screen points, origin at the top-left of the first screen.
  virtual std::optional<QPointF> position(const ElementRef& element) = 0;
  virtual std::optional<QSizeF> size(const ElementRef& element) = 0;
  virtual double firstScreenHeight() = 0;
  // Position and size together, in the same space; the default asks for each.
  virtual std::optional<std::pair<QPointF, QSizeF>> frame(const ElementRef& element) {
    const std::optional<QPointF> at = position(element);
    const std::optional<QSizeF> extent = size(element);
    if (!at && !extent) return std::nullopt;
    return std::make_pair(at.value_or(QPointF(0, 0)), extent.value_or(QSizeF(0, 0)));
  }

  // How this session sends keys to the focused window.
  virtual KeySender& keySender() = 0;
  // Whether a key sent by `keySender` can reach a window of the process (none of a native
  // window's in a Wayland session).
  virtual bool keysReach(std::int32_t pid) {
    (void)pid;
    return true;
  }
  // How this session holds the person's keys back for the moment of a write; none where it
  // cannot, and then a write checks the text again after every step instead.
  virtual KeyboardHold* keyboardHold() { return nullptr; }

  // The text the person last selected anywhere on the desktop (X11's primary selection); none when
  // there is none.
  virtual std::optional<QString> primarySelection() = 0;
  // Who holds the primary selection (the same value for as long as one holder keeps it); none
  // when the desktop cannot tell.
  virtual std::optional<std::uint64_t> primarySelectionOwner() { return std::nullopt; }
  // Editing a span of the text in place through the element's editable-text interface, and the
  // caret and selection around such edits. The defaults stand for a desktop that cannot.
  virtual InPlaceEdit replaceText(const ElementRef& element, std::int64_t start, std::int64_t end,
                                  const QString& text) {
    (void)element, (void)start, (void)end, (void)text;
    return InPlaceEdit::refused;
  }
  virtual bool insertText(const ElementRef& element, std::int64_t at, const QString& text) {
    (void)element, (void)at, (void)text;
    return false;
  }
  virtual std::optional<TextSpan> selection(const ElementRef& element) {
    (void)element;
    return std::nullopt;
  }
  virtual bool setCaret(const ElementRef& element, std::int64_t offset) {
    (void)element, (void)offset;
    return false;
  }
  // The text of [start, end) of the element, read at once; none when the range is not in it.
  virtual std::optional<QString> textRange(const ElementRef& element, std::int64_t start,
                                           std::int64_t end) {
    const std::optional<QString> value = attribute(element, Attribute::value);
    if (!value || start < 0 || end < start || end > value->size()) return std::nullopt;
    return value->mid(start, end - start);
  }
  // A number that moves whenever the element's text or caret changes by anything but this
  // backend's own edits (the person typing, as a rule); none when the desktop cannot tell.
  virtual std::optional<std::uint64_t> outsideChanges(const ElementRef& element) {
    (void)element;
    return std::nullopt;
  }
  // A number that moves whenever the element's application reports a change of its text or of
  // its caret; none when the desktop reports no such changes for it (then only a read tells).
  virtual std::optional<std::uint64_t> changeSerial(const ElementRef& element) {
    (void)element;
    return std::nullopt;
  }

  // Calls `changed` once, on the main thread, at the next change of the window in front or of any
  // application's focused element; false when this desktop does not report such changes (nothing
  // calls it then, and only asking again tells). A later call replaces the listener.
  virtual bool watchFocus(std::function<void()> changed) {
    (void)changed;
    return false;
  }
  // Calls `changed` once, on the main thread, at the next change that could alter what a watcher
  // of this element sees: what `watchFocus` reports, a change of the element's text or caret, its
  // application laying out again, or its window moving. `serial` is the element's `changeSerial`
  // as the watcher last read it. False when it moved since, or when the desktop does not report
  // all of these for the element (then only asking again tells). It and `watchFocus` replace each
  // other's listener.
  virtual bool watchField(const ElementRef& element, std::uint64_t serial,
                          std::function<void()> changed) {
    (void)element, (void)serial, (void)changed;
    return false;
  }

  virtual std::optional<QString> clipboardText() = 0;
  virtual ClipboardContent clipboardContent() = 0;
  virtual void setClipboardContent(const ClipboardContent& content) = 0;
  // This process still holds the clipboard it set last: no other program took it since, so an
  // application that pastes now is handed what was set.
  virtual bool ownsClipboard() { return true; }
  // How many times other programs have read what this process put on the clipboard; none where
  // the backend cannot tell. An application reads it once a paste's key reaches it.
  virtual std::optional<std::uint64_t> clipboardReads() { return std::nullopt; }
};

}  // namespace qvn::desktop
