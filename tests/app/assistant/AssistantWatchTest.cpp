#include "AssistantFixture.h"

#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <atomic>

#include <filesystem>

namespace qvn::app::test {
namespace {

using Kind = Assistant::Status::Kind;

class AssistantWatchTest : public AssistantFixture {};

// ---- lifecycle and the diagnostic file -------------------------------------------------------

TEST_F(AssistantWatchTest, SwitchingOnAndOffStartsTheLoopAndAppendsOneLinePerChange) {
  startAssistant();
  EXPECT_EQ(assistant_->diagnostic(), "watching");
  EXPECT_EQ(clock_.pendingDelays().size(), 2u);  // the loop's tick beside the activity flush

  // Saving again while on keeps the one timer and writes no line.
  changeSettings([](AssistSettings&) {});
  changeSettings([](AssistSettings&) {});
  EXPECT_EQ(clock_.pendingDelays().size(), 2u);

  changeSettings([](AssistSettings& a) { a.enabled = false; });
  EXPECT_EQ(assistant_->diagnostic(), "off");
  EXPECT_FALSE(assistant_->visible());
  changeSettings([](AssistSettings& a) { a.enabled = false; });

  EXPECT_EQ(diagnosticLines(), (QStringList{"watching", "off"}));
  const auto perms = std::filesystem::status(diagFile_.toStdString()).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(AssistantWatchTest, TheDiagnosticFileIsAppendedToNeverReplaced) {
  {
    QFile file(diagFile_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("2025-03-01T09:15:00Z update: checked\n");
  }
  startAssistant();
  const QStringList lines = diagnosticLines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], "update: checked");
  EXPECT_EQ(lines[1], "watching");
  QFile file(diagFile_);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("\\n\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ "
                                                "watching\\n$"))
                  .match(QString::fromUtf8(file.readAll()))
                  .hasMatch());
}

TEST_F(AssistantWatchTest, AStartWithTheAssistantOffRunsNoLoop) {
  Settings settings = platformSettings();
  settings.assist.enabled = false;
  startAssistant(settings);
  EXPECT_EQ(assistant_->diagnostic(), "off");
  EXPECT_EQ(clock_.pendingDelays().size(), 1u);  // the activity flush alone
  EXPECT_TRUE(diagnosticLines().isEmpty());
}

TEST_F(AssistantWatchTest, WithoutTheGrantTheLoopWaitsAndSaysSo) {
  backend_.isTrusted = false;
  startAssistant();
  EXPECT_EQ(assistant_->diagnostic(), "waiting for the Accessibility grant");
  focusField(QStringLiteral("A sentence long enough to check."));
  ticks(3);
  EXPECT_FALSE(assistant_->field());
  backend_.isTrusted = true;
  ticks();
  EXPECT_EQ(assistant_->diagnostic(), "watching Scribe (AXTextArea)");
}

// ---- the watch loop --------------------------------------------------------------------------

TEST_F(AssistantWatchTest, ACheckStartsOnlyAfterThePauseAndTypingClearsTheResults) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  startAssistant();
  auto field = focusField(QStringLiteral("I saw teh cat today."));
  ticks();  // new element, text seen: the pause starts
  EXPECT_EQ(assistant_->status(), Assistant::Status::idle());
  ticks();  // 0.6 s quiet
  EXPECT_EQ(assistant_->status(), Assistant::Status::idle());
  ticks();  // 1.2 s quiet: the check starts
  EXPECT_EQ(assistant_->status(), Assistant::Status::checking());
  ASSERT_TRUE(checkArrives());
  EXPECT_EQ(assistant_->status(), Assistant::Status::issues());
  ASSERT_EQ(assistant_->findings().size(), 1u);
  EXPECT_EQ(assistant_->findings()[0].original, "teh");
  EXPECT_TRUE(assistant_->visible());

  // Typing without a pause: every change clears the results and no check starts.
  for (const char* text : {"I saw teh cat today. A", "I saw teh cat today. An", "I saw teh cat."}) {
    field->type(QString::fromLatin1(text));
    ticks();
    EXPECT_TRUE(assistant_->findings().empty());
    EXPECT_EQ(assistant_->status(), Assistant::Status::idle());
  }
}

TEST_F(AssistantWatchTest, TypingBackToTheCheckedTextChecksItAgain) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  startAssistant();
  auto field = focusField(QStringLiteral("I saw teh cat today."));
  tickUntilChecked();
  ASSERT_EQ(assistant_->findings().size(), 1u);

  field->type(QStringLiteral("I saw teh cat today!"));
  ticks();
  EXPECT_TRUE(assistant_->findings().empty());
  field->type(QStringLiteral("I saw teh cat today."));
  ticks();
  tickUntilChecked();
  EXPECT_EQ(assistant_->findings().size(), 1u);
}

TEST_F(AssistantWatchTest, ChangingASwitchChecksTheSameTextAgain) {
  startAssistant();
  focusField(QStringLiteral("This is fine.  Two spaces here."));
  tickUntilChecked();
  const auto checks = events("assist_check").size();
  ticks(3);
  EXPECT_EQ(events("assist_check").size(), checks);
  changeSettings([](AssistSettings& a) { a.style = false; });
  tickUntilChecked();
  EXPECT_EQ(events("assist_check").size(), checks + 1);
}

