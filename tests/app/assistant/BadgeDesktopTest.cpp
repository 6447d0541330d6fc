// The badge beside a real field of another application, under a real X server with a window
// manager, a compositor and the accessibility bus (run inside scripts/desktop-session).
#include "app/assistant/BadgeController.h"
#include "app/assistant/BadgeMenu.h"
#include "app/assistant/BadgeView.h"
#include "app/assistant/BadgeWindow.h"
#include "app/assistant/RecordingBadgeActions.h"
#include "app/look/ScreenSpace.h"
#include "desktop/Bridge.h"
#include "desktop/atspi/LinuxAccessBackend.h"
#include "desktop/QtScheduler.h"
#include "desktop/x11/X11KeyGrabber.h"
#include "support/X11Desktop.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QToolButton>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>

namespace qvn::app {
namespace {

using namespace std::chrono_literals;
using desktop::FocusedField;
using qvn::test::FieldApp;
using qvn::test::waitFor;

// Lets the event loop run for a while, so anything the window manager or the field would do in
// reply has happened.
void settle(std::chrono::milliseconds time = 300ms) {
  waitFor([] { return false; }, time);
}

// What the window manager and the X server say has the keyboard, read on a connection of the
// test's own.
struct KeyboardOwner {
  xcb_window_t active = XCB_NONE;  // _NET_ACTIVE_WINDOW
  xcb_window_t focus = XCB_NONE;   // the X input focus
  bool operator==(const KeyboardOwner&) const = default;
};

class X {
 public:
  X() : connection_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  ~X() { xcb_disconnect(connection_); }

  KeyboardOwner owner() {
    KeyboardOwner result;
    result.active = qvn::test::activeWindow(connection_);
    auto* focus = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    if (focus != nullptr) result.focus = focus->focus;
    std::free(focus);
    return result;
  }

  // Whether another client could take the keyboard now: false while someone holds a grab.
  bool keyboardFree() {
    auto* reply =
        xcb_grab_keyboard_reply(connection_,
                                xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr);
    const bool free = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    return free;
  }

  // The window's place on the screen as the X server has it.
  QRect geometry(xcb_window_t window) {
    auto* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    auto* origin = xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
    QRect rect;
    if (geometry != nullptr && origin != nullptr) {
      rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    }
    std::free(geometry);
    std::free(origin);
    return rect;
  }

 private:
  xcb_connection_t* connection_;
  xcb_window_t root_ = XCB_NONE;
};

// Input as a person's, through XTest on a connection of the test's own.
class Input {
 public:
  Input() : connection_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  ~Input() { xcb_disconnect(connection_); }

  // A press and release of the first button at a point of the screen, held as long as a
  // person's click.
  void click(const QPoint& at) {
    send(XCB_MOTION_NOTIFY, 0, at);
    send(XCB_BUTTON_PRESS, 1, at);
    settle(120ms);
    send(XCB_BUTTON_RELEASE, 1, at);
  }

  void type(xcb_keysym_t symbol) { chord({symbol}); }

  // The keys pressed in order, then released in the reverse order, as a person holds modifiers.
  void chord(std::initializer_list<xcb_keysym_t> symbols) {
    std::vector<xcb_keycode_t> codes;
    for (xcb_keysym_t symbol : symbols) codes.push_back(qvn::test::keycodeOf(connection_, symbol));
    for (xcb_keycode_t code : codes) send(XCB_KEY_PRESS, code, {});
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) send(XCB_KEY_RELEASE, *code, {});
  }

  void move(const QPoint& to) { send(XCB_MOTION_NOTIFY, 0, to); }

