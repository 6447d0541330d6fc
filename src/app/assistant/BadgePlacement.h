#pragma once

#include "app/look/ScreenSpace.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace qvn::app {

// Where the badge sits beside the watched field, in screen points with the origin at the
// bottom-left of the primary screen and y growing upwards (the space field frames come in).
namespace BadgePlacement {

using ScreenSpace::Screen;

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

// The badge before its content has been measured: a bare pill.
inline constexpr Size initialSize{44, 28};
// Gap between the badge and the field, and between the badge and the visible frame's side edges.
inline constexpr double margin = 4;
// A measured size closer than this to the current one is the same size.
inline constexpr double sizeTolerance = 0.5;

// The first screen whose frame overlaps `anchor`, else the main screen, else the first screen;
// none without screens.
std::optional<std::size_t> screenFor(const std::vector<Screen>& screens, const ScreenRect& anchor,
                                     std::optional<std::size_t> mainScreen);

// The badge's frame: right edges aligned with the field, kept 4 points inside the visible frame's
// sides (the right-hand limit wins when both cannot hold), hanging 4 points below the field, or
// 4 points above it when below would leave the visible frame, and never above the visible top.
// None without screens.
std::optional<ScreenRect> frame(const std::vector<Screen>& screens, const ScreenRect& anchor,
                                Size size, std::optional<std::size_t> mainScreen);

// The size to take for a measurement, or none when it is to be ignored: empty measurements and
// ones within the tolerance of `current` in both directions. Kept sizes are whole points, rounded
// up.
std::optional<Size> resized(Size current, Size measured);

}  // namespace BadgePlacement
}  // namespace qvn::app
