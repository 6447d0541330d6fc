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
#include "app/look/Symbol.h"
#include "qvnkit/core/Instant.h"

namespace qvn::app {

class IslandController;

// The island's colour for a tint of its rules.
QColor islandColor(IslandRules::Tint tint);

// The island's capsule button: filled with its tint when prominent, a faint white otherwise.
class IslandButton : public QPushButton {
  Q_OBJECT

 public:
  IslandButton(const QString& title, std::optional<Symbol> symbol, bool prominent, QColor tint,
               QWidget* parent = nullptr);

  bool prominent() const { return prominent_; }
  // The symbol's name; empty for a button of words alone.
  QString symbol() const { return symbol_ ? symbol_->text() : QString(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<Symbol> symbol_;
  bool prominent_;
  QColor tint_;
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

// A damped spring carrying one length to its target: response 0.35 s, damping fraction 0.82, so
// it overshoots by about a hundredth of the way and comes to rest within half a second.
class IslandSpring {
 public:
  static constexpr double response = 0.35;
  static constexpr double dampingFraction = 0.82;

  // At rest at `value`.
  void jump(double value);
  // Sets off from where it is at `now`, keeping its speed, toward `target`.
  void retarget(double target, Instant now);
  double target() const { return target_; }
  double value(Instant now) const;
  // Points per second.
  double speed(Instant now) const;
  // Close enough to its target, and slow enough, that the rest of the way would not show.
  bool settled(Instant now) const;

 private:
  double target_ = 0;
  // Displacement from the target and speed when it set off.
  double from_ = 0;
  double speed_ = 0;
  Instant start_;
};

// The island's content: the black shape with square top corners and rounded bottom corners, in
// the folded, compact or expanded layout of the controller's mode. It rebuilds itself from the
// controller, the model, the command bar and the assistant whenever one of them changes, and
// reports its size so the panel follows; after a mode change the size it reports springs to the
// new layout's.
class IslandView : public QWidget {
  Q_OBJECT

 public:
  explicit IslandView(IslandController& island, QWidget* parent = nullptr);
  ~IslandView() override;

  // The size of the current layout, which the island's shown size springs toward.
  QSize sizeHint() const override;
  // The current layout, rebuilt now.
  void rebuild();

  // Translucent, with a shadow and mode changes that spring; or flat, with neither. The
  // platform's choice is the default.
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

  // Whether the shown size is still on its way to the layout's.
  bool moving() const { return frameToken_ != nullptr; }
  // A frame of a mode change's spring: about sixty a second, only while it moves.
  static constexpr std::chrono::milliseconds frameInterval{16};

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;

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
  void placeContent();
  // Shows the island at this size and reports it, so the panel follows.
  void showSize(QSize size);
  void springTo(QSize target);
  // One frame of the spring from now, on the model's clock.
  void nextFrame();
  void step();
  // Ends the spring where it was going.
  void settle();

  IslandController& island_;
  QPointer<QWidget> content_;
  // The layout's size; the shown size springs toward it after a mode change.
  QSize size_;
  bool rebuilding_ = false;
  bool again_ = false;
  // The size being reported is the view's own doing; nothing it shows changed.
  bool reporting_ = false;
  GlassVariant variant_;
  QPointer<DropShadow> shadow_;
  bool placing_ = false;
  IslandMode shownMode_;
  IslandSpring width_;
  IslandSpring height_;
  // The next frame of the spring waits on this; deleting it cancels the wait.
  QPointer<QObject> frameToken_;
};

}  // namespace qvn::app
