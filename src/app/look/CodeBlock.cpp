/*
 * Wraps a code label in a sideways scroll area and keeps the box exactly as tall as the code. New
 * text goes to the label first and then to fitHeight(), which a resize also calls, because the
 * width decides whether the scroll bar takes up room.
 */
#include "app/look/CodeBlock.h"

#include "app/look/CodeLabel.h"
#include "app/look/Colors.h"
#include "app/look/FocusRing.h"
#include "app/look/Typography.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qvn::app {

CodeBlock::CodeBlock(const QString& body, QWidget* parent) : QWidget(parent) {
  label_ = new CodeLabel(this);
  // Keeps code such as "<b>" from being read as markup.
  label_->setTextFormat(Qt::PlainText);
  label_->setFont(Typography::monospaced(Typography::callout()));
  label_->showCode(body);
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  FocusRing::add(label_, 4);
  label_->setContentsMargins(10, 10, 10, 10);
  label_->setAutoFillBackground(false);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidget(label_);
  scroll_->setWidgetResizable(true);
  // With no vertical bar, a line below the box's edge would have no bar to reach it by, so
  // fitHeight() must count every one.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->viewport()->setAutoFillBackground(false);
  // The sheet sets only the area's own background, so the label still draws the code itself.
  scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  fitHeight();
}

QLabel* CodeBlock::label() const {
  return label_;
}

void CodeBlock::setBody(const QString& body) {
  if (label_->text() == body) return;
  label_->showCode(body);
  fitHeight();
}

void CodeBlock::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 10, 10);
  painter.fillPath(path,
                   Colors::withOpacity(palette().color(QPalette::Active, QPalette::Text), 0.05));
}

void CodeBlock::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitHeight();
}

void CodeBlock::fitHeight() {
  const QSize text = label_->sizeHint();
  int height = text.height();
  // Code 620 wide and 80 tall in a box of 500 with a 12-pixel bar needs 92; in a box of 700 it
  // needs 80.
  if (text.width() > width()) height += scroll_->horizontalScrollBar()->sizeHint().height();
  // Setting the height can bring another resizeEvent() and so another call here; the comparison
  // ends that loop.
  if (height != this->height()) setFixedHeight(height);
}

}  // namespace qvn::app
