/*
 * Moves an IslandController between its folded, compact and expanded modes with posted events,
 * pointer moves, button presses and settings, and checks the mode, the pending fold waits and the
 * frame of a fake panel. A posted event opens a folded island to compact; kinds with a hold fold
 * again when it runs out, ongoing ones stay. The pointer expands the island, and its leaving
 * starts an 800 ms wait that ends in compact or folded, depending on what is left of the hold.
 * Further tests check that copy and stop reach the chat session behind the event, and that buttons
 * built by IslandRules call the assistant and dismiss their event. Loops that start a new island
 * for each case reset the controller at the end, because the fixture's hub, pointer and assistant
 * carry over.
 */
#include "IslandFixture.h"

#include <QThreadPool>

#include <chrono>

#include "app/core/ChatSession.h"
#include "qvnkit/client/ChatStream.h"

namespace qvn::app {
namespace {

using namespace std::chrono_literals;
using Mode = IslandController::Mode;
using test::IslandFixture;

Decision decision(double confidence = 0.9) {
  Decision d;
  d.requestId = "req-1";
  d.target = "swift-mini";
  d.confidence = confidence;
  d.costUsd = 0.002;
  d.latencyMs = 840;
  return d;
}

// The two differ in how long they hold the island open, 8 s for the answer and 4 s for the notice,
// and the timings in the tests below rest on that.
const IslandEvent answered = IslandEvent::answered(decision(), "The answer begins");
const IslandEvent notice = IslandEvent::notice("Saved", "checkmark");

class IslandControllerTest : public IslandFixture {};

TEST_F(IslandControllerTest, TheModeTable) {
  // An ongoing event has no hold, the other kind has one; the two none inputs take the event away
  // with the pointer off or on the island.
  enum class Input { ongoing, other, noneAway, noneOver, enters, leaves };
  struct Case {
    const char* name;
    Mode from;
    Input input;
    Mode to;
    // The waits still pending once the input is in; an empty list means that the island will not
    // fold by itself.
    std::vector<std::chrono::milliseconds> foldWaits;
  };
  // The waits show what replaces what. A compact island starts with the notice's 4000 ms pending:
  // an ongoing event or the entering pointer drops it, and another held event puts its own 8000 ms
  // in its place. A leaving pointer changes no mode at once, it only starts the 800 ms.
  const std::vector<Case> cases = {
      {"ongoing on folded", Mode::folded, Input::ongoing, Mode::compact, {}},
      {"ongoing on compact", Mode::compact, Input::ongoing, Mode::compact, {}},
      {"ongoing on expanded", Mode::expanded, Input::ongoing, Mode::expanded, {}},
      {"other on folded", Mode::folded, Input::other, Mode::compact, {8000ms}},
      {"other on compact", Mode::compact, Input::other, Mode::compact, {8000ms}},
      {"other on expanded", Mode::expanded, Input::other, Mode::expanded, {8000ms}},
      {"none, pointer away, compact", Mode::compact, Input::noneAway, Mode::folded, {}},
      {"none, pointer over, expanded", Mode::expanded, Input::noneOver, Mode::expanded, {}},
      {"pointer enters folded", Mode::folded, Input::enters, Mode::expanded, {}},
      {"pointer enters compact", Mode::compact, Input::enters, Mode::expanded, {}},
      {"pointer leaves expanded", Mode::expanded, Input::leaves, Mode::expanded, {800ms}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The hub is emptied and the pointer moved off before the new controller starts, or it would
    // begin with the last case's event or already expanded.
    island_.setCurrent(std::nullopt);
    pointer_ = {700, 300};
    startIsland();
    switch (c.from) {
      case Mode::folded:
        break;
      case Mode::compact:
        post(notice);
        break;
      case Mode::expanded:
        post(notice);
        pointerOver(true);
        break;
    }
    ASSERT_EQ(controller_->mode(), c.from);
    // Counted after the starting mode is reached, so that only placements caused by the input make
    // a difference.
    const int placements = islandPanel_->placements;
    switch (c.input) {
      case Input::ongoing:
        post(IslandEvent::routing("Why?"));
        break;
      case Input::other:
        post(answered);
        break;
      // Both inputs do the same here; the starting mode sets them apart, since compact was reached
      // with the pointer away and expanded with it over the island.
      case Input::noneAway:
      case Input::noneOver:
        island_.setCurrent(std::nullopt);
        test::drainEvents();
        break;
      case Input::enters:
        pointerOver(true);
        break;
      case Input::leaves:
        pointerOver(false);
        break;
    }
    EXPECT_EQ(controller_->mode(), c.to);
    EXPECT_EQ(foldWaits(), c.foldWaits);
    // A nil event under the pointer leaves the panel where it is; every other input places it.
    if (c.input == Input::noneOver) {
      EXPECT_EQ(islandPanel_->placements, placements);
      EXPECT_FALSE(controller_->event().has_value());
    } else {
      EXPECT_GT(islandPanel_->placements, placements);
    }
    controller_.reset();
  }
}

TEST_F(IslandControllerTest, EachKindHoldsTheIslandOpenForItsTime) {
  struct Case {
    IslandEvent event;
    // No value means an ongoing kind, which keeps the island compact until something else happens.
    std::optional<std::chrono::milliseconds> hold;
  };
  const std::vector<Case> cases = {
      {IslandEvent::routing("q"), std::nullopt},
      {IslandEvent::answering("m"), std::nullopt},
      {IslandEvent::deviceCode("ABCD"), std::nullopt},
      {answered, 8000ms},
      {IslandEvent::update("2.0"), 8000ms},
      {IslandEvent::failed(PlatformError::local(PlatformError::Code::network, "Offline")), 6000ms},
      {IslandEvent::assistant("2 slips", 2, "Mail"), 6000ms},
      {IslandEvent::fixed(1, false, "Mail", desktop::EditOutcome::written), 4000ms},
      {IslandEvent::redacted(1, "Mail", desktop::EditOutcome::pasted), 4000ms},
      {IslandEvent::signedIn("Acme"), 4000ms},
      {notice, 4000ms},
  };
  // One island goes through all the cases, so each event after the first also follows one of
  // another kind and must not inherit its wait.
  startIsland();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(toString(c.event.kind())));
    post(c.event);
    ASSERT_EQ(controller_->mode(), Mode::compact);
    if (!c.hold) {
      // Far beyond the longest hold of 8 s. The island is still compact afterwards, and the next
      // case simply posts over this event.
      advance(120s);
      EXPECT_EQ(controller_->mode(), Mode::compact);
      EXPECT_TRUE(foldWaits().empty());
      continue;
    }
    // Pins the hold to the millisecond: a 4000 ms notice is still compact at 3999 ms and folded at
    // 4000 ms.
    advance(*c.hold - 1ms);
    EXPECT_EQ(controller_->mode(), Mode::compact);
    advance(1ms);
    EXPECT_EQ(controller_->mode(), Mode::folded);
  }
}

TEST_F(IslandControllerTest, ANewEventRestartsTheHold) {
  startIsland();
  post(IslandEvent::routing("q"));
  post(IslandEvent::answering("swift-mini"));
  advance(30s);
  EXPECT_EQ(controller_->mode(), Mode::compact);
  // Counted from the start, the notice comes at 30 s and would fold at 34 s. The answer comes at
  // 33 s and moves that to 41 s, so the island is compact at 38 s and folded at 41 s.
  post(notice);
  advance(3s);
  post(answered);
  advance(5s);  // past the first event's hold, inside the second's
  EXPECT_EQ(controller_->mode(), Mode::compact);
  advance(3s);
  EXPECT_EQ(controller_->mode(), Mode::folded);
}

TEST_F(IslandControllerTest, AnEventLeftCompactByThePointerFoldsWhenItsHoldRunsOut) {
  startIsland();
  post(answered);
  advance(3s);
  pointerOver(true);
  EXPECT_EQ(controller_->mode(), Mode::expanded);
  advance(2s);  // a new fold wait never starts while the pointer is over the island
  EXPECT_EQ(controller_->mode(), Mode::expanded);
  pointerOver(false);
  // The answer was posted at 0 s with a hold until 8 s. The pointer left at 5 s, so this wait ends
  // at 5.8 s with 2.2 s of the hold left, and the island goes to compact instead of folding. The
  // next checks fall at 7.9 s and 8.1 s, on either side of the end.
  advance(800ms);
  EXPECT_EQ(controller_->mode(), Mode::compact);
  // The rest of the eight seconds, then folded.
  advance(2.1s);
  EXPECT_EQ(controller_->mode(), Mode::compact);
  advance(0.2s);
  EXPECT_EQ(controller_->mode(), Mode::folded);

  // An ongoing event left by the pointer stays compact.
  post(IslandEvent::answering("swift-mini"));
  // The round trip of the pointer must not give an ongoing event a hold: a minute later it is
  // still compact.
  pointerOver(true);
  pointerOver(false);
  advance(60s);
  EXPECT_EQ(controller_->mode(), Mode::compact);
}

TEST_F(IslandControllerTest, AFoldWaitEndingUnderThePointerChangesNothing) {
  startIsland();
  // With no event at all the pointer alone expands the island, so the notice arrives on an
  // expanded one.
  pointerOver(true);
  ASSERT_EQ(controller_->mode(), Mode::expanded);
  post(notice);
  // The hold is counted even while the pointer is over the island; only the folding at its end is
  // held back.
  EXPECT_EQ(foldWaits(), std::vector<std::chrono::milliseconds>{4000ms});
  advance(4s);
  EXPECT_EQ(controller_->mode(), Mode::expanded);
  EXPECT_TRUE(foldWaits().empty());
  // The notice's hold has passed: once the pointer has left, the island folds.
  pointerOver(false);
  advance(800ms);
  // Expanded goes straight to folded here, since no hold is left that would make it stop at
  // compact.
  EXPECT_EQ(controller_->mode(), Mode::folded);
}

TEST_F(IslandControllerTest, ThePointerCountsWithinTwoPointsAroundTheIsland) {
  startIsland();
  const ScreenRect frame = islandPanel_->current;
  struct Case {
    double dx;  // from the right edge
    double dy;  // from the bottom edge, upwards
    bool over;
  };
  // The margin includes its edge: 2 points to the right still count and 2.5 do not. With y growing
  // upwards, a dy of 1 lies inside and -2 lies two points below the bottom edge.
  const Case cases[] = {
      {-1, 1, true}, {2, 1, true}, {2.5, 1, false}, {-1, -2, true}, {-1, -2.5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    pointerTo({frame.x + frame.width + c.dx, frame.y + c.dy});
    EXPECT_EQ(controller_->hovering(), c.over);
  }
  // A hidden panel never reports the pointer.
  Settings off = model_->settings();
  off.island = false;
  // save() hands back an error if there is one, so no value means that the setting was stored. The
  // controller hears of it through the event loop, hence the drain.
  ASSERT_FALSE(model_->save(off).has_value());
  drainEvents();
  // A spot inside the frame the island had while shown, so only the hiding can keep the pointer
  // from counting.
  pointerTo({frame.x + 5, frame.y + 5});
  advance(1s);
  EXPECT_FALSE(islandPanel_->shown);
  EXPECT_FALSE(controller_->hovering());
}

TEST_F(IslandControllerTest, AnIslandFoldedByAButtonStaysFoldedUnderThePointerThatPressedIt) {
  // The pointer rests where it pressed a button of the expanded island, a spot the folded island
  // does not cover; the window shrinks past it frame by frame.
  struct Case {
    const char* name;
    std::function<void(IslandController&)> press;
  };
  const std::vector<Case> cases = {
      {"Dismiss", [](IslandController& island) { island.dismiss(); }},
      {"Ask", [](IslandController& island) { island.ask(); }},
      {"Workspace", [](IslandController& island) { island.openMain(); }},
  };
  // Makes the fake panel take its new size over several frames instead of at once, which leaves
  // the resting pointer over a window that is still shrinking.
  islandSprings_ = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    island_.setCurrent(std::nullopt);
    pointerTo({700, 300});
    startIsland();
    post(notice);
    // Each second lets the panel come to rest; the button's spot below is worked out from the
    // final expanded frame, so its width is asserted first. Both seconds together stay within the
    // notice's 4 s hold.
    advance(1s);
    pointerOver(true);
    advance(1s);
    ASSERT_EQ(controller_->mode(), Mode::expanded);
    const ScreenRect expanded = islandPanel_->current;
    ASSERT_EQ(expanded.width, 420);
    // 40 points in from the left edge and 30 down from the top, as y grows upwards.
    const ScreenSpace::Point button{expanded.x + 40, expanded.y + expanded.height - 30};
    pointerTo(button);
    ASSERT_TRUE(controller_->hovering());
    // Left of where the folded (and the compact) island will be.
    ASSERT_LT(button.x, 720 - test::FakeIslandPanel::layoutSize(Mode::compact).width / 2 -
                            IslandPlacement::hoverMargin);

    c.press(*controller_);
    drainEvents();
    // Looked at on every frame, because one report of the pointer during the shrinking would be
    // enough to expand the island again. The end state alone could hide such a flicker.
    for (int frame = 0; frame < 40; ++frame) {
      advance(test::FakeIslandPanel::frameInterval);
      ASSERT_EQ(controller_->mode(), Mode::folded) << "frame " << frame;
      ASSERT_FALSE(controller_->hovering());
    }
    EXPECT_EQ(islandPanel_->current.width, IslandPlacement::noNotch.width);
    // No late wait may bring the island back either, although the pointer has not moved since the
    // press.
    advance(10s);
    EXPECT_EQ(controller_->mode(), Mode::folded);
    // The pointer moving onto the folded island still expands it.
    pointerOver(true);
    EXPECT_EQ(controller_->mode(), Mode::expanded);
    controller_.reset();
  }
}

TEST_F(IslandControllerTest, TheSettingShowsAndHidesThePanelAndNothingWaitsWhileHidden) {
  startIsland(false);
  // The panel is made when it is first needed: none exists while the setting is off, and the count
  // stays at one after the island is hidden and shown again.
  EXPECT_EQ(islandPanelsMade_, 0);
  EXPECT_TRUE(foldWaits().empty());

  Settings settings = model_->settings();
  settings.island = true;
  ASSERT_FALSE(model_->save(settings).has_value());
  drainEvents();
  ASSERT_EQ(islandPanelsMade_, 1);
  EXPECT_TRUE(islandPanel_->shown);
  // Shown and at rest, with the pointer away, the island waits for nothing at all.
  advance(10s);
  EXPECT_TRUE(foldWaits().empty());
  // Centred at the top of the work area, folded.
  EXPECT_EQ(islandPanel_->current, (ScreenRect{720 - 100, 875 - 32, 200, 32}));

  post(answered);
  advance(2s);
  settings.island = false;
  ASSERT_FALSE(model_->save(settings).has_value());
  drainEvents();
  EXPECT_FALSE(islandPanel_->shown);
  // Hiding drops the wait for the answer, although 6 s of its hold were left.
  EXPECT_TRUE(foldWaits().empty());
  // The island keeps following the hub while hidden.
  post(notice);
  EXPECT_EQ(controller_->event(), notice);
  EXPECT_TRUE(foldWaits().empty());
  // These 2 s pass while hidden and still count for the notice's 4 s. With 1.9 s more after the
  // showing it is at 3.9 s and compact, and 0.2 s later, at 4.1 s, it has folded.
  advance(2s);

  settings.island = true;
  ASSERT_FALSE(model_->save(settings).has_value());
  drainEvents();
  EXPECT_EQ(islandPanelsMade_, 1);
  EXPECT_TRUE(islandPanel_->shown);
  EXPECT_EQ(controller_->mode(), Mode::compact);
  // The notice's hold goes on from its post.
  advance(1.9s);
  EXPECT_EQ(controller_->mode(), Mode::compact);
  advance(0.2s);
  EXPECT_EQ(controller_->mode(), Mode::folded);
}

TEST_F(IslandControllerTest, AChangeOfScreensPlacesTheIslandAgain) {
  startIsland();
  ASSERT_TRUE(screensChanged_);
  EXPECT_EQ(islandPanel_->current, (ScreenRect{620, 843, 200, 32}));
  // A bigger screen becomes the only one, with a panel of 40 points along its top.
  islandScreens_ = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}};
  screensChanged_();
  // The work area is 1920 wide and ends at 1040: 960 - 100 = 860 and 1040 - 32 = 1008. The top
  // comes from the work area, not from the screen's full height of 1080.
  EXPECT_EQ(islandPanel_->current, (ScreenRect{860, 1008, 200, 32}));
  // Without screens the island stays where it was.
  islandScreens_.clear();
  screensChanged_();
  EXPECT_EQ(islandPanel_->current, (ScreenRect{860, 1008, 200, 32}));
}

