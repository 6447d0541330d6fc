#pragma once

#include "desktop/AccessBackend.h"

#include <QObject>

#include <functional>
#include <memory>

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
  // Runs `work` on the main thread, in the main thread's event loop; dropped when the thread is
  // gone by then. Safe to call from any thread.
  void toMain(std::function<void()> work);

  // The backend as the main thread sees it: each call runs on the accessibility thread and is
  // waited for, except what needs no other application (the clipboard, this process, the screen).
  AccessBackend& backend();
  // The backend itself: to be used only from work running on the accessibility thread.
  AccessBackend& own() { return *used_; }
  bool onThread() const;

 private:
  void start();

  std::unique_ptr<QThread> thread_;
  // Lives on the accessibility thread: posted work is delivered to it.
  QObject* worker_ = nullptr;
  // Lives on the main thread: work handed back is delivered to it.
  std::unique_ptr<QObject> main_;
  std::unique_ptr<AccessBackend> backend_;
  AccessBackend* used_ = nullptr;
  std::unique_ptr<ThreadedBackend> proxy_;
};

}  // namespace qvn::desktop
