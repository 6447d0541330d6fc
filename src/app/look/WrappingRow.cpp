/*
 * Wraps layout items into lines by one greedy pass, arrange(), which both measures and places.
 * heightForWidth() runs it without placing and setGeometry() runs it with placing, so the height
 * reported for a width matches the lines drawn at it. The items belong to the layout until
 * takeAt() hands one out.
 */
#include "app/look/WrappingRow.h"

#include <QWidget>

#include <algorithm>

namespace qvn::app {

WrappingRow::WrappingRow(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {}

WrappingRow::~WrappingRow() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrappingRow::addItem(QLayoutItem* item) {
  items_.append(item);
}

int WrappingRow::count() const {
  return static_cast<int>(items_.size());
}

QLayoutItem* WrappingRow::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* WrappingRow::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations WrappingRow::expandingDirections() const {
  return {};
}

bool WrappingRow::hasHeightForWidth() const {
  return true;
}

int WrappingRow::heightForWidth(int width) const {
  return arrange(QRect(0, 0, width, 0), false);
}

// As narrow as its widest item: anything narrower would cut that one.
QSize WrappingRow::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  const QMargins margins = contentsMargins();
  return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

// All on one line when there is room for it.
QSize WrappingRow::sizeHint() const {
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    // The gap comes only before an item that follows another, so widths 40 and 30 with a gap of 8
    // give 78.
    width += (width > 0 ? gap_ : 0) + item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins margins = contentsMargins();
  return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void WrappingRow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int WrappingRow::arrange(const QRect& rect, bool place) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int lineHeight = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize size = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
    // The first item of a line never wraps, or one as wide as the area would leave an empty line
    // above it. QRect::right() is the last column inside, hence the 1. In a width of 100 with a
    // gap of 8, items of 40, 40 and 30 start at 0, 48 and, since 96 + 30 passes 100, at 0 on the
    // next line.
    if (x > area.x() && x + size.width() > area.right() + 1) {
      x = area.x();
      y += lineHeight + gap_;
      lineHeight = 0;
    }
    if (place) item->setGeometry(QRect(QPoint(x, y), size));
    x += size.width() + gap_;
    lineHeight = std::max(lineHeight, size.height());
  }
  const QMargins margins = contentsMargins();
  // The top margin is already counted, since y started below it.
  return y + lineHeight - rect.y() + margins.bottom();
}

}  // namespace qvn::app
