#pragma once

#include "desktop/AccessBackend.h"

namespace qvn::desktop {

class AccessThread;

// The accessibility thread's backend as the main thread sees it: each call runs on that thread and
// is waited for. What asks no other application stays on the calling thread: this process's id,
// the grant (kept by the backend where any thread may read it), the screen and the clipboard
// (which belong to the main thread). A focus listener is called on the main thread.
class ThreadedBackend : public AccessBackend {
 public:
  ThreadedBackend(AccessThread& thread, AccessBackend& backend);
  ~ThreadedBackend() override;

  std::int32_t ownPid() const override;
  bool trusted() override;
  void requestTrust() override;
  void wake(std::int32_t pid) override;

  std::optional<WindowApp> frontApp() override;
  bool isRunning(std::int32_t pid) override;
  bool isActive(std::int32_t pid) override;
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
  double firstScreenHeight() override;
  std::optional<std::pair<QPointF, QSizeF>> frame(const ElementRef& element) override;

  KeySender& keySender() override;
  bool keysReach(std::int32_t pid) override;
  KeyboardHold* keyboardHold() override;

  std::optional<QString> primarySelection() override;
  std::optional<std::uint64_t> primarySelectionOwner() override;
  InPlaceEdit replaceText(const ElementRef& element, std::int64_t start, std::int64_t end,
                          const QString& text) override;
  bool insertText(const ElementRef& element, std::int64_t at, const QString& text) override;
  std::optional<TextSpan> selection(const ElementRef& element) override;
  bool setCaret(const ElementRef& element, std::int64_t offset) override;
  std::optional<QString> textRange(const ElementRef& element, std::int64_t start,
                                   std::int64_t end) override;
  std::optional<std::uint64_t> outsideChanges(const ElementRef& element) override;
  std::optional<std::uint64_t> changeSerial(const ElementRef& element) override;
  bool watchFocus(std::function<void()> changed) override;
  bool watchField(const ElementRef& element, std::uint64_t serial,
                  std::function<void()> changed) override;

  std::optional<QString> clipboardText() override;
  ClipboardContent clipboardContent() override;
  void setClipboardContent(const ClipboardContent& content) override;
  bool ownsClipboard() override;
  std::optional<std::uint64_t> clipboardReads() override;

 private:
  class Keys;
  class Hold;
  // Runs `ask` on the accessibility thread and waits for its answer.
  template <class Ask>
  auto onThread(Ask ask);

  AccessThread& thread_;
  AccessBackend& backend_;
  std::unique_ptr<Keys> keys_;
  std::unique_ptr<Hold> hold_;
};

}  // namespace qvn::desktop
