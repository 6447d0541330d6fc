/*
 * Runs an accessibility backend on a thread of its own and carries work between that thread and
 * the main one. post() queues work there and returns; call() queues it and waits. callMain() goes
 * the other way: it puts a MainWork on forMain_ and waits until serveMain() has run it. The two
 * waits would block each other, so a main thread waiting in waitServing() keeps serving forMain_
 * until its own work is finished. lock_ and woken_ guard and announce both. The destructor drops
 * the backend on its thread before the thread ends.
 */
#include "desktop/atspi/AccessThread.h"

#include "desktop/ThreadedBackend.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <optional>
#include <type_traits>
#include <utility>

namespace qvn::desktop {

namespace {

// The accessibility thread's own backend as work on that thread uses it, except for what belongs
// to the main thread: the clipboard and the primary selection are asked there.
class MainClipboard : public AccessBackend {
  // Asks on the main thread and returns the answer. callMain() comes back only once the lambda has
  // run, so capturing locals by reference holds, and `answer` is filled by then. The optional
  // spares the answer type a default constructor.
  template <class Ask>
  auto onMain(Ask ask) -> std::invoke_result_t<Ask> {
    std::optional<std::invoke_result_t<Ask>> answer;
    thread_.callMain([&] { answer.emplace(ask()); });
    return std::move(*answer);
  }

 public:
  MainClipboard(AccessThread& thread, AccessBackend& backend) : thread_(thread), backend_(backend) {}

  std::int32_t ownPid() const override { return backend_.ownPid(); }
  bool trusted() override { return backend_.trusted(); }
  void requestTrust() override { backend_.requestTrust(); }
  void wake(std::int32_t pid) override { backend_.wake(pid); }
  std::optional<WindowApp> frontApp() override { return backend_.frontApp(); }
  bool isRunning(std::int32_t pid) override { return backend_.isRunning(pid); }
  bool isActive(std::int32_t pid) override { return backend_.isActive(pid); }
  void activate(std::int32_t pid) override { backend_.activate(pid); }
  ElementRef focusedElement(std::int32_t pid) override { return backend_.focusedElement(pid); }
  std::optional<QString> attribute(const ElementRef& element, Attribute which) override {
    return backend_.attribute(element, which);
  }
  bool isValueSettable(const ElementRef& element) override {
    return backend_.isValueSettable(element);
  }
  bool hasSelectedRange(const ElementRef& element) override {
    return backend_.hasSelectedRange(element);
  }
  std::optional<std::int64_t> characterCount(const ElementRef& element) override {
    return backend_.characterCount(element);
  }
  bool setValue(const ElementRef& element, const QString& text) override {
    return backend_.setValue(element, text);
  }
  bool selectRange(const ElementRef& element, std::int64_t start, std::int64_t length) override {
    return backend_.selectRange(element, start, length);
  }
  bool hasFocus(const ElementRef& element) override { return backend_.hasFocus(element); }
  std::optional<QPointF> position(const ElementRef& element) override {
    return backend_.position(element);
  }
  std::optional<QSizeF> size(const ElementRef& element) override { return backend_.size(element); }
  std::optional<std::pair<QPointF, QSizeF>> frame(const ElementRef& element) override {
    return backend_.frame(element);
  }
  KeySender& keySender() override { return backend_.keySender(); }
  bool keysReach(std::int32_t pid) override { return backend_.keysReach(pid); }
  KeyboardHold* keyboardHold() override { return backend_.keyboardHold(); }
  std::optional<std::uint64_t> primarySelectionOwner() override {
    return backend_.primarySelectionOwner();
  }
  InPlaceEdit replaceText(const ElementRef& element, std::int64_t start, std::int64_t end,
                          const QString& text) override {
    return backend_.replaceText(element, start, end, text);
  }
  bool insertText(const ElementRef& element, std::int64_t at, const QString& text) override {
    return backend_.insertText(element, at, text);
  }
  std::optional<TextSpan> selection(const ElementRef& element) override {
    return backend_.selection(element);
  }
  bool setCaret(const ElementRef& element, std::int64_t offset) override {
    return backend_.setCaret(element, offset);
  }
  std::optional<QString> textRange(const ElementRef& element, std::int64_t start,
                                   std::int64_t end) override {
    return backend_.textRange(element, start, end);
  }
  std::optional<std::uint64_t> outsideChanges(const ElementRef& element) override {
    return backend_.outsideChanges(element);
  }
  std::optional<std::uint64_t> changeSerial(const ElementRef& element) override {
    return backend_.changeSerial(element);
  }
  bool watchFocus(std::function<void()> changed) override {
    return backend_.watchFocus(std::move(changed));
  }
  bool watchField(const ElementRef& element, std::uint64_t serial,
                  std::function<void()> changed) override {
    return backend_.watchField(element, serial, std::move(changed));
  }

  double firstScreenHeight() override { return backend_.firstScreenHeight(); }

  // On the main thread, while this thread waits (so the backend is used by one thread at a time).
  std::optional<QString> primarySelection() override {
    return onMain([this] { return backend_.primarySelection(); });
  }
  std::optional<QString> clipboardText() override {
    return onMain([this] { return backend_.clipboardText(); });
  }
  ClipboardContent clipboardContent() override {
    return onMain([this] { return backend_.clipboardContent(); });
  }
  void setClipboardContent(const ClipboardContent& content) override {
    onMain([&] {
      backend_.setClipboardContent(content);
      // onMain() stores what the lambda returns and cannot store void, so this gives it a value to
      // drop.
      return true;
    });
  }
  bool ownsClipboard() override {
    return onMain([this] { return backend_.ownsClipboard(); });
  }
  std::optional<std::uint64_t> clipboardReads() override {
    return onMain([this] { return backend_.clipboardReads(); });
  }