TEST_F(AssistantWatchTest,
       LeavingForNoFieldHidesTheBadgeAfterFourSecondsAndARefusalAfterOneAndAHalf) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  startAssistant();
  focusField(QStringLiteral("I saw teh cat today."));
  tickUntilChecked();
  ASSERT_TRUE(assistant_->visible());
  const QString watching = assistant_->diagnostic();

  // Our own window in front: no field; the diagnostic keeps its value.
  backend_.front = desktop::WindowApp{QStringLiteral("Quorvane"), QStringLiteral("quorvane"), 1};
  ticks(6);  // 3.6 s
  EXPECT_TRUE(assistant_->visible());
  ticks();  // 4.2 s
  EXPECT_FALSE(assistant_->visible());

  // Back: the same element still has its results, and the badge shows again.
  backend_.front =
      desktop::WindowApp{QStringLiteral("Scribe"), QStringLiteral("scribe"), scribePid};
  ticks();
  EXPECT_TRUE(assistant_->visible());
  EXPECT_EQ(assistant_->findings().size(), 1u);

  // A password field in front: refused with its reason, hidden after 1.5 s.
  auto secret = focusField(QStringLiteral("hunter22"), 12);
  secret->attributes[desktop::Attribute::subrole] = QStringLiteral("AXSecureTextField");
  ticks(2);  // 1.2 s since the last accepted tick
  EXPECT_EQ(assistant_->diagnostic(), "password field");
  EXPECT_TRUE(assistant_->visible());
  ticks();  // 1.8 s
  EXPECT_FALSE(assistant_->visible());
  EXPECT_NE(watching, assistant_->diagnostic());
}

TEST_F(AssistantWatchTest, TheBadgeSitsBesideTheFieldAndFollowsItWhenItMoves) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  startAssistant();
  auto field = focusField(QStringLiteral("I saw teh cat today."));
  tickUntilChecked();
  ASSERT_TRUE(badgePanel_);
  EXPECT_TRUE(badgePanel_->shown);
  // 1000 points high: a field at y 200 from the top, 120 high, has its bottom at 680 from below.
  EXPECT_EQ(assistant_->badge()->anchor(), (desktop::ScreenRect{100, 680, 400, 120}));
  const auto placed = badgePanel_->frames.size();
  field->position = QPointF(300, 200);
  ticks();
  EXPECT_EQ(assistant_->badge()->anchor(), (desktop::ScreenRect{300, 680, 400, 120}));
  EXPECT_GT(badgePanel_->frames.size(), placed);

  // Hidden, the badge only notes where the field went.
  assistant_->setAppRule(QStringLiteral("Scribe"), false);
  EXPECT_FALSE(badgePanel_->shown);
}

// ---- off the interface thread ------------------------------------------------------------------

TEST_F(AssistantWatchTest, ATickAsksTheDesktopOffTheInterfaceThreadAndTakesTheAnswerWhenItComes) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  useAccessThread();
  startAssistant();
  auto field = focusField(QStringLiteral("I saw teh cat today."));
  // The application answers only once the test lets it, as a busy one does late.
  QSemaphore answers;
  std::atomic<bool> askedOnInterfaceThread{false};
  std::atomic<int> asked{0};
  const QThread* interfaceThread = QThread::currentThread();
  backend_.onFocusLookup = [&] {
    if (QThread::currentThread() == interfaceThread) askedOnInterfaceThread = true;
    ++asked;
    answers.tryAcquire(1, 10000);
  };
  clock_.advance(std::chrono::milliseconds(600));
  // The tick is over and the question is still out: nothing is published yet.
  EXPECT_FALSE(assistant_->field().has_value());
  ASSERT_TRUE(waitUntil([&] { return asked == 1; }));
  // Ticks while it is out ask nothing more.
  clock_.advance(std::chrono::milliseconds(1200));
  drainEvents();
  EXPECT_EQ(asked, 1);
  answers.release(1000);
  settleReads();
  ASSERT_TRUE(assistant_->field().has_value());
  EXPECT_FALSE(askedOnInterfaceThread);

  // The answers carry the field's text and place: the check runs and the badge sits beside it.
  tickUntilChecked();
  ASSERT_EQ(assistant_->status().kind, Kind::issues);
  ASSERT_EQ(assistant_->findings().size(), 1u);
  EXPECT_EQ(assistant_->badge()->anchor(), (desktop::ScreenRect{100, 680, 400, 120}));
  field->position = QPointF(300, 200);
  ticks();
  EXPECT_EQ(assistant_->badge()->anchor(), (desktop::ScreenRect{300, 680, 400, 120}));
  backend_.onFocusLookup = nullptr;
}

TEST_F(AssistantWatchTest, AnAnswerThatComesAfterTheAssistantIsGoneIsDropped) {
  useAccessThread();
  startAssistant();
  focusField(QStringLiteral("I saw the cat today."));
  QSemaphore answers;
  backend_.onFocusLookup = [&] { answers.tryAcquire(1, 10000); };
  clock_.advance(std::chrono::milliseconds(600));
  assistant_.reset();
  answers.release(1000);
  // The answer is handed back to nobody: nothing runs on the assistant that is gone.
  settleReads();
  backend_.onFocusLookup = nullptr;
}

TEST_F(AssistantWatchTest, AnotherElementWithTheSameDescriptionResetsTheResults) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  startAssistant();
  focusField(QStringLiteral("I saw teh cat today."), 11);
  tickUntilChecked();
  ASSERT_FALSE(assistant_->findings().empty());
  focusField(QStringLiteral("I saw teh cat today."), 12);
  ticks();
  EXPECT_TRUE(assistant_->findings().empty());
  EXPECT_EQ(assistant_->status(), Assistant::Status::idle());
}

