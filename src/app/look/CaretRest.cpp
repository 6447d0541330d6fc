#include "app/look/CaretRest.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>

namespace qvn::app::CaretRest {
namespace {

class Rest : public QObject {
 public:
  Rest(std::chrono::milliseconds rest, QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(rest);
    connect(&timer_, &QTimer::timeout, this, [this] { stop(); });
    timer_.start();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::InputMethod:
      case QEvent::MouseButtonPress:
      case QEvent::FocusIn:
        wake();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  // Text fields follow a change of the flash time at once: none blinks at 0, and each starts
  // again when it is given back.
  void stop() {
    QStyleHints* hints = QGuiApplication::styleHints();
    if (hints->cursorFlashTime() <= 0) return;
    flashTime_ = hints->cursorFlashTime();
    hints->setCursorFlashTime(0);
  }

  void wake() {
    if (flashTime_ > 0) {
      QGuiApplication::styleHints()->setCursorFlashTime(flashTime_);
      flashTime_ = 0;
    }
    timer_.start();
  }

  QTimer timer_;
  // The flash time while resting; 0 while the carets blink.
  int flashTime_ = 0;
};

}  // namespace

void install(std::chrono::milliseconds rest) {
  static QPointer<Rest> installed;
  if (installed || qGuiApp == nullptr) return;
  installed = new Rest(rest, QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(installed);
}

}  // namespace qvn::app::CaretRest
