#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <set>

#include "app/look/BrandMark.h"

namespace qvn::app {
namespace {

double distance(QPointF a, QPointF b) {
  return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Points along a path, including its ends.
std::vector<QPointF> samples(const QPainterPath& path, int count = 64) {
  std::vector<QPointF> points;
  for (int i = 0; i <= count; ++i) points.push_back(path.pointAtPercent(double(i) / count));
  return points;
}

QImage render(double size, bool mono, QColor foreground = Qt::black) {
  const int side = static_cast<int>(size);
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  BrandMark::paint(painter, size, mono, foreground);
  return image;
}

TEST(BrandMark, ShapesOnTheGridAt512) {
  const auto strokes = BrandMark::monoStrokes(512);
  ASSERT_EQ(strokes.size(), 5u);
  const double widths[] = {44, 40, 18, 18, 18};
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    EXPECT_DOUBLE_EQ(strokes[i].width, widths[i]) << "stroke " << i;
  }

  // The ring: on the circle of radius 176 around the centre everywhere, from 58° to 302° through
  // the bottom, the left and the top, open on the right.
  const QPainterPath& ring = strokes[0].path;
  for (const QPointF& point : samples(ring)) {
    EXPECT_NEAR(distance(point, {256, 256}), 176, 0.05);
    EXPECT_LT(point.x(), 256 + 176 * std::cos(58 * M_PI / 180) + 0.05);
  }
  const double rad = M_PI / 180;
  struct Along {
    double percent;
    QPointF expected;
  };
  for (const Along& along :
       {Along{0, {256 + 176 * std::cos(58 * rad), 256 + 176 * std::sin(58 * rad)}},
        Along{1, {256 + 176 * std::cos(302 * rad), 256 + 176 * std::sin(302 * rad)}},
        Along{0.5, {80, 256}}}) {
    const QPointF at = ring.pointAtPercent(along.percent);
    EXPECT_NEAR(at.x(), along.expected.x(), 0.05) << along.percent;
    EXPECT_NEAR(at.y(), along.expected.y(), 0.05) << along.percent;
  }
  // Through the bottom first: a quarter of the way along is below the centre.
  EXPECT_GT(ring.pointAtPercent(0.25).y(), 256);

  struct Ends {
    int stroke;
    QPointF from;
    QPointF to;
  };
  for (const Ends& ends : {Ends{1, {132, 256}, {200, 256}}, Ends{2, {200, 256}, {401.9, 157.6}},
                           Ends{3, {200, 256}, {432, 256}}, Ends{4, {200, 256}, {401.9, 354.4}}}) {
    const QPainterPath& path = strokes[ends.stroke].path;
    EXPECT_NEAR(distance(path.pointAtPercent(0), ends.from), 0, 1e-9) << ends.stroke;
    EXPECT_NEAR(distance(path.pointAtPercent(1), ends.to), 0, 1e-9) << ends.stroke;
  }
  // The branches bend away from the middle one: up for the upper, down for the lower.
  EXPECT_LT(strokes[2].path.pointAtPercent(0.5).y(), 256);
  EXPECT_GT(strokes[4].path.pointAtPercent(0.5).y(), 256);

  // The dots sit on the ring's centre line, inside its opening, and the middle dot is where the
  // circle crosses the horizontal.
  const auto fills = BrandMark::monoFills(512);
  ASSERT_EQ(fills.size(), 3u);
  for (std::size_t i = 0; i < fills.size(); ++i) {
    const QRectF box = fills[i].boundingRect();
    EXPECT_NEAR(box.width(), 60, 1e-9);
    EXPECT_NEAR(distance(box.center(), BrandMark::dots[i].center), 0, 1e-9);
    EXPECT_NEAR(distance(BrandMark::dots[i].center, {256, 256}), 176, 0.02);
  }
  EXPECT_EQ(BrandMark::dots[1].center, QPointF(432, 256));
}

TEST(BrandMark, EverythingHalvesAt256) {
  const auto big = BrandMark::monoStrokes(512);
  const auto small = BrandMark::monoStrokes(256);
  ASSERT_EQ(big.size(), small.size());
  for (std::size_t i = 0; i < big.size(); ++i) {
    EXPECT_DOUBLE_EQ(small[i].width * 2, big[i].width);
    ASSERT_EQ(small[i].path.elementCount(), big[i].path.elementCount());
    for (int e = 0; e < big[i].path.elementCount(); ++e) {
      const QPointF a = big[i].path.elementAt(e);
      const QPointF b = small[i].path.elementAt(e);
      EXPECT_NEAR(a.x(), 2 * b.x(), 1e-9);
      EXPECT_NEAR(a.y(), 2 * b.y(), 1e-9);
    }
  }
  const auto bigFills = BrandMark::monoFills(512);
  const auto smallFills = BrandMark::monoFills(256);
  for (std::size_t i = 0; i < bigFills.size(); ++i) {
    const QRectF a = bigFills[i].boundingRect();
    const QRectF b = smallFills[i].boundingRect();
    EXPECT_NEAR(a.width(), 2 * b.width(), 1e-9);
    EXPECT_NEAR(a.center().x(), 2 * b.center().x(), 1e-9);
    EXPECT_NEAR(a.center().y(), 2 * b.center().y(), 1e-9);
  }
}

TEST(BrandMark, TheColouredMarkUsesItsOwnColours) {
  struct Sample {
    double size;
    QPointF at;  // grid units
    QColor expected;
  };
  for (const Sample& sample :
       {Sample{512, {401.9, 157.6}, BrandMark::teal}, Sample{512, {432, 256}, BrandMark::blue},
        Sample{512, {401.9, 354.4}, BrandMark::violet}, Sample{256, {432, 256}, BrandMark::blue}}) {
    // The foreground colour is ignored.
    const QImage image = render(sample.size, false, Qt::red);
    const QPointF pixel = sample.at * (sample.size / 512);
    const QColor seen = image.pixelColor(pixel.toPoint());
    EXPECT_EQ(seen.rgb(), sample.expected.rgb()) << sample.size << " " << sample.at.x();
  }
  // The halo: a light disc of the dot's colour just outside the dot, beyond the ring.
  const QImage image = render(512, false);
  const QColor halo = image.pixelColor(QPoint(432 + 35, 256));
  EXPECT_GT(halo.alpha(), 20);
  EXPECT_LT(halo.alpha(), 80);
  // The ring runs from blue at the top left towards violet at the bottom right.
  const QColor top = image.pixelColor(QPoint(256, 80));
  const QColor bottom = image.pixelColor(QPoint(256, 432));
  EXPECT_GT(bottom.red(), top.red());
  EXPECT_LT(bottom.green(), top.green());
  // Nothing is drawn at the centre or in the corners.
  for (const QPoint empty : {QPoint(256, 200), QPoint(2, 2), QPoint(509, 509)}) {
    EXPECT_EQ(image.pixelColor(empty).alpha(), 0);
  }
}

TEST(BrandMark, TheOneColourMarkUsesOneColour) {
  for (const QColor color : {QColor(Qt::red), QColor(30, 200, 90), QColor(Qt::white)}) {
    for (const double size : {512.0, 256.0, 18.0}) {
      const QImage image = render(size, true, color);
      int drawn = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          const QRgb pixel = image.pixel(x, y);  // premultiplied
          const int alpha = qAlpha(pixel);
          if (alpha == 0) continue;
          ++drawn;
          // Premultiplied: each channel is the colour's channel scaled by the coverage.
          ASSERT_NEAR(qRed(pixel), color.red() * alpha / 255.0, 1.5) << x << "," << y;
          ASSERT_NEAR(qGreen(pixel), color.green() * alpha / 255.0, 1.5) << x << "," << y;
          ASSERT_NEAR(qBlue(pixel), color.blue() * alpha / 255.0, 1.5) << x << "," << y;
        }
      }
      EXPECT_GT(drawn, 0) << size;
    }
  }
}

