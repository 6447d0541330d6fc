#pragma once

#include <QEventLoop>
#include <QTimer>

namespace qvn::bench {

// Runs the event loop for a while, sleeping while nothing happens (so the thread's wake-ups and
// CPU time are what the widgets ask for, not a busy wait's).
inline void drain(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace qvn::bench
