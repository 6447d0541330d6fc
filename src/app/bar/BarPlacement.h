#pragma once

#include "app/look/ScreenSpace.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace qvn::app {

// Where the bar goes and what it does when it loses the keyboard. The rules work in screen points
// with the origin at the bottom-left of the primary screen and y growing upwards; conversion to
// Qt's top-left space happens only at the window, through the functions at the end.
namespace BarPlacement {

using ScreenSpace::Point;
using ScreenSpace::Screen;

inline constexpr double barWidth = 676;
inline constexpr double minHeight = 120;
// Share of the visible height between its top and the top of the bar.
inline constexpr double topShare = 0.22;
// A focus lost this soon after showing (seconds) is taken back.
inline constexpr double refocusWindow = 0.6;

using ScreenSpace::contains;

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

// The window boundary: Qt's virtual desktop (top-left origin, y downwards).
using ScreenSpace::fromQt;
using ScreenSpace::pointFromQt;
using ScreenSpace::screensFromQt;
using ScreenSpace::toQt;

}  // namespace BarPlacement
}  // namespace qvn::app
