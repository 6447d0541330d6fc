#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace qvn::app::test {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

// Shows `window` and returns once `counter`'s widget has been painted (it is then on screen).
inline bool showAndWaitForPaint(QWidget& window, PaintCounter& counter) {
  window.show();
  for (int i = 0; i < 200 && counter.count == 0; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  const bool painted = counter.count > 0;
  counter.count = 0;
  return painted;
}

}  // namespace qvn::app::test
