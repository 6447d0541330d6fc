#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <utility>

namespace qvn::app {

// Runs `work` on the Qt thread pool and hands its result to `done` on the main thread, unless
// `receiver` is gone by then. Call it on the main thread. `work` must not throw: nothing may
// cross a thread as an exception, so it returns its failure as a value.
template <class Work, class Done>
void runInBackground(QObject* receiver, Work work, Done done) {
  QPointer<QObject> guard(receiver);
  QThreadPool::globalInstance()->start(
      [guard, work = std::move(work), done = std::move(done)]() mutable {
        auto result = std::make_shared<decltype(work())>(work());
        // The application object outlives every receiver; the guard is read on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done = std::move(done), result]() mutable {
              if (guard) done(std::move(*result));
            },
            Qt::QueuedConnection);
      });
}

// Hands `work` to the main thread from any thread, dropped when `receiver` is gone by then. The
// guard must have been made on the main thread.
template <class Work>
void onMainThread(const QPointer<QObject>& guard, Work work) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [guard, work = std::move(work)]() mutable {
        if (guard) work();
      },
      Qt::QueuedConnection);
}

}  // namespace qvn::app
