/*
 * Forwards backend calls to the accessibility thread and hands their answers back to the caller.
 * The usual method wraps one backend call in a lambda for onThread, which blocks until it has run;
 * wake posts its call instead, and a few methods call the backend directly on the caller's thread.
 * Keys and Hold do the same forwarding for the key sender and the keyboard hold, because callers
 * go on using those objects after the getter returns. The thread and the backend are held by
 * reference, so both must outlive this object.
 */
#include "desktop/ThreadedBackend.h"

#include "desktop/atspi/AccessThread.h"

#include <optional>
#include <type_traits>
#include <utility>

namespace qvn::desktop {

// The deduced return type needs this body ahead of its first use. Because the call is waited for,
// the lambdas passed in may capture arguments and locals by reference.
template <class Ask>
auto ThreadedBackend::onThread(Ask ask) {
  using Answer = std::invoke_result_t<Ask, AccessBackend&>;
  // There is no std::optional of void, so a call without an answer takes its own branch.
  if constexpr (std::is_void_v<Answer>) {
    thread_.call([&](AccessBackend& backend) { ask(backend); });
  } else {
    // The optional lets the answer be built on the other thread without needing a default
    // constructor; it is filled by the time the call returns, so it can be dereferenced.
    std::optional<Answer> answer;
    thread_.call([&](AccessBackend& backend) { answer.emplace(ask(backend)); });
    return std::move(*answer);
  }
}

// Looks up the backend's key sender on the accessibility thread at each press, so no reference to
// it is kept between presses.
class ThreadedBackend::Keys : public KeySender {
 public:
  explicit Keys(ThreadedBackend& owner) : owner_(owner) {}
  bool press(int keyCode, std::uint64_t flags) override {
    return owner_.onThread(
        [&](AccessBackend& backend) { return backend.keySender().press(keyCode, flags); });
  }

 private:
  ThreadedBackend& owner_;
};

class ThreadedBackend::Hold : public KeyboardHold {
 public:
  explicit Hold(ThreadedBackend& owner) : owner_(owner) {}
  bool hold() override {
    return owner_.onThread([this](AccessBackend& backend) {
      // Asked for again here, since what the backend offered when the getter ran may have changed;
      // with none, this counts as a refusal.
      KeyboardHold* hold = backend.keyboardHold();
      if (!hold) return false;
      // Copied while on the accessibility thread, so settle can answer later without another trip.
      // Before the first hold it gives 0, so read it after hold.
      settle_ = hold->settle();
      if (!hold->hold()) return false;
      // Set only once the hold is taken, so a release after a refusal does nothing.
      held_ = hold;
      return true;
    });
  }
  // The exchange clears the pointer as it reads it, so a second release finds null and does
  // nothing.
  void release() override {
    owner_.onThread([this](AccessBackend&) {
      // The hold that was taken, whatever the backend would offer now.
      if (KeyboardHold* held = std::exchange(held_, nullptr)) held->release();
    });
  }
  std::chrono::milliseconds settle() const override { return settle_; }

