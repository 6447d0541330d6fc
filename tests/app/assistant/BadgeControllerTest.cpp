/*
 * Checks where the badge window is put beside a text field and when it may move, shrink, hide or
 * take the keyboard, with a recording panel in place of a real window. The controller gets its
 * panel from a factory on the first show, then turns the field's frame and the measured size into
 * one frame: right edges aligned, 4 points under the field, y growing upwards. While the pointer
 * is inside, moves, shrinking and hides wait for pointerLeft; with the keyboard inside, a hide
 * waits for handBack. Changes made through asked skip the wait.
 */
#include "app/assistant/BadgeController.h"

#include "app/assistant/RecordingBadgePanel.h"
#include "desktop/fake/FakeKeyGrabber.h"
#include "qvnkit/settings/Hotkey.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvn::app {
namespace {

using test::RecordingBadgePanel;

class BadgeControllerTest : public ::testing::Test {
 protected:
  // The factory writes made and panelsMade, which are declared later and so initialised after the
  // controller. This works because the constructor builds no panel; one made there would have its
  // pointer and count reset. The controller owns the panel, made only observes it.
  BadgeController controller{nullptr, [this] {
                               auto panel = std::make_unique<RecordingBadgePanel>();
                               made = panel.get();
                               ++panelsMade;
                               return panel;
                             }};
  RecordingBadgePanel* made = nullptr;
  int panelsMade = 0;

  const ScreenRect field{100, 400, 300, 30};
  // Where the 44 by 28 pill belongs for field: x = 100 + 300 - 44 = 356, y = 400 - 4 - 28 = 368.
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
  // Counting recorded frames catches a needless placement, which comparing current would miss
  // because the frame would be equal.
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

  // Fractions round up to 373 by 213, giving x = 400 - 373 = 27 and y = 400 - 4 - 213 = 183. The
  // 44.4 above stays 44 because so small a change counts as none.
  controller.resize({372.6, 212.2});
  EXPECT_EQ(controller.size(), (BadgePlacement::Size{373, 213}));
  EXPECT_EQ(made->current, (ScreenRect{27, 183, 373, 213}));
  EXPECT_EQ(made->current.x + made->current.width, field.x + field.width);

  controller.resize({0, 40});
  EXPECT_EQ(controller.size(), (BadgePlacement::Size{373, 213}));
}

TEST_F(BadgeControllerTest, UnderThePointerTheBadgeNeitherMovesShrinksNorGoesUntilItLeaves) {
  controller.show(field);
  controller.resize({372, 212});
  const ScreenRect card = made->current;
  made->pointer = true;

  // Growing around the present frame is taken at once: the pill opening into the card.
  controller.resize({372, 260});
  // The card spans y 184 to 396; at height 260 it starts at 136 and still ends at 396.
  const ScreenRect taller = made->current;
  EXPECT_EQ(taller.height, 260);
  EXPECT_EQ(taller.y + taller.height, card.y + card.height) << "the top edge stays";

  struct Case {
    std::string name;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"the field moves",
       [&] {
         controller.follow({100, 520, 300, 30});
       }},
      {"the content shrinks",
       [&] {
         controller.resize({44, 28});
       }},
      {"the assistant hides the badge", [&] { controller.hide(); }},
  };
  // The cases share one controller without a reset, so the held changes pile up: by the end a new
  // field, the pill size and a hide are all waiting.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    EXPECT_TRUE(made->shown);
    EXPECT_EQ(made->current, taller);
    EXPECT_TRUE(controller.holding());
  }

  made->pointer = false;
  controller.pointerLeft();
  EXPECT_FALSE(made->shown) << "the hide held back happens once the pointer is gone";
  EXPECT_FALSE(controller.holding());

  // A held move happens on leaving, with the latest field and size.
  controller.show(field);
  // The held shrink to 44 by 28 has applied by now, which is why the show above lands on below and
  // not at card size.
  made->pointer = true;
  controller.follow({100, 520, 300, 30});
  EXPECT_EQ(made->current, below);
  made->pointer = false;
  controller.pointerLeft();
  EXPECT_EQ(made->current, (ScreenRect{356, 488, 44, 28}));
}

TEST_F(BadgeControllerTest, AChangeThePersonAskedForFromTheBadgeIsTakenAtOnce) {
  controller.show(field);
  controller.resize({372, 212});
  made->pointer = true;
  // The pointer is still inside, so without asked this shrink would be held back.
  controller.asked([&] { controller.resize({44, 28}); });
  EXPECT_EQ(made->current, below);
  controller.asked([&] { controller.hide(); });
  EXPECT_FALSE(made->shown);
}

