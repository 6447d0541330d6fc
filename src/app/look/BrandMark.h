#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QWidget>

#include <array>
#include <utility>
#include <vector>

class QPainter;

namespace qvn::app {

// The product mark, drawn in code: an open ring with a short stem inside that forks into three
// branches, each ending in a dot in the ring's opening. It is designed on a 512-unit grid (origin
// top-left, y down) and drawn at any size, in its colours or in one colour. As a widget it takes
// exactly size × size and, in one colour, paints in its palette's text colour.
class BrandMark : public QWidget {
 public:
  static constexpr double grid = 512;

  struct Dot {
    QPointF center;  // grid units
    QColor color;
  };
  // A stroke of the one-colour mark: its path and line width, already scaled.
  struct Stroke {
    QPainterPath path;
    double width = 0;
  };

  static const QColor teal;
  static const QColor blue;
  static const QColor violet;
  static const QColor routeStart;
  static const std::array<Dot, 3> dots;

  BrandMark(double size, bool mono, QWidget* parent = nullptr);

  double size() const { return size_; }
  bool mono() const { return mono_; }

  // The five strokes (ring, stem, upper, middle and lower branch) for a mark of `size`, in
  // drawing order, and the three dot discs in the order of `dots`.
  static std::vector<Stroke> monoStrokes(double size);
  static std::vector<QPainterPath> monoFills(double size);

  // Draws the mark with its top-left corner at the painter's origin.
  static void paint(QPainter& painter, double size, bool mono, const QColor& foreground);

  // Draws the one-colour mark in black, one unit in from the top and left edges, as the tray
  // image of a `points` mark. False, with nothing drawn, when the painter is not painting.
  static bool drawMenuBarImage(QPainter* painter, double points);
  // The application's icon: the mark in its colours on a transparent square, at the sizes
  // window managers, task bars and the About tab ask for.
  static QIcon applicationIcon();
  // The tray image: points + 2 square (20 × 20 for 18), black on transparent, at this pixel ratio.
  static QImage menuBarImage(double points, double devicePixelRatio = 1);
  // The same image with every drawn pixel in `color`, keeping its coverage: how the tray's own
  // colour is put on the black template.
  static QImage tinted(const QImage& image, const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double size_;
  bool mono_;
};

}  // namespace qvn::app
