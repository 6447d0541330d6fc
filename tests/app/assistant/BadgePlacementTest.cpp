/*
 * Checks where the badge lands beside a text field and when a newly measured badge size counts as
 * a change. Table rows hand BadgePlacement::frame a list of screens, a field rectangle and a badge
 * size and compare the exact frame, while smaller tests cover the choice of screen and the
 * rounding of sizes. The y axis grows upward, so "below the field" means a smaller y and the panel
 * cuts off the high end of the primary screen.
 */
#include "app/assistant/BadgePlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qvn::app {
namespace {

using BadgePlacement::Screen;
using BadgePlacement::Size;

// The primary screen: 1440 × 900 with 25 points of panel along its top.
const Screen primary{{0, 0, 1440, 900}, {0, 0, 1440, 875}};
// A larger screen to the right of it, its dock along the bottom.
const Screen right{{1440, 0, 1920, 1080}, {1440, 40, 1920, 1040}};

// Here main is an index into screens, consulted when the anchor lies on none of them; nullopt
// stands for no known main screen.
struct Case {
  std::string name;
  std::vector<Screen> screens;
  std::optional<std::size_t> main;
  ScreenRect anchor;
  Size size;
  ScreenRect expected;
};

// The badge hangs 4 points below the field with right edges aligned: x = 100 + 300 - 44 = 356, y =
// 400 - 4 - 28 = 368. A y under the visible bottom sends it above instead, 10 + 30 + 4 = 44, and
// the top then caps it at 875 - 28 = 847. Sideways it keeps 4 points inside, so 1556 becomes 1440
// - 44 - 4 = 1392. In a frame 40 wide the two limits cross, and the right one gives 40 - 44 - 4 =
// -8.
TEST(BadgePlacement, FramesBesideTheField) {
  const Size pill{44, 28};
  const std::vector<Case> cases = {
      {"below the field, right edges aligned",
       {primary},
       0,
       {100, 400, 300, 30},
       pill,
       {356, 368, 44, 28}},
      {"a card wider than the field keeps its right edge on the field's",
       {primary},
       0,
       {600, 400, 200, 30},
       {372, 200},
       {428, 196, 372, 200}},
      {"near the bottom: above the field",
       {primary},
       0,
       {100, 10, 300, 30},
       pill,
       {356, 44, 44, 28}},
      {"exactly fitting below stays below",
       {primary},
       0,
       {100, 32, 300, 30},
       pill,
       {356, 0, 44, 28}},
      {"taller than the visible frame: flush with the visible top",
       {primary},
       0,
       {100, -10, 300, 1000},
       pill,
       {356, 847, 44, 28}},
      {"a field under the top panel: pulled down to the visible top",
       {primary},
       0,
       {100, 880, 300, 15},
       pill,
       {356, 847, 44, 28}},
      {"right edge beyond the visible frame: 4 points inside it",
       {primary},
       0,
       {1300, 400, 300, 30},
       pill,
       {1392, 368, 44, 28}},
      {"narrow field at the left edge: 4 points inside it",
       {primary},
       0,
       {0, 400, 20, 30},
       pill,
       {4, 368, 44, 28}},
      {"visible frame narrower than the badge: the right-hand limit wins",
       {{{0, 0, 40, 900}, {0, 0, 40, 900}}},
       0,
       {0, 400, 40, 30},
       pill,
       {-8, 368, 44, 28}},
      {"on the second screen, near its right edge",
       {primary, right},
       0,
       {3300, 500, 100, 30},
       pill,
       {3312, 468, 44, 28}},
      {"second screen's dock: above the field",
       {primary, right},
       0,
       {2000, 45, 300, 30},
       pill,
       {2256, 79, 44, 28}},
      {"spanning two screens: the first in the list",
       {primary, right},
       0,
       {1400, 500, 100, 30},
       pill,
       {1392, 468, 44, 28}},
      {"spanning two screens, listed the other way round",
       {right, primary},
       1,
       {1400, 500, 100, 30},
       pill,
       {1456, 468, 44, 28}},
      {"on no screen: the main screen",
       {primary, right},
       1,
       {5000, 500, 100, 30},
       pill,
       {3312, 468, 44, 28}},
      {"on no screen and no main screen: the first screen",
       {primary, right},
       std::nullopt,
       {5000, 500, 100, 30},
       pill,
       {1392, 468, 44, 28}},
      {"touching the second screen's edge only: not on it",
       {right, primary},
       0,
       {1340, 500, 100, 30},
       pill,
       {1392, 468, 44, 28}},
      {"a field reported without a size still lies on its screen",
       {primary, right},
       0,
       {2000, 500, 0, 0},
       pill,
       {1956, 468, 44, 28}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frame = BadgePlacement::frame(c.screens, c.anchor, c.size, c.main);
    // A fatal assertion, because the next line dereferences the optional.
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(*frame, c.expected);
  }
}

TEST(BadgePlacement, NoScreenGivesNoFrame) {
  EXPECT_FALSE(BadgePlacement::frame({}, {100, 100, 10, 10}, {44, 28}, 0).has_value());
  EXPECT_FALSE(BadgePlacement::screenFor({}, {100, 100, 10, 10}, std::nullopt).has_value());
}

// Index 7 does not fit a list of two, and the anchor is off both screens, so the result is index 0
// rather than a read past the end.
TEST(BadgePlacement, AMainScreenOutOfRangeFallsToTheFirst) {
  EXPECT_EQ(BadgePlacement::screenFor({primary, right}, {9000, 0, 1, 1}, 7), 0u);
}

// A size counts as new once a side differs by more than 0.5, and then both sides are rounded up:
// 43.4 × 28.2 gives 44 × 29, although the height alone moved by just 0.2. Zero, negative and
// non-finite measurements give nullopt, which leaves the current size in force.
TEST(BadgePlacement, MeasuredSizes) {
  struct Resize {
    std::string name;
    Size current;
    Size measured;
    std::optional<Size> expected;
  };
  const double nan = std::nan("");
  const double inf = INFINITY;
  const std::vector<Resize> cases = {
      {"0.4 wider: the same size", {44, 28}, {44.4, 28}, std::nullopt},
      {"0.5 taller: still the same size", {44, 28}, {44, 28.5}, std::nullopt},
      {"0.6 wider: rounded up", {44, 28}, {44.6, 28}, Size{45, 28}},
      {"0.6 narrower: rounded up", {44, 28}, {43.4, 28.2}, Size{44, 29}},
      {"the pill with its outer inset", {44, 28}, {56.3, 40}, Size{57, 40}},
      {"zero width", {44, 28}, {0, 40}, std::nullopt},
      {"zero height", {44, 28}, {60, 0}, std::nullopt},
      {"negative", {44, 28}, {-60, 40}, std::nullopt},
      {"not a number", {44, 28}, {nan, 40}, std::nullopt},
      {"infinite", {44, 28}, {inf, 40}, std::nullopt},
  };
  for (const Resize& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BadgePlacement::resized(c.current, c.measured), c.expected);
  }
}

}  // namespace
}  // namespace qvn::app
