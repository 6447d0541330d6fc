#pragma once

// Walks a window by keyboard, as a person who has no mouse: Tab from stop to stop, and whether the
// stop reached shows that it holds the focus.

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

#include <vector>

namespace qvn::test {

// Makes the window the active one, so that its widgets can hold the keyboard's focus.
inline void activate(QWidget* window) {
  window->show();
  window->activateWindow();
  QApplication::setActiveWindow(window);
  QApplication::processEvents();
}

// Presses and releases a key on whatever has the focus (the window when nothing has), so that
// shortcuts and the focus chain see it as they see a key typed.
inline void typeKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(target, &press);
  target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(target, &release);
  QApplication::processEvents();
}

// The stops Tab reaches from the present focus, in order, until it comes round to the first one
// again (or `limit` presses).
inline std::vector<QWidget*> tabStops(QWidget* window, int limit = 120) {
  std::vector<QWidget*> stops;
  for (int i = 0; i < limit; ++i) {
    typeKey(window, Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) break;
    if (!stops.empty() && focus == stops.front()) break;
    stops.push_back(focus);
  }
  return stops;
}

// How a stop is named in a failure message.
inline QString describe(const QWidget* widget) {
  if (widget == nullptr) return QStringLiteral("(none)");
  QString text = QString::fromLatin1(widget->metaObject()->className());
  if (!widget->objectName().isEmpty()) text += QLatin1Char(' ') + widget->objectName();
  if (!widget->accessibleName().isEmpty()) {
    text += QStringLiteral(" \"") + widget->accessibleName() + QLatin1Char('"');
  }
  if (const QWidget* parent = widget->parentWidget()) {
    text += QStringLiteral(" in ") + QString::fromLatin1(parent->metaObject()->className());
  }
  return text;
}

// Whether the window, where the widget lies, looks different with the focus on the widget than
// with the focus nowhere. Leaves the focus on the widget.
inline bool focusShows(QWidget* widget) {
  QWidget* window = widget->window();
  // Focused once first: a page scrolls the focused control into view, and both looks are taken
  // there.
  widget->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  widget->clearFocus();
  QApplication::processEvents();
  const QRect area =
      QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()).adjusted(-4, -4, 4, 4);
  const QImage unfocused = window->grab(area).toImage();
  widget->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  const QImage focused = window->grab(area).toImage();
  return focused != unfocused;
}

}  // namespace qvn::test
