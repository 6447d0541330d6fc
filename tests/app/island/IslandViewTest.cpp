/*
 * Checks the island, a small panel at the top of the work area, by its modes: how it is sized,
 * what it shows, how it springs and casts its shadow, and how the keyboard goes in and out. The
 * first group of tests builds the view by hand on the fixture's controller and reads its child
 * widgets; the second lets the controller make the real window and presses a fake key. A test
 * changes the controller, the hub's event or the settings, usually calls drainEvents() so that the
 * change reaches the widgets, then reads the result. Springs and holds move on through advance(),
 * and clock_ tells which delays still wait.
 */
#include "IslandFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QWindow>

#include <algorithm>

#include "app/island/IslandView.h"
#include "app/island/IslandWindow.h"
#include "app/look/Rendering.h"
#include "app/look/WidgetKit.h"
#include "desktop/fake/FakeKeyGrabber.h"
#include "qvnkit/settings/Hotkey.h"
#include "support/CutOff.h"
#include "support/FocusWalk.h"

namespace qvn::app {
namespace {

using namespace std::chrono_literals;
using Mode = IslandController::Mode;
using test::IslandFixture;

// The view is made by hand here, beside the panel the fixture's controller drives, so a test can
// read both. The view refers to the controller, so it has to go first; TearDown() and the loops
// that rebuild it keep that order.
class IslandViewTest : public IslandFixture {
 protected:
  // startIsland() comes first because the view takes the controller by reference.
  void build() {
    startIsland();
    view_ = std::make_unique<IslandView>(*controller_);
    drainEvents();
  }
  void TearDown() override { view_.reset(); }

  // The text of the shown label of that name; the layout replaced last waits for deletion.
  QString text(const char* name) const {
    for (auto* label : view_->findChildren<QLabel*>(QString::fromLatin1(name))) {
      // isVisibleTo() asks whether the label would show if the view did, so the lookups also work
      // in tests that never show the view.
      if (label->isVisibleTo(view_.get())) return label->text();
    }
    // A missing label gives a null string, which compares equal to an empty one. A test that must
    // tell the two apart asks shown<QLabel>() for a null pointer instead.
    return {};
  }
  template <class Widget>
  Widget* shown(const char* name = nullptr) const {
    // Without a name any widget of the type counts, and the first shown one is returned.
    const auto all = name ? view_->findChildren<Widget*>(QString::fromLatin1(name))
                          : view_->findChildren<Widget*>();
    for (auto* widget : all) {
      if (widget->isVisibleTo(view_.get())) return widget;
    }
    return nullptr;
  }
  // Lists the shown buttons in the order findChildren() gives them, so the expected lists pin the
  // order as well as the titles. A button without text is listed by its accessible name.
  std::vector<QString> buttons() const {
    std::vector<QString> titles;
    for (auto* button : view_->findChildren<IslandButton*>()) {
      if (!button->isVisibleTo(view_.get())) continue;
      titles.push_back(button->text().isEmpty() ? button->accessibleName() : button->text());
    }
    return titles;
  }
  // Matches the text or the accessible name, so a title taken from buttons() finds its button
  // again. Null when no shown button has it.
  IslandButton* button(const QString& title) const {
    for (auto* b : view_->findChildren<IslandButton*>()) {
      if (b->isVisibleTo(view_.get()) && (b->text() == title || b->accessibleName() == title)) {
        return b;
      }
    }
    return nullptr;
  }
  // Opens the card as the pointer would, by hovering, rather than by setting the mode. The
  // hovering stays on, so events posted later find the card still open.
  void expand() {
    controller_->setHovering(true);
    drainEvents();
  }

