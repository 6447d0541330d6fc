/*
 * Converts between Qt's coordinates, where y grows downwards, and the placement space, where y
 * grows upwards from the bottom-left of the primary screen. The conversions take the primary
 * geometry as an argument, and both directions must be given the same one to undo each other;
 * currentScreens() supplies the running application's.
 */
#include "app/look/ScreenSpace.h"

#include <QGuiApplication>
#include <QScreen>

namespace qvn::app::ScreenSpace {

bool contains(const ScreenRect& rect, Point point) {
  return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y &&
         point.y < rect.y + rect.height;
}

ScreenRect fromQt(const QRectF& rect, const QRect& primaryGeometry) {
  // A rectangle's origin moves from its top edge to its bottom one: on a 1080 high primary screen
  // at 0, y 100 with height 200 becomes 1080 - 100 - 200 = 780.
  const double bottom = primaryGeometry.y() + primaryGeometry.height();
  return ScreenRect{rect.x() - primaryGeometry.x(), bottom - rect.y() - rect.height(), rect.width(),
                    rect.height()};
}

QRectF toQt(const ScreenRect& rect, const QRect& primaryGeometry) {
  const double bottom = primaryGeometry.y() + primaryGeometry.height();
  return QRectF(rect.x + primaryGeometry.x(), bottom - rect.y - rect.height, rect.width,
                rect.height);
}

Point pointFromQt(const QPointF& point, const QRect& primaryGeometry) {
  // A cursor position names a pixel; its centre keeps the top row of a screen on that screen
  // once y is flipped.
  const double bottom = primaryGeometry.y() + primaryGeometry.height();
  // With the same screen, row 0 becomes 1079.5, which contains() accepts; without the half it
  // would be 1080, on the excluded upper edge.
  return Point{point.x() + 0.5 - primaryGeometry.x(), bottom - (point.y() + 0.5)};
}

std::vector<Screen> screensFromQt(const QList<QScreen*>& screens, const QRect& primaryGeometry) {
  std::vector<Screen> result;
  for (const QScreen* screen : screens) {
    if (screen == nullptr) continue;
    result.push_back({fromQt(QRectF(screen->geometry()), primaryGeometry),
                      fromQt(QRectF(screen->availableGeometry()), primaryGeometry)});
  }
  return result;
}

QRect primaryGeometry() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->geometry() : QRect();
}

std::vector<Screen> currentScreens() {
  return screensFromQt(QGuiApplication::screens(), primaryGeometry());
}

}  // namespace qvn::app::ScreenSpace
