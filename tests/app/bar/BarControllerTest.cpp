/*
 * Drives a BarController through showing, sending, escaping and losing focus, with a fake panel, a
 * scripted desktop, scripted server answers and a clock the tests move by hand. A showing records
 * the application in front and brings the panel up at once, then reads the selection or clipboard
 * a turn later, so a test that wants the context usually calls nextTurn() first. backend_ outlives
 * a call to start(), while the model and the controller are built anew, so looping tests reset the
 * desktop themselves. panel_ is null until the controller first makes its panel.
 */
#include "BarFixture.h"

#include "support/FakePlatform.h"

#include <QSemaphore>

#include <atomic>

namespace qvn::app {
namespace {

using qvn::test::FakeResponse;
using qvn::test::StreamStep;
using test::BarFixture;

class BarControllerTest : public BarFixture {};

// Both texts are trimmed but meet the limit of 20000 characters differently: a selection of 30000
// is cut to 20000, while a clipboard of 20001 is dropped whole. A selection that is blank, or that
// sits in a terminal, gives way to the clipboard.
TEST_F(BarControllerTest, CapturesSelectionThenClipboard) {
  const QString longSelection(30000, QLatin1Char('s'));
  // 20001 characters remain once the blanks are trimmed, one above the limit, so the refusal is
  // not owed to the padding.
  const QString longClipboard = QStringLiteral("  ") + QString(20001, QLatin1Char('c')) + "\n";
  struct Case {
    const char* name;
    bool readSelection;
    bool attachClipboard;
    enum Front { none, editor, terminal } front;
    // nullopt leaves the focused element without a selected-text attribute, which is a different
    // case from a blank selection.
    std::optional<QString> selection;
    std::optional<QString> clipboard;
    std::optional<QString> context;
    std::optional<QString> source;
  };
  const Case cases[] = {
      {"selection wins", true, true, Case::editor, "  picked text \n", "clip",
       QStringLiteral("picked text"), QStringLiteral("Selection from Visual Studio Code")},
      {"terminal falls back to the clipboard", true, true, Case::terminal, "ls -la", "clip",
       QStringLiteral("clip"), QStringLiteral("Clipboard")},
      {"blank selection falls back", true, true, Case::editor, " \n\t ", " clip ",
       QStringLiteral("clip"), QStringLiteral("Clipboard")},
      {"selection off", false, true, Case::editor, "picked", "clip", QStringLiteral("clip"),
       QStringLiteral("Clipboard")},
      {"no front application", true, true, Case::none, std::nullopt, "clip", QStringLiteral("clip"),
       QStringLiteral("Clipboard")},
      {"clipboard off", true, false, Case::editor, std::nullopt, "clip", std::nullopt,
       std::nullopt},
      {"long selection is cut", true, false, Case::editor, longSelection, std::nullopt,
       QString(20000, QLatin1Char('s')), QStringLiteral("Selection from Visual Studio Code")},
      {"long clipboard is not attached", true, true, Case::editor, std::nullopt, longClipboard,
       std::nullopt, std::nullopt},
      {"clipboard of exactly 20000", false, true, Case::none, std::nullopt,
       QString(20000, QLatin1Char('c')), QString(20000, QLatin1Char('c')),
       QStringLiteral("Clipboard")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share backend_. Without this reset a row with no front application would still see
    // the previous row's editor, and a row without a clipboard would find the old text.
    backend_.front.reset();
    backend_.focusedByPid.clear();
    backend_.clipboard = {};
    if (c.front == Case::editor) frontEditor(c.selection);
    if (c.front == Case::terminal) frontTerminal(c.selection);
    if (c.clipboard) clipboardHolds(*c.clipboard);
    Settings settings = platformSettings();
    settings.readSelection = c.readSelection;
    settings.attachClipboard = c.attachClipboard;
    // Builds a new controller once the settings are complete, so no context carries over from the
    // row before.
    start(settings);

    bar_->show();
    nextTurn();
    EXPECT_EQ(bar_->context(), c.context);
    EXPECT_EQ(bar_->contextSource(), c.source);
    EXPECT_EQ(bar_->frontApp().has_value(), c.front != Case::none);
  }
}

// A showing starts the context over, but the draft changes only when show() gets a seed, and the
// seed keeps its blanks.
TEST_F(BarControllerTest, ShowingAgainReplacesContextAndSeedsOnlyWhenGiven) {
  Settings settings = platformSettings();
  settings.attachClipboard = true;
  start(settings);
  frontEditor();
  clipboardHolds("first");
  bar_->session().setDraft("typed before");

  bar_->show();
  nextTurn();
  EXPECT_EQ(bar_->context(), QStringLiteral("first"));
  EXPECT_EQ(bar_->session().draft(), "typed before") << "no seed keeps the draft";

  // With the clipboard emptied and no selection in the editor there is nothing to read, so "first"
  // must not linger under the second showing.
  backend_.clipboard = {};
  bar_->show(QStringLiteral("  seeded request "));
  nextTurn();
  EXPECT_EQ(bar_->context(), std::nullopt) << "a stale context is cleared";
  EXPECT_EQ(bar_->contextSource(), std::nullopt);
  EXPECT_EQ(bar_->session().draft(), "  seeded request ") << "the seed replaces it unchanged";

  // A hand-over's field is forgotten by the next showing.
  desktop::FocusedField field;
  // The editor is still in front, so frontApp() holds a value here.
  field.app = *bar_->frontApp();
  bar_->setTarget(field);
  bar_->show();
  // Checked without nextTurn(): the target is dropped during show() itself, not with the deferred
  // reading.
  EXPECT_EQ(bar_->target(), std::nullopt);
  EXPECT_EQ(panelsMade_, 1) << "one panel for every presentation";
  EXPECT_EQ(panel_->presents, 3);
}

// The visible area is 875 high and y grows upward, so the bar's top edge lies at 682.5, which is
// 78 percent of the height: 542.5 + 140 and 562.5 + 120 both reach it. Across, (1440 - 676) / 2
// gives 382.
TEST_F(BarControllerTest, PresentRecordsSitePlacesAndAnnounces) {
  start();
  int focusPosts = 0;
  QObject receiver;
  notifications_.observe(qvnBarFocus, &receiver, [&](const QVariant&) { ++focusPosts; });

  bar_->show();  // nothing in front: this program itself
  frontEditor();
  bar_->show();
  // Runs pending events, so that a notification delivered through the event loop is counted too.
  test::drainEvents();

  // start() turns logActivity on and signs in, which lets the bar_opened events reach the queue.
  const auto opened = events("bar_opened");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0]["site"], "none");
  EXPECT_EQ(opened[1]["site"], "editor");
  EXPECT_EQ(focusPosts, 2);
  EXPECT_EQ(panel_->current, (ScreenRect{382, 542.5, 676, 140}));
  // The clock has not moved since show(), so the two instants can be compared exactly.
  EXPECT_EQ(bar_->shownAt(), clock_.now());

