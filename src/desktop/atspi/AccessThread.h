#pragma once

#include "desktop/AccessBackend.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace qvn::desktop {

class ThreadedBackend;

// The one thread that speaks to other applications. It makes the accessibility backend on itself
// and keeps it for its whole life; the backend's library serves its events from this thread's
// event loop (a GLib one, whose context the library is given), so no other thread ever calls
// into it. An application that answers late holds this thread, never the interface.
//
// Made and used on the main thread. `backend()` is a stand-in for callers that still ask one
// question at a time and wait for the answer; sequences of questions go through `post`, which
// returns at once.
class AccessThread {
 public:
  explicit AccessThread(std::function<std::unique_ptr<AccessBackend>()> make);
  // Over a backend made elsewhere (a scripted one), used only from this thread from now on.
  explicit AccessThread(AccessBackend& backend);
  ~AccessThread();
  AccessThread(const AccessThread&) = delete;
  AccessThread& operator=(const AccessThread&) = delete;

  // Runs `work` on the accessibility thread with the backend; returns at once. Work runs in the
  // order posted.
  void post(std::function<void(AccessBackend&)> work);
  // Runs `work` on the accessibility thread and waits for it (at once when called there).
  void call(const std::function<void(AccessBackend&)>& work);
  // Runs `work` on the main thread and waits for it (at once when called there): for what belongs
  // to the main thread (the clipboard), asked from work on the accessibility thread. The main
  // thread serves it even while it waits in `call`, so neither thread ever waits on the other.
  void callMain(const std::function<void()>& work);
  // Runs `work` on the main thread, in the main thread's event loop; dropped when the thread is
  // gone by then. Safe to call from any thread.
  void toMain(std::function<void()> work);

  // The backend as the main thread sees it: each call runs on the accessibility thread and is
  // waited for, except what needs no other application (the clipboard, this process, the screen).
  AccessBackend& backend();
  // The backend itself: to be used only from work running on the accessibility thread.
  AccessBackend& own() { return *used_; }
  // The same, with the clipboard (which belongs to the main thread) asked of the main thread: for
  // work on the accessibility thread that puts text on the clipboard, as a paste does.
  AccessBackend& local() { return *local_; }
  bool onThread() const;

 private:
  void start();
  // Runs `post(done)` and waits until `done` was called, serving the main thread's work meanwhile.
  void waitServing(const std::function<void(std::function<void()> done)>& post);
  // Runs the work handed over by `callMain`; on the main thread.
  void serveMain();

  std::unique_ptr<QThread> thread_;
  // Lives on the accessibility thread: posted work is delivered to it.
  QObject* worker_ = nullptr;
  // Lives on the main thread: work handed back is delivered to it.
  std::unique_ptr<QObject> main_;
  std::unique_ptr<AccessBackend> backend_;
  AccessBackend* used_ = nullptr;
  std::unique_ptr<ThreadedBackend> proxy_;
  std::unique_ptr<AccessBackend> local_;

  struct MainWork {
    const std::function<void()>* work = nullptr;
    bool done = false;
  };
  std::mutex lock_;
  std::condition_variable woken_;
  std::deque<MainWork*> forMain_;
};

}  // namespace qvn::desktop
