#include "app/settings/FlowWrap.h"

#include <algorithm>

namespace qvn::app {

FlowWrap::Placement FlowWrap::place(const std::vector<QSize>& sizes, int width) {
  Placement placement;
  placement.positions.reserve(sizes.size());
  int x = 0;
  int y = 0;
  int lineHeight = 0;
  for (const QSize& size : sizes) {
    const int w = size.width() + trailingGap;
    const int h = size.height() + gapBelow;
    // Only a line that already holds an item is left: an item too wide for any line would
    // otherwise leave an empty band above itself.
    if (x > 0 && x + w > width) {
      x = 0;
      y += lineHeight;
      lineHeight = 0;
    }
    placement.positions.emplace_back(x, y);
    x += w;
    lineHeight = std::max(lineHeight, h);
  }
  placement.height = std::max(minimumHeight, y + lineHeight);
  return placement;
}

FlowWrap::FlowWrap(const QStringList& items, std::function<QWidget*(const QString& item)> content,
                   QWidget* parent)
    : QWidget(parent), items_(items) {
  auto* layout = new FlowWrapLayout(this);
  for (const QString& item : items_) {
    if (QWidget* view = content(item)) layout->addWidget(view);
  }
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

FlowWrapLayout::FlowWrapLayout(QWidget* parent) : QLayout(parent) {
  setContentsMargins(0, 0, 0, 0);
}

FlowWrapLayout::~FlowWrapLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowWrapLayout::addItem(QLayoutItem* item) {
  items_.append(item);
}

int FlowWrapLayout::count() const {
  return static_cast<int>(items_.size());
}

QLayoutItem* FlowWrapLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowWrapLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations FlowWrapLayout::expandingDirections() const {
  return Qt::Horizontal;
}

FlowWrap::Placement FlowWrapLayout::placeIn(int width) const {
  std::vector<QSize> sizes;
  sizes.reserve(static_cast<size_t>(items_.size()));
  for (const QLayoutItem* item : items_) sizes.push_back(item->sizeHint());
  return FlowWrap::place(sizes, width);
}

int FlowWrapLayout::heightForWidth(int width) const {
  return placeIn(width).height;
}

QSize FlowWrapLayout::sizeHint() const {
  // As wide as all items in one line; the height comes from heightForWidth once a width is known.
  int width = 0;
  for (const QLayoutItem* item : items_) width += item->sizeHint().width() + FlowWrap::trailingGap;
  return {width, heightForWidth(width)};
}

QSize FlowWrapLayout::minimumSize() const {
  int width = 0;
  for (const QLayoutItem* item : items_) width = std::max(width, item->minimumSize().width());
  return {width, FlowWrap::minimumHeight};
}

void FlowWrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const FlowWrap::Placement placement = placeIn(rect.width());
  for (qsizetype i = 0; i < items_.size(); ++i) {
    QLayoutItem* item = items_.at(i);
    const QPoint at = rect.topLeft() + placement.positions[static_cast<size_t>(i)];
    QSize size = item->sizeHint();
    // An item wider than the area is narrowed to it rather than drawn past the edge.
    size.setWidth(std::min(size.width(), std::max(rect.width(), item->minimumSize().width())));
    item->setGeometry(QRect(at, size));
  }
}

}  // namespace qvn::app