TEST_F(IslandControllerTest, WorkspaceAndSettingsFoldTheIsland) {
  startIsland();
  std::vector<QString> commands;
  notifications_.observe(QString::fromLatin1(qvnCommand), controller_.get(),
                         [&](const QVariant& object) { commands.push_back(object.toString()); });
  post(answered);
  advance(2s);
  pointerOver(true);
  controller_->openMain();
  drainEvents();
  // Folded at once, with the pointer still where it was and the event still in the hub.
  EXPECT_EQ(controller_->mode(), Mode::folded);
  EXPECT_FALSE(controller_->hovering());
  // The pointer's leaving starts the usual 800 ms, which end 2.8 s into the answer's 8 s hold, so
  // the island opens again to compact.
  pointerTo({700, 300});
  advance(800ms);
  EXPECT_EQ(controller_->mode(), Mode::compact);  // the answer's hold has not passed

  controller_->openSettings();
  drainEvents();
  advance(800ms);
  // Only 3.6 s of the hold have passed, so it did not run out: openSettings took the event away,
  // while openMain had left it in place.
  EXPECT_EQ(controller_->mode(), Mode::folded);
  EXPECT_FALSE(island_.current().has_value());
  EXPECT_EQ(commands, (std::vector<QString>{QStringLiteral("main"), QStringLiteral("settings")}));
}