 private:
  void send(uint8_t type, uint8_t detail, const QPoint& at) {
    xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, root_,
                        static_cast<int16_t>(at.x()), static_cast<int16_t>(at.y()), 0);
    roundTrip();
  }
  void roundTrip() {
    // A round trip: the server has handled every request before it answers this one.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = XCB_NONE;
};

// The same control of the same application, whatever its text has become.
bool sameField(const std::optional<FocusedField>& now, const FocusedField& before) {
  return now && now->app.pid == before.app.pid && now->role == before.role &&
         now->name == before.name && now->frame == before.frame;
}

QPoint centreOf(const QWidget* widget) {
  return widget->mapToGlobal(widget->rect().center());
}

// A real badge over `state` that records what its controls ask for; opening and closing the card
// changes `state`, as the assistant would.
struct TestBadge {
  explicit TestBadge(BadgeState& state, std::unique_ptr<desktop::KeyGrabber> keys = nullptr)
      : controller(
            nullptr,
            [this, &state]() -> std::unique_ptr<BadgePanel> {
              view = new BadgeView([&state] { return state; }, actions);
              return std::make_unique<BadgeWindow>(view, controller);
            },
            std::move(keys)) {
    actions->onExpanded = [this, &state](bool expanded) {
      state.expanded = expanded;
      view->refresh();
    };
  }

  std::shared_ptr<test::RecordingActions> actions = std::make_shared<test::RecordingActions>();
  BadgeView* view = nullptr;
  BadgeController controller;
};

class BadgeDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
      GTEST_SKIP() << "needs an X display (run inside scripts/desktop-session)";
    }
  }

  // Waits until the application's field is the focused element in front.
  std::optional<FocusedField> focusOf(FieldApp& app) {
    return qvn::test::focusedFieldOf(bridge, app);
  }

  desktop::LinuxAccessBackend backend;
  desktop::QtScheduler scheduler;
  desktop::Bridge bridge{backend, scheduler};
  X x;
  Input input;
};

