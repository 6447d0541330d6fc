#include "app/look/FocusRing.h"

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
  Ring(QWidget* host, double radius) : QWidget(host), host_(host), radius_(radius) {
    setObjectName(QStringLiteral("qvnFocusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Hidden on purpose, so that code revealing a container's new children leaves it hidden.
    hide();
    host->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != host_) return false;
    switch (event->type()) {
      case QEvent::FocusIn:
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
    const double inset = ringWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const double radius = std::min({radius_, box.width() / 2, box.height() / 2});
    QPen pen(palette().color(QPalette::Active, QPalette::Highlight), ringWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, radius, radius);
  }

 private:
  void follow() { setGeometry(host_->rect()); }

  QWidget* host_;
  double radius_;
};

}  // namespace

void add(QWidget* widget, double radius) {
  if (widget == nullptr || has(widget)) return;
  new Ring(widget, radius);
}

bool has(const QWidget* widget) {
  return widget != nullptr && widget->findChild<QWidget*>(QStringLiteral("qvnFocusRing"),
                                                          Qt::FindDirectChildrenOnly) != nullptr;
}

}  // namespace qvn::app::FocusRing
