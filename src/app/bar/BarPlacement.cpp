/*
 * Computes where the bar goes and how it reacts to losing the keyboard, as pure functions of their
 * arguments, so the rules run without a window or a display. Choosing a screen comes first and the
 * frame is derived from it; the focus rule stands apart and its cases are tested in order.
 */
#include "app/bar/BarPlacement.h"

#include <algorithm>

namespace qvn::app::BarPlacement {

std::optional<std::size_t> screenUnder(const std::vector<Screen>& screens, Point mouse,
                                       std::optional<std::size_t> mainScreen) {
  for (std::size_t i = 0; i < screens.size(); ++i) {
    if (contains(screens[i].frame, mouse)) return i;
  }
  // The main screen's index is checked against the list, so a stale one falls through to the first
  // screen.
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
  // On a visible area from 0 to 1000, a bar 200 high gets y = 1000 - 220 - 200 = 580; on one only
  // 140 high, a bar of 120 would land at -10.8 and is lifted to 0.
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
  // Being pinned, kept open or streaming is each enough to keep the bar.
  if (!pinned && !keepOpen && !streaming) return FocusLoss::hide;
  return FocusLoss::stay;
}

}  // namespace qvn::app::BarPlacement
