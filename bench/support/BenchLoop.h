#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace qvn::bench {

// Runs the event loop for a while, sleeping while nothing happens (so the thread's wake-ups and
// CPU time are what the widgets ask for, not a busy wait's).
inline void drain(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// One keystroke into a focused field, with the events that follow at once: a letter, or
// Backspace. Alternating the two keeps a draft at its length however many rounds a benchmark runs.
inline void keystroke(QWidget* field, bool letter) {
  const int key = letter ? Qt::Key_A : Qt::Key_Backspace;
  const QString text = letter ? QStringLiteral("a") : QString();
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(field, &press);
  QCoreApplication::sendEvent(field, &release);
  QCoreApplication::processEvents();
}

}  // namespace qvn::bench
