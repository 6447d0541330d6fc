/*
 * Checks a widget's shadow three ways: by its pixels, by how often its picture is built and by
 * when it repaints. A Scene ties a caster to its shadow, and follow() runs after the caster's size
 * changes and before the shadow is drawn. The pixel test compares the shadow widget's output with
 * DropShadow::picture() made for the caster's full outline, so stretching must not show.
 */
#include "app/look/DropShadow.h"

#include "PaintCounter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

namespace qvn::app {
namespace {

QPainterPath rounded(const QRectF& rect, double radius) {
  QPainterPath path;
  // Half the shorter side is the most a corner can take: a radius of 12 on a rect 16 high becomes
  // 8.
  const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
  path.addRoundedRect(rect, r, r);
  return path;
}

// Square at the top, rounded at the bottom, as a shape that hangs from an edge.
QPainterPath hanging(const QRectF& rect, double radius) {
  QPainterPath whole;
  whole.addRect(rect);
  // Growing the rect upwards by the radius puts the top curves outside it, where the intersection
  // cuts them off. It also leaves room for the bottom ones: 60 by 30 with radius 24 grows to 54
  // high and keeps 24, where a height of 30 would cap it at 15.
  return rounded(rect.adjusted(0, -radius, 0, 0), radius).intersected(whole);
}

struct Scene {
  QWidget parent;
  QWidget* caster = nullptr;
  DropShadow* shadow = nullptr;
  DropShadow::Look look{QColor(0, 0, 0, 31), 14, QPointF(0, 6)};

  Scene(DropShadow::Shape shape, double corner) {
    parent.resize(900, 900);
    caster = new QWidget(&parent);
    caster->setGeometry(40, 40, 100, 100);
    shadow = new DropShadow(caster, std::move(shape), corner, [this] { return look; });
    shadow->follow();
  }

  void resize(QSize size) {
    caster->resize(size);
    shadow->follow();
  }

  QImage drawn() {
    QImage image(shadow->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Empty flags leave out the window background and child widgets that render() draws by
    // default, so the image holds only the shadow's own painting.
    shadow->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
  }
};

TEST(DropShadow, TheStretchedPictureIsTheShadowOfTheWholeCaster) {
  struct Case {
    const char* name;
    bool hangs;
    double corner;
    QSize size;
  };
  const Case cases[] = {
      {"smaller than the corners need", false, 12, {40, 30}},
      {"a card", false, 12, {620, 140}},
      {"a tall card", false, 12, {620, 740}},
      {"a narrow tall one", false, 12, {90, 500}},
      {"no corners", false, 0, {300, 200}},
      {"a hanging island", true, 24, {400, 90}},
      {"a small hanging island", true, 24, {60, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shape = [c](const QRectF& rect) {
      return c.hangs ? hanging(rect, c.corner) : rounded(rect, c.corner);
    };
    Scene scene(shape, c.corner);
    scene.resize(c.size);
    const QImage drawn = scene.drawn();
    QPoint origin;
    const QImage whole =
        DropShadow::picture(shape(QRectF(QPointF(0, 0), QSizeF(c.size))), scene.look, 1, &origin);
    ASSERT_EQ(origin, scene.caster->pos() - scene.shadow->pos());
    ASSERT_EQ(drawn.size(), whole.size());
    int worst = 0;
    // Two blank images would match as well, so at least one point must carry some shadow.
    bool shaded = false;
    for (int y = 0; y < whole.height(); ++y) {
      for (int x = 0; x < whole.width(); ++x) {
        const int a = qAlpha(drawn.pixel(x, y));
        const int b = qAlpha(whole.pixel(x, y));
        worst = std::max(worst, std::abs(a - b));
        shaded = shaded || b > 0;
      }
    }
    EXPECT_TRUE(shaded);
    EXPECT_LE(worst, 1) << "the most any point differs in strength";
  }
}

TEST(DropShadow, APictureIsMadeOncePerLookWhateverSizeTheCasterTakes) {
  Scene scene([](const QRectF& rect) { return rounded(rect, 12); }, 12);
  scene.parent.show();
  for (const QSize size : {QSize(620, 140), QSize(620, 160), QSize(620, 400), QSize(620, 740),
                           QSize(620, 180), QSize(300, 740)}) {
    scene.resize(size);
    scene.drawn();
  }
  EXPECT_EQ(scene.shadow->builds(), 1);

  scene.look.color = QColor(0, 0, 0, 90);
  // No follow() comes between the change and this drawing, so the new look has to be noticed while
  // painting.
  scene.drawn();
  EXPECT_EQ(scene.shadow->builds(), 2) << "a new look is a new picture";
}

TEST(DropShadow, ARepaintInsideTheCasterPaintsNothingOfTheShadow) {
  Scene scene([](const QRectF& rect) { return rounded(rect, 12); }, 12);
  scene.resize(QSize(620, 400));
  test::PaintCounter paints(scene.shadow);
  ASSERT_TRUE(test::showAndWaitForPaint(scene.parent, paints));

  scene.caster->repaint(QRect(20, 100, 500, 20));
  // Rows 12 to 387 of 400 lie between the 12-point corners, where the caster's shape spans its
  // full width.
  scene.caster->repaint(QRect(0, 12, 620, 376));
  EXPECT_EQ(paints.count, 0) << "a line on the caster, or all of it but its corners";

  scene.caster->repaint(QRect(0, 0, 10, 10));
  EXPECT_EQ(paints.count, 1) << "a corner shows the shadow around it";
}

}  // namespace
}  // namespace qvn::app
