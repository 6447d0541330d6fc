#include "app/look/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace qvn::app::WheelGuard {
namespace {

// The control that would change under the wheel: the widget itself or the one it is part of (the
// text field of a spin box or of an editable combo box).
QWidget* controlOf(QWidget* widget) {
  for (QWidget* at = widget; at != nullptr && !at->isWindow(); at = at->parentWidget()) {
    // A scroll bar is how a page scrolls; it keeps the wheel.
    if (qobject_cast<QScrollBar*>(at) != nullptr) return nullptr;
    if (qobject_cast<QComboBox*>(at) != nullptr || qobject_cast<QAbstractSpinBox*>(at) != nullptr ||
        qobject_cast<QAbstractSlider*>(at) != nullptr) {
      return at;
    }
    if (qobject_cast<QAbstractScrollArea*>(at) != nullptr) return nullptr;
  }
  return nullptr;
}

QAbstractScrollArea* pageOf(QWidget* control) {
  for (QWidget* at = control->parentWidget(); at != nullptr; at = at->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(at)) return area;
    if (at->isWindow()) break;
  }
  return nullptr;
}

class Guard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish) {
      // Focus is given before the wheel is delivered; a control that took focus from the wheel
      // itself would then pass as focused.
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget != nullptr && controlOf(widget) == widget &&
          widget->focusPolicy() == Qt::WheelFocus) {
        widget->setFocusPolicy(Qt::StrongFocus);
      }
      return false;
    }
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
    QWidget* control = controlOf(static_cast<QWidget*>(watched));
    if (control == nullptr || control->hasFocus()) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (QAbstractScrollArea* page = pageOf(control)) {
      QWidget* view = page->viewport();
      const QPointF at = view->mapFromGlobal(wheel->globalPosition());
      QWheelEvent forwarded(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                            wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                            Qt::MouseEventNotSynthesized, wheel->pointingDevice());
      QCoreApplication::sendEvent(view, &forwarded);
    }
    // Taken either way: outside a page the wheel changes nothing either.
    wheel->accept();
    return true;
  }
};

}  // namespace

void install() {
  static QPointer<Guard> guard;
  if (guard || QCoreApplication::instance() == nullptr) return;
  guard = new Guard(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(guard);
}

}  // namespace qvn::app::WheelGuard