// The assistant reports at every look at the field; the island is told (and its view rebuilt)
// only when something it shows of the assistant changed.
TEST_F(IslandControllerTest, OnlyAChangeTheIslandShowsOfTheAssistantReachesItsViews) {
  startIsland();
  int heard = 0;
  QObject::connect(controller_.get(), &IslandController::changed, [&] { ++heard; });
  WritingFinding finding;
  finding.original = "teh";
  finding.replacement = "the";
  Insight insight;
  insight.title = "A question";
  insight.action = Insight::Route{};
  struct Step {
    // Steps build on the state the earlier ones left, so their order matters; `heard` is the
    // number of signals one report may cause.
    const char* name;
    std::function<void()> change;
    int heard;
  };
  const std::vector<Step> steps = {
      {"nothing changed", [] {}, 0},
      {"a finding came", [&] { assistant_.findingList = {finding}; }, 1},
      {"the same finding again", [] {}, 0},
      {"an insight came", [&] { assistant_.insightList = {insight}; }, 1},
      {"undo became possible", [&] { assistant_.undoable = true; }, 1},
      {"the finding changed", [&] { assistant_.findingList[0].replacement = "then"; }, 1},
      {"everything went",
       [&] {
         // Three things change before a single report, and the views are told once, not three
         // times.
         assistant_.findingList.clear();
         assistant_.insightList.clear();
         assistant_.undoable = false;
       },
       1},
      {"still nothing", [] {}, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    heard = 0;
    step.change();
    // Emitted even when nothing was changed, as the assistant does at every look. The count is
    // read straight after, without a pass of the event loop, so the controller has to answer
    // within the emit.
    emit assistant_.changed();
    EXPECT_EQ(heard, step.heard);
  }
}

class IslandSessionTest : public IslandFixture {
 protected:
  void SetUp() override {
    platform_.serveDemoWorkspace();
    startIsland();
  }
  void TearDown() override {
    // The order matters: the streams do not end by themselves, so the sessions are reset first.
    // Then the pool's workers can finish, and last the events they queued are delivered while the
    // fixture is still alive.
    bar_->session().reset();
    if (other_) other_->reset();
    QThreadPool::globalInstance()->waitForDone();
    test::drainEvents();
  }

  // Starts an answer that streams until stopped.
  void streamInto(ChatSession& session, const std::string& text) {
    std::vector<qvn::test::StreamStep> steps;
    // Without text the stream opens and stays silent, which gives a running session that has no
    // answer yet.
    if (!text.empty()) {
      steps.push_back(qvn::test::StreamStep::event(
          nlohmann::json{{"choices", nlohmann::json::array({{{"delta", {{"content", text}}}}})}}
              .dump()));
    }
    steps.push_back(qvn::test::StreamStep::silence());
    platform_.on("POST", "/v1/chat/completions",
                 qvn::test::FakeResponse::sse(steps).withHeader("X-QVN-Target", "swift-mini"));
    session.send("Question", std::nullopt, false);
    // The target shows that the answer has begun. With text the wait also covers its arrival, so a
    // caller can copy it straight away.
    ASSERT_TRUE(test::waitUntil([&] {
      return session.target().has_value() &&
             (text.empty() || (session.lastAnswer() && session.lastAnswer()->content == text));
    }));
    test::drainEvents();
  }

  // A second session beside the command bar's, made only by a test that needs to tell the two
  // apart.
  std::unique_ptr<ChatSession> other_;
};

TEST_F(IslandSessionTest, CopyNeverEmptiesTheClipboard) {
  struct Case {
    const char* name;
    std::string streamed;  // the answer so far, still streaming
    std::string preview;
    std::optional<QString> copied;
  };
  // Copy takes the streamed text first, then the preview, and with neither it leaves the clipboard
  // alone and posts no notice.
  const Case cases[] = {
      {"the answer so far", "Half of it", "preview", QStringLiteral("Half of it")},
      {"no text yet: the preview", "", "The preview", QStringLiteral("The preview")},
      {"nothing at all: the clipboard stays", "", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    copied_.clear();
    streamInto(bar_->session(), c.streamed);
    // Posted in the name of the bar's session, so that copyAnswer looks for the text there.
    post(IslandEvent::answered(decision(), c.preview), &bar_->session());
    controller_->copyAnswer(QString::fromStdString(c.preview));
    drainEvents();
    if (c.copied) {
      EXPECT_EQ(copied_, std::vector<QString>{*c.copied});
      EXPECT_EQ(island_.current(), IslandEvent::notice("Copied", "doc.on.doc"));
    } else {
      EXPECT_TRUE(copied_.empty());
      EXPECT_NE(island_.current(), IslandEvent::notice("Copied", "doc.on.doc"));
    }
    bar_->session().reset();
    // The stream has to be over before the next case sends its own question on the same session.
    ASSERT_TRUE(test::waitUntil([&] { return !bar_->session().running(); }));
  }
}

TEST_F(IslandSessionTest, StopAndCopyActOnTheSessionThatPosted) {
  other_ = std::make_unique<ChatSession>(*model_, "main-window-thread");
  // Gives the bar an answer of its own, so that a copy from the wrong session would show up as a
  // different text.
  bar_->session().setMessages({Message{"b1", "assistant", "The bar's answer", std::nullopt}});
  streamInto(*other_, "The window's answer");
  // The window's session posted the shown event.
  ASSERT_EQ(island_.poster(), other_.get());
  EXPECT_EQ(controller_->eventSession(), other_.get());
  EXPECT_FALSE(controller_->buttonContext().barsOwnAnswer);

  // The session has text, so the preview handed over here must not be used.
  controller_->copyAnswer(QStringLiteral("preview"));
  EXPECT_EQ(copied_, std::vector<QString>{QStringLiteral("The window's answer")});

  post(IslandEvent::answering("swift-mini"), other_.get());
  controller_->stopAnswer();
  // The session stops through the event loop, so the notice is looked for only once streaming has
  // ended.
  ASSERT_TRUE(test::waitUntil([&] { return !other_->streaming(); }));
  drainEvents();
  EXPECT_EQ(island_.current(), IslandEvent::notice("Stopped", "stop.fill"));

  // An event whose poster did not say acts on the command bar's session.
  post(answered);
  EXPECT_EQ(controller_->eventSession(), &bar_->session());
  EXPECT_TRUE(controller_->buttonContext().barsOwnAnswer);
  copied_.clear();
  controller_->copyAnswer(QStringLiteral("preview"));
  EXPECT_EQ(copied_, std::vector<QString>{QStringLiteral("The bar's answer")});
}

TEST_F(IslandSessionTest, StoppedIsPostedOnlyWhenSomethingWasRunning) {
  // The event says that an answer is under way, but the session never sent anything. The session's
  // state decides, so the event stays and no notice takes its place.
  post(IslandEvent::answering("swift-mini"), &bar_->session());
  controller_->stopAnswer();
  drainEvents();
  EXPECT_EQ(island_.current(), IslandEvent::answering("swift-mini"));
}

class IslandActionTest : public IslandFixture {};

TEST_F(IslandActionTest, TheDismissalClearsOnlyTheEventThatWasPressed) {
  const IslandEvent pressed = IslandEvent::assistant("Secret in draft", 1, "Mail");
  const IslandEvent failedRedaction =
      IslandEvent::redacted(0, "Mail", desktop::EditOutcome::failed);
  Insight secret;
  secret.kind = Insight::Kind::secret;
  secret.title = "API key";
  secret.action = Insight::Redact{{PiiType::email}};
  struct Case {
    const char* name;
    bool postsMeanwhile;
    // What the hub holds in the end: nothing once the pressed event is dismissed, or the newer
    // event, which the dismissal must leave alone.
    std::optional<IslandEvent> left;
  };
  const Case cases[] = {{"the action posts nothing", false, std::nullopt},
                        {"the action posts its own event", true, failedRedaction}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startIsland();
    assistant_.insightList = {secret};
    // The fake assistant calls this in the course of its operation, so the outcome can already be
    // the current event when the dismissal is due.
    assistant_.during = [&] {
      if (c.postsMeanwhile) island_.post(failedRedaction);
    };
    post(pressed);
    pointerOver(true);
    const auto buttons = IslandRules::buttons(pressed, controller_->buttonContext());
    ASSERT_FALSE(buttons.empty());
    // The secret's insight yields the first button. It is taken from the controller's own context,
    // as the views would do, and the later check of the calls shows that it reached this very
    // insight.
    ASSERT_EQ(buttons[0].title, QStringLiteral("Redact"));
    controller_->act(buttons[0]);
    drainEvents();
    EXPECT_EQ(assistant_.calls, std::vector<std::string>{"redact API key"});
    EXPECT_EQ(island_.current(), c.left);
    EXPECT_EQ(controller_->event(), c.left);
    if (!c.left) {
      EXPECT_EQ(controller_->mode(), Mode::folded);
    }
    assistant_.calls.clear();
    controller_.reset();
  }
}

TEST_F(IslandActionTest, ButtonsRunTheirOperations) {
  Insight ask;
  ask.kind = Insight::Kind::tone;
  ask.title = "Sharp";
  ask.action = Insight::Ask{"Make it kinder"};
  Insight route;
  route.kind = Insight::Kind::intent;
  route.title = "A question";
  route.action = Insight::Route{};
  WritingFinding fixable;
  fixable.replacement = "the";
  struct Case {
    const char* name;
    IslandEvent event;
    QString title;
    std::vector<std::string> calls;
    bool dismissed;
  };
  const std::vector<Case> cases = {
      {"ask", IslandEvent::assistant("h", 2, "Mail"), "Ask", {"ask Make it kinder"}, true},
      {"route", IslandEvent::assistant("h", 2, "Mail"), "Route it", {"route"}, true},
      {"fix all", IslandEvent::assistant("h", 2, "Mail"), "Fix all", {"applyAll"}, true},
      {"improve", IslandEvent::assistant("h", 2, "Mail"), "Improve", {"improve"}, true},
      {"undo",
       IslandEvent::fixed(2, false, "Mail", desktop::EditOutcome::written),
       "Undo",
       {"undo"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startIsland();
    // Every case gets the same full state, so several buttons are on offer and the title picks the
    // one to press.
    assistant_.insightList = {ask, route};
    assistant_.findingList = {fixable};
    assistant_.undoable = true;
    post(c.event);
    std::optional<IslandRules::Button> button;
    for (const auto& b : IslandRules::buttons(c.event, controller_->buttonContext())) {
      if (b.title == c.title) button = b;
    }
    // Must hold before the button is dereferenced; a title that is not on offer ends the test
    // here.
    ASSERT_TRUE(button.has_value());
    controller_->act(*button);
    drainEvents();
    EXPECT_EQ(assistant_.calls, c.calls);
    EXPECT_EQ(island_.current().has_value(), !c.dismissed);
    assistant_.calls.clear();
    controller_.reset();
  }
}

TEST_F(IslandActionTest, PasteIntoPastesTheBarsAnswerAndDismisses) {
  startIsland();
  bar_->session().setMessages({Message{"a", "assistant", "Pasted text", std::nullopt}});
  post(answered);
  const auto buttons = IslandRules::buttons(answered, controller_->buttonContext());
  // The bar was never opened over an application: only the copy button.
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0].action, IslandRules::Action::copyAnswer);
  controller_->act(buttons[0]);
  EXPECT_EQ(copied_, std::vector<QString>{QStringLiteral("Pasted text")});

  desktop::FrontApp chat{QStringLiteral("Chatter"), QStringLiteral("chatter"), 77,
                         desktop::AppKind::chat};
  bar_->setFrontApp(chat);
  // Posted again because the copy above put its own notice in the hub. The buttons are asked for
  // anew as well, since the front application is part of what decides them.
  post(answered);
  const auto withFront = IslandRules::buttons(answered, controller_->buttonContext());
  ASSERT_EQ(withFront.size(), 2u);
  EXPECT_EQ(withFront[1].title, QStringLiteral("Paste into Chatter"));
  controller_->act(withFront[1]);
  drainEvents();
  EXPECT_FALSE(island_.current().has_value());
  EXPECT_EQ(controller_->mode(), Mode::folded);
}

}  // namespace
}  // namespace qvn::app
