#include "app/bar/BarPlacement.h"

#include <QScreen>

#include <algorithm>

namespace qvn::app::BarPlacement {

bool contains(const ScreenRect& rect, Point point) {
  return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y &&
         point.y < rect.y + rect.height;
}

std::optional<std::size_t> screenUnder(const std::vector<Screen>& screens, Point mouse,
                                       std::optional<std::size_t> mainScreen) {
  for (std::size_t i = 0; i < screens.size(); ++i) {
    if (contains(screens[i].frame, mouse)) return i;
  }
  if (mainScreen && *mainScreen < screens.size()) return mainScreen;
  if (!screens.empty()) return 0;
  return std::nullopt;
}

std::optional<ScreenRect> frame(const std::vector<Screen>& screens, Point mouse,
                                std::optional<std::size_t> mainScreen, double currentHeight) {
  const auto index = screenUnder(screens, mouse, mainScreen);
  if (!index) return std::nullopt;
  const ScreenRect& visible = screens[*index].visibleFrame;
  const double height = std::max(minHeight, currentHeight);
  const double top = visible.y + visible.height;
  const double y = std::max(visible.y, top - topShare * visible.height - height);
  const double x = visible.x + visible.width / 2 - barWidth / 2;
  return ScreenRect{x, y, barWidth, height};
}

const char* toString(FocusLoss loss) {
  switch (loss) {
    case FocusLoss::takeFocusBack:
      return "takeFocusBack";
    case FocusLoss::hide:
      return "hide";
    case FocusLoss::stay:
      return "stay";
  }
  return "stay";
}

FocusLoss onFocusLost(double secondsSinceShown, bool pinned, bool keepOpen, bool streaming) {
  // A window that grabs the keyboard right after the hotkey (the application still handling the
  // key press) must not close the bar the person just asked for.
  if (secondsSinceShown <= refocusWindow) return FocusLoss::takeFocusBack;
  if (!pinned && !keepOpen && !streaming) return FocusLoss::hide;
  return FocusLoss::stay;
}

ScreenRect fromQt(const QRectF& rect, const QRect& primaryGeometry) {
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

}  // namespace qvn::app::BarPlacement
