/*
 * Silences show and hide notices from inside one window by taking over the process-wide
 * accessibility update handler. The constructor records the window and the handler it displaces,
 * the filter reads both for each event, and the destructor puts that handler back.
 */
#include "app/look/QuietShow.h"

#include <QAccessible>
#include <QWidget>

namespace qvn::app {
namespace {

QWidget* quietWindow = nullptr;
QAccessible::UpdateHandler passOn = nullptr;

void filter(QAccessibleEvent* event) {
  const QAccessible::Event type = event->type();
  if (quietWindow != nullptr &&
      (type == QAccessible::ObjectShow || type == QAccessible::ObjectHide)) {
    auto* widget = qobject_cast<QWidget*>(event->object());
    if (widget != nullptr && widget != quietWindow && quietWindow->isAncestorOf(widget)) return;
  }
  if (passOn != nullptr) {
    passOn(event);
    return;
  }
  // No other handler: the notice goes the default way, to the desktop's accessibility bridge.
  QAccessible::installUpdateHandler(nullptr);
  // The filter is uninstalled around this call, or updateAccessibility would hand the event
  // straight back to it without end.
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(&filter);
}

}  // namespace

QuietShow::QuietShow(QWidget& window) {
  if (quietWindow != nullptr) return;
  active_ = true;
  quietWindow = &window;
  passOn = QAccessible::installUpdateHandler(&filter);
}

QuietShow::~QuietShow() {
  if (!active_) return;
  QAccessible::installUpdateHandler(passOn);
  passOn = nullptr;
  quietWindow = nullptr;
}

}  // namespace qvn::app