TEST(BrandMark, TheTrayImage) {
  const QImage image = BrandMark::menuBarImage(18);
  EXPECT_EQ(image.size(), QSize(20, 20));
  std::set<QRgb> colours;
  int topRow = 20;
  int leftColumn = 20;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qAlpha(pixel) == 0) continue;
      colours.insert(pixel & 0xFFFFFF);
      topRow = std::min(topRow, y);
      leftColumn = std::min(leftColumn, x);
    }
  }
  // Black only, so the tray's colour can be put on it; the mark starts one point in.
  EXPECT_EQ(colours, std::set<QRgb>{0});
  EXPECT_GE(topRow, 1);
  EXPECT_GE(leftColumn, 1);

  const QImage sharp = BrandMark::menuBarImage(18, 2);
  EXPECT_EQ(sharp.size(), QSize(40, 40));
  EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(20, 20));

  // Tinted: the same coverage in the tray's colour.
  const QColor tray(200, 180, 20);
  const QImage tinted = BrandMark::tinted(image, tray);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const int alpha = qAlpha(image.pixel(x, y));
      EXPECT_EQ(qAlpha(tinted.pixel(x, y)), alpha);
      if (alpha == 255) {
        EXPECT_EQ(tinted.pixelColor(x, y).rgb(), tray.rgb());
      }
    }
  }
}

TEST(BrandMark, TheTrayDrawingNeedsAPainterThatPaints) {
  EXPECT_FALSE(BrandMark::drawMenuBarImage(nullptr, 18));
  QPainter idle;  // not begun on any device
  EXPECT_FALSE(BrandMark::drawMenuBarImage(&idle, 18));
  QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  EXPECT_TRUE(BrandMark::drawMenuBarImage(&painter, 18));
}

TEST(BrandMark, TheWidgetTakesItsSizeAndFollowsItsForeground) {
  for (const double size : {18.0, 64.0, 256.0}) {
    BrandMark mark(size, true);
    EXPECT_EQ(mark.size(), size);
    EXPECT_EQ(mark.QWidget::size(), QSize(int(size), int(size)));
    EXPECT_EQ(mark.minimumSize(), mark.maximumSize());
  }
  BrandMark mark(64, true);
  QPalette palette = mark.palette();
  palette.setColor(QPalette::WindowText, QColor(10, 120, 250));
  mark.setPalette(palette);
  const QImage image = mark.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const QPointF dot = BrandMark::dots[1].center * (64.0 / 512);
  EXPECT_EQ(image.pixelColor(dot.toPoint()).rgb(), QColor(10, 120, 250).rgb());

  BrandMark broken(std::nan(""), false);
  EXPECT_EQ(broken.QWidget::size(), QSize(0, 0));
}

}  // namespace
}  // namespace qvn::app
