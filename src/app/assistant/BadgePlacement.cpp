#include "app/assistant/BadgePlacement.h"

#include <algorithm>
#include <cmath>

namespace qvn::app::BadgePlacement {
namespace {

bool intersects(const ScreenRect& a, const ScreenRect& b) {
  // Rectangles that only touch along an edge do not overlap; a field reported with no size still
  // lies on the screen around its position.
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

std::optional<std::size_t> screenFor(const std::vector<Screen>& screens, const ScreenRect& anchor,
                                     std::optional<std::size_t> mainScreen) {
  for (std::size_t i = 0; i < screens.size(); ++i) {
    if (intersects(screens[i].frame, anchor)) return i;
  }
  if (mainScreen && *mainScreen < screens.size()) return mainScreen;
  if (!screens.empty()) return 0;
  return std::nullopt;
}

std::optional<ScreenRect> frame(const std::vector<Screen>& screens, const ScreenRect& anchor,
                                Size size, std::optional<std::size_t> mainScreen) {
  const auto index = screenFor(screens, anchor, mainScreen);
  if (!index) return std::nullopt;
  const ScreenRect& visible = screens[*index].visibleFrame;
  const double visibleMaxX = visible.x + visible.width;
  const double visibleMaxY = visible.y + visible.height;
  const double x = std::min(visibleMaxX - size.width - margin,
                            std::max(anchor.x + anchor.width - size.width, visible.x + margin));
  double y = anchor.y - size.height - margin;
  if (y < visible.y) y = anchor.y + anchor.height + margin;
  if (y + size.height > visibleMaxY) y = visibleMaxY - size.height;
  return ScreenRect{x, y, size.width, size.height};
}

std::optional<Size> resized(Size current, Size measured) {
  // NaN fails every comparison below, so it is refused here with the empty sizes.
  if (!(measured.width > 0) || !(measured.height > 0)) return std::nullopt;
  if (!std::isfinite(measured.width) || !std::isfinite(measured.height)) return std::nullopt;
  if (std::abs(measured.width - current.width) <= sizeTolerance &&
      std::abs(measured.height - current.height) <= sizeTolerance) {
    return std::nullopt;
  }
  return Size{std::ceil(measured.width), std::ceil(measured.height)};
}

}  // namespace qvn::app::BadgePlacement