// The count on the badge needs no guesses: the dictionary is asked for them when the card opens,
// once per check, and "Fix all" stays on offer meanwhile.
TEST_F(AssistantWatchTest, TheDictionaryIsAskedForGuessesOnlyWhenTheCardNeedsThem) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the"), QStringLiteral("tea")});
  startAssistant();
  focusField(QStringLiteral("I saw teh cat today."));
  tickUntilChecked();
  ASSERT_EQ(assistant_->itemCount(), 1);
  EXPECT_EQ(assistant_->headline(), QStringLiteral("1 writing suggestion"));
  EXPECT_EQ(guessesAsked_.load(), 0);
  EXPECT_FALSE(assistant_->findings()[0].replacement);
  EXPECT_TRUE(assistant_->offersFixes());

  openCard();
  EXPECT_EQ(guessesAsked_.load(), 1);
  const WritingFinding& teh = assistant_->findings()[0];
  EXPECT_EQ(teh.replacement, std::optional<std::string>("the"));
  EXPECT_EQ(teh.choices, (std::vector<std::string>{"the", "tea"}));
  EXPECT_EQ(teh.message, "\"teh\" is not in the dictionary; did you mean \"the\"?");
  assistant_->setExpanded(false);
  openCard();
  EXPECT_EQ(guessesAsked_.load(), 1);
}

TEST_F(AssistantWatchTest, ATickReadsTheTextAtMostOnceAndOnlyAfterAChange) {
  startAssistant();
  auto field = focusField(QStringLiteral("A sentence long enough to check."));
  backend_.valueReads = 0;
  ticks();
  EXPECT_EQ(backend_.valueReads, 1);
  // Unchanged and unreported by a field that reports its changes: never read again on a timer.
  ticks(20);  // 12 s
  EXPECT_EQ(backend_.valueReads, 1);
  // A reported change is read on the next tick, once.
  field->type(QStringLiteral("A sentence long enough to check!"));
  ticks();
  EXPECT_EQ(backend_.valueReads, 2);
  ticks(10);
  EXPECT_EQ(backend_.valueReads, 2);
  // A count that moves without a report is read too.
  field->attributes[desktop::Attribute::value] = QStringLiteral("A sentence long enough.");
  field->count = 23;
  ticks();
  EXPECT_EQ(backend_.valueReads, 3);
  EXPECT_EQ(assistant_->field()->text, "A sentence long enough.");
}

TEST_F(AssistantWatchTest, AnApplicationThatAnswersSlowlyIsLeftAloneForAWhile) {
  startAssistant();
  auto field = focusField(QStringLiteral("A sentence long enough to check."));
  backend_.valueReadTakes = std::chrono::milliseconds(300);
  backend_.valueReads = 0;
  ticks();  // slow: left alone for 1 s
  EXPECT_EQ(backend_.valueReads, 1);
  field->type(QStringLiteral("A sentence long enough to check again."));
  ticks();
  EXPECT_EQ(backend_.valueReads, 1);
  ticks();  // slow again: now for 2 s
  EXPECT_EQ(backend_.valueReads, 2);
  backend_.valueReadTakes = std::chrono::milliseconds(0);
  field->type(QStringLiteral("A sentence long enough to check at last."));
  ticks(3);
  EXPECT_EQ(backend_.valueReads, 2);
  ticks();  // quick: watched at every tick again
  EXPECT_EQ(backend_.valueReads, 3);
  EXPECT_EQ(assistant_->field()->text, "A sentence long enough to check at last.");
  field->type(QStringLiteral("A sentence long enough."));
  ticks();
  EXPECT_EQ(backend_.valueReads, 4);
}

// A hung application answers no focus at all, only after each call's time-out: it is left alone
// the same way, not asked again at every tick.
TEST_F(AssistantWatchTest, AnApplicationThatHangsIsLeftAloneForAWhile) {
  startAssistant();
  focusField(QStringLiteral("A sentence long enough to check."));
  backend_.hangs.insert(backend_.activePid);
  // Whether the tick just made asked the application anything.
  auto asked = [this, before = backend_.focusLookups]() mutable {
    const bool any = backend_.focusLookups != before;
    before = backend_.focusLookups;
    return any;
  };
  ticks();  // nothing after the time-out: left alone for 1 s
  EXPECT_TRUE(asked());
  ticks();
  EXPECT_FALSE(asked());
  ticks();  // hangs again: now for 2 s
  EXPECT_TRUE(asked());
  backend_.hangs.clear();
  for (int i = 0; i < 3; ++i) {
    ticks();
    EXPECT_FALSE(asked()) << "tick " << i;
  }
  ticks();  // answers again: watched at every tick
  EXPECT_TRUE(asked());
  ticks();
  EXPECT_TRUE(asked());
  ASSERT_TRUE(assistant_->field());
  EXPECT_EQ(assistant_->field()->text, "A sentence long enough to check.");
}

TEST_F(AssistantWatchTest, RefusedFieldsCostNoTextRead) {
  startAssistant();
  focusField(QStringLiteral("ls -la /tmp and more"), 11, terminalPid, QStringLiteral("Terminal"),
             QStringLiteral("xterm"));
  auto secret = focusField(QStringLiteral("hunter22 secret"), 12);
  secret->attributes[desktop::Attribute::subrole] = QStringLiteral("AXSecureTextField");
  backend_.valueReads = 0;
  ticks(3);
  EXPECT_EQ(assistant_->diagnostic(), "password field");
  focusField(QStringLiteral("ls -la /tmp and more"), 13, terminalPid, QStringLiteral("Terminal"),
             QStringLiteral("xterm"));
  ticks(3);
  EXPECT_EQ(assistant_->diagnostic(), "terminal");
  changeSettings([](AssistSettings& a) { a.appRules["scribe"] = false; });
  focusField(QStringLiteral("A sentence long enough to check."), 14);
  ticks(3);
  EXPECT_EQ(assistant_->diagnostic(), "Scribe is off");
  EXPECT_EQ(backend_.valueReads, 0);
}

