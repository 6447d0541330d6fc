/*
 * Works out, from plain numbers, which screen a small top-centred panel goes on, how large its
 * frame is and whether the pointer is over it. The functions keep no state: the caller holds the
 * stored size and passes the optional notch along. The overload of frame() taking a list of
 * screens picks one through screenFor() and hands over to the single-screen overload.
 */
#include "app/island/IslandPlacement.h"

#include <algorithm>
#include <cmath>

namespace qvn::app::IslandPlacement {

std::optional<Size> notchFrom(double topInset, const std::optional<ScreenRect>& leftArea,
                              const std::optional<ScreenRect>& rightArea) {
  // Written as a negation so that a NaN inset is turned away too; `topInset <= 0` would let it
  // through.
  if (!(topInset > 0) || !leftArea || !rightArea) return std::nullopt;
  return Size{rightArea->x - (leftArea->x + leftArea->width), topInset};
}

std::optional<std::size_t> screenFor(const std::vector<Screen>& screens,
                                     std::optional<std::size_t> primary) {
  if (screens.empty()) return std::nullopt;
  // A primary index past the end falls back to 0, so a returned index is valid for this same list.
  if (primary && *primary < screens.size()) return primary;
  return 0;
}

ScreenRect frame(const Screen& screen, Size island, const std::optional<Size>& notch) {
  const Size block = notch.value_or(noNotch);
  const double width = std::max(island.width, block.width);
  const double height = std::max(island.height, block.height);
  const ScreenRect& area = notch ? screen.frame : screen.visibleFrame;
  const double midX = area.x + area.width / 2;
  // With y upwards the top edge is y + height, and the origin lies one panel height below it. An
  // area at 0,0 of 1440 by 900 and an island of 200 by 32 without a notch give x 620, y 868.
  const double top = area.y + area.height;
  return ScreenRect{midX - width / 2, top - height, width, height};
}

std::optional<ScreenRect> frame(const std::vector<Screen>& screens,
                                std::optional<std::size_t> primary, Size island,
                                const std::optional<Size>& notch) {
  const auto index = screenFor(screens, primary);
  if (!index) return std::nullopt;
  return frame(screens[*index], island, notch);
}

std::optional<Size> reportedSize(Size stored, Size measured) {
  if (!(measured.width > 0) || !(measured.height > 0)) return std::nullopt;
  // Both sides must be close for the report to be dropped. Against a stored 200 by 32, a measured
  // 200.4 by 32 is ignored, while 200.6 by 32 gives 201 by 32.
  if (std::abs(measured.width - stored.width) <= 0.5 &&
      std::abs(measured.height - stored.height) <= 0.5) {
    return std::nullopt;
  }
  return Size{std::ceil(measured.width), std::ceil(measured.height)};
}

bool pointerOver(const ScreenRect& frame, Point pointer) {
  const ScreenRect grown{frame.x - hoverMargin, frame.y - hoverMargin,
                         frame.width + 2 * hoverMargin, frame.height + 2 * hoverMargin};
  // The grown frame's far edges count as inside too: the margin is a closed band.
  return pointer.x >= grown.x && pointer.x <= grown.x + grown.width && pointer.y >= grown.y &&
         pointer.y <= grown.y + grown.height;
}

}  // namespace qvn::app::IslandPlacement
