#include "app/look/FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace qvn::app {

FlowLayout::Placement FlowLayout::place(const std::vector<QSize>& sizes, int width,
                                        const Spacing& spacing, const QMargins& margins) {
  Placement placement;
  placement.positions.reserve(sizes.size());
  const int left = margins.left();
  const int right = width - margins.right();
  int x = left;
  int y = margins.top();
  int lineHeight = 0;
  for (const QSize& size : sizes) {
    // Only a line that already holds an item is left: an item too wide for any line would
    // otherwise leave an empty band above itself.
    if (x > left && x + size.width() > right) {
      x = left;
      y += lineHeight + spacing.below;
      lineHeight = 0;
    }
    placement.positions.emplace_back(x, y);
    x += size.width() + spacing.across;
    lineHeight = std::max(lineHeight, size.height());
  }
  placement.height = std::max(spacing.minimumHeight, y + lineHeight + margins.bottom());
  return placement;
}

FlowLayout::FlowLayout(QWidget* parent, Spacing spacing) : QLayout(parent), spacing_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
  items_.append(item);
}

int FlowLayout::count() const {
  return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const {
  return Qt::Horizontal;
}

QList<QLayoutItem*> FlowLayout::shown() const {
  QList<QLayoutItem*> items;
  for (QLayoutItem* item : items_) {
    if (!item->isEmpty()) items.append(item);
  }
  return items;
}

FlowLayout::Placement FlowLayout::placeIn(const QList<QLayoutItem*>& items, int width) const {
  std::vector<QSize> sizes;
  sizes.reserve(static_cast<size_t>(items.size()));
  for (const QLayoutItem* item : items) sizes.push_back(item->sizeHint());
  return place(sizes, width, spacing_, contentsMargins());
}

int FlowLayout::heightForWidth(int width) const {
  return placeIn(shown(), width).height;
}

// As wide as all items on one line; the height comes from heightForWidth once a width is known.
QSize FlowLayout::sizeHint() const {
  int width = 0;
  for (const QLayoutItem* item : shown()) {
    width += (width > 0 ? spacing_.across : 0) + item->sizeHint().width();
  }
  const QMargins margins = contentsMargins();
  width += margins.left() + margins.right();
  return {width, heightForWidth(width)};
}

// As narrow as its widest item: anything narrower would cut that one.
QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : shown()) size = size.expandedTo(item->minimumSize());
  const QMargins margins = contentsMargins();
  size += QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
  return {size.width(), std::max(size.height(), spacing_.minimumHeight)};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QList<QLayoutItem*> items = shown();
  const Placement placement = placeIn(items, rect.width());
  const QMargins margins = contentsMargins();
  const int areaWidth = rect.width() - margins.left() - margins.right();
  for (qsizetype i = 0; i < items.size(); ++i) {
    QLayoutItem* item = items.at(i);
    QSize size = item->sizeHint();
    // An item wider than the area is narrowed to it rather than drawn past the edge.
    size.setWidth(std::min(size.width(), std::max(areaWidth, 0)));
    item->setGeometry(QRect(rect.topLeft() + placement.positions[static_cast<size_t>(i)], size));
  }
}

}  // namespace qvn::app
