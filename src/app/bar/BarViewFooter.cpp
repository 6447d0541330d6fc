/*
 * Sets a small coloured dot, the router label and the key hints in one row and fills them from the
 * model. The constructor builds the row and ends in refresh(), which is where the colours and
 * texts are read; nothing here watches the model, so a later change shows after the next
 * refresh().
 */
#include "app/bar/BarViewFooter.h"

#include "app/bar/BarViewRules.h"
#include "app/core/AppModel.h"
#include "app/look/Colors.h"
#include "app/look/WidgetKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace qvn::app {

using namespace WidgetKit;

class BarViewFooter::Dot : public QWidget {
 public:
  explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(6, 6); }

  // Read when the dot is painted, so a change shows only after update(), as refresh() does.
  QColor color;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(rect()));
  }
};

BarViewFooter::BarViewFooter(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 0, 14, 10);
  row->setSpacing(8);
  dot_ = new Dot(this);
  row->addWidget(dot_, 0, Qt::AlignVCenter);
  router_ = label(QString(), caption2(), this);
  row->addWidget(router_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  hints_ = label(QString(), caption2(), this);
  row->addWidget(hints_, 0, Qt::AlignVCenter);
  refresh();
}

QColor BarViewFooter::dotColor() const {
  return dot_->color;
}

void BarViewFooter::refresh() {
  // The colour is worked out from the palette here and stored, so a new palette reaches the dot
  // with the next refresh().
  dot_->color =
      model_.auth() ? Colors::brandSuccess(palette()) : Colors::withOpacity(secondary(this), 0.4);
  dot_->update();
  router_->setText(QString::fromStdString(model_.routerLabel()));
  setTextColor(router_, secondary(this));
  hints_->setText(BarViewRules::footerHints(model_.settings().shortcut));
  setTextColor(hints_, tertiary(this));
}

}  // namespace qvn::app
