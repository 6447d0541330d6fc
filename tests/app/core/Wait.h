#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

namespace qvn::app::test {

// Runs the event loop until `done` holds; gives up after a generous bound so that a fault shows
// as a failed expectation instead of a hung test. Not a timing assertion: fast or slow machines
// both pass as long as the work ends.
template <class Predicate>
bool waitUntil(Predicate done, int boundMs = 30000) {
  QDeadlineTimer deadline(boundMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

// Lets queued work already posted to the main thread run.
inline void drainEvents() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace qvn::app::test
