#pragma once

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>

#include "app/island/IslandRules.h"

namespace qvn::app {

class IslandController;

// The island's colour for a tint of its rules.
QColor islandColor(IslandRules::Tint tint);

// The island's capsule button: filled with its tint when prominent, a faint white otherwise.
class IslandButton : public QPushButton {
  Q_OBJECT

 public:
  IslandButton(const QString& title, const QString& symbol, bool prominent, QColor tint,
               QWidget* parent = nullptr);

  bool prominent() const { return prominent_; }
  const QString& symbol() const { return symbol_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString symbol_;
  bool prominent_;
  QColor tint_;
};

// A one-line text that ends in an ellipsis when it has less room than it needs.
class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The small turning wheel of work under way. It turns only while shown and only where surfaces
// are not drawn flat; each step waits on the clock it is given.
class IslandSpinner : public QWidget {
  Q_OBJECT

 public:
  IslandSpinner(IslandController& island, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {14, 14}; }
  bool animates() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void step();

  IslandController& island_;
  int phase_ = 0;
  bool waiting_ = false;
};

// The island's content: the black shape with square top corners and rounded bottom corners, in
// the folded, compact or expanded layout of the controller's mode. It rebuilds itself from the
// controller, the model, the command bar and the assistant whenever one of them changes, and
// reports its size so the panel follows.
class IslandView : public QWidget {
  Q_OBJECT

 public:
  explicit IslandView(IslandController& island, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  // The current layout, rebuilt now.
  void rebuild();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* buildFolded();
  QWidget* buildCompact();
  QWidget* buildExpanded();
  QWidget* buildRow(const IslandRules::Row& row);
  QWidget* buildDashboard();
  QWidget* buildButtons();
  QWidget* buildActionRow();
  QWidget* icon(const IslandRules::Icon& icon, QWidget* parent);
  QWidget* mark(int size, QColor color, QWidget* parent);

  IslandController& island_;
  QPointer<QWidget> content_;
  QSize size_;
  bool rebuilding_ = false;
  bool again_ = false;
};

}  // namespace qvn::app