// With nothing to watch, and a desktop that reports another window in front or another focus,
// the loop stops until one is reported (or the settings change) and then looks at once. An
// application whose focus is not found is asked again for a few seconds first (it may report it
// late), then left until the desktop reports a change; a text too short keeps the loop going.
enum class InFront { nothing, thisApplication, terminal, applicationOff, noFocus, shortText };

std::string name(InFront front) {
  switch (front) {
    case InFront::nothing:
      return "Nothing";
    case InFront::thisApplication:
      return "ThisApplication";
    case InFront::terminal:
      return "Terminal";
    case InFront::applicationOff:
      return "ApplicationOff";
    case InFront::noFocus:
      return "NoFocusFound";
    case InFront::shortText:
      return "ShortText";
  }
  return "?";
}

class AssistantWaitTest : public AssistantFixture, public ::testing::WithParamInterface<InFront> {
 protected:
  void setUpFront(InFront front) {
    switch (front) {
      case InFront::nothing:
        backend_.front.reset();
        break;
      case InFront::thisApplication:
        backend_.front = desktop::WindowApp{QStringLiteral("Quorvane"), QStringLiteral("quorvane"),
                                            backend_.own};
        break;
      case InFront::terminal:
        focusField(QStringLiteral("ls -la /tmp and more"), 11, terminalPid,
                   QStringLiteral("Terminal"), QStringLiteral("xterm"));
        break;
      case InFront::applicationOff:
        changeSettings([](AssistSettings& a) { a.appRules["scribe"] = false; });
        focusField(QStringLiteral("A sentence long enough to check."));
        break;
      case InFront::noFocus:
        backend_.front = desktop::WindowApp{QStringLiteral("Mute"), {}, 77};
        break;
      case InFront::shortText:
        focusField(QStringLiteral("Hi"));
        break;
    }
  }
  long loopTicks() const {
    const auto delays = clock_.pendingDelays();
    return std::count(delays.begin(), delays.end(), Assistant::kTickInterval);
  }
};

TEST_P(AssistantWaitTest, WithNothingToWatchTheLoopWaitsForTheDesktopToReportAChange) {
  backend_.reportsFocus = true;
  startAssistant();
  setUpFront(GetParam());
  if (GetParam() == InFront::noFocus) {
    // Asked at every tick for three seconds, then no more.
    ticks(5);
    EXPECT_EQ(loopTicks(), 1);
    ticks(1);
  }
  ticks(2);
  const int lookups = backend_.focusLookups;
  ticks(5);
  if (GetParam() == InFront::shortText) {
    EXPECT_EQ(loopTicks(), 1);
    EXPECT_GT(backend_.focusLookups, lookups);
    return;
  }
  EXPECT_EQ(loopTicks(), 0);
  EXPECT_EQ(backend_.focusLookups, lookups);
  ASSERT_TRUE(backend_.focusWatcher);

  // The person turns to a field of another application: the desktop reports it and the loop looks
  // at once.
  focusField(QStringLiteral("A sentence long enough to check."), 21, 60, QStringLiteral("Notes"),
             QStringLiteral("notes"));
  clock_.advance(std::chrono::milliseconds(600));
  EXPECT_EQ(loopTicks(), 0);
  backend_.focusMoved();
  clock_.advance(std::chrono::milliseconds(0));
  EXPECT_EQ(assistant_->diagnostic(), "watching Notes (AXTextArea)");
  EXPECT_EQ(loopTicks(), 1);
}

// A waiting loop keeps one timer, for its next look, and wakes nothing more: no tick is left
// waiting, and a look that finds the desktop as it was sets no watch again and publishes nothing.
class AssistantFocusWaitTest : public AssistantWaitTest {};

TEST_P(AssistantFocusWaitTest, AWaitingLoopKeepsOneTimerAndItsQuietLooksChangeNothing) {
  backend_.reportsFocus = true;
  backend_.reportsFieldChanges = true;
  startAssistant();
  setUpFront(GetParam());
  ticks(10);
  ASSERT_EQ(loopTicks(), 0);
  const int watches = backend_.focusWatches + backend_.fieldWatches;
  QSignalSpy changed(assistant_.get(), &Assistant::changed);
  waitWithOnlyTheLookPending(std::chrono::seconds(12));
  EXPECT_EQ(backend_.focusWatches + backend_.fieldWatches, watches);
  EXPECT_EQ(changed.count(), 0);
}

// A text too short to check is read again at every look (the text rules need it).
INSTANTIATE_TEST_SUITE_P(InFront, AssistantFocusWaitTest,
                         ::testing::Values(InFront::nothing, InFront::thisApplication,
                                           InFront::terminal, InFront::applicationOff,
                                           InFront::noFocus),
                         [](const ::testing::TestParamInfo<InFront>& info) {
                           return name(info.param);
                         });

INSTANTIATE_TEST_SUITE_P(InFront, AssistantWaitTest,
                         ::testing::Values(InFront::nothing, InFront::thisApplication,
                                           InFront::terminal, InFront::applicationOff,
                                           InFront::noFocus, InFront::shortText),
                         [](const ::testing::TestParamInfo<InFront>& info) {
                           return name(info.param);
                         });

