/*
 * Bounds the wait for pooled work at exit.
 */
#include "app/start/BackgroundWork.h"

#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

namespace qvn::app {

void finishBackgroundWork(int status, std::chrono::milliseconds limit,
                          const std::function<void(int)>& leave) {
  if (QThreadPool::globalInstance()->waitForDone(static_cast<int>(limit.count()))) return;
  if (leave) return leave(status);
  // _Exit skips destructors and atexit handlers and need not flush streams, so buffered output
  // goes first.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace qvn::app
