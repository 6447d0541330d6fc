#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace qvn::app {

class BarController;

// The conversations kept on this computer: reopen one in the bar, or clear them all.
class BarViewHistory : public QWidget {
  Q_OBJECT

 public:
  explicit BarViewHistory(BarController& bar, QWidget* parent = nullptr);

  void refresh();

  QPushButton* clearButton() const { return clear_; }
  QLabel* emptyText() const { return empty_; }
  QScrollArea* scrollArea() const { return scroll_; }
  const std::vector<QPushButton*>& rows() const { return rows_; }
  double contentHeight() const { return contentHeight_; }
  // Puts the focus on the newest thread; false when none is shown.
  bool focusFirst();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void rebuildRows();
  void refreshAges();
  void fitHeight();

  BarController& bar_;
  QPushButton* clear_ = nullptr;
  QLabel* empty_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  std::vector<QPushButton*> rows_;
  std::vector<QLabel*> ages_;
  std::vector<std::string> shownIds_;
  double contentHeight_ = 0;
  QTimer* ticker_ = nullptr;
  bool shown_ = false;
};

}  // namespace qvn::app