// A busy application reports its focus only after the loop stopped asking it, and never
// announces it: the waiting loop still finds the field, a few seconds late.
TEST_F(AssistantWatchTest, AFocusReportedAfterTheLoopStoppedAskingIsStillFound) {
  backend_.reportsFocus = true;
  startAssistant();
  backend_.front = desktop::WindowApp{QStringLiteral("Scribe"), QStringLiteral("scribe"), scribePid};
  ticks(8);  // asked for a while, then no more
  ASSERT_TRUE(backend_.focusWatcher);
  const auto delays = clock_.pendingDelays();
  ASSERT_EQ(std::count(delays.begin(), delays.end(), Assistant::kTickInterval), 0);
  focusField(QStringLiteral("A sentence long enough to check."));
  ticks(9);  // 5.4 s, and no word from the desktop
  EXPECT_EQ(assistant_->diagnostic(), "watching Scribe (AXTextArea)");
}

// A settings change wakes a waiting loop: a rule may have turned the application in front on.
TEST_F(AssistantWatchTest, TurningTheApplicationInFrontOnWakesAWaitingLoop) {
  backend_.reportsFocus = true;
  startAssistant();
  changeSettings([](AssistSettings& a) { a.appRules["scribe"] = false; });
  focusField(QStringLiteral("A sentence long enough to check."));
  ticks(3);
  EXPECT_EQ(assistant_->diagnostic(), "Scribe is off");
  changeSettings([](AssistSettings& a) { a.appRules.clear(); });
  clock_.advance(std::chrono::milliseconds(0));
  EXPECT_EQ(assistant_->diagnostic(), "watching Scribe (AXTextArea)");
}

// Over a desktop that reports a field's changes, a quiet field is not looked at on a timer: the
// loop waits until the field reports a change of its text, caret or place, or the focus or the
// window in front changes, and looks at once then.
class AssistantFieldWaitTest : public AssistantFixture {
 protected:
  AssistantFieldWaitTest() {
    backend_.reportsFocus = true;
    backend_.reportsFieldChanges = true;
  }
  long loopTicks() const {
    const auto delays = clock_.pendingDelays();
    return std::count(delays.begin(), delays.end(), Assistant::kTickInterval);
  }
};

TEST_F(AssistantFieldWaitTest, AQuietFieldIsLookedAtAgainOnlyWhenItReportsAChange) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  startAssistant();
  auto field = focusField(QStringLiteral("I saw teh cat today."));
  tickUntilChecked();
  ASSERT_EQ(assistant_->findings().size(), 1u);
  ticks(2);
  ASSERT_EQ(loopTicks(), 0);
  int lookups = backend_.focusLookups;
  const int reads = backend_.valueReads;
  ticks(20);  // 12 s: no more than the looks a waiting loop still makes, and no text read
  EXPECT_LE(backend_.focusLookups, lookups + 4);
  EXPECT_EQ(backend_.valueReads, reads);

  // The person types: the field reports it, the loop looks at once and reads the new text, then
  // ticks until the pause is over and the new text is checked.
  field->type(QStringLiteral("I saw teh dog today."));
  clock_.advance(std::chrono::milliseconds(0));
  EXPECT_GT(backend_.focusLookups, lookups);
  EXPECT_EQ(backend_.valueReads, reads + 1);
  EXPECT_TRUE(assistant_->findings().empty());
  tickUntilChecked();
  EXPECT_EQ(assistant_->findings().size(), 1u);
  ticks(2);
  EXPECT_EQ(loopTicks(), 0);

  // Its window moves: the desktop reports it and the badge follows, though no tick ran.
  field->position = QPointF(300, 200);
  lookups = backend_.focusLookups;
  ticks(3);
  EXPECT_EQ(backend_.focusLookups, lookups);
  EXPECT_EQ(assistant_->badge()->anchor(), (desktop::ScreenRect{100, 680, 400, 120}));
  backend_.focusMoved();
  clock_.advance(std::chrono::milliseconds(0));
  EXPECT_EQ(assistant_->badge()->anchor(), (desktop::ScreenRect{300, 680, 400, 120}));
}

// A change the application never reports (a paragraph it replaced, a focus it did not announce)
// is still seen, a few seconds late: the waiting loop looks again now and then.
TEST_F(AssistantFieldWaitTest, AChangeTheFieldNeverReportsIsSeenWhileTheLoopWaits) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  startAssistant();
  auto field = focusField(QStringLiteral("I saw the cat today."));
  tickUntilChecked();
  ASSERT_TRUE(assistant_->findings().empty());
  ticks(20);  // the clean badge hides; then the loop waits
  ASSERT_EQ(loopTicks(), 0);
  field->reportsChanges = false;
  field->type(QStringLiteral("I saw teh cat today."));
  field->reportsChanges = true;
  ticks(9);  // 5.4 s
  tickUntilChecked();
  EXPECT_EQ(assistant_->findings().size(), 1u);
}

// The same over a quiet field: its looks read no text, set no watch again and publish nothing,
// and the loop keeps no tick waiting.
TEST_F(AssistantFieldWaitTest, AQuietFieldsLooksWakeNothing) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  startAssistant();
  focusField(QStringLiteral("I saw teh cat today."));
  tickUntilChecked();
  ASSERT_EQ(assistant_->findings().size(), 1u);
  ticks(2);
  ASSERT_EQ(loopTicks(), 0);
  const int watches = backend_.fieldWatches;
  const int lookups = backend_.focusLookups;
  const int reads = backend_.valueReads;
  QSignalSpy changed(assistant_.get(), &Assistant::changed);
  waitWithOnlyTheLookPending(std::chrono::seconds(12));
  EXPECT_GT(backend_.focusLookups, lookups);
  EXPECT_EQ(backend_.fieldWatches, watches);
  EXPECT_EQ(backend_.valueReads, reads);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_TRUE(assistant_->visible());
}

