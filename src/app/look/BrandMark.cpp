/*
 * Scales one set of shapes from a 512-unit grid by size / 512 and paints them in colours or in a
 * single colour. The widget, the tray image and the application icon all draw through paint(),
 * which takes its shapes from monoStrokes() and monoFills() in both modes, so a change to the
 * geometry reaches every one of them. The colour mode pairs those shapes with brushes and dot
 * colours by index, so their order matters.
 */
#include "app/look/BrandMark.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace qvn::app {

namespace {

// paint() starts the branch gradients at this same point as a fraction of the side, 200 / 512 =
// 0.390625, so the two must move together.
constexpr QPointF fork{200, 256};
constexpr QPointF ringCenter{256, 256};
constexpr double ringRadius = 176;
constexpr double dotRadius = 30;
constexpr double haloRadius = 39;

// Widget sides are whole pixels; a size that is not a finite positive number draws nothing.
int pixels(double size) {
  // Tested before rounding, because lround has no usable result for NaN or infinity. A size such
  // as 0.4 passes the test but still rounds to 0.
  if (!std::isfinite(size) || size <= 0) return 0;
  return static_cast<int>(std::lround(std::min(size, 100000.0)));
}

QPainterPath ringPath(double s) {
  const QRectF box((ringCenter.x() - ringRadius) * s, (ringCenter.y() - ringRadius) * s,
                   2 * ringRadius * s, 2 * ringRadius * s);
  // The mark's angles grow towards y down, Qt's towards y up: 58° to 302° clockwise on screen is
  // -58° with a sweep of -244° here, leaving the opening on the right.
  QPainterPath path;
  // Puts the path's start on the arc; without it arcTo would first draw a line from the origin.
  path.arcMoveTo(box, -58);
  path.arcTo(box, -58, -244);
  return path;
}

QPainterPath line(QPointF from, QPointF to, double s) {
  QPainterPath path(from * s);
  path.lineTo(to * s);
  return path;
}

// The callers give a first control point at the fork's own height, so the curve leaves level with
// the stem before it bends towards its dot.
QPainterPath branch(QPointF control1, QPointF control2, QPointF end, double s) {
  QPainterPath path(fork * s);
  path.cubicTo(control1 * s, control2 * s, end * s);
  return path;
}

QPainterPath disc(QPointF center, double radius, double s) {
  QPainterPath path;
  path.addEllipse(center * s, radius * s, radius * s);
  return path;
}

// End points are fractions of the side: 0.84375 in a mark of 64 lands on 54.
QLinearGradient gradient(QPointF startUnit, QPointF endUnit, const QColor& from, const QColor& to,
                         double size) {
  QLinearGradient paint(startUnit * size, endUnit * size);
  paint.setColorAt(0, from);
  paint.setColorAt(1, to);
  return paint;
}

QPen strokePen(const QBrush& brush, double width) {
  QPen pen(brush, width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  return pen;
}

}  // namespace

const QColor BrandMark::teal = QColor(13, 148, 136);
const QColor BrandMark::blue = QColor(37, 99, 235);
const QColor BrandMark::violet = QColor(124, 58, 237);
const QColor BrandMark::routeStart = QColor(59, 130, 246);
const std::array<BrandMark::Dot, 3> BrandMark::dots = {{
    {QPointF(401.9, 157.6), QColor(13, 148, 136)},
    {QPointF(432, 256), QColor(37, 99, 235)},
    {QPointF(401.9, 354.4), QColor(124, 58, 237)},
}};

BrandMark::BrandMark(double size, bool mono, QWidget* parent)
    : QWidget(parent), size_(size), mono_(mono) {
  setFixedSize(pixels(size), pixels(size));
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
}

std::vector<BrandMark::Stroke> BrandMark::monoStrokes(double size) {
  // For a mark of 18, s is about 0.035 and the ring's line of 44 grid units comes out about 1.5
  // wide.
  const double s = size / grid;
  return {
      {ringPath(s), 44 * s},
      {line({132, 256}, fork, s), 40 * s},
      {branch({276, 256}, {336, 190}, dots[0].center, s), 18 * s},
      {line(fork, dots[1].center, s), 18 * s},
      {branch({276, 256}, {336, 322}, dots[2].center, s), 18 * s},
  };
}

std::vector<QPainterPath> BrandMark::monoFills(double size) {
  const double s = size / grid;
  std::vector<QPainterPath> fills;
  for (const Dot& dot : dots) fills.push_back(disc(dot.center, dotRadius, s));
  return fills;
}

void BrandMark::paint(QPainter& painter, double size, bool mono, const QColor& foreground) {
  if (pixels(size) == 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const auto strokes = monoStrokes(size);
  const auto fills = monoFills(size);
  if (mono) {
    for (const Stroke& stroke : strokes) {
      painter.strokePath(stroke.path, strokePen(foreground, stroke.width));
    }
    for (const QPainterPath& fill : fills) painter.fillPath(fill, foreground);
    painter.restore();
    return;
  }

  const QLinearGradient ring =
      gradient({0.3515625, 0.15625}, {0.6484375, 0.84375}, blue, violet, size);
  const QPointF branchStart(0.390625, 0.5);
  // One brush for each stroke, in the order monoStrokes() returns them; the loop below runs over
  // the strokes, so a sixth stroke needs a sixth brush here.
  const QBrush paints[5] = {
      ring,
      ring,
      gradient(branchStart, {0.7849609375, 0.3078125}, routeStart, teal, size),
      gradient(branchStart, {0.84375, 0.5}, routeStart, blue, size),
      gradient(branchStart, {0.7849609375, 0.6921875}, routeStart, violet, size),
  };
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    painter.strokePath(strokes[i].path, strokePen(paints[i], strokes[i].width));
  }
  const double s = size / grid;
  for (std::size_t i = 0; i < dots.size(); ++i) {
    // The halo goes down before its dot: at 39 units against 30, a faint rim of 9 units stays
    // visible around the solid disc.
    QColor halo = dots[i].color;
    halo.setAlphaF(0.18f);
    painter.fillPath(disc(dots[i].center, haloRadius, s), halo);
    painter.fillPath(fills[i], dots[i].color);
  }
  painter.restore();
}

bool BrandMark::drawMenuBarImage(QPainter* painter, double points) {
  if (painter == nullptr || !painter->isActive()) return false;
  painter->save();
  painter->translate(1, 1);
  paint(*painter, points, true, Qt::black);
  painter->restore();
  return true;
}

QIcon BrandMark::applicationIcon() {
  QIcon icon;
  for (const int side : {16, 22, 24, 32, 48, 56, 64, 128, 256}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, side, false, Qt::black);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QImage BrandMark::menuBarImage(double points, double devicePixelRatio) {
  const double ratio = std::isfinite(devicePixelRatio) && devicePixelRatio > 0
                           ? std::min(devicePixelRatio, 8.0)
                           : 1.0;
  // For 18 points at a ratio of 2 this is (18 + 2) * 2 = 40 pixels, while the painter still works
  // in 20 units because the image carries the ratio.
  const int side = pixels((points + 2) * ratio);
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  drawMenuBarImage(&painter, points);
  return image;
}

QImage BrandMark::tinted(const QImage& image, const QColor& color) {
  QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&result);
  // SourceIn keeps the image's alpha and replaces its colour, so a half-covered edge pixel becomes
  // the new colour at half strength.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(QRectF(QPointF(0, 0), result.deviceIndependentSize()), color);
  return result;
}

void BrandMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, size_, mono_, palette().color(foregroundRole()));
}

}  // namespace qvn::app
