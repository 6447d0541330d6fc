#pragma once

#include <QLayout>
#include <QPoint>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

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

  struct Placement {
    std::vector<QPoint> positions;  // top-left corner of each item, in the order given
    int height = minimumHeight;     // of the whole area: its lines, at least the minimum
  };

  // Where items of these sizes go in an area `width` wide. An item starts a new line when it and
  // its gap do not fit after the items already on the line; a new line moves down by the tallest
  // item of the line above, and an item wider than the area keeps a line of its own.
  static Placement place(const std::vector<QSize>& sizes, int width);

  FlowWrap(const QStringList& items, std::function<QWidget*(const QString& item)> content,
           QWidget* parent = nullptr);

  const QStringList& items() const { return items_; }

 private:
  QStringList items_;
};

// The layout behind FlowWrap: its height follows the width, so lines after the first are never
// clipped by a container that asked for less.
class FlowWrapLayout : public QLayout {
 public:
  explicit FlowWrapLayout(QWidget* parent = nullptr);
  ~FlowWrapLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  FlowWrap::Placement placeIn(int width) const;

  QList<QLayoutItem*> items_;
};

}  // namespace qvn::app