// A field whose application reports none of its changes is looked at at every tick.
TEST_F(AssistantFieldWaitTest, AFieldThatReportsNothingIsStillLookedAtEveryTick) {
  startAssistant();
  auto field = focusField(QStringLiteral("A sentence long enough to check."));
  field->reportsChanges = false;
  ticks(10);
  EXPECT_EQ(loopTicks(), 1);
  const int lookups = backend_.focusLookups;
  ticks(3);
  EXPECT_GE(backend_.focusLookups, lookups + 3);
  EXPECT_EQ(backend_.fieldWatches, 0);
}

// A text too short to check waits for a change too.
TEST_F(AssistantFieldWaitTest, ATextTooShortToCheckWaitsForAChangeAndThenIsChecked) {
  startAssistant();
  auto field = focusField(QStringLiteral("Hi"));
  ticks(3);
  EXPECT_EQ(loopTicks(), 0);
  field->type(QStringLiteral("Hi there, a sentence long enough."));
  clock_.advance(std::chrono::milliseconds(0));
  EXPECT_EQ(loopTicks(), 1);
  tickUntilChecked();
  EXPECT_EQ(assistant_->status().kind, Kind::clean);
}

// What the person does on the badge while the loop waits brings the loop back: the last warning
// dismissed leaves a clean badge, which hides a moment later though the field reported nothing.
TEST_F(AssistantFieldWaitTest, TheLastWarningDismissedWhileTheLoopWaitsHidesTheBadgeLater) {
  startAssistant();
  auto field = focusField(QStringLiteral("Pay with card 4111 1111 1111 1111 for the plan."));
  tickUntilChecked();
  ASSERT_TRUE(assistant_->findings().empty());
  ASSERT_FALSE(assistant_->insights().empty());
  ticks(2);
  ASSERT_EQ(loopTicks(), 0);
  const std::uint64_t changes = field->changes;
  // Each one as the published list holds it, which the dismissal replaces.
  for (int most = 10; most > 0 && !assistant_->insights().empty(); --most) {
    assistant_->dismiss(assistant_->insights().front());
  }
  ASSERT_TRUE(assistant_->insights().empty());
  EXPECT_EQ(assistant_->status().kind, Kind::clean);
  EXPECT_TRUE(assistant_->visible());
  ticks(6);  // 3.6 s: past the time a clean badge stays shown
  EXPECT_EQ(field->changes, changes);
  EXPECT_FALSE(assistant_->visible());
}

TEST_F(AssistantWatchTest, SwitchingTheAssistantOffDropsARunningChecksResult) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  startAssistant();
  focusField(QStringLiteral("I saw teh cat today."));
  for (int i = 0; i < 5 && assistant_->status().kind != Kind::checking; ++i) ticks();
  ASSERT_EQ(assistant_->status(), Assistant::Status::checking());
  Settings settings = model_->settings();
  settings.assist.enabled = false;
  model_->save(settings);
  drainEvents();
  QThread::msleep(50);
  drainEvents();
  EXPECT_TRUE(assistant_->findings().empty());
  EXPECT_FALSE(assistant_->visible());

  // Switched on again, the same text is checked after all.
  settings.assist.enabled = true;
  model_->save(settings);
  drainEvents();
  tickUntilChecked();
  EXPECT_EQ(assistant_->status(), Assistant::Status::issues());
  EXPECT_EQ(assistant_->findings().size(), 1u);
  EXPECT_TRUE(assistant_->visible());
}

TEST_F(AssistantWatchTest, SwitchingTheApplicationOffDropsARunningChecksResult) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  startAssistant();
  focusField(QStringLiteral("I saw teh cat today."));
  for (int i = 0; i < 5 && assistant_->status().kind != Kind::checking; ++i) ticks();
  ASSERT_EQ(assistant_->status(), Assistant::Status::checking());
  assistant_->setAppRule(QStringLiteral("Scribe"), false);
  QThread::msleep(50);
  drainEvents();
  EXPECT_TRUE(assistant_->findings().empty());
  EXPECT_FALSE(assistant_->visible());

  // The rule taken back, the same text is checked after all.
  assistant_->setAppRule(QStringLiteral("Scribe"), std::nullopt);
  drainEvents();
  tickUntilChecked();
  EXPECT_EQ(assistant_->status(), Assistant::Status::issues());
  EXPECT_EQ(assistant_->findings().size(), 1u);
  EXPECT_TRUE(assistant_->visible());
}

// ---- the check pipeline ----------------------------------------------------------------------

TEST_F(AssistantWatchTest, ACheckPublishesFindingsWithTheirDiagnosticEventAndIslandPost) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the"), QStringLiteral("tech")});
  recordIsland();
  startAssistant();
  focusField(QStringLiteral("I saw teh cat today.  It ran."));
  tickUntilChecked();
  EXPECT_EQ(assistant_->diagnostic(),
            "checked 29 characters in Scribe: 2 finding(s) [\"spelling\", \"double_space\"], 0 "
            "insight(s) []");
  const auto checks = events("assist_check");
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0]["site"], "other");
  EXPECT_EQ(checks[0]["n"], 2);
  EXPECT_EQ(checks[0]["insights"], 0);
  EXPECT_EQ(assistant_->headline(), "2 writing suggestions");
  EXPECT_EQ(assistant_->itemCount(), 2);
  ASSERT_EQ(islandEvents().size(), 1u);
  EXPECT_EQ(islandEvents()[0], IslandEvent::assistant("2 writing suggestions", 2, "Scribe"));
}