TEST(BadgeKeyboardTest, TheBadgeKeyIsHeldOnlyWhileTheBadgeShowsAndLeadsIntoItAndBack) {
  auto keys = std::make_unique<desktop::fake::FakeKeyGrabber>();
  // Taken before the grabber is moved into the controller. Moving the unique_ptr leaves the object
  // where it is, so the reference stays valid while the controller owns it.
  desktop::fake::FakeKeyGrabber& grabber = *keys;
  const auto log = grabber.log;
  RecordingBadgePanel* panel = nullptr;
  BadgeController controller(
      nullptr,
      [&panel] {
        auto made = std::make_unique<RecordingBadgePanel>();
        panel = made.get();
        return made;
      },
      std::move(keys));
  int handedBack = 0;
  controller.setHandBack([&handedBack] { ++handedBack; });
  EXPECT_TRUE(log->empty()) << "nothing is grabbed before the badge shows";

  controller.show({100, 400, 300, 30});
  const Hotkey& key = Hotkey::badgeKey();
  const std::string grab =
      "grab " + std::to_string(key.x11Keysym) + "/" + std::to_string(key.x11Modifiers) + " ok";
  EXPECT_EQ(*log, std::vector<std::string>{grab});
  EXPECT_TRUE(controller.keyGrabbed());
  controller.show({100, 420, 300, 30});
  EXPECT_EQ(log->size(), 1U) << "grabbed once while it shows";

  grabber.press();
  // The event loop runs after each press, before the test reads what the press did to the panel.
  QCoreApplication::processEvents();
  EXPECT_TRUE(panel->keyboard) << "the press moves the keyboard into the badge";
  controller.handBack();
  EXPECT_FALSE(panel->keyboard);
  EXPECT_EQ(handedBack, 1) << "the watched field's application is activated again";
  controller.handBack();
  EXPECT_EQ(handedBack, 1) << "nothing to hand back";

  // With the keyboard in the badge (this application in front, so no field in sight), a hide
  // waits until the keyboard has been handed back.
  grabber.press();
  QCoreApplication::processEvents();
  ASSERT_TRUE(panel->keyboard);
  controller.hide();
  EXPECT_TRUE(panel->shown);
  EXPECT_TRUE(panel->keyboard);
  controller.handBack();
  EXPECT_FALSE(panel->shown);
  EXPECT_EQ(handedBack, 2);

  controller.show({100, 420, 300, 30});
  grabber.press();
  QCoreApplication::processEvents();
  ASSERT_TRUE(panel->keyboard);
  // Inside asked the hide does not wait for handBack: it takes the keyboard out of the badge and
  // releases the key in one go.
  controller.asked([&] { controller.hide(); });
  EXPECT_FALSE(panel->keyboard);
  EXPECT_EQ(log->back(), "ungrab") << "the key goes back to the desktop with the badge";
  EXPECT_FALSE(controller.keyGrabbed());
  grabber.press();
  QCoreApplication::processEvents();
  EXPECT_FALSE(panel->keyboard);
}

TEST_F(BadgeControllerTest, AHiddenWindowIsStillResizedAndASizeBeforeAnyWindowIsKept) {
  controller.resize({56, 40});
  EXPECT_EQ(panelsMade, 0);
  controller.show(field);
  // The size given before the window existed is used: 400 - 56 = 344 and 400 - 4 - 40 = 356.
  EXPECT_EQ(made->current, (ScreenRect{344, 356, 56, 40}));

  controller.hide();
  controller.resize({120, 40});
  EXPECT_EQ(made->current, (ScreenRect{280, 356, 120, 40}));
  EXPECT_FALSE(made->shown);
}

TEST_F(BadgeControllerTest, WithoutScreensTheWindowKeepsItsFrameAndStillShows) {
  controller.show(field);
  // An empty screen list leaves no area to place the badge in, so the new field below must not
  // change the frame.
  made->screenList.clear();
  const ScreenRect before = made->current;
  controller.show({800, 400, 100, 30});
  EXPECT_EQ(made->current, before);
  EXPECT_TRUE(made->shown);
}

TEST_F(BadgeControllerTest, MakePanelReplacesTheWindow) {
  controller.show(field);
  // The second factory call overwrites made, so the first address is kept here, to be compared and
  // not dereferenced.
  RecordingBadgePanel* first = made;
  BadgePanel& second = controller.makePanel();
  EXPECT_NE(&second, first);
  EXPECT_EQ(controller.panel(), &second);
  EXPECT_EQ(panelsMade, 2);
}

}  // namespace
}  // namespace qvn::app
