#include "app/assistant/BadgeController.h"

#include "app/assistant/RecordingBadgePanel.h"

#include <gtest/gtest.h>

#include <memory>

namespace qvn::app {
namespace {

using test::RecordingBadgePanel;

class BadgeControllerTest : public ::testing::Test {
 protected:
  BadgeController controller{nullptr, [this] {
                               auto panel = std::make_unique<RecordingBadgePanel>();
                               made = panel.get();
                               ++panelsMade;
                               return panel;
                             }};
  RecordingBadgePanel* made = nullptr;
  int panelsMade = 0;

  const ScreenRect field{100, 400, 300, 30};
  const ScreenRect below{356, 368, 44, 28};
};

TEST_F(BadgeControllerTest, StartsWithoutAWindowAtThePillSize) {
  EXPECT_EQ(controller.panel(), nullptr);
  EXPECT_EQ(controller.anchor(), ScreenRect{});
  EXPECT_EQ(controller.size(), (BadgePlacement::Size{44, 28}));
  controller.hide();
  EXPECT_EQ(panelsMade, 0);
}

TEST_F(BadgeControllerTest, ShowMakesTheWindowOncePlacesItAndOrdersItFront) {
  controller.show(field);
  ASSERT_EQ(panelsMade, 1);
  EXPECT_EQ(controller.panel(), made);
  EXPECT_EQ(controller.anchor(), field);
  EXPECT_EQ(made->current, below);
  EXPECT_TRUE(made->shown);

  controller.hide();
  EXPECT_FALSE(made->shown);
  EXPECT_EQ(made->orderedOut, 1);

  const ScreenRect moved{500, 300, 200, 30};
  controller.show(moved);
  EXPECT_EQ(panelsMade, 1);
  EXPECT_EQ(made->current, (ScreenRect{656, 268, 44, 28}));
  EXPECT_EQ(made->orderedFront, 2);
}

TEST_F(BadgeControllerTest, FollowMovesOnlyAShownBadge) {
  controller.show(field);
  const std::size_t placed = made->frames.size();

  controller.follow(field);
  EXPECT_EQ(made->frames.size(), placed) << "an unchanged field places nothing";

  const ScreenRect moved{100, 500, 300, 30};
  controller.follow(moved);
  EXPECT_EQ(controller.anchor(), moved);
  EXPECT_EQ(made->current, (ScreenRect{356, 468, 44, 28}));

  controller.hide();
  const std::size_t hiddenFrames = made->frames.size();
  const ScreenRect again{700, 200, 300, 30};
  controller.follow(again);
  EXPECT_EQ(made->frames.size(), hiddenFrames) << "a hidden badge does not move";
  EXPECT_FALSE(made->shown);
  EXPECT_EQ(controller.anchor(), again);

  controller.show(again);
  EXPECT_EQ(made->current, (ScreenRect{956, 168, 44, 28}));
}

TEST_F(BadgeControllerTest, FollowBeforeTheFirstShowMakesNoWindow) {
  controller.follow(field);
  EXPECT_EQ(panelsMade, 0);
  EXPECT_EQ(controller.anchor(), field);
}

TEST_F(BadgeControllerTest, AMeasuredSizeReplacesTheBadgeKeepingItsRightEdge) {
  controller.show(field);
  controller.resize({44.4, 28});
  EXPECT_EQ(made->current, below) << "0.4 points is the same size";

  controller.resize({372.6, 212.2});
  EXPECT_EQ(controller.size(), (BadgePlacement::Size{373, 213}));
  EXPECT_EQ(made->current, (ScreenRect{27, 183, 373, 213}));
  EXPECT_EQ(made->current.x + made->current.width, field.x + field.width);

  controller.resize({0, 40});
  EXPECT_EQ(controller.size(), (BadgePlacement::Size{373, 213}));
}

TEST_F(BadgeControllerTest, AHiddenWindowIsStillResizedAndASizeBeforeAnyWindowIsKept) {
  controller.resize({56, 40});
  EXPECT_EQ(panelsMade, 0);
  controller.show(field);
  EXPECT_EQ(made->current, (ScreenRect{344, 356, 56, 40}));

  controller.hide();
  controller.resize({120, 40});
  EXPECT_EQ(made->current, (ScreenRect{280, 356, 120, 40}));
  EXPECT_FALSE(made->shown);
}

TEST_F(BadgeControllerTest, WithoutScreensTheWindowKeepsItsFrameAndStillShows) {
  controller.show(field);
  made->screenList.clear();
  const ScreenRect before = made->current;
  controller.show({800, 400, 100, 30});
  EXPECT_EQ(made->current, before);
  EXPECT_TRUE(made->shown);
}

TEST_F(BadgeControllerTest, MakePanelReplacesTheWindow) {
  controller.show(field);
  RecordingBadgePanel* first = made;
  BadgePanel& second = controller.makePanel();
  EXPECT_NE(&second, first);
  EXPECT_EQ(controller.panel(), &second);
  EXPECT_EQ(panelsMade, 2);
}

}  // namespace
}  // namespace qvn::app
