#include "app/look/KeyboardVisit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>

namespace qvn::app {
namespace {

QString nameOf(const QAbstractButton& button) {
  return button.accessibleName().isEmpty() ? button.text() : button.accessibleName();
}

}  // namespace

KeyboardVisit::KeyboardVisit(QWidget& window, std::function<void()> escape,
                             std::function<void()> left)
    : QObject(&window), window_(window), escape_(std::move(escape)), left_(std::move(left)) {
  window_.installEventFilter(this);
}

KeyboardVisit::~KeyboardVisit() = default;

void KeyboardVisit::begin() {
  active_ = true;
  // Only the window system's copy of the flag changes: the window stays mapped where it is.
  if (QWindow* handle = window_.windowHandle())
    handle->setFlag(Qt::WindowDoesNotAcceptFocus, false);
  window_.raise();
  window_.activateWindow();
}

void KeyboardVisit::end() {
  active_ = false;
  if (QWindow* handle = window_.windowHandle()) handle->setFlag(Qt::WindowDoesNotAcceptFocus, true);
}

bool KeyboardVisit::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &window_ || !active_) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
      // Reaches the window only when the control with the focus left the key alone.
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (escape_) escape_();
        return true;
      }
      break;
    case QEvent::WindowDeactivate:
      // Another window took the focus: the window refuses it again, and activates nothing.
      end();
      // After the event is handled: the owner may hide this window.
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (left_) left_();
          },
          Qt::QueuedConnection);
      break;
    default:
      break;
  }
  return false;
}

void KeyboardVisit::offerButtons(QWidget& root, bool on, const QString& keep,
                                 const QWidget* preferred) {
  QList<QAbstractButton*> buttons = root.findChildren<QAbstractButton*>();
  // The root itself is taken only when nothing inside it is a button.
  if (auto* self = qobject_cast<QAbstractButton*>(&root)) buttons.append(self);
  QAbstractButton* first = nullptr;
  QAbstractButton* firstPreferred = nullptr;
  QAbstractButton* same = nullptr;
  for (QAbstractButton* button : buttons) {
    button->setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
    if (!on || !button->isVisibleTo(&root)) continue;
    if (first == nullptr) first = button;
    if (firstPreferred == nullptr && preferred != nullptr && preferred->isAncestorOf(button)) {
      firstPreferred = button;
    }
    if (same == nullptr && !keep.isEmpty() && nameOf(*button) == keep) same = button;
  }
  if (!on) {
    QWidget* holder = QApplication::focusWidget();
    if (holder != nullptr && (holder == &root || root.isAncestorOf(holder))) holder->clearFocus();
    return;
  }
  QAbstractButton* target = same ? same : firstPreferred ? firstPreferred : first;
  if (target != nullptr) target->setFocus(Qt::ShortcutFocusReason);
}

QString KeyboardVisit::focusedButton(const QWidget& root) {
  auto* holder = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
  if (holder == nullptr || (holder != &root && !root.isAncestorOf(holder))) return QString();
  return nameOf(*holder);
}

}  // namespace qvn::app
