#pragma once

#include <QWidget>

#include <vector>

class QPushButton;

namespace qvn::app {

class BarController;

// What an empty bar offers: the first-use coaching line, and five ready-made requests, three of
// which work on the clipboard.
class BarViewStarters : public QWidget {
  Q_OBJECT

 public:
  explicit BarViewStarters(BarController& bar, QWidget* parent = nullptr);

  // Reads the clipboard again for the buttons' enabled state.
  void refresh();

  QWidget* coaching() const { return coaching_; }
  const std::vector<QPushButton*>& buttons() const { return buttons_; }

 private:
  void tap(std::size_t index);

  BarController& bar_;
  QWidget* coaching_ = nullptr;
  std::vector<QPushButton*> buttons_;
};

}  // namespace qvn::app
