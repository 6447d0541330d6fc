/*
 * Marks the focused widget with a ring, a transparent child that filters its host's events to
 * show, hide, resize and raise itself. The host owns its ring, and has() recognises it by object
 * name, which keeps a widget to one ring. Adding a ring also installs one filter on the
 * application that turns on keyboard focus marks in windows as they are shown.
 */
#include "app/look/FocusRing.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPointer>
#include <QWidget>

namespace qvn::app::FocusRing {
namespace {

constexpr double ringWidth = 2;

// Lies over its host, takes no input and no focus, and is shown only while the host has focus.
class Ring : public QWidget {
 public:
  Ring(QWidget* host, double radius, double inset = 0, QPalette::ColorRole role = QPalette::Highlight)
      : QWidget(host), host_(host), radius_(radius), inset_(inset), role_(role) {
    // has() searches for this exact name; if the two differed, repeated calls would stack rings.
    setObjectName(QStringLiteral("qvnFocusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Hidden on purpose, so that code revealing a container's new children leaves it hidden.
    hide();
    host->installEventFilter(this);
  }

 protected:
  // Returns false throughout, so the host still receives its events.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != host_) return false;
    switch (event->type()) {
      case QEvent::FocusIn:
        // The geometry is brought up to date before the ring appears.
        follow();
        setVisible(true);
        raise();
        break;
      case QEvent::FocusOut:
      case QEvent::Hide:
        hide();
        break;
      case QEvent::Resize:
        follow();
        break;
      case QEvent::ChildAdded:
      case QEvent::ZOrderChange:
        // Children added later would lie over the ring.
        if (isVisible()) raise();
        break;
      default:
        break;
    }
    return false;
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so half its width is added to keep the whole stroke inside:
    // with an inset of 3 the path runs 4 in and the stroke covers 3 to 5.
    const double inset = inset_ + ringWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // The corner shrinks with the inset, so radius 4 at inset 3 gives 1; the outer max keeps it
    // from going negative when the inset exceeds the radius or the box is tiny.
    const double radius = std::max(0.0, std::min({radius_ - inset_, box.width() / 2, box.height() / 2}));
    // The Active group is named so that the ring keeps its colour when the window is inactive.
    QPen pen(palette().color(QPalette::Active, role_), ringWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, radius, radius);
  }

 private:
  void follow() { setGeometry(host_->rect()); }

  QWidget* host_;
  double radius_;
  double inset_;
  QPalette::ColorRole role_;
};

// Lets a window's styles draw their focus marks as soon as it is shown.
class FirstFocus : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Installed on the application, this sees events of all kinds of objects, hence the widget check
  // before the cast.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      const Qt::WindowType type = widget->windowType();
      if (widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip) {
        widget->setAttribute(Qt::WA_KeyboardFocusChange);
      }
    }
    return false;
  }
};

}  // namespace

void add(QWidget* widget, double radius) {
  markFromTheStart();
  // The first ring stays: a later call with another radius or inset does not alter it.
  if (widget == nullptr || has(widget)) return;
  new Ring(widget, radius);
}

void addInside(QWidget* widget, double radius, double inset) {
  markFromTheStart();
  if (widget == nullptr || has(widget)) return;
  new Ring(widget, radius, inset, QPalette::ButtonText);
}

void markFromTheStart() {
  // The application owns the filter and the pointer clears itself when it is destroyed; a call
  // made before an application exists leaves a later one free to install it.
  static QPointer<FirstFocus> filter;
  if (filter || QCoreApplication::instance() == nullptr) return;
  filter = new FirstFocus(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(filter);
}

bool has(const QWidget* widget) {
  // Only direct children count, since a ring deeper down belongs to a nested widget.
  return widget != nullptr && widget->findChild<QWidget*>(QStringLiteral("qvnFocusRing"),
                                                          Qt::FindDirectChildrenOnly) != nullptr;
}

}  // namespace qvn::app::FocusRing