TEST_F(BadgeDesktopTest, TheBadgeBesideARealFieldNeverTakesItsKeyboard) {
  FieldApp app({QStringLiteral("--text"), QStringLiteral("Teh quick fox")});
  ASSERT_TRUE(app.ready());
  const std::optional<FocusedField> field = focusOf(app);
  ASSERT_TRUE(field) << "the field application's field has the focus";
  ASSERT_TRUE(waitFor([&] { return x.owner().active != XCB_NONE; }));
  const KeyboardOwner before = x.owner();

  // A badge with one finding to fix, whose clicks open the card as the assistant would.
  BadgeState state;
  state.status = Assistant::Status::issues();
  state.findings = {WritingFinding("spelling", WritingFinding::Kind::spelling, 0, 3, "Teh", "The",
                                   {"The", "Ten"}, "Possible typo")};
  state.appName = QStringLiteral("Field");
  TestBadge badge(state);
  const auto& actions = badge.actions;
  BadgeView*& view = badge.view;
  BadgeController& controller = badge.controller;

  controller.show(field->frame);
  auto* window = dynamic_cast<BadgeWindow*>(controller.panel());
  ASSERT_NE(window, nullptr);
  const auto id = static_cast<xcb_window_t>(window->winId());
  // Beside the real field: right edges aligned, 4 points below it (in Qt's top-left space).
  const QRectF fieldRect = ScreenSpace::toQt(field->frame, ScreenSpace::primaryGeometry());
  ASSERT_TRUE(waitFor([&] {
    const QRect real = x.geometry(id);
    return window->isVisible() && std::abs(real.right() + 1 - fieldRect.right()) <= 1 &&
           std::abs(real.top() - (fieldRect.bottom() + 4)) <= 1;
  })) << "the badge sits under the field's right end";
  EXPECT_EQ(x.geometry(id).height(), 40);
  settle();
  EXPECT_EQ(x.owner(), before) << "showing the badge leaves the keyboard where it was";
  EXPECT_EQ(bridge.focusedField(20000), field);

  // A click on the pill opens the card; the field keeps the keyboard.
  input.click(centreOf(view->shown()));
  ASSERT_TRUE(waitFor([&] { return view->shown()->objectName() == QStringLiteral("card"); }));
  settle();
  EXPECT_EQ(x.owner(), before) << "clicking the badge leaves the keyboard where it was";
  EXPECT_EQ(bridge.focusedField(20000), field);
  // The card is wider than the field's right end allows below it: still aligned on the right.
  ASSERT_TRUE(waitFor([&] {
    const QRect real = x.geometry(id);
    return real.width() == 372 && std::abs(real.right() + 1 - fieldRect.right()) <= 1;
  }));

  // The "Fix" menu opens without a grab, and what the person types still reaches the field.
  auto* arrow = view->shown()->findChild<QToolButton*>(QStringLiteral("fixMenu"));
  ASSERT_NE(arrow, nullptr);
  auto* menu = arrow->findChild<BadgeMenu*>();
  input.click(centreOf(arrow));
  ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
  settle();
  EXPECT_EQ(x.owner(), before) << "opening the menu leaves the keyboard where it was";
  EXPECT_TRUE(x.keyboardFree()) << "the menu holds no keyboard grab";
  EXPECT_EQ(bridge.focusedField(20000), field) << "assistive technology still sees the field";
  input.type('x');
  EXPECT_TRUE(waitFor([&] { return app.text().value_or(QString()).endsWith(QLatin1Char('x')); }))
      << "typing with the menu open goes to the field";

  // Picking an item closes the menu and does what it says.
  input.click(centreOf(menu->item(1)));
  ASSERT_TRUE(waitFor([&] { return !menu->isVisible(); }));
  EXPECT_EQ(actions->calls.back(), "apply Teh -> Ten");
  settle();
  EXPECT_EQ(x.owner(), before);

  // Opened again, a click elsewhere (into the field) closes it.
  input.click(centreOf(arrow));
  ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
  input.click(fieldRect.center().toPoint());
  EXPECT_TRUE(waitFor([&] { return !menu->isVisible(); })) << "a press outside closes the menu";

  // The "More" menu likewise.
  auto* more = view->shown()->findChild<QToolButton*>(QStringLiteral("more"));
  input.click(centreOf(more));
  ASSERT_TRUE(waitFor([&] { return more->findChild<BadgeMenu*>()->isVisible(); }));
  settle();
  EXPECT_EQ(x.owner(), before);
  EXPECT_TRUE(x.keyboardFree());
  EXPECT_TRUE(sameField(bridge.focusedField(20000), *field));

  // Hidden while the pointer rests on it, the badge stays until the pointer has left, so a click
  // aimed at it never falls through to the window behind.
  const QRect card = x.geometry(id);
  controller.hide();
  settle();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(x.geometry(id), card);
  input.move(fieldRect.topLeft().toPoint() + QPoint(2, 2));
  EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }));
  EXPECT_FALSE(more->findChild<BadgeMenu*>()->isVisible()) << "its menus go with the badge";
}

TEST_F(BadgeDesktopTest, UnderThePointerTheCardNeitherMovesNorShrinksWhileTheFieldChanges) {
  FieldApp app({QStringLiteral("--text"), QStringLiteral("Teh quick fox")});
  ASSERT_TRUE(app.ready());
  const std::optional<FocusedField> field = focusOf(app);
  ASSERT_TRUE(field);
  BadgeState state;
  state.status = Assistant::Status::issues();
  state.expanded = true;
  state.findings = {WritingFinding("spelling", WritingFinding::Kind::spelling, 0, 3, "Teh", "The",
                                   {}, "Possible typo"),
                    WritingFinding("spelling", WritingFinding::Kind::spelling, 4, 9, "quikc",
                                   "quick", {}, "Possible typo")};
  TestBadge badge(state);
  BadgeView*& view = badge.view;
  BadgeController& controller = badge.controller;
  controller.show(field->frame);
  auto* window = dynamic_cast<BadgeWindow*>(controller.panel());
  ASSERT_NE(window, nullptr);
  const auto id = static_cast<xcb_window_t>(window->winId());
  ASSERT_TRUE(waitFor([&] { return window->isVisible() && x.geometry(id).width() == 372; }));
  settle();
  const QRect card = x.geometry(id);
  auto* lastFix = view->shown()->findChildren<QPushButton*>(QStringLiteral("fix")).back();
  input.move(centreOf(lastFix));
  ASSERT_TRUE(waitFor([&] { return window->pointerInside(); }));

  // Typing resumes: the findings go while the check runs, and the field grows by a line.
  state.findings.pop_back();
  state.status = Assistant::Status::checking();
  view->refresh();
  desktop::ScreenRect grown = field->frame;
  grown.y -= 20;
  grown.height += 20;
  controller.follow(grown);
  settle();
  EXPECT_EQ(x.geometry(id), card) << "nothing under the pointer moves or shrinks";
  EXPECT_TRUE(window->isVisible());

  input.move(QPoint(card.left() - 40, card.bottom() + 40));
  EXPECT_TRUE(waitFor([&] { return x.geometry(id) != card; }))
      << "once the pointer is gone the badge takes its place and size";
}