 private:
  AccessThread& thread_;
  AccessBackend& backend_;
};

}  // namespace

AccessThread::AccessThread(std::function<std::unique_ptr<AccessBackend>()> make)
    : thread_(std::make_unique<QThread>()), main_(std::make_unique<QObject>()) {
  start();
  // Made on its thread, so that what it listens to is served there.
  QMetaObject::invokeMethod(
      worker_,
      [this, &make] {
        // `make` is held by reference because the constructor blocks until this has run. The
        // blocked thread serves no callMain() work meanwhile, so `make` must not ask for any.
        backend_ = make();
        used_ = backend_.get();
      },
      Qt::BlockingQueuedConnection);
  proxy_ = std::make_unique<ThreadedBackend>(*this, *used_);
  local_ = std::make_unique<MainClipboard>(*this, *used_);
}

// The backend is borrowed: backend_ stays empty, so the destructor destroys nothing of the
// caller's, and the caller must keep it alive as long as this object.
AccessThread::AccessThread(AccessBackend& backend)
    : thread_(std::make_unique<QThread>()), main_(std::make_unique<QObject>()), used_(&backend) {
  start();
  proxy_ = std::make_unique<ThreadedBackend>(*this, *used_);
  local_ = std::make_unique<MainClipboard>(*this, *used_);
}

void AccessThread::start() {
  thread_->setObjectName(QStringLiteral("accessibility"));
  // An object without a parent, as moveToThread() requires; work invoked on it runs in the
  // thread's event loop. It is deleted there once the thread finishes.
  worker_ = new QObject;
  worker_->moveToThread(thread_.get());
  QObject::connect(thread_.get(), &QThread::finished, worker_, &QObject::deleteLater);
  thread_->start();
}

AccessThread::~AccessThread() {
  proxy_.reset();
  // Work still queued runs first (and may still ask the main thread); the backend goes where it
  // was made.
  waitServing([this](std::function<void()> done) {
    QMetaObject::invokeMethod(
        worker_,
        [this, done] {
          // Cleared before the backend goes, so work posted after this point finds null in post()
          // and is skipped.
          used_ = nullptr;
          backend_.reset();
          done();
        },
        Qt::QueuedConnection);
  });
  local_.reset();
  thread_->quit();
  thread_->wait();
}

bool AccessThread::onThread() const {
  return QThread::currentThread() == thread_.get();
}

void AccessThread::post(std::function<void(AccessBackend&)> work) {
  QMetaObject::invokeMethod(
      worker_,
      [this, work = std::move(work)] {
        if (used_) work(*used_);
      },
      Qt::QueuedConnection);
}

void AccessThread::call(const std::function<void(AccessBackend&)>& work) {
  // Already on the thread, the work runs in place; queued, it would wait for a turn that this very
  // call holds up.
  if (onThread()) {
    work(*used_);
    return;
  }
  waitServing([this, &work](std::function<void()> done) {
    QMetaObject::invokeMethod(
        worker_,
        [this, &work, done] {
          work(*used_);
          done();
        },
        Qt::QueuedConnection);
  });
}

void AccessThread::waitServing(const std::function<void(std::function<void()> done)>& post) {
  bool finished = false;
  post([this, &finished] {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      finished = true;
    }
    woken_.notify_all();
  });
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    woken_.wait(hold, [&] { return finished || !forMain_.empty(); });
    // A request may have arrived together with the finish; it is left for the queued serveMain()
    // that callMain() also posts.
    if (finished) return;
    hold.unlock();
    serveMain();
    hold.lock();
  }
}

void AccessThread::callMain(const std::function<void()>& work) {
  if (!onThread()) {
    work();
    return;
  }
  // Lives on this stack while forMain_ points to it, which holds because the method does not
  // return before `done` is set.
  MainWork asked{&work, false};
  {
    const std::lock_guard<std::mutex> hold(lock_);
    forMain_.push_back(&asked);
  }
  woken_.notify_all();
  // The notice above reaches a main thread waiting in waitServing(), this event one that is in its
  // event loop. Whichever serves first empties the list, and the other finds nothing to do.
  QMetaObject::invokeMethod(main_.get(), [this] { serveMain(); }, Qt::QueuedConnection);
  std::unique_lock<std::mutex> hold(lock_);
  woken_.wait(hold, [&] { return asked.done; });
}

// Runs requests one at a time in the order asked, without lock_ held. The asking thread stands
// still meanwhile, so work served here must not use call(), which would wait for that same thread.
void AccessThread::serveMain() {
  for (;;) {
    MainWork* next = nullptr;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      if (forMain_.empty()) return;
      next = forMain_.front();
      forMain_.pop_front();
    }
    (*next->work)();
    {
      const std::lock_guard<std::mutex> hold(lock_);
      // Once this is set and the lock is let go, the asker may return and its MainWork is gone, so
      // `next` is not touched again.
      next->done = true;
    }
    woken_.notify_all();
  }
}

void AccessThread::toMain(std::function<void()> work) {
  // main_ belongs to the thread that built this object. The work waits for a later turn of its
  // event loop, even when asked from that thread, and is dropped if main_ is destroyed first.
  QMetaObject::invokeMethod(main_.get(), std::move(work), Qt::QueuedConnection);
}

AccessBackend& AccessThread::backend() {
  return *proxy_;
}

}  // namespace qvn::desktop
