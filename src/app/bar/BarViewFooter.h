#pragma once

#include <QWidget>

class QLabel;

namespace qvn::app {

class AppModel;

// The bar's bottom row: the sign-in dot, the router label and the key hints.
class BarViewFooter : public QWidget {
  Q_OBJECT

 public:
  explicit BarViewFooter(AppModel& model, QWidget* parent = nullptr);

  void refresh();

  // The dot's colour while it is drawn.
  QColor dotColor() const;
  QLabel* routerLabel() const { return router_; }
  QLabel* hintsLabel() const { return hints_; }

 private:
  class Dot;

  AppModel& model_;
  Dot* dot_ = nullptr;
  QLabel* router_ = nullptr;
  QLabel* hints_ = nullptr;
};

}  // namespace qvn::app
