#include "app/bar/BarPlacement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qvn::app {
namespace {

using BarPlacement::FocusLoss;
using BarPlacement::Point;
using BarPlacement::Screen;

const Screen laptop{{0, 0, 1440, 900}, {0, 0, 1440, 875}};
// A second screen to the right, its menu area 24 points high and a dock of 60 at the bottom.
const Screen right{{1440, -200, 1920, 1080}, {1440, -140, 1920, 996}};

TEST(BarPlacement, FramesUnderTheMouse) {
  struct Case {
    const char* name;
    std::vector<Screen> screens;
    std::optional<std::size_t> main;
    Point mouse;
    double height;
    std::optional<ScreenRect> expected;
  };
  const Case cases[] = {
      {"panel of 140", {laptop}, 0, {700, 400}, 140, ScreenRect{382, 542.5, 676, 140}},
      {"shrunk to 90 grows to 120", {laptop}, 0, {700, 400}, 90, ScreenRect{382, 562.5, 676, 120}},
      {"800 clamps to the bottom", {laptop}, 0, {700, 400}, 800, ScreenRect{382, 0, 676, 800}},
      {"1000 stays at the bottom, top above",
       {laptop},
       0,
       {10, 10},
       1000,
       ScreenRect{382, 0, 676, 1000}},
      {"second screen to the right",
       {laptop, right},
       0,
       {2000, 300},
       140,
       ScreenRect{1440 + 960 - 338, -140 + 996 - 0.22 * 996 - 140, 676, 140}},
      {"mouse outside every screen: main screen",
       {laptop, right},
       1,
       {-50, -50},
       140,
       ScreenRect{1440 + 960 - 338, -140 + 996 - 0.22 * 996 - 140, 676, 140}},
      {"no main screen: first screen",
       {laptop, right},
       std::nullopt,
       {-50, -50},
       140,
       ScreenRect{382, 542.5, 676, 140}},
      {"main index out of range: first screen",
       {right, laptop},
       7,
       {-5000, 0},
       140,
       ScreenRect{1440 + 960 - 338, -140 + 996 - 0.22 * 996 - 140, 676, 140}},
      {"no screen at all", {}, std::nullopt, {0, 0}, 140, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto frame = BarPlacement::frame(c.screens, c.mouse, c.main, c.height);
    ASSERT_EQ(frame.has_value(), c.expected.has_value()) << c.name;
    if (!frame) continue;
    EXPECT_DOUBLE_EQ(frame->x, c.expected->x) << c.name;
    EXPECT_DOUBLE_EQ(frame->y, c.expected->y) << c.name;
    EXPECT_DOUBLE_EQ(frame->width, 676) << c.name;
    EXPECT_DOUBLE_EQ(frame->height, c.expected->height) << c.name;
  }
}

TEST(BarPlacement, LowerAndLeftEdgesBelongToTheScreen) {
  const std::vector<Screen> screens{laptop, right};
  struct Case {
    Point mouse;
    std::optional<std::size_t> main;
    std::optional<std::size_t> screen;
  };
  // A point on no screen falls to the main screen, so each case picks a main screen that differs
  // from the screen a wrong edge test would give.
  const Case cases[] = {
      {{0, 0}, 1, 0},
      {{1439.5, 899.5}, 1, 0},
      {{1440, 100}, 0, 1},            // the first screen's right edge is the second's left edge
      {{100, 900}, 1, 1},             // top edge of the first: on no screen
      {{3360, 100}, 0, 0},            // right edge of the second: on no screen
      {{1440, -200}, 0, 1},           // lower-left corner of the second
      {{100, 900}, std::nullopt, 0},  // no main screen: the first listed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BarPlacement::screenUnder(screens, c.mouse, c.main), c.screen)
        << c.mouse.x << "," << c.mouse.y;
  }
}

TEST(BarPlacement, FocusRule) {
  struct Case {
    double seconds;
    bool pinned;
    bool keepOpen;
    bool streaming;
    FocusLoss expected;
  };
  const Case cases[] = {
      {0.3, false, false, false, FocusLoss::takeFocusBack},
      {0.3, true, true, true, FocusLoss::takeFocusBack},
      {0.6, false, false, false, FocusLoss::takeFocusBack},
      {0.6001, false, false, false, FocusLoss::hide},
      {2, false, false, false, FocusLoss::hide},
      {2, true, false, false, FocusLoss::stay},
      {2, false, true, false, FocusLoss::stay},
      {2, false, false, true, FocusLoss::stay},
      {1e9, false, false, false, FocusLoss::hide},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BarPlacement::onFocusLost(c.seconds, c.pinned, c.keepOpen, c.streaming), c.expected)
        << c.seconds << " pinned " << c.pinned << " keepOpen " << c.keepOpen << " streaming "
        << c.streaming << " got " << BarPlacement::toString(c.expected);
  }
}

TEST(BarPlacement, ConvertsAtTheWindowBoundary) {
  // Qt's primary screen 1440 × 900 at the origin; a second one above-right of it.
  const QRect primary(0, 0, 1440, 900);
  struct Case {
    QRectF qt;
    ScreenRect flipped;
  };
  const Case cases[] = {
      {QRectF(382, 217.5, 676, 140), ScreenRect{382, 542.5, 676, 140}},
      {QRectF(0, 0, 1440, 900), ScreenRect{0, 0, 1440, 900}},
      {QRectF(1440, -200, 1920, 1080), ScreenRect{1440, 20, 1920, 1080}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BarPlacement::fromQt(c.qt, primary), c.flipped);
    EXPECT_EQ(BarPlacement::toQt(c.flipped, primary), c.qt);
  }
  // A primary screen that does not start at the origin.
  const QRect shifted(100, 50, 1000, 800);
  EXPECT_EQ(BarPlacement::fromQt(QRectF(100, 50, 1000, 800), shifted),
            (ScreenRect{0, 0, 1000, 800}));
  // The top-left pixel of the primary screen lies inside it once flipped.
  const Point corner = BarPlacement::pointFromQt(QPointF(0, 0), primary);
  EXPECT_TRUE(BarPlacement::contains(ScreenRect{0, 0, 1440, 900}, corner));
  const Point bottomRight = BarPlacement::pointFromQt(QPointF(1439, 899), primary);
  EXPECT_TRUE(BarPlacement::contains(ScreenRect{0, 0, 1440, 900}, bottomRight));
}

}  // namespace
}  // namespace qvn::app