 private:
  ThreadedBackend& owner_;
  std::chrono::milliseconds settle_{0};
  // Used only on the accessibility thread.
  KeyboardHold* held_ = nullptr;
};

// Keys and Hold only store the reference to this object, so they can be made before its
// construction ends.
ThreadedBackend::ThreadedBackend(AccessThread& thread, AccessBackend& backend)
    : thread_(thread),
      backend_(backend),
      keys_(std::make_unique<Keys>(*this)),
      hold_(std::make_unique<Hold>(*this)) {}

// Defaulted here, where Keys and Hold are complete types, as their unique_ptr members need for
// deletion.
ThreadedBackend::~ThreadedBackend() = default;

std::int32_t ThreadedBackend::ownPid() const {
  return backend_.ownPid();
}

bool ThreadedBackend::trusted() {
  return backend_.trusted();
}

void ThreadedBackend::requestTrust() {
  onThread([](AccessBackend& backend) { backend.requestTrust(); });
}

void ThreadedBackend::wake(std::int32_t pid) {
  // The pid is captured by value because a posted call may run after this method has returned.
  thread_.post([pid](AccessBackend& backend) { backend.wake(pid); });
}

std::optional<WindowApp> ThreadedBackend::frontApp() {
  return onThread([](AccessBackend& backend) { return backend.frontApp(); });
}

bool ThreadedBackend::isRunning(std::int32_t pid) {
  return onThread([pid](AccessBackend& backend) { return backend.isRunning(pid); });
}

bool ThreadedBackend::isActive(std::int32_t pid) {
  return onThread([pid](AccessBackend& backend) { return backend.isActive(pid); });
}

void ThreadedBackend::activate(std::int32_t pid) {
  onThread([pid](AccessBackend& backend) { backend.activate(pid); });
}

ElementRef ThreadedBackend::focusedElement(std::int32_t pid) {
  return onThread([pid](AccessBackend& backend) { return backend.focusedElement(pid); });
}

std::optional<QString> ThreadedBackend::attribute(const ElementRef& element, Attribute which) {
  return onThread([&](AccessBackend& backend) { return backend.attribute(element, which); });
}

bool ThreadedBackend::isValueSettable(const ElementRef& element) {
  return onThread([&](AccessBackend& backend) { return backend.isValueSettable(element); });
}

bool ThreadedBackend::hasSelectedRange(const ElementRef& element) {
  return onThread([&](AccessBackend& backend) { return backend.hasSelectedRange(element); });
}

std::optional<std::int64_t> ThreadedBackend::characterCount(const ElementRef& element) {
  return onThread([&](AccessBackend& backend) { return backend.characterCount(element); });
}

bool ThreadedBackend::setValue(const ElementRef& element, const QString& text) {
  return onThread([&](AccessBackend& backend) { return backend.setValue(element, text); });
}

bool ThreadedBackend::selectRange(const ElementRef& element, std::int64_t start,
                                  std::int64_t length) {
  return onThread(
      [&](AccessBackend& backend) { return backend.selectRange(element, start, length); });
}

bool ThreadedBackend::hasFocus(const ElementRef& element) {
  return onThread([&](AccessBackend& backend) { return backend.hasFocus(element); });
}

std::optional<QPointF> ThreadedBackend::position(const ElementRef& element) {
  return onThread([&](AccessBackend& backend) { return backend.position(element); });
}

std::optional<QSizeF> ThreadedBackend::size(const ElementRef& element) {
  return onThread([&](AccessBackend& backend) { return backend.size(element); });
}

double ThreadedBackend::firstScreenHeight() {
  return backend_.firstScreenHeight();
}

// Position and size come from one backend call, so the caller waits once instead of twice.
std::optional<std::pair<QPointF, QSizeF>> ThreadedBackend::frame(const ElementRef& element) {
  return onThread([&](AccessBackend& backend) { return backend.frame(element); });
}

KeySender& ThreadedBackend::keySender() {
  return *keys_;
}

bool ThreadedBackend::keysReach(std::int32_t pid) {
  return onThread([pid](AccessBackend& backend) { return backend.keysReach(pid); });
}

// Hands out the wrapper, not the backend's own hold, so that taking and releasing it also run on
// the accessibility thread. This object keeps ownership of the pointer. A non-null result tells
// only what was offered at this moment; Hold::hold can still refuse.
KeyboardHold* ThreadedBackend::keyboardHold() {
  // Whether the session can hold the keyboard depends on the window in front.
  const bool can =
      onThread([](AccessBackend& backend) { return backend.keyboardHold() != nullptr; });
  return can ? hold_.get() : nullptr;
}

// Read on the calling thread like the clipboard, whereas the owner below is asked for on the
// accessibility thread.
std::optional<QString> ThreadedBackend::primarySelection() {
  return backend_.primarySelection();
}

std::optional<std::uint64_t> ThreadedBackend::primarySelectionOwner() {
  return onThread([](AccessBackend& backend) { return backend.primarySelectionOwner(); });
}

InPlaceEdit ThreadedBackend::replaceText(const ElementRef& element, std::int64_t start,
                                         std::int64_t end, const QString& text) {
  return onThread(
      [&](AccessBackend& backend) { return backend.replaceText(element, start, end, text); });
}

bool ThreadedBackend::insertText(const ElementRef& element, std::int64_t at, const QString& text) {
  return onThread([&](AccessBackend& backend) { return backend.insertText(element, at, text); });
}

std::optional<TextSpan> ThreadedBackend::selection(const ElementRef& element) {
  return onThread([&](AccessBackend& backend) { return backend.selection(element); });
}

bool ThreadedBackend::setCaret(const ElementRef& element, std::int64_t offset) {
  return onThread([&](AccessBackend& backend) { return backend.setCaret(element, offset); });
}

std::optional<QString> ThreadedBackend::textRange(const ElementRef& element, std::int64_t start,
                                                  std::int64_t end) {
  return onThread([&](AccessBackend& backend) { return backend.textRange(element, start, end); });
}

std::optional<std::uint64_t> ThreadedBackend::outsideChanges(const ElementRef& element) {
  return onThread([&](AccessBackend& backend) { return backend.outsideChanges(element); });
}

std::optional<std::uint64_t> ThreadedBackend::changeSerial(const ElementRef& element) {
  return onThread([&](AccessBackend& backend) { return backend.changeSerial(element); });
}

bool ThreadedBackend::watchFocus(std::function<void()> changed) {
  // The listener captures the thread and not this object, so it does not depend on this wrapper's
  // lifetime, but the AccessThread must still exist when it is called.
  AccessThread& thread = thread_;
  std::function<void()> onMain;
  // An empty function is passed on as an empty one; wrapping it would give the backend a listener
  // that looks set.
  if (changed) {
    onMain = [&thread, changed = std::move(changed)] { thread.toMain(changed); };
  }
  return onThread([&](AccessBackend& backend) { return backend.watchFocus(std::move(onMain)); });
}

bool ThreadedBackend::watchField(const ElementRef& element, std::uint64_t serial,
                                 std::function<void()> changed) {
  // The same relay as in watchFocus: the backend's notice goes through toMain, so `changed` is not
  // run directly where the backend raised it.
  AccessThread& thread = thread_;
  std::function<void()> onMain;
  if (changed) {
    onMain = [&thread, changed = std::move(changed)] { thread.toMain(changed); };
  }
  return onThread([&](AccessBackend& backend) {
    return backend.watchField(element, serial, std::move(onMain));
  });
}

// The clipboard methods from here on make no thread switch, so the caller itself has to be on the
// main thread.
std::optional<QString> ThreadedBackend::clipboardText() {
  return backend_.clipboardText();
}

ClipboardContent ThreadedBackend::clipboardContent() {
  return backend_.clipboardContent();
}

void ThreadedBackend::setClipboardContent(const ClipboardContent& content) {
  backend_.setClipboardContent(content);
}

bool ThreadedBackend::ownsClipboard() {
  return backend_.ownsClipboard();
}

std::optional<std::uint64_t> ThreadedBackend::clipboardReads() {
  return backend_.clipboardReads();
}

}  // namespace qvn::desktop
