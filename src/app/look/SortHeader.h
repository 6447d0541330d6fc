#pragma once

#include <QHeaderView>

#include <functional>

namespace qvn::app {

// A table's column headings that sort by keyboard as by a click: Tab reaches them (a click does
// not take the focus), Left and Right (Home and End) move a ring from sortable heading to sortable
// heading, and Space or Return acts as a click on the ringed one.
class SortHeader : public QHeaderView {
  Q_OBJECT
 public:
  // `sortable` tells which columns (logical sections) sort.
  SortHeader(std::function<bool(int)> sortable, QWidget* parent = nullptr);

  // The section the ring is on while the headings hold the focus; -1 for none.
  int currentSection() const { return current_; }

 protected:
  bool focusNextPrevChild(bool next) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

 private:
  // The sortable sections in the order they are shown.
  std::vector<int> sortableSections() const;
  void moveTo(int section);

  std::function<bool(int)> sortable_;
  int current_ = -1;
};

}  // namespace qvn::app
