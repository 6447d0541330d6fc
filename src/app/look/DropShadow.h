#pragma once

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QMargins>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <functional>

namespace qvn::app {

// A soft shadow under a widget (its caster), drawn from a picture that is made again only when
// the caster's corners or the shadow's look change. Drawing a shadow as an effect over the
// caster would render and blur the caster with all its children again for every repaint of any
// of them (a caret's blink included).
class DropShadow : public QWidget {
  Q_OBJECT

 public:
  struct Look {
    QColor color;
    double blur = 0;
    QPointF offset;
    bool operator==(const Look&) const = default;
  };

  // The caster's outline for a rectangle of the caster's size, in the caster's own coordinates.
  using Shape = std::function<QPainterPath(const QRectF&)>;

  // The room the shadow takes beyond its caster on each side.
  static QMargins reach(const Look& look);

  // Where a shape drawn in `rect` with curves only within `corner` of its corners is surely
  // solid: the rectangle less its corners, and less `edge` along every side.
  static QRegion solidCore(const QRect& rect, double corner, int edge = 0);

  // The shadow of `outline` as one picture at `ratio` device pixels a point: blurred, tinted and
  // cut away under the outline. `origin` receives where the outline's (0, 0) lies in it.
  static QImage picture(const QPainterPath& outline, const Look& look, qreal ratio,
                        QPoint* origin = nullptr);

  // `shape` draws the caster at any size; its curves lie within `corner` points of the
  // rectangle's corners and its sides are straight between them, so the picture of a small
  // caster, its straight middle stretched, is the shadow of every larger one: a caster that grows
  // line by line never has its shadow made again. The shadow lives in the caster's parent, as a
  // sibling; follow() keeps it there.
  DropShadow(QWidget* caster, Shape shape, double corner, std::function<Look()> look);

  // Lays the shadow around its caster, under it, shown while the caster is.
  void follow();
  // Whether an event the caster receives moves, shows, hides or restacks it, so that the shadow
  // must follow.
  static bool movesCaster(QEvent::Type type);

  // How many times the picture was made.
  int builds() const { return builds_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Key {
    QPainterPath outline;
    Look look;
    qreal ratio = 1;
    bool operator==(const Key&) const = default;
  };

  // How far from each edge the middle that is stretched begins.
  int stretchFrom(const Look& look) const;
  // The caster's size the picture is made for: the caster's own, or the smallest that shows
  // every corner whole, whichever is less.
  QSize coreSize(const Look& look) const;

  QPointer<QWidget> caster_;
  Shape shape_;
  double corner_;
  std::function<Look()> look_;
  QImage image_;
  // Where the outline's origin lies in the picture.
  QPoint origin_;
  Key key_;
  int builds_ = 0;
};

}  // namespace qvn::app
