/*
 * Checks the island's geometry as plain arithmetic, with no window or screen: where its frame
 * goes, how a notch is measured and which reported sizes are taken up. Coordinates have their
 * origin at the bottom left with y growing upwards, so a top panel shortens the work area's height
 * and leaves its y at 0.
 */
#include <gtest/gtest.h>

#include "app/island/IslandPlacement.h"

namespace qvn::app {
namespace {

using IslandPlacement::Size;
using ScreenSpace::Screen;

TEST(IslandPlacement, WhereTheIslandSits) {
  // 1440 × 900 with a 25-point panel along the top; a second screen to its right.
  const Screen laptop{{0, 0, 1440, 900}, {0, 0, 1440, 875}};
  const Screen right{{1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}};
  // A screen with a notch: the areas beside it end at 662 and begin at 850, 32 high.
  const Screen notched{{0, 0, 1512, 982}, {0, 0, 1512, 950}};
  // The notch is the gap between the two areas: 850 - 662 = 188 wide, and as high as the inset of
  // 32.
  const auto notch =
      IslandPlacement::notchFrom(32, ScreenRect{0, 950, 662, 32}, ScreenRect{850, 950, 662, 32});
  ASSERT_EQ(notch, (Size{188, 32}));
  struct Case {
    const char* name;
    std::vector<Screen> screens;
    std::optional<std::size_t> primary;
    Size island;
    std::optional<Size> notch;
    std::optional<ScreenRect> frame;
  };
  // The frame is centred across the screen and hangs from the top of the work area: 160 × 10 on
  // the laptop gives x (1440 - 160) / 2 = 640 and y 875 - 10 = 865. On the right screen x starts
  // from 1440: 1440 + (1920 - 200) / 2 = 2300. With a notch the frame hangs from the screen's own
  // top instead, 982 - 32 = 950, and takes the larger width and the larger height separately, so
  // 300 × 20 becomes 300 × 32.
  const std::vector<Case> cases = {
      {"folded, no notch: at the top of the work area",
       {laptop},
       0,
       {160, 10},
       std::nullopt,
       ScreenRect{640, 865, 160, 10}},
      {"a view smaller than the block still covers it",
       {laptop},
       0,
       {100, 4},
       std::nullopt,
       ScreenRect{640, 865, 160, 10}},
      {"compact, wider than high",
       {laptop},
       0,
       {420, 36},
       std::nullopt,
       ScreenRect{510, 839, 420, 36}},
      {"the primary screen carries it",
       {laptop, right},
       1,
       {200, 32},
       std::nullopt,
       ScreenRect{2300, 1048, 200, 32}},
      {"no primary: the first screen",
       {right, laptop},
       std::nullopt,
       {200, 32},
       std::nullopt,
       ScreenRect{2300, 1048, 200, 32}},
      {"the notch example: the folded island covers it exactly",
       {notched},
       0,
       {188, 32},
       notch,
       ScreenRect{662, 950, 188, 32}},
      {"with a notch each side is the larger on its own",
       {notched},
       0,
       {300, 20},
       notch,
       ScreenRect{606, 950, 300, 32}},
      {"no screen", {}, 0, {200, 32}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IslandPlacement::frame(c.screens, c.primary, c.island, c.notch), c.frame);
  }
}

// A notch needs all three measurements: a zero inset, or a missing area on either side, means
// there is none.
TEST(IslandPlacement, NotchMeasurement) {
  const ScreenRect left{0, 950, 662, 32};
  const ScreenRect right{850, 950, 662, 32};
  EXPECT_EQ(IslandPlacement::notchFrom(0, left, right), std::nullopt);
  EXPECT_EQ(IslandPlacement::notchFrom(32, std::nullopt, right), std::nullopt);
  EXPECT_EQ(IslandPlacement::notchFrom(32, left, std::nullopt), std::nullopt);
}

TEST(IslandPlacement, OnlyAChangeOfMoreThanHalfAPointIsStored) {
  const Size stored{200, 32};
  struct Case {
    Size measured;
    std::optional<Size> result;
  };
  // A difference of exactly 0.5 is still ignored, and sizes that are taken up are rounded upwards,
  // 33.2 to 34, so the content fits. A zero or negative side rejects the whole measurement, even
  // when the other side has changed.
  const Case cases[] = {
      {{200.4, 32.4}, std::nullopt}, {{200.5, 31.5}, std::nullopt}, {{200.6, 32}, Size{201, 32}},
      {{200, 33.2}, Size{200, 34}},  {{160, 10}, Size{160, 10}},    {{0, 32}, std::nullopt},
      {{420, 0}, std::nullopt},      {{-5, 40}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.measured.width << " x " << c.measured.height);
    EXPECT_EQ(IslandPlacement::reportedSize(stored, c.measured), c.result);
  }
}

}  // namespace
}  // namespace qvn::app
