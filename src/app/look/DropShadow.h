#pragma once

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QMargins>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace qvn::app {

// A soft shadow under a widget (its caster), drawn from a picture that is made again only when
// the caster's outline or the shadow's look changes. Drawing a shadow as an effect over the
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

  // The room the shadow takes beyond its caster on each side.
  static QMargins reach(const Look& look);

  // `outline` gives the caster's shape in the caster's own coordinates. The shadow lives in the
  // caster's parent, as a sibling; follow() keeps it there.
  DropShadow(QWidget* caster, std::function<QPainterPath()> outline, std::function<Look()> look);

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

  void build(const Key& key);

  QPointer<QWidget> caster_;
  std::function<QPainterPath()> outline_;
  std::function<Look()> look_;
  QImage image_;
  // Where the outline's origin lies in the picture.
  QPoint origin_;
  Key key_;
  int builds_ = 0;
};

}  // namespace qvn::app