TEST_F(AssistantWatchTest, PersonalDataLeadsTheHeadlineBeforeTheFindings) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  startAssistant();
  focusField(QStringLiteral("Pay with card 4111 1111 1111 1111 for teh plan."));
  tickUntilChecked();
  ASSERT_FALSE(assistant_->insights().empty());
  const auto privacy =
      std::find_if(assistant_->insights().begin(), assistant_->insights().end(),
                   [](const Insight& i) { return i.kind == Insight::Kind::privacy; });
  ASSERT_NE(privacy, assistant_->insights().end());
  EXPECT_EQ(assistant_->headline(), QString::fromStdString(privacy->title));
  EXPECT_EQ(assistant_->itemCount(), static_cast<std::int64_t>(assistant_->findings().size() +
                                                               assistant_->insights().size()));
}

TEST_F(AssistantWatchTest, ACleanTextShowsTheBadgeAndHidesItAfterTwoAndAHalfSeconds) {
  startAssistant();
  focusField(QStringLiteral("Everything here reads well."));
  tickUntilChecked();
  EXPECT_EQ(assistant_->status(), Assistant::Status::clean(27));
  EXPECT_TRUE(assistant_->visible());
  EXPECT_FALSE(assistant_->headline());
  ticks(4);
  EXPECT_TRUE(assistant_->visible());
  ticks();
  EXPECT_FALSE(assistant_->visible());
}

TEST_F(AssistantWatchTest, CodeGetsOnlyTheSecretCheck) {
  misspell(QStringLiteral("foo"), {QStringLiteral("for")});
  recordIsland();
  startAssistant();
  focusField(QStringLiteral(
      "const foo = bar();\nlet key = \"sk-proj-abcdefghijklmnopqrstuvwxyz012345\";\nfoo(key);"));
  tickUntilChecked();
  EXPECT_TRUE(assistant_->findings().empty());
  ASSERT_EQ(assistant_->insights().size(), 1u);
  EXPECT_EQ(assistant_->insights()[0].kind, Insight::Kind::secret);
  EXPECT_EQ(assistant_->status(), Assistant::Status::issues());
  EXPECT_TRUE(events("assist_check").empty());
  ASSERT_EQ(islandEvents().size(), 1u);
}

TEST_F(AssistantWatchTest, SpellingSwitchedOffPublishesNoSpellingFromEitherSource) {
  misspell(QStringLiteral("recieve"), {QStringLiteral("receive")});
  Settings settings = platformSettings();
  settings.assist.spelling = false;
  startAssistant(settings);
  focusField(QStringLiteral("I will recieve the parcel tomorrow."));
  tickUntilChecked();
  for (const WritingFinding& f : assistant_->findings()) {
    EXPECT_NE(f.kind, WritingFinding::Kind::spelling) << f.rule;
  }
}

// ---- the autopilot ---------------------------------------------------------------------------

struct AutopilotCase {
  const char* mode;
  bool spellingFixed;
  bool grammarFixed;
};

class AutopilotTest : public AssistantFixture,
                      public ::testing::WithParamInterface<AutopilotCase> {};

TEST_P(AutopilotTest, FixesOnlyWhatItsModeSelects) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  Settings settings = platformSettings();
  settings.assist.autopilot = GetParam().mode;
  startAssistant(settings);
  auto field = focusField(QStringLiteral("I saw"));
  ticks();
  field->type(QStringLiteral("I saw teh cat today.  It ran!!"));
  tickUntilChecked();
  settleWrites();
  const QString text = field->attributes[desktop::Attribute::value];
  EXPECT_EQ(text.contains(QStringLiteral("the cat")), GetParam().spellingFixed);
  EXPECT_EQ(text.contains(QStringLiteral(". It")), GetParam().grammarFixed);
  // Repeated punctuation is style: never the autopilot's.
  EXPECT_TRUE(text.contains(QStringLiteral("!!")));
}

INSTANTIATE_TEST_SUITE_P(Modes, AutopilotTest,
                         ::testing::Values(AutopilotCase{"off", false, false},
                                           AutopilotCase{"spelling", true, false},
                                           AutopilotCase{"all", true, true}));

TEST_F(AssistantWatchTest, TheAutopilotNeverLoopsAndNeverRedoesAnUndoneFix) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  Settings settings = platformSettings();
  settings.assist.autopilot = "spelling";
  startAssistant(settings);
  auto field = focusField(QStringLiteral("I saw"));
  ticks();
  field->type(QStringLiteral("I saw teh cat today."));
  tickUntilChecked();
  settleWrites();
  ASSERT_EQ(field->attributes[desktop::Attribute::value], "I saw the cat today.");
  EXPECT_EQ(assistant_->status(),
            Assistant::Status::applied(desktop::EditOutcome::written, 1, true));
  ASSERT_EQ(events("assist_fix").size(), 1u);
  EXPECT_EQ(events("assist_fix")[0]["auto"], 1);

  // The person undoes it, then types on: the undone fix is not written again.
  bool undone = false;
  assistant_->undo([&] { undone = true; });
  settleWrites();
  ASSERT_TRUE(undone);
  ASSERT_EQ(field->attributes[desktop::Attribute::value], "I saw teh cat today.");
  ticks(10);
  field->type(QStringLiteral("I saw teh cat today. Then I left."));
  ticks();
  tickUntilChecked();
  settleWrites();
  ticks(10);
  settleWrites();
  EXPECT_EQ(field->attributes[desktop::Attribute::value], "I saw teh cat today. Then I left.");
  EXPECT_EQ(events("assist_fix").size(), 1u);
}

