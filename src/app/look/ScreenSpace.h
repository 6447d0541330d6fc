#pragma once

#include "desktop/FocusedField.h"

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <vector>

class QScreen;

namespace qvn::app {

using desktop::ScreenRect;

// The one description of the screens that every floating window places itself in. Placement rules
// work in points with the origin at the bottom-left of the primary screen and y growing upwards;
// conversion to Qt's top-left virtual desktop happens only at the window, through these functions.
namespace ScreenSpace {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Screen {
  ScreenRect frame;
  ScreenRect visibleFrame;  // without panels and docks
  bool operator==(const Screen&) const = default;
};

// A point on the lower or left edge is inside; on the upper or right edge it is outside.
bool contains(const ScreenRect& rect, Point point);

ScreenRect fromQt(const QRectF& rect, const QRect& primaryGeometry);
QRectF toQt(const ScreenRect& rect, const QRect& primaryGeometry);
Point pointFromQt(const QPointF& point, const QRect& primaryGeometry);
std::vector<Screen> screensFromQt(const QList<QScreen*>& screens, const QRect& primaryGeometry);

// The running application's screens: the primary screen's geometry (empty without screens), and
// every screen described in the placement space.
QRect primaryGeometry();
std::vector<Screen> currentScreens();

}  // namespace ScreenSpace
}  // namespace qvn::app
