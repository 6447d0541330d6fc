#pragma once

#include "desktop/FocusedField.h"

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <cstddef>
#include <optional>
#include <vector>

class QScreen;

namespace qvn::app {

using desktop::ScreenRect;

// Where the bar goes and what it does when it loses the keyboard. The rules work in screen points
// with the origin at the bottom-left of the primary screen and y growing upwards; conversion to
// Qt's top-left space happens only at the window, through the functions at the end.
namespace BarPlacement {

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

inline constexpr double barWidth = 676;
inline constexpr double minHeight = 120;
// Share of the visible height between its top and the top of the bar.
inline constexpr double topShare = 0.22;
// A focus lost this soon after showing (seconds) is taken back.
inline constexpr double refocusWindow = 0.6;

// A point on the lower or left edge is inside; on the upper or right edge it is outside.
bool contains(const ScreenRect& rect, Point point);

// The first screen holding the point, else the main screen, else the first screen; none without
// screens.
std::optional<std::size_t> screenUnder(const std::vector<Screen>& screens, Point mouse,
                                       std::optional<std::size_t> mainScreen);

// The bar's frame for a presentation: centred on the visible area of the screen under the mouse,
// its top 22 % of the visible height below the visible top, never below the visible bottom.
// None without screens (the panel then stays where it is).
std::optional<ScreenRect> frame(const std::vector<Screen>& screens, Point mouse,
                                std::optional<std::size_t> mainScreen, double currentHeight);

enum class FocusLoss { takeFocusBack, hide, stay };
const char* toString(FocusLoss loss);

// What the bar does when another window takes the keyboard `secondsSinceShown` after it was shown.
FocusLoss onFocusLost(double secondsSinceShown, bool pinned, bool keepOpen, bool streaming);

// ---- the window boundary: Qt's virtual desktop (top-left origin, y downwards) ----
ScreenRect fromQt(const QRectF& rect, const QRect& primaryGeometry);
QRectF toQt(const ScreenRect& rect, const QRect& primaryGeometry);
Point pointFromQt(const QPointF& point, const QRect& primaryGeometry);
std::vector<Screen> screensFromQt(const QList<QScreen*>& screens, const QRect& primaryGeometry);

}  // namespace BarPlacement
}  // namespace qvn::app