TEST_F(BadgeDesktopTest, TheBadgeKeyLeadsTheKeyboardIntoTheCardAndEscapeBackToTheField) {
  FieldApp app({QStringLiteral("--text"), QStringLiteral("Teh quick fox")});
  ASSERT_TRUE(app.ready());
  const std::optional<FocusedField> field = focusOf(app);
  ASSERT_TRUE(field);
  ASSERT_TRUE(waitFor([&] { return x.owner().active != XCB_NONE; }));
  const KeyboardOwner before = x.owner();

  BadgeState state;
  state.status = Assistant::Status::issues();
  state.findings = {WritingFinding("spelling", WritingFinding::Kind::spelling, 0, 3, "Teh", "The",
                                   {}, "Possible typo")};
  TestBadge badge(state, std::make_unique<desktop::X11KeyGrabber>());
  const auto& actions = badge.actions;
  BadgeController& controller = badge.controller;
  const std::int32_t pid = field->app.pid;
  controller.setHandBack([this, pid] { bridge.activate(pid); });
  controller.show(field->frame);
  auto* window = dynamic_cast<BadgeWindow*>(controller.panel());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(waitFor([&] { return window->isVisible(); }));
  ASSERT_TRUE(controller.keyGrabbed()) << "the badge key is free on this display";
  settle();
  EXPECT_EQ(x.owner(), before) << "showing the badge takes no keyboard";

  // Ctrl+Alt+W from the field: the card opens with the keyboard on its first Fix.
  input.chord({0xffe3 /* Control_L */, 0xffe9 /* Alt_L */, 'w'});
  const auto id = static_cast<xcb_window_t>(window->winId());
  ASSERT_TRUE(waitFor([&] { return x.owner().active == id; }))
      << "the window manager gives the badge the keyboard";
  ASSERT_TRUE(waitFor([&] { return window->isActiveWindow() && window->focusWidget(); }));
  EXPECT_EQ(window->focusWidget()->accessibleName(), QStringLiteral("Fix Teh \u2192 The"));
  EXPECT_EQ(app.text(), QStringLiteral("Teh quick fox")) << "the key never reached the field";

  // Space presses the Fix; Escape hands the keyboard back to the field.
  input.type(' ');
  ASSERT_TRUE(waitFor(
      [&] { return !actions->calls.empty() && actions->calls.back() == "apply Teh -> The"; }));
  input.type(0xff1b /* Escape */);
  ASSERT_TRUE(waitFor([&] { return x.owner().active == before.active; }))
      << "Escape re-activates the field's window";
  EXPECT_FALSE(window->hasKeyboard());
  EXPECT_TRUE(window->isVisible()) << "the card stays for the pointer";
  input.type('x');
  EXPECT_TRUE(waitFor([&] { return app.text().value_or(QString()).endsWith(QLatin1Char('x')); }))
      << "typing goes on in the field";

  // Gone with the badge, the key is the desktop's again.
  controller.hide();
  EXPECT_FALSE(controller.keyGrabbed());
}

}  // namespace
}  // namespace qvn::app
