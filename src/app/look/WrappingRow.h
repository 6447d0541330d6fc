#pragma once

#include <QLayout>
#include <QList>

namespace qvn::app {

// Lays its widgets out left to right at their preferred sizes and goes on below when the next one
// would run past the right edge, so a row of buttons never runs out of its window whatever the
// desktop's fonts; its height follows its width.
class WrappingRow : public QLayout {
 public:
  explicit WrappingRow(QWidget* parent = nullptr, int spacing = 8);
  ~WrappingRow() override;
  WrappingRow(const WrappingRow&) = delete;
  WrappingRow& operator=(const WrappingRow&) = delete;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Places the items in `rect` (when `place`), and returns the height they take.
  int arrange(const QRect& rect, bool place) const;

  QList<QLayoutItem*> items_;
  int gap_;
};

}  // namespace qvn::app