  // Dragged elsewhere by the person, the bar comes back under the mouse; without any screen
  // it stays where it is.
  panel_->current = ScreenRect{5, 5, 676, 90};
  bar_->show();
  // The height of 90 comes back as 120, whereas 140 was kept above: a low bar is raised to 120 and
  // its top edge stays at 682.5.
  EXPECT_EQ(panel_->current, (ScreenRect{382, 562.5, 676, 120}));
  screens_.clear();
  panel_->current = ScreenRect{5, 5, 676, 300};
  bar_->show();
  EXPECT_EQ(panel_->current, (ScreenRect{5, 5, 676, 300}));
  EXPECT_TRUE(panel_->shown);
}

// toggle() hides a panel that is shown and has the keyboard. Otherwise it presents, which covers
// both a hidden bar and a visible one while another window has the focus.
TEST_F(BarControllerTest, ToggleHidesOnlyAFocusedBar) {
  start();
  frontEditor();
  bar_->toggle();
  // The first toggle() is what makes the panel, so the pointer is checked before it is used.
  ASSERT_NE(panel_, nullptr);
  EXPECT_TRUE(panel_->shown);
  bar_->session().setDraft("kept");

  bar_->setShowHistory(true);
  bar_->toggle();
  EXPECT_FALSE(panel_->shown);
  EXPECT_FALSE(bar_->showHistory()) << "hiding closes the history list";
  EXPECT_EQ(bar_->session().draft(), "kept");

  bar_->toggle();
  EXPECT_TRUE(panel_->shown);

  // Pinned and another window focused: the hotkey recaptures and focuses instead of hiding.
  bar_->setPinned(true);
  // FakePanel::isKey() needs both shown and key, so clearing key alone gives a visible bar without
  // the keyboard.
  panel_->key = false;
  clipboardHolds("new clip");
  // Saving a changed copy of the current settings leaves the others as they are. The controller is
  // not rebuilt, so it has to take up attachClipboard from the live model.
  model_->save([&] {
    Settings s = model_->settings();
    s.attachClipboard = true;
    return s;
  }());
  bar_->toggle();
  nextTurn();
  EXPECT_TRUE(panel_->isKey());
  // The first, third and fourth toggles presented the panel; the second hid it.
  EXPECT_EQ(panel_->presents, 3);
  EXPECT_EQ(bar_->context(), QStringLiteral("new clip"));
}

TEST_F(BarControllerTest, ContextArrivesAfterThePanelAsItWasAtThePress) {
  // Once the bar has the keyboard, the application in front is this program and the other
  // application's focus and the primary selection may move; the context is still the press's.
  struct Case {
    const char* name;
    std::optional<QString> selection;  // in the element focused at the press
    std::optional<QString> primary;    // the primary selection at the press, held by window 5
    // Runs inside present(), after the press was recorded and before the deferred reading, which
    // is the gap in which focus and selection can move.
    std::function<void(desktop::fake::FakeAccessBackend&)> afterPress;
    std::optional<QString> context;
  };
  const Case cases[] = {
      {"the focus moves to another element", QStringLiteral("selected at the press"), std::nullopt,
       [](desktop::fake::FakeAccessBackend& backend) {
         // Element 9 replaces element 7, which frontEditor() focused, so a reading that asked for
         // the current focus would return "selected later".
         backend.focus(editorPid, 9)->attributes[desktop::Attribute::selectedText] =
             QStringLiteral("selected later");
       },
       QStringLiteral("selected at the press")},
      {"the application is no longer in front", QStringLiteral("selected at the press"),
       std::nullopt, [](desktop::fake::FakeAccessBackend& backend) { backend.front.reset(); },
       QStringLiteral("selected at the press")},
      {"the primary selection is kept by its holder", std::nullopt,
       QStringLiteral("primary at the press"),
       [](desktop::fake::FakeAccessBackend& backend) { backend.focusedByPid.clear(); },
       QStringLiteral("primary at the press")},
      {"the primary selection changed hands", std::nullopt, QStringLiteral("primary at the press"),
       [](desktop::fake::FakeAccessBackend& backend) {
         // Owner 1 is the program's own id in the fixture. It differs from 5, the holder at the
         // press, so the new text is not taken and the context ends up empty.
         backend.primary = QStringLiteral("this program's own text");
         backend.primaryOwner = 1;
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend_.focusedByPid.clear();
    frontEditor();
    if (c.selection) {
      backend_.focusedByPid[editorPid]->attributes[desktop::Attribute::selectedText] = *c.selection;
    }
    backend_.primary = c.primary;
    backend_.primaryOwner = 5;
    start();
    // A leftover context tells "not read yet" from "read and found nothing": it must still stand
    // when the panel comes up and be gone a turn later.
    bar_->setContext(QStringLiteral("from before"), QStringLiteral("Clipboard"));

    std::optional<QString> atPresent;
    std::optional<desktop::FrontApp> frontAtPresent;
    // Makes the panel ahead of show() so that onPresent can be attached. Otherwise panel_ would be
    // null in the first row and would point at the previous controller's panel in later ones.
    bar_->prepare();
    panel_->onPresent = [&] {
      atPresent = bar_->context();
      frontAtPresent = bar_->frontApp();
      c.afterPress(backend_);
    };
    // -1 means no notice came and 0 that it came before the panel was up, so the expected 1 rules
    // out both.
    int presentsAtNotice = -1;
    QObject::connect(bar_.get(), &BarController::frontAppChanged,
                     [&] { presentsAtNotice = panel_->presents; });
    bar_->show();
    EXPECT_EQ(atPresent, QStringLiteral("from before")) << "the panel comes up before any reading";
    EXPECT_EQ(presentsAtNotice, 1) << "the views hear of the new application once the panel is up";
    ASSERT_TRUE(frontAtPresent.has_value());
    EXPECT_EQ(frontAtPresent->pid, editorPid);
    EXPECT_TRUE(bar_->capturing());

    nextTurn();
    EXPECT_FALSE(bar_->capturing());
    EXPECT_EQ(bar_->context(), c.context);
    // Text from the primary selection gets the same label as text from the focused element, with
    // the name of the application at the press.
    EXPECT_EQ(bar_->contextSource(),
              c.context ? std::optional(QStringLiteral("Selection from Visual Studio Code"))
                        : std::nullopt);
    // In the second row backend_.front is empty by now, so this value has to come from the press.
    ASSERT_TRUE(bar_->frontApp().has_value());
    EXPECT_EQ(bar_->frontApp()->pid, editorPid);
  }
}

TEST_F(BarControllerTest, ContextStillBeingReadGoesWithASendAndYieldsToAHandOver) {
  platform_.on("POST", "/v1/chat/completions",
               FakeResponse::sse({StreamStep::event(
                   R"({"id":"c1","model":"m","choices":[{"delta":{"content":"Done"}}]})")}));
  Settings settings = platformSettings();
  settings.attachClipboard = true;
  start(settings);
  frontEditor(QStringLiteral("selected text"));

  // A link that asks and sends at once: the request carries the press's context.
  bar_->show(QStringLiteral("explain"));
  ASSERT_TRUE(bar_->capturing());
  // No turn has passed since show(), so send() cannot count on the deferred reading and has to
  // bring the press's selection into the request itself.
  bar_->send();
  ASSERT_TRUE(test::waitUntil([&] { return !bar_->session().streaming(); }));
  const auto requests = platform_.requestsTo("POST", "/v1/chat/completions");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].body.find("selected text"), std::string::npos);

  // A context written while the showing still reads (the writing assistant's hand-over) stands.
  bar_->show();
  // The editor's selection can still be read, so the pending reading would put "selected text"
  // over this context if setContext() did not take precedence.
  bar_->setContext(QStringLiteral("the field's text"), QStringLiteral("From the field"));
  nextTurn();
  EXPECT_EQ(bar_->context(), QStringLiteral("the field's text"));
  EXPECT_EQ(bar_->contextSource(), QStringLiteral("From the field"));
}

// One Escape undoes one layer, in this order: the running answer, the history list, the
// conversation with its context, the panel. The layers are all set up first, so that a press has
// to leave the later ones alone.
TEST_F(BarControllerTest, EscapeLadder) {
  // A stream that sends a first word and then waits.
  platform_.on("POST", "/v1/chat/completions",
               FakeResponse::sse(
                   {StreamStep::event(
                        R"({"id":"c1","model":"m","choices":[{"delta":{"content":"Partial"}}]})"),
                    StreamStep::silence()}));
  Settings settings = platformSettings();
  settings.attachClipboard = true;
  start(settings);
  clipboardHolds("context text");
  bar_->show();
  bar_->session().setDraft("question");
  bar_->send();
  ASSERT_TRUE(bar_->session().streaming());
  // Waits for the first word, because the check that a partial answer survives the stop needs one
  // to have arrived.
  ASSERT_TRUE(test::waitUntil([&] {
    const auto answer = bar_->session().lastAnswer();
    return answer && answer->content == "Partial";
  }));
  // send() took the earlier context with it, so another is attached for the third press to clear.
  bar_->setContext(QStringLiteral("again"), QStringLiteral("Clipboard"));
  bar_->setShowHistory(true);
  bar_->session().setDraft("next draft");

  bar_->escape();  // stops the answer only
  // The end of the stream is awaited, since the next press would otherwise still find an answer
  // running.
  ASSERT_TRUE(test::waitUntil([&] { return !bar_->session().streaming(); }));
  EXPECT_TRUE(bar_->showHistory());
  EXPECT_EQ(bar_->session().messages().size(), 2u) << "the partial answer stays";
  EXPECT_TRUE(panel_->shown);

  bar_->escape();  // closes the history list
  EXPECT_FALSE(bar_->showHistory());
  EXPECT_EQ(bar_->session().messages().size(), 2u);

  bar_->escape();  // clears the conversation and the context
  EXPECT_TRUE(bar_->session().messages().empty());
  EXPECT_EQ(bar_->context(), std::nullopt);
  EXPECT_EQ(bar_->contextSource(), std::nullopt);
  EXPECT_TRUE(panel_->shown);

  bar_->escape();  // hides, keeping the draft and the front application
  EXPECT_FALSE(panel_->shown);
  EXPECT_EQ(bar_->session().draft(), "next draft");
  EXPECT_EQ(panel_->orderedOut, 1);
}

// A context without any conversation still claims one press of its own, so the panel goes at the
// second.
TEST_F(BarControllerTest, EscapeWithOnlyAContextClearsItFirst) {
  start();
  bar_->show();
  bar_->setContext(QStringLiteral("ctx"), QStringLiteral("Clipboard"));
  bar_->escape();
  EXPECT_EQ(bar_->context(), std::nullopt);
  EXPECT_TRUE(panel_->shown);
  bar_->escape();
  EXPECT_FALSE(panel_->shown);
}

// Sending drops the context whatever the session decides, even when it refuses the request or the
// draft is blank. The onboarded flag is saved by the first send, while it is still false.
TEST_F(BarControllerTest, SendClearsContextAndCoachingAndSavesOnboardedOnce) {
  Settings settings = platformSettings();
  settings.onboarded = false;
  // Signed out, start() writes the settings to the store before it makes the model, so the model
  // begins with onboarded false from there.
  start(settings, /*signedIn=*/false);
  EXPECT_TRUE(bar_->coached());
  int saves = 0;
  QObject receiver;
  // Registered after start(), so that saves made while setting up are not counted.
  notifications_.observe(qvnSettingsChanged, &receiver, [&](const QVariant&) { ++saves; });

  bar_->setContext(QStringLiteral("attached"), QStringLiteral("Clipboard"));
  bar_->session().setDraft("hello");
  bar_->send();
  test::drainEvents();
  EXPECT_EQ(bar_->context(), std::nullopt);
  EXPECT_EQ(bar_->contextSource(), std::nullopt);
  EXPECT_FALSE(bar_->coached());
  EXPECT_TRUE(model_->settings().onboarded);
  EXPECT_TRUE(store_->personalSettings().onboarded);
  ASSERT_TRUE(bar_->session().error().has_value()) << "signed out: the session refuses";
  EXPECT_EQ(bar_->session().error()->code, PlatformError::Code::authentication);

  // An empty draft is ignored by the session, yet the context still goes; no second save.
  bar_->setContext(QStringLiteral("again"), QStringLiteral("Clipboard"));
  bar_->session().setDraft("   ");
  bar_->send();
  test::drainEvents();
  EXPECT_EQ(bar_->context(), std::nullopt);
  // The counter spans both sends: one save for the first and none for the second.
  EXPECT_EQ(saves, 1);

  // A new controller starts without coaching.
  BarController later(*model_, desk());
  EXPECT_FALSE(later.coached());
}

TEST_F(BarControllerTest, SendWhileStreamingStillDropsTheContext) {
  // A silent stream keeps the session streaming until stop(), so the second send is sure to meet a
  // running answer.
  platform_.on("POST", "/v1/chat/completions", FakeResponse::sse({StreamStep::silence()}));
  start();
  bar_->session().setDraft("first");
  bar_->send();
  ASSERT_TRUE(bar_->session().streaming());
  bar_->setContext(QStringLiteral("ctx"), QStringLiteral("Clipboard"));
  bar_->session().setDraft("second");
  bar_->send();
  EXPECT_EQ(bar_->context(), std::nullopt);
  EXPECT_EQ(bar_->session().draft(), "second") << "the session ignored the request";
  // The two are the first question and its pending answer; an accepted second request would have
  // added to them.
  EXPECT_EQ(bar_->session().messages().size(), 2u);
  bar_->session().stop();
  ASSERT_TRUE(test::waitUntil([&] { return !bar_->session().streaming(); }));
}

// newChat() drops what belongs to the conversation, which includes the target and the open history
// list, and keeps the draft, the front application, the pin and the panel.
TEST_F(BarControllerTest, NewChatForgetsConversationContextAndTarget) {
  start();
  frontEditor();
  bar_->show();
  bar_->session().setMessages({Message{"1", "user", "q", std::nullopt}});
  bar_->session().setDraft("draft");
  bar_->setContext(QStringLiteral("ctx"), QStringLiteral("Clipboard"));
  desktop::FocusedField field;
  field.app = *bar_->frontApp();
  bar_->setTarget(field);
  bar_->setShowHistory(true);
  bar_->setPinned(true);

  bar_->newChat();
  EXPECT_TRUE(bar_->session().messages().empty());
  EXPECT_EQ(bar_->context(), std::nullopt);
  EXPECT_EQ(bar_->target(), std::nullopt);
  EXPECT_FALSE(bar_->showHistory());
  EXPECT_EQ(bar_->session().draft(), "draft");
  EXPECT_TRUE(bar_->frontApp().has_value());
  EXPECT_TRUE(bar_->pinned());
  EXPECT_TRUE(panel_->shown);
}

// The checks follow signOut() with no turn between, so the session has to be emptied before
// signOut() returns.
TEST_F(BarControllerTest, TheBarsConversationEndsWithTheSignIn) {
  start();
  bar_->show();
  bar_->session().setMessages({Message{"1", "user", "about Acme", std::nullopt}});
  bar_->session().setConversationId("conv_acme");
  model_->signOut();
  EXPECT_TRUE(bar_->session().messages().empty());
  EXPECT_EQ(bar_->session().conversationId(), std::nullopt)
      << "the next account would continue this one's conversation";
}

// Time counts from the showing. Losing the keyboard after 0.3 s makes the bar take it back; after
// 2 s it hides unless pinned or set to keep open. The limit between the two is not pinned down
// here.
TEST_F(BarControllerTest, FocusLostSoonIsTakenBackLaterHidesUnlessKept) {
  struct Case {
    const char* name;
    double after;
    bool pinned;
    bool keepOpen;
    // Doubles as the expected state of the history list, since hiding closes it.
    bool shown;
    int focusTaken;
  };
  const Case cases[] = {
      {"0.3 s: focus taken back", 0.3, false, false, true, 1},
      {"2 s: hidden", 2, false, false, false, 0},
      {"2 s pinned: stays", 2, true, false, true, 0},
      {"2 s kept open: stays", 2, false, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings = platformSettings();
    settings.keepOpen = c.keepOpen;
    start(settings);
    bar_->show();
    bar_->setPinned(c.pinned);
    bar_->setShowHistory(true);
    clock_.advance(std::chrono::duration<double>(c.after));
    // The fake panel reports nothing by itself, so the test clears the key state and then tells
    // the controller.
    panel_->key = false;
    bar_->windowDidResignKey();
    EXPECT_EQ(panel_->focusTaken, 0) << "judged a turn later";
    nextTurn();
    EXPECT_EQ(panel_->shown, c.shown);
    EXPECT_EQ(panel_->focusTaken, c.focusTaken);
    EXPECT_EQ(bar_->showHistory(), c.shown);
  }
}

// The application in front answers nothing while it stalls; the bar opens all the same, and what
// only the application can tell fills in when it answers.
TEST_F(BarControllerTest, TheBarOpensWithoutWaitingForAStalledApplicationInFront) {
  // Comes first because the next statement uses threadedBridge_. The stalled lookup must not run
  // on the test's own thread, which is the one that releases it.
  useAccessThread();
  // The window system names the window in front at once, as the application's X server does.
  threadedBridge_->answerFrontHere([this] { return backend_.front; });
  Settings settings = platformSettings();
  settings.attachClipboard = true;
  start(settings);
  frontEditor(QStringLiteral("selected text"));
  // A bar that gave up on the silent application would fall back to "clip", so the selection
  // expected below shows that it waited for the answer.
  clipboardHolds(QStringLiteral("clip"));
  bar_->setContext(QStringLiteral("from before"), QStringLiteral("Clipboard"));
  Stall stall;
  stallFirstFocusLookup(stall);
  bar_->show();
  // The panel and the front application are checked before the lookup is released, so neither can
  // depend on its answer.
  ASSERT_EQ(panel_->presents, 1);
  ASSERT_TRUE(bar_->frontApp().has_value());
  EXPECT_EQ(bar_->frontApp()->pid, editorPid);
  // Makes sure the lookup has begun; otherwise capturing() could be true merely because nothing
  // had been asked yet.
  ASSERT_TRUE(test::waitUntil([&] { return stall.asked.load(); }));
  nextTurn();
  EXPECT_TRUE(bar_->capturing());
  stall.let.release();
  // The answer comes from another thread, so each try drains events to let it reach the
  // controller.
  ASSERT_TRUE(test::waitUntil([&] {
    test::drainEvents();
    return !bar_->capturing();
  }));
  // The hook refers to the local stall, so it is removed before stall goes out of scope.
  backend_.onFocusLookup = nullptr;
  // True means that the release let the lookup through and not the 3 s limit, which a show()
  // waiting for the answer would have run into.
  EXPECT_TRUE(stall.letIn);
  EXPECT_EQ(bar_->context(), QStringLiteral("selected text"));
  EXPECT_EQ(bar_->contextSource(), QStringLiteral("Selection from Visual Studio Code"));
  ASSERT_TRUE(bar_->frontApp().has_value());
  EXPECT_EQ(bar_->frontApp()->pid, editorPid);
}

// An answer for an earlier showing never overwrites what a later one shows.
TEST_F(BarControllerTest, ALateAnswerForAnEarlierShowingIsDropped) {
  useAccessThread();
  threadedBridge_->answerFrontHere([this] { return backend_.front; });
  start();
  frontEditor(QStringLiteral("first selection"));
  QSemaphore let;
  std::atomic<int> asked{0};
  // Holds the first lookup alone, for at most 3 s, so later ones can finish. The count is atomic
  // because the lookup and the test run on different threads.
  backend_.onFocusLookup = [&] {
    if (++asked == 1) let.tryAcquire(1, 3000);
  };
  bar_->show();
  nextTurn();
  // The first question has to be out before the bar is shown again, or there would be no late
  // answer to drop.
  ASSERT_TRUE(test::waitUntil([&] { return asked.load() >= 1; }));
  // Shown again over a terminal while the first answer is still out.
  frontTerminal();
  bar_->show();
  std::vector<std::optional<QString>> contexts;
  std::vector<std::optional<desktop::FrontApp>> fronts;
  // Connected after the second show(), so the notice that showing itself sends for the terminal is
  // not recorded.
  QObject::connect(bar_.get(), &BarController::contextChanged,
                   [&] { contexts.push_back(bar_->context()); });
  QObject::connect(bar_.get(), &BarController::frontAppChanged,
                   [&] { fronts.push_back(bar_->frontApp()); });
  nextTurn();
  let.release();
  ASSERT_TRUE(test::waitUntil([&] {
    test::drainEvents();
    return !bar_->capturing();
  }));
  backend_.onFocusLookup = nullptr;
  // An overwrite that was put right a moment later would escape the final checks below, but it
  // would leave an entry here.
  EXPECT_TRUE(contexts.empty());
  EXPECT_TRUE(fronts.empty());
  EXPECT_EQ(bar_->context(), std::nullopt);
  ASSERT_TRUE(bar_->frontApp().has_value());
  EXPECT_EQ(bar_->frontApp()->pid, terminalPid);
}

}  // namespace
}  // namespace qvn::app