TEST_F(AssistantWatchTest, TheAutopilotLeavesAFieldAloneUntilThePersonTypesInIt) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  misspell(QStringLiteral("dgo"), {QStringLiteral("dog")});
  Settings settings = platformSettings();
  settings.assist.autopilot = "spelling";
  startAssistant(settings);
  // An old draft, focused: its misspelling is listed, not written.
  auto field = focusField(QStringLiteral("I saw teh cat today."));
  tickUntilChecked();
  settleWrites();
  EXPECT_EQ(field->attributes[desktop::Attribute::value], "I saw teh cat today.");
  EXPECT_EQ(assistant_->findings().size(), 1u);
  EXPECT_TRUE(events("assist_fix").empty());

  // Once the person types in it, the autopilot fixes what they typed; the old slip stays listed.
  field->type(QStringLiteral("I saw teh cat today. And a dgo."));
  ticks();
  tickUntilChecked();
  settleWrites();
  EXPECT_EQ(field->attributes[desktop::Attribute::value], "I saw teh cat today. And a dog.");
  EXPECT_EQ(events("assist_fix").size(), 1u);
}

// The autopilot takes only findings in text the person changed since the field was focused (as
// successive reads show it); the others stay in the card for a click.
TEST_F(AssistantWatchTest, TheAutopilotFixesOnlyWhatThePersonTyped) {
  struct Case {
    const char* what;
    QString before;      // in the field when it is focused
    QStringList typing;  // what successive reads find as the person types
    QString after;       // once the autopilot has written
    std::size_t listed;  // spelling findings left in the card
  };
  const Case cases[] = {
      {"a sentence added after an old note with slips",
       QStringLiteral("Ths old note has recieve and teh errors from tomorow."),
       {QStringLiteral("Ths old note has recieve and teh errors from tomorow. I wrote"),
        QStringLiteral(
            "Ths old note has recieve and teh errors from tomorow. I wrote this becuase")},
       QStringLiteral("Ths old note has recieve and teh errors from tomorow. I wrote this because"),
       4},
      {"a word replaced inside the old text",
       QStringLiteral("I saw teh cat at noon today."),
       {QStringLiteral("I saw teh  at noon today."),
        QStringLiteral("I saw teh dgo at noon today.")},
       QStringLiteral("I saw teh dog at noon today."),
       1},
      {"a letter deleted from an old word",
       QStringLiteral("I saw teh cat at noon today."),
       {QStringLiteral("I saw teh cat at noon tday.")},
       QStringLiteral("I saw teh cat at noon today."),
       1},
      {"typing before the old text moves it, and it stays untouched",
       QStringLiteral("teh cat sat at noon today."),
       {QStringLiteral("Yes teh cat sat at noon today."),
        QStringLiteral("Yes dgo, teh cat sat at noon today.")},
       QStringLiteral("Yes dog, teh cat sat at noon today."),
       1},
  };
  misspell(QStringLiteral("Ths"), {QStringLiteral("Th")});
  misspell(QStringLiteral("recieve"), {QStringLiteral("receive")});
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  misspell(QStringLiteral("tomorow"), {QStringLiteral("tomorrow")});
  misspell(QStringLiteral("becuase"), {QStringLiteral("because")});
  misspell(QStringLiteral("dgo"), {QStringLiteral("dog")});
  misspell(QStringLiteral("tday"), {QStringLiteral("today")});
  Settings settings = platformSettings();
  settings.assist.autopilot = "spelling";
  startAssistant(settings);
  int id = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t fixes = events("assist_fix").size();
    auto field = focusField(c.before, ++id);
    tickUntilChecked();
    settleWrites();
    ASSERT_EQ(field->attributes[desktop::Attribute::value], c.before);
    for (const QString& read : c.typing) {
      field->type(read);
      ticks();
    }
    tickUntilChecked();
    settleWrites();
    EXPECT_EQ(field->attributes[desktop::Attribute::value], c.after);
    EXPECT_EQ(events("assist_fix").size(), fixes + 1);
    tickUntilChecked();
    std::size_t listed = 0;
    for (const WritingFinding& finding : assistant_->findings()) {
      if (finding.kind == WritingFinding::Kind::spelling) ++listed;
    }
    EXPECT_EQ(listed, c.listed);
  }
}

TEST_F(AssistantWatchTest, TheAutopilotLeavesSpellingAloneWhenTheDictionaryRejectsMostWords) {
  for (const char* word : {"Ich", "habe", "heute", "keine"})
    misspell(QString::fromLatin1(word), {"x"});
  Settings settings = platformSettings();
  settings.assist.autopilot = "spelling";
  startAssistant(settings);
  auto field = focusField(QStringLiteral("Ich habe"));
  ticks();
  field->type(QStringLiteral("Ich habe heute keine Zeit."));
  tickUntilChecked();
  settleWrites();
  EXPECT_EQ(field->attributes[desktop::Attribute::value], "Ich habe heute keine Zeit.");
  EXPECT_FALSE(assistant_->findings().empty());
}

}  // namespace
}  // namespace qvn::app::test
