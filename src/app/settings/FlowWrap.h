#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/look/FlowLayout.h"

namespace qvn::app {

// Lays out short items left to right in their given order and starts a new line when the width
// runs out, the way words fill a paragraph. Knows only the items' texts and how to make the view
// of one; what an item looks like and does belongs to the caller.
class FlowWrap : public QWidget {
  Q_OBJECT
 public:
  static constexpr int trailingGap = 6;
  static constexpr int gapBelow = 6;
  static constexpr int minimumHeight = 30;

  using Placement = FlowLayout::Placement;

  // Where items of these sizes go in an area `width` wide. Every item keeps its gaps to the right
  // and below, also at the area's edge, so an item moves down when it and its gap do not fit.
  static Placement place(const std::vector<QSize>& sizes, int width);

  FlowWrap(const QStringList& items, std::function<QWidget*(const QString& item)> content,
           QWidget* parent = nullptr);

  const QStringList& items() const { return items_; }

 private:
  QStringList items_;
};

}  // namespace qvn::app