  // The island on a larger widget, as in its window, drawn in this variant; the widget is not
  // shown, so nothing springs.
  void host(GlassVariant variant) {
    build();
    host_ = std::make_unique<QWidget>();
    host_->resize(600, 300);
    view_->setVariant(variant);
    // setParent() hides the widget and puts it at the parent's origin, so move() and show() have
    // to come after it.
    view_->setParent(host_.get());
    view_->move(50, 0);
    view_->show();
    drainEvents();
  }
  // The host and the island on it, over nothing.
  QImage rendered() const {
    QImage image(host_->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren without the window background keeps the host itself unpainted: alpha outside
    // the island then comes from the shadow alone.
    host_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  }
  // A frame is known only by its delay: whatever waits on the clock for exactly frameInterval
  // counts as one.
  bool framePending() const {
    const auto delays = clock_.pendingDelays();
    return std::find(delays.begin(), delays.end(), IslandView::frameInterval) != delays.end();
  }

  // The host is the view's Qt parent while view_ owns the view too. Declared first, the host is
  // destroyed last; the other way round it would delete its child and view_ would delete it again.
  std::unique_ptr<QWidget> host_;
  std::unique_ptr<IslandView> view_;
};

TEST_F(IslandViewTest, FoldedIsTheSmallBlockAtTheTopOfTheWorkArea) {
  build();
  EXPECT_EQ(controller_->mode(), Mode::folded);
  EXPECT_EQ(view_->size(), QSize(160, 10));
  EXPECT_EQ(controller_->size(), (IslandController::Size{160, 10}));
  // Centred on x = 720, as 640 + 160 / 2; y and height add up to 875.
  EXPECT_EQ(islandPanel_->current, (ScreenRect{640, 865, 160, 10}));
  EXPECT_TRUE(view_->accessibleName().isEmpty()) << "the island's window says its name, once";
}

TEST_F(IslandViewTest, TheCompactStrip) {
  build();
  struct Case {
    const char* name;
    std::optional<IslandEvent> event;
    QString line;
    QString cost;
    bool spinner;
  };
  // A confidence of 0.88 reads "88%" and a cost of 0.002 reads "$0.0020", with four decimals. The
  // copy without a cost reads "$0", which is not the same as a notice, whose strip has no cost to
  // show.
  Decision d;
  d.target = "swift-mini";
  d.confidence = 0.88;
  d.costUsd = 0.002;
  Decision free = d;
  free.costUsd.reset();
  const Case cases[] = {
      {"an answer with its cost", IslandEvent::answered(d, "p"),
       QStringLiteral("swift-mini \u00B7 88%"), QStringLiteral("$0.0020"), false},
      {"an answer without a cost", IslandEvent::answered(free, "p"),
       QStringLiteral("swift-mini \u00B7 88%"), QStringLiteral("$0"), false},
      {"a notice", IslandEvent::notice("Saved", "checkmark"), QStringLiteral("Saved"), QString(),
       false},
      {"work under way", IslandEvent::routing("q"), QStringLiteral("Routing\u2026"), QString(),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The events follow each other on one view, so each strip must replace the one before it. This
    // is where the lookups have to pass over labels that are no longer shown.
    post(*c.event);
    ASSERT_EQ(controller_->mode(), Mode::compact);
    EXPECT_EQ(view_->height(), 36);
    EXPECT_EQ(text("islandLine"), c.line);
    EXPECT_EQ(text("islandCost"), c.cost);
    EXPECT_EQ(shown<IslandSpinner>() != nullptr, c.spinner);
  }
  // Nothing turns on the flat look: no step of the spinner waits on the clock.
  ASSERT_TRUE(Rendering::flat());
  // The last case leaves the routing strip up, so this looks at the clock while a spinner is on
  // show.
  for (auto delay : clock_.pendingDelays()) EXPECT_NE(delay, 80ms);

  // Without an event the strip names the router.
  island_.setCurrent(std::nullopt);
  // Drained before the mode is set, so that whatever the cleared event sets going is done and
  // cannot undo the compact mode.
  drainEvents();
  controller_->setMode(Mode::compact);
  drainEvents();
  EXPECT_EQ(text("islandLine"), QStringLiteral("Acme \u00B7 on-premises"));
  EXPECT_NE(shown<QWidget>("islandMark"), nullptr);
}

TEST_F(IslandViewTest, TheCompactStripNeverOutgrowsTheWorkArea) {
  // Set before build(), so the island starts on a work area 320 wide. The 400 letters below are
  // far wider than that, which makes the limit bite.
  islandScreens_ = {{{0, 0, 320, 480}, {0, 0, 320, 460}}};
  build();
  post(IslandEvent::notice(std::string(400, 'w'), "checkmark"));
  EXPECT_LE(view_->width(), 320);
  EXPECT_LE(islandPanel_->current.width, 320);
  EXPECT_GE(islandPanel_->current.x, 0);
  auto* line = shown<WidgetKit::ElidedLabel>("islandLine");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), QString(400, QLatin1Char('w')));  // whole, the drawing elides it
}

TEST_F(IslandViewTest, TheExpandedCard) {
  build();
  expand();
  ASSERT_EQ(controller_->mode(), Mode::expanded);
  EXPECT_EQ(view_->width(), 420);
  // Without an event: the dashboard, "Ask" and "Workspace".
  EXPECT_NE(shown<QWidget>("islandDashboard"), nullptr);
  // The router line is the same one the compact strip shows without an event.
  EXPECT_EQ(text("islandRouter"), QStringLiteral("Acme \u00B7 on-premises"));
  EXPECT_EQ(text("islandAssistant"), QStringLiteral("Assistant on"));
  // The dashboard follows the settings at once.
  Settings off = model_->settings();
  off.assist.enabled = false;
  // save() gives back a value only when it fails. No drainEvents() follows, so the check below
  // holds the dashboard to changing within the call.
  ASSERT_FALSE(model_->save(off).has_value());
  EXPECT_EQ(text("islandAssistant"), QStringLiteral("Assistant off"));
  EXPECT_EQ(shown<QLabel>("islandAssistantIcon")->property("symbol").toString(),
            QStringLiteral("text.badge.xmark"));
  EXPECT_EQ(buttons(), (std::vector<QString>{QStringLiteral("Ask"), QStringLiteral("Workspace")}));
  ASSERT_NE(button(QStringLiteral("Ask")), nullptr);
  EXPECT_EQ(button(QStringLiteral("Ask"))->toolTip(),
            QStringLiteral("Open the command bar (Ctrl+Shift+Space)"));

  // With an event: its row and buttons, then the three of the action row.
  post(IslandEvent::answering("swift-mini"));
  // The pointer is still over the island, so the new event changes the card's contents and not its
  // mode.
  EXPECT_EQ(controller_->mode(), Mode::expanded);
  EXPECT_EQ(text("islandTitle"), QStringLiteral("Answering with swift-mini"));
  EXPECT_EQ(text("islandDetail"), QStringLiteral("Streaming into the bar. Ctrl+. stops it."));
  EXPECT_EQ(buttons(),
            (std::vector<QString>{QStringLiteral("Stop"), QStringLiteral("Ask"),
                                  QStringLiteral("Workspace"), QStringLiteral("Dismiss")}));

  // A row without a second line.
  post(IslandEvent::notice("Copied", "doc.on.doc"));
  EXPECT_EQ(text("islandTitle"), QStringLiteral("Copied"));
  // Asks for the label itself, because text() would give the same empty string for a label that is
  // there but blank.
  EXPECT_EQ(shown<QLabel>("islandDetail"), nullptr);

  // Dismiss clears the hub's event and folds the island; nothing else opens.
  std::vector<QString> commands;
  // Listens before the click, so a command sent while Dismiss is handled would be caught.
  notifications_.observe(QString::fromLatin1(qvnCommand), view_.get(),
                         [&](const QVariant& object) { commands.push_back(object.toString()); });
  button(QStringLiteral("Dismiss"))->click();
  drainEvents();
  EXPECT_FALSE(island_.current().has_value());
  EXPECT_EQ(controller_->mode(), Mode::folded);
  EXPECT_TRUE(commands.empty());
}

// Every text of the island is read whole, or ends in an ellipsis: a line too long for the card
// wraps, and the last line it may take gives way with "…", never cut mid-word.
TEST_F(IslandViewTest, NoTextIsCutWithoutAnEllipsis) {
  Decision decision;
  decision.requestId = "req-1";
  decision.target = "swift-mini";
  decision.costUsd = 0.002;
  decision.latencyMs = 840;
  // Long enough to need more than one line in a card 420 wide, so that both wrapping and the final
  // ellipsis come into play.
  const std::string preview =
      "Here is the plan for the release: the reply streams into the bar while the router keeps "
      "the conversation, and every later question picks up where this one ended, with the "
      "decision row showing the model, its price and how long it took to answer the question.";
  struct Case {
    const char* name;
    bool signedIn;
    std::optional<IslandEvent> event;
    bool expanded;
  };
  const Case cases[] = {
      {"signed-out dashboard", false, std::nullopt, true},
      {"signed-in dashboard", true, std::nullopt, true},
      {"an answer", true, IslandEvent::answered(decision, preview), true},
      {"an answer, compact", true, IslandEvent::answered(decision, preview), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The view goes before its host, since the host would otherwise delete a widget that view_
    // still owns.
    view_.reset();
    host_.reset();
    host(GlassVariant::flat);
    if (!c.signedIn) model_->signOut();
    // Here the host is really shown. The flat variant keeps springs out of it, so the texts are
    // measured at their final size.
    host_->show();
    if (c.event) post(*c.event);
    if (c.expanded) expand();
    // Layouts must be settled before the measuring, or a label could be judged by a width it is
    // about to lose.
    WidgetKit::settleLayouts();
    drainEvents();
    // Compared with an empty list rather than counted, so a failure prints the texts that are cut.
    EXPECT_EQ(test::cutOffTexts(*view_), std::vector<std::string>{});
    if (!c.signedIn) {
      // The sign-in line has the two lines it needs, and reads whole.
      auto* usage = shown<WidgetKit::ElidedLabel>("islandUsage");
      ASSERT_NE(usage, nullptr);
      EXPECT_EQ(usage->shownText(), usage->text());
    }
  }
}

TEST_F(IslandViewTest, ButtonsFollowTheAssistant) {
  build();
  // The event speaks of two slips while the assistant's list is still empty. "Fix all" is missing
  // at first, so it depends on the findings and not on the event's number.
  post(IslandEvent::assistant("Two slips", 2, "Mail"));
  expand();
  EXPECT_EQ(buttons(),
            (std::vector<QString>{QStringLiteral("Improve"), QStringLiteral("Ask"),
                                  QStringLiteral("Workspace"), QStringLiteral("Dismiss")}));
  WritingFinding fixable;
  fixable.replacement = "their";
  assistant_.findingList = {fixable};
  // Changing the list alone tells the view nothing; the signal makes it look again. One finding
  // with a replacement is enough for "Fix all", which then comes first.
  emit assistant_.changed();
  drainEvents();
  EXPECT_EQ(buttons(), (std::vector<QString>{QStringLiteral("Fix all"), QStringLiteral("Improve"),
                                             QStringLiteral("Ask"), QStringLiteral("Workspace"),
                                             QStringLiteral("Dismiss")}));
  EXPECT_TRUE(button(QStringLiteral("Fix all"))->prominent());
  button(QStringLiteral("Fix all"))->click();
  drainEvents();
  EXPECT_EQ(assistant_.calls, std::vector<std::string>{"applyAll"});
  // Pressing the button also uses up the event, just as Dismiss does.
  EXPECT_FALSE(island_.current().has_value());
}

TEST_F(IslandViewTest, AskFoldsTheIslandAndOpensTheBarOverTheApplicationInFront) {
  build();
  // Names the editor as the application in front before the island opens; the bar must later
  // report that same one.
  frontEditor();
  expand();
  button(QStringLiteral("Ask"))->click();
  drainEvents();
  EXPECT_EQ(controller_->mode(), Mode::folded);
  ASSERT_NE(panel_, nullptr);
  EXPECT_TRUE(panel_->shown);
  ASSERT_TRUE(bar_->frontApp().has_value());
  EXPECT_EQ(bar_->frontApp()->name, QStringLiteral("Visual Studio Code"));
}

TEST_F(IslandViewTest, TheUnfoldedIslandCastsItsShadowUnlessFlat) {
  struct Case {
    const char* name;
    GlassVariant variant;
    Mode mode;
    bool shadow;
  };
  // A shadow needs both the material variant and an unfolded mode. The folded and the flat rows
  // each take one of the two away.
  const Case cases[] = {
      {"compact", GlassVariant::material, Mode::compact, true},
      {"expanded", GlassVariant::material, Mode::expanded, true},
      {"folded", GlassVariant::material, Mode::folded, false},
      {"compact, flat", GlassVariant::flat, Mode::compact, false},
      {"expanded, flat", GlassVariant::flat, Mode::expanded, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The view refers to the controller, so it is released first; host() then starts both anew for
    // the next variant.
    view_.reset();
    controller_.reset();
    host(c.variant);
    controller_->setMode(c.mode);
    drainEvents();
    EXPECT_EQ(view_->castsShadow(), c.shadow);
    EXPECT_EQ(view_->shadow() != nullptr, c.shadow);
    // The window leaves room at the sides and below only for a shadow it draws.
    EXPECT_EQ(view_->shadowRoom(), c.shadow ? QMargins(10, 0, 10, 14) : QMargins());
    EXPECT_EQ(view_->graphicsEffect(), nullptr);

    const QImage image = rendered();
    const QRect island = view_->geometry();
    // The samples lie 5 pixels below the island and 3 to its left, inside the room of 14 and 10.
    // The one called above is 2 pixels inside the lower edge, so it hits the island itself.
    const int below = qAlpha(image.pixel(island.center().x(), island.bottom() + 5));
    const int beside = qAlpha(image.pixel(island.left() - 3, island.center().y()));
    const int above = qAlpha(image.pixel(island.center().x(), island.bottom() - 2));
    EXPECT_EQ(above, 255) << "the island itself is opaque black";
    if (c.shadow) {
      EXPECT_GT(below, 20);
      EXPECT_GT(beside, 0);
      // The limit is 255 * 0.35 + 1 = 90.25, so an alpha of 90 still passes; the extra one allows
      // for rounding.
      EXPECT_LT(below, 255 * 0.35 + 1) << "black at 0.35 at most";
    } else {
      EXPECT_EQ(below, 0);
      EXPECT_EQ(beside, 0);
    }
  }
}

TEST_F(IslandViewTest, TheWindowLeavesRoomForTheShadowOnlyWhereItIsCast) {
  startIsland();
  // A second, real window on the same controller. The fixture's own panel is the one the
  // controller places, so this window gets its frame by hand below.
  IslandWindow window(*controller_);
  window.show();
  drainEvents();
  struct Case {
    const char* name;
    GlassVariant variant;
    Mode mode;
    QMargins room;
  };
  const Case cases[] = {
      {"compact", GlassVariant::material, Mode::compact, QMargins(10, 0, 10, 14)},
      {"expanded", GlassVariant::material, Mode::expanded, QMargins(10, 0, 10, 14)},
      {"folded", GlassVariant::material, Mode::folded, QMargins()},
      {"expanded, flat", GlassVariant::flat, Mode::expanded, QMargins()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window.view()->setVariant(c.variant);
    controller_->setMode(c.mode);
    // Long enough for a spring to come to rest, so the size read next is not one from the middle
    // of a movement.
    advance(1s);
    const QSize island = window.view()->sizeHint();
    const ScreenRect frame{100, 300, static_cast<double>(island.width()),
                           static_cast<double>(island.height())};
    window.setFrame(frame);
    drainEvents();
    // Placement and the pointer's check see the island alone; the window holds its shadow too.
    EXPECT_EQ(window.frame(), frame);
    // An expanded island 420 wide gives a window 420 + 10 + 10 = 440 wide and 14 taller than the
    // island. In the rows without a shadow the window is exactly the island.
    EXPECT_EQ(window.size(), island.grownBy(c.room));
    EXPECT_EQ(window.view()->geometry(), QRect(QPoint(c.room.left(), 0), island));
  }
}

TEST_F(IslandViewTest, TheShadowIsAPictureMadeOnceForEachCornerWhateverTheSize) {
  host(GlassVariant::material);
  controller_->setMode(Mode::expanded);
  drainEvents();
  ASSERT_NE(view_->shadow(), nullptr);
  // The picture is made when it is first drawn, so one drawing has to come before the count is
  // read.
  rendered();
  const int made = view_->shadow()->builds();
  EXPECT_EQ(made, 1);
  // Repaints that change nothing, the island's own included, keep the picture.
  for (int i = 0; i < 3; ++i) {
    view_->repaint();
    rendered();
  }
  EXPECT_EQ(view_->shadow()->builds(), made);

  // An event makes the card taller: the same picture, its middle stretched.
  const QSize before = view_->size();
  post(IslandEvent::answering("swift-mini"));
  ASSERT_EQ(controller_->mode(), Mode::expanded);
  rendered();
  // Drawn twice, so that a picture made anew for each drawing would show in the count.
  rendered();
  ASSERT_NE(view_->size(), before);
  EXPECT_EQ(view_->shadow()->builds(), made);

  // Corners of another roundness are another picture.
  controller_->setMode(Mode::compact);
  drainEvents();
  rendered();
  // The count rises by exactly one, from 1 to 2: the compact corners are made once and the
  // expanded ones are not made again on the way.
  EXPECT_EQ(view_->shadow()->builds(), made + 1);
}

TEST_F(IslandViewTest, AModeChangeSpringsTheSizeAndStopsWhenItSettles) {
  build();
  // A spring needs both the material variant and a view that is really shown; without either one
  // the size jumps and there would be no frames to look at.
  view_->setVariant(GlassVariant::material);
  view_->show();
  drainEvents();
  ASSERT_EQ(controller_->mode(), Mode::folded);
  // The round trip covers growing and shrinking, and each step starts from the size at which the
  // one before came to rest.
  for (const Mode mode : {Mode::compact, Mode::expanded, Mode::compact, Mode::folded}) {
    SCOPED_TRACE(toString(mode));
    const auto from = controller_->size();
    controller_->setMode(mode);
    drainEvents();
    // The size hint is already that of the new mode while the controller still reports the old
    // size. The spring runs from one to the other.
    const QSize to = view_->sizeHint();
    ASSERT_TRUE(view_->moving());
    EXPECT_EQ(controller_->size(), from) << "nothing moves before the first frame";

    std::vector<IslandController::Size> frames;
    auto elapsed = 0ms;
    // The two seconds only keep a spring that never settles from hanging the test; the real limit
    // of 600 ms is checked after the loop.
    while (view_->moving() && elapsed < 2s) {
      advance(IslandView::frameInterval);
      elapsed += IslandView::frameInterval;
      frames.push_back(controller_->size());
      // The panel follows each frame.
      EXPECT_EQ(islandPanel_->current.width, std::max(frames.back().width, 160.0));
    }
    EXPECT_FALSE(view_->moving());
    EXPECT_FALSE(framePending()) << "no frame waits once the island rests";
    EXPECT_LE(elapsed, 600ms);
    EXPECT_EQ(controller_->size(), (IslandController::Size{static_cast<double>(to.width()),
                                                           static_cast<double>(to.height())}));
    EXPECT_EQ(view_->size(), to);

    // On the way: between the two sizes, but for the spring's overshoot of about a hundredth.
    ASSERT_GE(frames.size(), 10u);
    const auto within = [](double value, double a, double b) {
      // Two hundredths of the distance and one pixel more. From a height of 10 to 36 that is 26 *
      // 0.02 + 1 = 1.52, so frames from 8.48 to 37.52 pass.
      const double slack = std::abs(b - a) * 0.02 + 1;
      return value >= std::min(a, b) - slack && value <= std::max(a, b) + slack;
    };
    int between = 0;
    for (const auto& frame : frames) {
      EXPECT_TRUE(within(frame.width, from.width, to.width())) << frame.width;
      EXPECT_TRUE(within(frame.height, from.height, to.height())) << frame.height;
      // The check above also accepts frames resting at either end, so a plain jump would pass it.
      // This one leaves the ends out and counts only the heights truly in between.
      const auto strictly = [](double value, double a, double b) {
        return value > std::min(a, b) && value < std::max(a, b);
      };
      if (strictly(frame.height, from.height, to.height())) ++between;
    }
    EXPECT_GE(between, 5) << "the height passes through sizes between the two";
  }
}

TEST_F(IslandViewTest, FlatOrHiddenTheIslandTakesItsNewSizeAtOnce) {
  build();
  view_->show();
  drainEvents();
  // Flat: no spring at all.
  view_->setVariant(GlassVariant::flat);
  controller_->setMode(Mode::expanded);
  drainEvents();
  EXPECT_FALSE(view_->moving());
  EXPECT_FALSE(framePending());
  EXPECT_EQ(controller_->size().width, 420);
  EXPECT_EQ(view_->size(), view_->sizeHint());

  // Hidden in the middle of a spring: it ends where it was going and waits for no frame.
  view_->setVariant(GlassVariant::material);
  controller_->setMode(Mode::folded);
  drainEvents();
  // Three frames bring the spring under way but not to its end; the two assertions below make sure
  // of that before the view is hidden.
  advance(IslandView::frameInterval * 3);
  ASSERT_TRUE(view_->moving());
  ASSERT_NE(controller_->size(), (IslandController::Size{160, 10}));
  view_->hide();
  // Checked before any event is drained: hide() itself has to end the spring. The controller's
  // size is read only after the drain.
  EXPECT_FALSE(view_->moving());
  EXPECT_FALSE(framePending());
  drainEvents();
  EXPECT_EQ(controller_->size(), (IslandController::Size{160, 10}));

  // Hidden, a mode change does not set a spring off.
  controller_->setMode(Mode::compact);
  drainEvents();
  EXPECT_FALSE(view_->moving());
  EXPECT_FALSE(framePending());
  EXPECT_EQ(controller_->size().height, 36);
}

// The island in its real window, with the island key on a grabber the test presses.
class IslandKeyboardTest : public IslandFixture {
 protected:
  void startWithWindow() {
    Settings settings = platformSettings();
    settings.island = true;
    start(settings);
    IslandDesk desk = islandDesk();
    // The factories are replaced before the controller is built, because it is handed the desk in
    // its constructor.
    desk.makePanel = [this](IslandController& island) -> std::unique_ptr<IslandPanel> {
      auto made = std::make_unique<IslandWindow>(island);
      window_ = made.get();
      return made;
    };
    desk.keys = [this]() -> std::unique_ptr<desktop::KeyGrabber> {
      auto made = std::make_unique<desktop::fake::FakeKeyGrabber>();
      keys_ = made.get();
      return made;
    };
    controller_ = std::make_unique<IslandController>(*model_, *bar_, &assistant_, desk);
    drainEvents();
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_NE(window_, nullptr);
    ASSERT_NE(keys_, nullptr);
  }

  // The assistant's event, with a finding the island can fix.
  void slips() {
    WritingFinding fixable;
    fixable.replacement = "their";
    // The finding is in place before the event is posted, so "Fix all" is there from the start and
    // no changed signal is needed.
    assistant_.findingList = {fixable};
    post(IslandEvent::assistant("Two slips", 2, "Mail"));
  }

  void pressIslandKey() {
    keys_->press();
    drainEvents();
  }

  // Prefers the accessible name, where buttons() above prefers the text. Anything that is not a
  // button, a null pointer included, gives an empty name, so focused() is empty when nothing has
  // the focus.
  static QString nameOf(const QWidget* widget) {
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (button == nullptr) return {};
    return button->accessibleName().isEmpty() ? button->text() : button->accessibleName();
  }
  QString focused() const { return nameOf(QApplication::focusWidget()); }

  // Whether any shown button of the island would take the focus.
  bool anyButtonTakesFocus() const {
    for (auto* button : window_->findChildren<QAbstractButton*>()) {
      if (button->isVisibleTo(window_) && button->focusPolicy() != Qt::NoFocus) return true;
    }
    return false;
  }

  std::vector<std::string> activations() const {
    std::vector<std::string> found;
    for (const auto& event : backend_.events) {
      // rfind() from position 0 matches only at the start of the text, so this keeps the entries
      // that begin with "activate", in their order.
      if (event.what.rfind("activate", 0) == 0) found.push_back(event.what);
    }
    return found;
  }

  IslandWindow* window_ = nullptr;
  desktop::fake::FakeKeyGrabber* keys_ = nullptr;
};

TEST_F(IslandKeyboardTest, TheIslandKeyLeadsOntoItsButtonsAndEscapeHandsTheKeyboardBack) {
  startWithWindow();
  frontEditor();
  slips();
  const Hotkey& key = Hotkey::islandKey();
  EXPECT_TRUE(controller_->keyGrabbed()) << "held while the island shows";
  EXPECT_EQ(keys_->log->back(), "grab " + std::to_string(key.x11Keysym) + "/" +
                                    std::to_string(key.x11Modifiers) + " ok");
  EXPECT_TRUE(window_->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_FALSE(anyButtonTakesFocus()) << "never the focus while the person types";
  // Hidden buttons are looked at too: each one has to name the island's key, not just those on
  // show.
  for (auto* button : window_->findChildren<IslandButton*>()) {
    EXPECT_TRUE(button->accessibleDescription().contains(QStringLiteral("Ctrl+Alt+I")))
        << nameOf(button).toStdString();
    // Ask's tooltip names the command bar's own key.
    if (nameOf(button) == QStringLiteral("Ask")) continue;
    EXPECT_TRUE(button->toolTip().contains(QStringLiteral("Ctrl+Alt+I")))
        << nameOf(button).toStdString();
  }

  pressIslandKey();
  EXPECT_TRUE(controller_->keyboard());
  EXPECT_EQ(controller_->mode(), Mode::expanded);
  EXPECT_TRUE(window_->hasKeyboard());
  EXPECT_FALSE(window_->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_EQ(focused(), QStringLiteral("Fix all")) << "the first of the event's buttons";
  // The walk begins after the focused button and comes round to it, so "Fix all", which has the
  // focus, stands last.
  std::vector<QString> stops;
  for (QWidget* stop : qvn::test::tabStops(window_)) stops.push_back(nameOf(stop));
  EXPECT_EQ(stops, (std::vector<QString>{QStringLiteral("Improve"), QStringLiteral("Ask"),
                                         QStringLiteral("Workspace"), QStringLiteral("Dismiss"),
                                         QStringLiteral("Fix all")}));
  for (auto* button : window_->findChildren<IslandButton*>()) {
    if (!button->isVisibleTo(window_)) continue;
    EXPECT_TRUE(qvn::test::focusShows(button)) << nameOf(button).toStdString();
  }

  // The event's hold runs out: the island stays open while the keyboard is in it.
  advance(60s);
  EXPECT_EQ(controller_->mode(), Mode::expanded);

  qvn::test::typeKey(window_, Qt::Key_Escape);
  drainEvents();
  EXPECT_FALSE(controller_->keyboard());
  EXPECT_FALSE(window_->hasKeyboard());
  EXPECT_TRUE(window_->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  // Compared as a whole list: the editor is activated once, and nothing else is.
  EXPECT_EQ(activations(), std::vector<std::string>{"activate 42"})
      << "the editor the keyboard came from has it back";
  EXPECT_NE(controller_->mode(), Mode::expanded);
  EXPECT_FALSE(anyButtonTakesFocus());
}

TEST_F(IslandKeyboardTest, AButtonWhoseWorkLandsInTheFieldHandsTheKeyboardBackFirst) {
  startWithWindow();
  frontEditor();
  slips();
  pressIslandKey();
  ASSERT_EQ(focused(), QStringLiteral("Fix all"));
  std::vector<std::string> before;
  // Starts as true, so the test also fails if the hook below never runs.
  bool keyboardDuring = true;
  // Runs while the assistant does its work and notes what has happened by then. The activation
  // must already be on record and the keyboard given up, or the correction would be made while the
  // island still held the keyboard.
  assistant_.during = [&] {
    before = activations();
    keyboardDuring = controller_->keyboard();
  };
  qvn::test::typeKey(window_, Qt::Key_Space);
  drainEvents();
  EXPECT_EQ(assistant_.calls, std::vector<std::string>{"applyAll"});
  EXPECT_EQ(before, std::vector<std::string>{"activate 42"});
  EXPECT_FALSE(keyboardDuring);
  EXPECT_FALSE(window_->hasKeyboard());
}

TEST_F(IslandKeyboardTest, AskByKeyboardOpensTheBarOverTheApplicationTheKeyboardCameFrom) {
  startWithWindow();
  frontEditor();
  // No event is posted here, so the key opens the dashboard and Ask is reached by Tab.
  pressIslandKey();
  ASSERT_TRUE(controller_->keyboard());
  // The island holds the keyboard: the desktop now names this application as the one in front.
  backend_.front = desktop::WindowApp{QStringLiteral("Quorvane"), QStringLiteral("quorvane"), 1};
  while (focused() != QStringLiteral("Ask")) {
    const QString before = focused();
    qvn::test::typeKey(window_, Qt::Key_Tab);
    // A Tab that leaves the focus where it was ends the test here instead of repeating forever.
    ASSERT_NE(focused(), before);
  }
  qvn::test::typeKey(window_, Qt::Key_Space);
  drainEvents();
  EXPECT_FALSE(controller_->keyboard());
  EXPECT_EQ(controller_->mode(), Mode::folded);
  ASSERT_NE(panel_, nullptr);
  EXPECT_TRUE(panel_->shown);
  ASSERT_TRUE(bar_->frontApp().has_value());
  EXPECT_EQ(bar_->frontApp()->name, QStringLiteral("Visual Studio Code"));
  EXPECT_TRUE(activations().empty()) << "the bar takes the keyboard itself";
}

// The application in front answers nothing while it stalls; the island key takes the keyboard
// all the same, and Escape hands it back to that application.
TEST_F(IslandKeyboardTest, TheIslandKeyTakesTheKeyboardWithoutWaitingForAStalledApplication) {
  useAccessThread();
  // The window system names the window in front at once, as the application's X server does.
  threadedBridge_->answerFrontHere([this] { return backend_.front; });
  startWithWindow();
  frontEditor();
  Stall stall;
  // Set up before the key is pressed, so the stall meets the first lookup that the press may
  // cause.
  stallFirstFocusLookup(stall);
  pressIslandKey();
  EXPECT_TRUE(controller_->keyboard());
  EXPECT_TRUE(window_->hasKeyboard());
  // Released only after the two checks above, which proves that the island had the keyboard while
  // the application was still stalled.
  stall.let.release();
  drainEvents();
  // Either no lookup was made, or the one that was made got through because it was released.
  EXPECT_TRUE(!stall.asked || stall.letIn) << "the interface thread waited for the application";
  qvn::test::typeKey(window_, Qt::Key_Escape);
  // The activation may come by way of the access thread, so a single drain need not be enough;
  // events are drained until it appears.
  ASSERT_TRUE(test::waitUntil([&] {
    drainEvents();
    return !activations().empty();
  }));
  // The hook is taken away while stall, a local of this test, still exists.
  backend_.onFocusLookup = nullptr;
  EXPECT_EQ(activations(), std::vector<std::string>{"activate 42"});
}

TEST_F(IslandKeyboardTest, AnotherWindowTakingTheFocusEndsTheVisitActivatingNothing) {
  startWithWindow();
  frontEditor();
  pressIslandKey();
  ASSERT_TRUE(window_->hasKeyboard());
  QEvent deactivate(QEvent::WindowDeactivate);
  // sendEvent() delivers at once and does not take the event over, so one on the stack will do.
  QApplication::sendEvent(window_, &deactivate);
  drainEvents();
  EXPECT_FALSE(controller_->keyboard());
  EXPECT_FALSE(window_->hasKeyboard());
  // The person has chosen another window; activating the editor now would take the focus away from
  // it.
  EXPECT_TRUE(activations().empty());
  EXPECT_EQ(controller_->mode(), Mode::folded);

  // Hidden with the setting, the island lets its key go.
  Settings settings = model_->settings();
  settings.island = false;
  ASSERT_FALSE(model_->save(settings).has_value());
  drainEvents();
  EXPECT_FALSE(controller_->keyGrabbed());
  // The release is the last entry in the log, so the key is not grabbed again afterwards.
  EXPECT_EQ(keys_->log->back(), "ungrab");
}

}  // namespace
}  // namespace qvn::app
