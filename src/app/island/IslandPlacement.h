#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "app/look/ScreenSpace.h"

namespace qvn::app {

// Where the island sits and how large it is. The rules work in the shared placement space (points,
// origin at the bottom-left of the primary screen, y upwards); the window converts at its edge.
namespace IslandPlacement {

using ScreenSpace::Point;
using ScreenSpace::Screen;

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

// The block the folded island covers where a screen has no notch, and the view's size before it
// first reports one.
inline constexpr Size noNotch{160, 10};
inline constexpr Size initialSize{200, 32};
// The pointer this close around the island counts as over it.
inline constexpr double hoverMargin = 2;

// A notch measured from the areas beside it: the gap between the area left of it and the area
// right of it, as high as the top inset. None unless the inset is positive and both areas exist.
std::optional<Size> notchFrom(double topInset, const std::optional<ScreenRect>& leftArea,
                              const std::optional<ScreenRect>& rightArea);

// The screen that carries the island: the primary one, else the first; none without screens.
std::optional<std::size_t> screenFor(const std::vector<Screen>& screens,
                                     std::optional<std::size_t> primary);

// The island's frame on a screen: as large as the view and at least as large as the notch (each
// side on its own), centred. With a notch its top lies on the screen's top edge; without one it
// lies on the top of the work area, so a panel along the top never covers it.
ScreenRect frame(const Screen& screen, Size island, const std::optional<Size>& notch);

// The same on the screen chosen by screenFor(); none without screens (the window then stays).
std::optional<ScreenRect> frame(const std::vector<Screen>& screens,
                                std::optional<std::size_t> primary, Size island,
                                const std::optional<Size>& notch = std::nullopt);

// The size to store after the view measured itself: none when either side is not positive or
// when both differ by at most half a point from the stored size; else the measurement rounded up
// to whole points.
std::optional<Size> reportedSize(Size stored, Size measured);

// Whether the pointer is over the island's frame or within the margin around it.
bool pointerOver(const ScreenRect& frame, Point pointer);

}  // namespace IslandPlacement
}  // namespace qvn::app
