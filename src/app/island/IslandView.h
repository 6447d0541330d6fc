#pragma once

#include <QColor>
#include <QLabel>
#include <QMargins>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>

#include "app/island/IslandRules.h"
#include "app/look/DropShadow.h"
#include "app/look/GlassSurface.h"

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
  ~IslandView() override;

  QSize sizeHint() const override;
  // The current layout, rebuilt now.
  void rebuild();

  // Translucent with a shadow, or flat without one. The platform's choice is the default.
  GlassVariant variant() const { return variant_; }
  void setVariant(GlassVariant variant);

  static const DropShadow::Look shadowLook;
  // Whether the island casts its shadow now: never folded, never flat.
  bool castsShadow() const;
  // The shadow, while the island casts one and has a parent to lay it in.
  DropShadow* shadow() const { return shadow_; }
  // The room a window leaves around the island for its shadow: at the sides and below, none
  // above, since the island hangs from the top edge.
  QMargins shadowRoom() const;

 protected:
  bool event(QEvent* event) override;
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

  void placeShadow();

  IslandController& island_;
  QPointer<QWidget> content_;
  QSize size_;
  bool rebuilding_ = false;
  bool again_ = false;
  GlassVariant variant_;
  QPointer<DropShadow> shadow_;
  bool placing_ = false;
};

}  // namespace qvn::app
