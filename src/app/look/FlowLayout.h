#pragma once

#include <QLayout>
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QSize>

#include <vector>

namespace qvn::app {

// Lays its widgets out left to right at their preferred sizes and goes on below when the next one
// would run past the right edge, the way words fill a paragraph, so a row of buttons or chips never
// runs out of its window whatever the desktop's fonts. Its height follows its width, so lines after
// the first are never clipped by a container that asked for less.
class FlowLayout : public QLayout {
 public:
  struct Spacing {
    int across = 8;         // between two items on a line
    int below = 8;          // between two lines
    int minimumHeight = 0;  // of the whole area, margins included
  };

  struct Placement {
    std::vector<QPoint> positions;  // top-left corner of each item, in the order given
    int height = 0;  // of the whole area: its lines and margins, at least the minimum
  };

  // Where items of these sizes go in an area `width` wide with these margins. An item starts a new
  // line when it does not fit after the items already on the line; a new line moves down by the
  // tallest item of the line above, and an item wider than the area keeps a line of its own.
  static Placement place(const std::vector<QSize>& sizes, int width, const Spacing& spacing,
                         const QMargins& margins = {});

  FlowLayout(QWidget* parent, Spacing spacing);
  ~FlowLayout() override;
  FlowLayout(const FlowLayout&) = delete;
  FlowLayout& operator=(const FlowLayout&) = delete;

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
  // The items that take room: a hidden widget leaves no gap.
  QList<QLayoutItem*> shown() const;
  Placement placeIn(const QList<QLayoutItem*>& items, int width) const;

  QList<QLayoutItem*> items_;
  Spacing spacing_;
};

}  // namespace qvn::app
