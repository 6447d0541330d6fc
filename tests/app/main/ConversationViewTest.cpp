#include <gtest/gtest.h>

#include <QTest>

#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QStyle>
#include <QThreadPool>
#include <QToolButton>

#include "MainFixture.h"
#include "app/bar/BarViewComposer.h"
#include "app/core/DraftCheck.h"
#include "app/look/Chip.h"
#include "app/look/Colors.h"
#include "app/look/ErrorBanner.h"
#include "app/look/GlassSurface.h"
#include "app/look/MarkdownText.h"
#include "app/look/ProseRuns.h"
#include "app/look/WidgetKit.h"
#include "app/main/ConversationComposer.h"
#include "app/main/ConversationView.h"
#include "support/FocusWalk.h"

namespace qvn::app::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using qvn::test::FakeResponse;
using qvn::test::StreamStep;

std::string delta(const std::string& text) {
  return json{{"choices", json::array({{{"delta", {{"content", text}}}}})}}.dump();
}

std::string decisionChunk(const std::string& requestId, json conversation = nullptr) {
  json meta = {{"request_id", requestId}, {"target", "swift-mini"}, {"latency_ms", 250}};
  if (!conversation.is_null()) meta["conversation"] = conversation;
  return json{{"quorvane", meta}}.dump();
}

// Keeps the worker threads from starting anything until released, so that a check handed to a
// worker is seen waiting there. The raster painter splits large fills over the same workers, so
// `window` does not paint meanwhile.
class HeldWorkers {
 public:
  explicit HeldWorkers(QWidget* window)
      : pool_(QThreadPool::globalInstance()), threads_(pool_->maxThreadCount()), window_(window) {
    window_->setUpdatesEnabled(false);
    pool_->waitForDone();
    pool_->setMaxThreadCount(1);
    pool_->start([this] { gate_.acquire(); });
  }
  ~HeldWorkers() {
    release();
    pool_->waitForDone();
    pool_->setMaxThreadCount(threads_);
  }
  HeldWorkers(const HeldWorkers&) = delete;
  HeldWorkers& operator=(const HeldWorkers&) = delete;

  void release() {
    if (released_) return;
    released_ = true;
    gate_.release();
    window_->setUpdatesEnabled(true);
  }

  // Releases the workers and lets the results they post reach the interface thread.
  void finish() {
    release();
    pool_->waitForDone();
    drainEvents();
  }

 private:
  QThreadPool* pool_;
  const int threads_;
  QWidget* window_;
  QSemaphore gate_;
  bool released_ = false;
};

class ConversationViewTest : public MainFixture {
 protected:
  void open(bool signedIn = true) {
    start(signedIn);
    window_->setSection(MainSection::conversation());
    window_->show();
    settleBackground();
    pane_ = window_->conversationView();
    composer_ = pane_->composer();
  }

  void answerWith(FakeResponse response) {
    platform_.on("POST", "/v1/chat/completions", std::move(response));
  }

  ChatSession& session() { return window_->session(); }

  void type(const QString& text) {
    composer_->field()->setFocus();
    composer_->field()->setPlainText(text);
    drainEvents();
  }

  // Key by key, as the keyboard delivers it, at the end of the field.
  void typeKeys(const QString& text) {
    ComposerEdit* field = composer_->field();
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field, &press);
    }
  }

  bool bannerShown() const { return !composer_->redactionBanner()->isHidden(); }

  void waitForRun() {
    ASSERT_TRUE(waitUntil([this] { return !session().running(); }));
    settleBackground();
    pane_->refreshNow();
  }

  ConversationView* pane_ = nullptr;
  ConversationComposer* composer_ = nullptr;
};

TEST_F(ConversationViewTest, EmptyPaneSaysWhatItIsAndAsksToSignInWhenSignedOut) {
  open(false);
  EXPECT_FALSE(pane_->emptyState()->isHidden());
  EXPECT_FALSE(pane_->signInHint()->isHidden());
  EXPECT_EQ(pane_->title(), "New conversation");
  EXPECT_FALSE(pane_->newButton()->isEnabled());
  EXPECT_TRUE(pane_->rows().empty());
  ASSERT_FALSE(model_->useAuth(sampleAuth()).has_value());
  EXPECT_TRUE(pane_->signInHint()->isHidden());
}

TEST_F(ConversationViewTest, TheAnswerShowsRoutingThenTheModelThenItsText) {
  open();
  // First no model named, then the router names it, then text arrives.
  answerWith(FakeResponse::sse({StreamStep::pause(300ms), StreamStep::event(delta("Hel"), 300ms),
                                StreamStep::event(delta("lo"), 300ms), StreamStep::silence()}));
  type("Say hello");
  pressKey(composer_->field(), Qt::Key_Return);
  drainEvents();
  pane_->refreshNow();
  ASSERT_EQ(pane_->rows().size(), 2u);
  TurnRow* answer = pane_->rows().back();
  ASSERT_NE(answer->routingLabel(), nullptr);
  EXPECT_EQ(answer->routingLabel()->text(), "Routing\u2026");
  EXPECT_TRUE(answer->trailingSpacer());
  EXPECT_TRUE(pane_->rows().front()->leadingSpacer());
  EXPECT_EQ(pane_->title(), "Say hello");

  ASSERT_TRUE(waitUntil([&] {
    pane_->refreshNow();
    return answer->text() != nullptr && answer->text()->text() == "Hello";
  }));
  EXPECT_EQ(answer->routingLabel(), nullptr);
  session().stop();
  waitForRun();
}

// The person's message is read as markdown like an answer: emphasis without its marks, a fenced
// block as code.
TEST_F(ConversationViewTest, TheUsersMessageIsReadAsMarkdown) {
  open();
  session().setMessages(
      {Message{"u", "user", "Make **this** shorter:\n```\nint x;\n```", std::nullopt}});
  pane_->refreshNow();
  ASSERT_EQ(pane_->rows().size(), 1u);
  TurnRow* row = pane_->rows().front();
  EXPECT_TRUE(row->leadingSpacer());
  MarkdownText* text = row->text();
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->blocks().size(), 2u);
  EXPECT_FALSE(text->blocks()[0].code);
  EXPECT_TRUE(text->blocks()[1].code);
  QString prose;
  for (const auto& [run, color] : proseRuns(*text->blockLabels()[0])) prose += run;
  EXPECT_EQ(prose.trimmed(), "Make this shorter:");
}

// The person's bubble is as wide as its text, up to 720, with at least 80 before it: a short
// question stays on one line, a long one fills the widest bubble, and a narrow pane wraps it.
TEST_F(ConversationViewTest, TheUsersBubbleFitsItsTextUpTo720) {
  open();
  const QString longer = QStringLiteral(
      "Summarise this terminal session and tell me which of the failing tests started failing "
      "after the last merge, and why the build took twice as long as it did yesterday.");
  struct Case {
    const char* name;
    int windowWidth;
    QString text;
  };
  const Case cases[] = {
      {"short", 1080, QStringLiteral("Summarise this terminal")},
      {"long", 1400, longer},
      {"long in a narrow pane", MainRules::minimumWidth, longer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window_->resize(c.windowWidth, 700);
    session().setMessages({Message{"u", "user", c.text.toStdString(), std::nullopt}});
    pane_->refreshNow();
    WidgetKit::settleLayouts();
    drainEvents();
    ASSERT_EQ(pane_->rows().size(), 1u);
    TurnRow* row = pane_->rows().front();
    QWidget* bubble = row->bubble();
    QLabel* prose = row->text()->blockLabels().front();
    const int oneLine = prose->fontMetrics().horizontalAdvance(c.text);
    const int lineHeight = prose->fontMetrics().lineSpacing();
    const int before = bubble->x();
    EXPECT_GE(before, 80);
    EXPECT_LE(bubble->width(), 720);
    // The bubble ends at the row's end: the spacer is all before it.
    EXPECT_EQ(bubble->geometry().right(), row->width() - 1);
    if (oneLine + 28 <= std::min(720, row->width() - 80)) {
      EXPECT_GE(prose->width(), oneLine);
      EXPECT_LT(prose->height(), 2 * lineHeight) << "wraps onto more than one line";
    } else {
      // Wider than there is room for: the bubble takes all it may, and the text wraps.
      EXPECT_EQ(bubble->width(), std::min(720, row->width() - 80));
      EXPECT_GE(prose->height(), 2 * lineHeight);
    }
    session().setMessages({});
    pane_->refreshNow();
  }
}

// The preference button's menu arrow sits beside its text, not over its last letters.
TEST_F(ConversationViewTest, ThePreferenceArrowKeepsClearOfItsText) {
  open();
  WidgetKit::settleLayouts();
  auto* prefer = pane_->preferButton();
  ASSERT_EQ(prefer->text(), "Balanced");
  const int text = prefer->fontMetrics().horizontalAdvance(prefer->text());
  const int arrow = prefer->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, prefer);
  EXPECT_GE(prefer->width(), text + arrow + 12);
}

TEST_F(ConversationViewTest, WaitingForTheNamedModel) {
  open();
  answerWith(FakeResponse::sse({StreamStep::pause(200ms), StreamStep::silence()})
                 .withHeader("X-QVN-Target", "swift-mini"));
  session().send("Question", std::nullopt, true);
  ASSERT_TRUE(waitUntil([&] { return session().target().has_value(); }));
  pane_->refreshNow();
  ASSERT_NE(pane_->rows().back()->routingLabel(), nullptr);
  EXPECT_EQ(pane_->rows().back()->routingLabel()->text(), "Waiting for swift-mini\u2026");
  session().stop();
  waitForRun();
}

TEST_F(ConversationViewTest, DecisionRowRatesOnceCopiesAndRemembers) {
  open();
  json conversation = {{"id", "conv_new"},
                       {"new", true},
                       {"remembered",
                        {{{"kind", "fact"}, {"content", "likes tea"}},
                         {{"kind", "fact"}, {"content", "lives in Porto"}}}}};
  answerWith(FakeResponse::sse({StreamStep::event(delta("Noted.")),
                                StreamStep::event(decisionChunk("req_1", conversation))}));
  session().send("Remember me", std::nullopt, true);
  waitForRun();
  TurnRow* answer = pane_->rows().back();
  ASSERT_NE(answer->decisionRow(), nullptr);
  EXPECT_EQ(answer->thumbUp()->accessibleName(), "Good answer");
  EXPECT_EQ(answer->thumbDown()->accessibleName(), "Poor answer");
  EXPECT_EQ(answer->copyButton()->accessibleName(), "Copy the answer");
  EXPECT_FALSE(pane_->rememberedLine()->isHidden());
  EXPECT_EQ(pane_->rememberedText()->text(), "Remembered: likes tea; lives in Porto");

  answer->thumbUp()->click();
  pane_->refreshNow();
  answer = pane_->rows().back();
  EXPECT_EQ(WidgetKit::symbolOf(answer->thumbUp()), "hand.thumbsup.fill");
  answer->thumbDown()->click();  // a later rating changes nothing
  pane_->refreshNow();
  answer = pane_->rows().back();
  EXPECT_EQ(WidgetKit::symbolOf(answer->thumbUp()), "hand.thumbsup.fill");
  EXPECT_EQ(WidgetKit::symbolOf(answer->thumbDown()), "hand.thumbsdown");
  settleBackground();
  EXPECT_EQ(platform_.requestsTo("POST", "/api/v1/feedback").size(), 1u);

  answer->copyButton()->click();
  EXPECT_EQ(clipboard_, std::vector<QString>{"Noted."});
}

// A thumb pressed with Space keeps the focus: the rating changes its picture in place.
TEST_F(ConversationViewTest, RatingByKeyboardKeepsTheFocusOnTheThumb) {
  open();
  answerWith(FakeResponse::sse(
      {StreamStep::event(delta("Noted.")), StreamStep::event(decisionChunk("req_1"))}));
  session().send("Remember me", std::nullopt, true);
  waitForRun();
  qvn::test::activate(window_.get());
  QToolButton* thumb = pane_->rows().back()->thumbDown();
  ASSERT_NE(thumb, nullptr);
  thumb->setFocus(Qt::TabFocusReason);
  QTest::keyClick(thumb, Qt::Key_Space);
  pane_->refreshNow();
  drainEvents();
  TurnRow* answer = pane_->rows().back();
  EXPECT_EQ(WidgetKit::symbolOf(answer->thumbDown()), "hand.thumbsdown.fill") << "rated";
  EXPECT_TRUE(answer->thumbDown()->hasFocus())
      << qvn::test::describe(QApplication::focusWidget()).toStdString();
  settleBackground();
}

TEST_F(ConversationViewTest, ADecisionWithoutRequestIdCannotBeRated) {
  open();
  answerWith(
      FakeResponse::sse({StreamStep::event(delta("Hi")), StreamStep::event(decisionChunk(""))}));
  session().send("Hello", std::nullopt, true);
  waitForRun();
  TurnRow* answer = pane_->rows().back();
  ASSERT_NE(answer->decisionRow(), nullptr);
  EXPECT_FALSE(answer->thumbUp()->isEnabled());
  EXPECT_FALSE(answer->thumbDown()->isEnabled());
  EXPECT_TRUE(answer->copyButton()->isEnabled());
  EXPECT_TRUE(pane_->rememberedLine()->isHidden());
}

TEST_F(ConversationViewTest, OnlyAnAuthenticationErrorOffersAButton) {
  recordPosts();
  open(false);
  type("Hello there");
  composer_->sendButton()->click();
  ASSERT_NE(pane_->errorBanner(), nullptr);
  EXPECT_EQ(session().draft(), "Hello there");  // refused, nothing lost
  ASSERT_NE(pane_->errorBanner()->recoveryButton(), nullptr);
  EXPECT_EQ(pane_->errorBanner()->recoveryButton()->text(), "Open Settings");
  pane_->errorBanner()->recoveryButton()->click();
  EXPECT_EQ(postedCommands(), std::vector<QString>{"settings"});

  // A network failure is shown without a button.
  ASSERT_FALSE(model_->useAuth(sampleAuth()).has_value());
  settleBackground();
  answerWith(FakeResponse::sse({StreamStep::cut()}));
  session().send("Hello there", std::nullopt, true);
  waitForRun();
  ASSERT_TRUE(session().error().has_value());
  ASSERT_NE(pane_->errorBanner(), nullptr);
  EXPECT_EQ(pane_->errorBanner()->recoveryButton(), nullptr);
}

std::vector<Message> questions(int count) {
  std::vector<Message> messages;
  for (int i = 0; i < count; ++i) {
    messages.push_back(
        Message{"u" + std::to_string(i), "user", "Question " + std::to_string(i), std::nullopt});
  }
  return messages;
}

// A conversation loaded into the pane on screen opens at its last message, and the view stays
// there while its rows build; an answer streaming in keeps it at the bottom.
TEST_F(ConversationViewTest, ALoadedConversationAndAStreamingAnswerShowTheLastMessage) {
  open();
  session().setMessages(questions(40));
  ASSERT_TRUE(waitUntil([&] { return pane_->rows().size() == 40; }));
  WidgetKit::settleLayouts();
  drainEvents();
  QScrollBar* bar = pane_->scrollArea()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());

  // Scrolled up by the person, the view stays where it was put when the layout changes.
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(bar->value(), 0);
  window_->resize(1000, 680);
  WidgetKit::settleLayouts();
  drainEvents();
  EXPECT_EQ(bar->value(), 0);

  std::vector<StreamStep> steps;
  for (int i = 0; i < 8; ++i) {
    steps.push_back(StreamStep::event(delta("line " + std::to_string(i) + "\n\n"), 30ms));
  }
  steps.push_back(StreamStep::silence());
  answerWith(FakeResponse::sse(steps));
  session().send("More", std::nullopt, true);
  ASSERT_TRUE(waitUntil([&] {
    const auto answer = session().lastAnswer();
    return answer && answer->content.size() > 40;
  }));
  drainEvents();
  WidgetKit::settleLayouts();
  drainEvents();
  EXPECT_EQ(bar->value(), bar->maximum());
  session().stop();
  waitForRun();
}

// A long second question leaves the newest turn in view: no empty room below the last message.
TEST_F(ConversationViewTest, AfterALongSecondQuestionTheNewestTurnIsInView) {
  open();
  answerWith(FakeResponse::sse({StreamStep::event(delta("A short answer."))}));
  session().send("What is a window function?", std::nullopt, true);
  waitForRun();
  std::string question;
  for (int i = 0; i < 12; ++i) {
    question +=
        "Please explain in detail how the running total works when rows arrive out of "
        "order. ";
  }
  session().send(question, std::nullopt, true);
  waitForRun();
  for (int i = 0; i < 3; ++i) {
    WidgetKit::settleLayouts();
    drainEvents();
  }
  ASSERT_EQ(pane_->rows().size(), 4u);
  QScrollArea* area = pane_->scrollArea();
  QScrollBar* bar = area->verticalScrollBar();
  const int shownTop = bar->value();
  const int shownBottom = shownTop + area->viewport()->height();
  const TurnRow* newest = pane_->rows().back();
  const QRect at(newest->mapTo(area->widget(), QPoint(0, 0)), newest->size());
  EXPECT_LT(at.top(), shownBottom) << "the newest answer is in view";
  EXPECT_GT(at.bottom(), shownTop) << "the newest answer is in view";
  // The column is as tall as its turns: nothing but its margin lies below the last one.
  EXPECT_LE(area->widget()->height() - at.bottom(), 60 + area->viewport()->height())
      << "empty room below the last message";
}

// What the pane holds when it first comes on screen is shown from its beginning.
TEST_F(ConversationViewTest, ThePanesFirstShowingDoesNotScroll) {
  start();
  window_->setSection(MainSection::conversation());
  pane_ = window_->conversationView();
  session().setMessages(questions(40));
  ASSERT_TRUE(waitUntil([&] { return pane_->rows().size() == 40; }));
  window_->show();
  WidgetKit::settleLayouts();
  drainEvents();
  QScrollBar* bar = pane_->scrollArea()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), 0);
  settleBackground();
}

TEST_F(ConversationViewTest, ComposerSendTable) {
  open();
  answerWith(FakeResponse::sse({StreamStep::event(delta("ok"))}));
  struct Case {
    const char* name;
    QString draft;
    std::function<void()> press;
    bool sendEnabled;
    bool sends;
  };
  const Case cases[] = {
      {"empty draft, Return", QString(), [this] { pressKey(composer_->field(), Qt::Key_Return); },
       false, false},
      {"spaces and breaks: the button is on but nothing goes", QStringLiteral(" \n "),
       [this] { composer_->sendButton()->click(); }, true, false},
      {"tabs only", QStringLiteral("\t \t"), [] {}, false, false},
      {"Shift+Return breaks the line", QStringLiteral("Hi"),
       [this] { pressKey(composer_->field(), Qt::Key_Return, Qt::ShiftModifier); }, true, false},
      {"Return sends", QStringLiteral("Hi"),
       [this] { pressKey(composer_->field(), Qt::Key_Return); }, true, true},
      {"the button sends whatever keys are held", QStringLiteral("Hi"),
       [this] { composer_->sendButton()->click(); }, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session().reset();
    platform_.clearRequests();
    type(c.draft);
    EXPECT_EQ(composer_->sendButton()->isEnabled(), c.sendEnabled);
    c.press();
    drainEvents();
    EXPECT_EQ(!session().messages().empty(), c.sends);
    if (c.sends) {
      EXPECT_TRUE(session().draft().empty());
      EXPECT_EQ(session().messages().front().content, "Hi");
      waitForRun();
    }
  }
}

TEST_F(ConversationViewTest, TheMessageFieldGrowsToTenLinesThenScrolls) {
  open();
  type(QStringLiteral("one"));
  EXPECT_EQ(composer_->field()->shownLines(), 1);
  type(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9"));
  EXPECT_EQ(composer_->field()->shownLines(), 9);
  type(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13"));
  EXPECT_EQ(composer_->field()->shownLines(), 10);
}

TEST_F(ConversationViewTest, StopReplacesSendWhileStreamingAndEndsTheAnswer) {
  open();
  answerWith(FakeResponse::sse({StreamStep::event(delta("Partial")), StreamStep::silence()}));
  type("Go on");
  composer_->sendButton()->click();
  ASSERT_TRUE(waitUntil(
      [&] { return session().lastAnswer() && !session().lastAnswer()->content.empty(); }));
  EXPECT_FALSE(composer_->stopButton()->isHidden());
  EXPECT_TRUE(composer_->sendButton()->isHidden());
  EXPECT_EQ(composer_->stopButton()->accessibleName(), "Stop");
  // Return while streaming does nothing.
  type("Next");
  pressKey(composer_->field(), Qt::Key_Return);
  EXPECT_EQ(session().messages().size(), 2u);
  composer_->stopButton()->click();
  waitForRun();
  EXPECT_FALSE(session().streaming());
  EXPECT_TRUE(composer_->stopButton()->isHidden());
  EXPECT_FALSE(composer_->sendButton()->isHidden());
  EXPECT_EQ(session().lastAnswer()->content, "Partial");
}

TEST_F(ConversationViewTest, RedactionBannerAndRedact) {
  open();
  EXPECT_TRUE(composer_->redactionBanner()->isHidden());
  type("Write to ada@example.com please");
  ASSERT_FALSE(composer_->redactionBanner()->isHidden());
  ASSERT_NE(composer_->findingsChip(), nullptr);
  EXPECT_EQ(composer_->findingsChip()->icon(), Symbol("eye.slash"));
  EXPECT_EQ(composer_->findingsChip()->tone(), Chip::Tone::warn);
  EXPECT_TRUE(composer_->findingsChip()->text().startsWith("Contains "));
  composer_->redactButton()->click();
  drainEvents();
  EXPECT_EQ(session().draft(), "Write to <EMAIL_1> please");
  EXPECT_TRUE(composer_->redactionBanner()->isHidden());

  type("key sk-ant-api03-abcdefghijklmnopqrstuvwxyz0123456789 and ada@example.com");
  ASSERT_NE(composer_->findingsChip(), nullptr);
  EXPECT_EQ(composer_->findingsChip()->icon(), Symbol("key.fill"));
  EXPECT_EQ(composer_->findingsChip()->tone(), Chip::Tone::danger);
}

// Longer than this, a typed draft is checked on a worker thread.
const std::string longFiller = std::string(DraftCheck<Verdict>::backgroundFrom + 100, 'x') + "\n";

TEST_F(ConversationViewTest, TypingIsCheckedOncePausedAndALongDraftOnAWorker) {
  open();
  for (const std::string& before : {std::string(), longFiller}) {
    SCOPED_TRACE(before.size());
    session().setDraft(before + "Mail ");
    EXPECT_FALSE(composer_->checkPending()) << "a change made elsewhere is checked at once";
    ASSERT_FALSE(bannerShown());
    HeldWorkers workers(window_.get());
    typeKeys(QStringLiteral("ada@example.com"));
    EXPECT_EQ(session().draft(), before + "Mail ada@example.com");
    EXPECT_TRUE(composer_->checkPending()) << "typing waits for a pause";
    EXPECT_FALSE(bannerShown());
    if (before.empty()) {
      // Checked on the interface thread: held workers do not hold it up.
      ASSERT_TRUE(waitUntil([&] { return !composer_->checkPending(); }));
    } else {
      ASSERT_TRUE(waitUntil([&] { return composer_->checkAtWorker(); }));
      drainEvents();
      EXPECT_FALSE(bannerShown()) << "the interface thread left the check to the worker";
      workers.release();
      ASSERT_TRUE(waitUntil([&] { return !composer_->checkPending(); }));
    }
    ASSERT_TRUE(bannerShown());
    ASSERT_NE(composer_->findingsChip(), nullptr);
    EXPECT_TRUE(composer_->findingsChip()->text().startsWith("Contains "));
  }
}

TEST_F(ConversationViewTest, ACheckOvertakenByNewerTypingIsDropped) {
  open();
  session().setDraft(longFiller + "Mail ");
  HeldWorkers workers(window_.get());
  typeKeys(QStringLiteral("ada@example.com"));
  ASSERT_TRUE(waitUntil([&] { return composer_->checkAtWorker(); }));
  // While the worker holds the draft with the address, typing takes the address away again.
  for (int i = 0; i < 15; ++i) pressKey(composer_->field(), Qt::Key_Backspace);
  ASSERT_EQ(session().draft(), longFiller + "Mail ");
  workers.finish();
  EXPECT_FALSE(bannerShown()) << "the result for the older draft was shown";
  ASSERT_TRUE(waitUntil([&] { return !composer_->checkPending(); }));
  EXPECT_FALSE(bannerShown());
}

TEST_F(ConversationViewTest, SendingOrClearingDropsAPendingCheck) {
  open();
  struct Case {
    const char* name;
    std::string before;
    bool send;
  };
  for (const Case& c : {Case{"cleared while waiting for the pause", "", false},
                        Case{"cleared while at the worker", longFiller, false},
                        Case{"sent while waiting for the pause", "", true},
                        Case{"sent while at the worker", longFiller, true}}) {
    SCOPED_TRACE(c.name);
    answerWith(FakeResponse::sse({StreamStep::event(delta("Noted."))}));
    session().setDraft(c.before + "Mail ");
    {
      HeldWorkers workers(window_.get());
      typeKeys(QStringLiteral("ada@example.com"));
      if (!c.before.empty()) {
        ASSERT_TRUE(waitUntil([&] { return composer_->checkAtWorker(); }));
      }
      ASSERT_TRUE(composer_->checkPending());
      if (c.send) {
        pressKey(composer_->field(), Qt::Key_Return);
      } else {
        session().setDraft("");
      }
      EXPECT_EQ(session().draft(), "");
      EXPECT_FALSE(composer_->checkPending());
      workers.finish();
      // Well past the pause: nothing of the dropped check comes back.
      QThread::msleep(DraftCheck<Verdict>::idleMs + 50);
      drainEvents();
      EXPECT_FALSE(composer_->checkPending());
      EXPECT_FALSE(bannerShown()) << "the dropped check's result was shown";
    }
    if (c.send) {
      waitForRun();
      ASSERT_FALSE(session().messages().empty());
      EXPECT_EQ(session().messages().front().content, c.before + "Mail ada@example.com");
      session().reset();
    }
  }
}

TEST_F(ConversationViewTest, PreferenceMenuSavesPresetsAndShowsCustom) {
  open();
  const auto labels = [this] {
    std::vector<QString> shown;
    for (QAction* action : pane_->preferButton()->menu()->actions()) {
      shown.push_back(action->text() + (action->isChecked() ? "*" : ""));
    }
    return shown;
  };
  EXPECT_EQ(labels(), (std::vector<QString>{"Balanced*", "Cheapest", "Best quality", "Fastest"}));
  pane_->preferButton()->menu()->actions()[1]->trigger();
  drainEvents();
  EXPECT_EQ(model_->settings().objective, Objective::cheapest);
  EXPECT_EQ(labels(), (std::vector<QString>{"Balanced", "Cheapest*", "Best quality", "Fastest"}));
  EXPECT_EQ(pane_->preferButton()->text(), "Cheapest");

  Settings custom = model_->settings();
  custom.objective = Objective{0.5, 0.5, 0};
  ASSERT_FALSE(model_->save(custom).has_value());
  drainEvents();
  EXPECT_EQ(labels(),
            (std::vector<QString>{"Balanced", "Cheapest", "Best quality", "Fastest", "Custom*"}));
  pane_->preferButton()->menu()->actions()[4]->trigger();  // choosing "Custom" changes nothing
  drainEvents();
  EXPECT_EQ(model_->settings().objective, (Objective{0.5, 0.5, 0}));

  // However often the settings are saved, the menu keeps one group of its items, and only one
  // item is marked.
  for (int i = 0; i < 5; ++i) {
    Settings saved = model_->settings();
    saved.objective = i % 2 ? Objective::cheapest : Objective{0.5, 0.5, 0};
    ASSERT_FALSE(model_->save(saved).has_value());
    drainEvents();
  }
  QMenu* menu = pane_->preferButton()->menu();
  const auto groups = menu->findChildren<QActionGroup*>();
  ASSERT_EQ(groups.size(), 1);
  EXPECT_EQ(groups.front()->actions().size(), 5);
  EXPECT_EQ(labels(),
            (std::vector<QString>{"Balanced", "Cheapest", "Best quality", "Fastest", "Custom*"}));
}

TEST_F(ConversationViewTest, ManySignalsInOneTurnMakeOneRefresh) {
  open();
  drainEvents();
  const int before = pane_->refreshCount();
  for (int i = 0; i < 50; ++i) {
    session().setMessages(
        {Message{"u", "user", "q", std::nullopt},
         Message{"a", "assistant", std::string(static_cast<std::size_t>(i), 'x'), std::nullopt}});
  }
  drainEvents();
  EXPECT_EQ(pane_->refreshCount(), before + 1);
}

TEST_F(ConversationViewTest, AStreamedChunkRerendersOnlyTheNewestAnswersEnd) {
  open();
  const std::string start = "First paragraph.\n\n```\ncode\n```\n\nTail";
  session().setMessages({Message{"u", "user", "q", std::nullopt},
                         Message{"a0", "assistant", "An earlier answer.", std::nullopt},
                         Message{"a", "assistant", start, std::nullopt}});
  pane_->refreshNow();
  ASSERT_EQ(pane_->rows().size(), 3u);
  MarkdownText* answer = pane_->rows().back()->text();
  ASSERT_NE(answer, nullptr);
  ASSERT_GE(answer->settledBlocks(), 2u);
  const std::vector<QWidget*> before = answer->blockWidgets();
  MarkdownText* earlier = pane_->rows()[1]->text();
  const std::vector<QWidget*> earlierBlocks = earlier->blockWidgets();

  session().setMessages({Message{"u", "user", "q", std::nullopt},
                         Message{"a0", "assistant", "An earlier answer.", std::nullopt},
                         Message{"a", "assistant", start + " grows", std::nullopt}});
  pane_->refreshNow();
  EXPECT_EQ(pane_->rows().back()->text(), answer);
  EXPECT_EQ(answer->text(), QString::fromStdString(start + " grows"));
  ASSERT_GE(answer->blockWidgets().size(), 2u);
  EXPECT_EQ(answer->blockWidgets()[0], before[0]);
  EXPECT_EQ(answer->blockWidgets()[1], before[1]);
  EXPECT_EQ(pane_->rows()[1]->text(), earlier);
  EXPECT_EQ(earlier->blockWidgets(), earlierBlocks);
}

// An answer's prose, its links and code spans included, reads on the answer's glass in a light and
// a dark desktop palette, the surface at its most see-through; the same window is switched from one
// to the other, as when the desktop's scheme changes while it is open.
TEST_F(ConversationViewTest, AnAnswersTextReadsOnItsBubbleInLightAndDarkPalettes) {
  open();
  session().setMessages(
      {Message{"u", "user", "q", std::nullopt},
       Message{"a", "assistant",
               "See `make check`, *stress*, **strength**, [the guide](https://example.com/guide) "
               "and <https://example.org>.",
               std::nullopt}});
  pane_->refreshNow();
  ASSERT_EQ(pane_->rows().size(), 2u);
  MarkdownText* answer = pane_->rows().back()->text();
  ASSERT_NE(answer, nullptr);
  ASSERT_EQ(answer->blockLabels().size(), 1u);
  const QLabel* prose = answer->blockLabels().front();

  QPalette dark = QApplication::palette();
  const struct {
    QPalette::ColorRole role;
    QRgb color;
  } darkRoles[] = {{QPalette::Window, 0xff242424},         {QPalette::WindowText, 0xffffffff},
                   {QPalette::Base, 0xff1e1e1e},           {QPalette::Text, 0xffffffff},
                   {QPalette::Button, 0xff303030},         {QPalette::ButtonText, 0xffffffff},
                   {QPalette::Highlight, 0xff3584e4},      {QPalette::HighlightedText, 0xffffffff},
                   {QPalette::PlaceholderText, 0xff9a9a9a}};
  for (const auto& [role, color] : darkRoles) dark.setColor(role, QColor::fromRgb(color));
  const struct {
    const char* name;
    QPalette palette;
  } palettes[] = {{"light", QApplication::palette()}, {"dark", dark}};
  for (const auto& [name, palette] : palettes) {
    SCOPED_TRACE(name);
    window_->setPalette(palette);
    drainEvents();
    ASSERT_EQ(Colors::isDark(prose->palette()), std::string(name) == "dark");
    const GlassLayers glass = glassLayers(GlassVariant::material, std::nullopt, prose->palette());
    int links = 0;
    for (const auto& [run, color] : proseRuns(*prose)) {
      if (color != prose->palette().color(prose->foregroundRole())) ++links;
      for (const QColor behind : {QColor(Qt::black), QColor(Qt::white)}) {
        const QColor ground = Colors::composite(glass.surfaceFill, behind);
        EXPECT_GE(Colors::contrast(Colors::composite(color, ground), ground), 4.5)
            << run.toStdString() << " in " << color.name().toStdString();
      }
    }
    EXPECT_EQ(links, 2) << "the two links are drawn in a colour of their own";
  }
}

TEST_F(ConversationViewTest, ALongConversationIsBuiltInBatches) {
  open();
  std::vector<Message> turns;
  for (int i = 0; i < 200; ++i) {
    turns.push_back(Message{"m" + std::to_string(i), i % 2 ? "assistant" : "user",
                            "Turn " + std::to_string(i), std::nullopt});
  }
  session().setMessages(turns);
  pane_->refreshNow();
  EXPECT_EQ(pane_->rows().size(), ConversationView::batchSize);
  ASSERT_TRUE(waitUntil([&] { return pane_->rows().size() == 200; }));

  // A transcript replaced while it is still being built stops the old build.
  session().setMessages(turns);
  session().reset();
  pane_->refreshNow();
  const auto generation = pane_->buildGeneration();
  session().setMessages({Message{"x", "user", "Only one", std::nullopt}});
  drainEvents();
  EXPECT_EQ(pane_->rows().size(), 1u);
  EXPECT_GE(pane_->buildGeneration(), generation);
}

TEST_F(ConversationViewTest, NewEmptiesTheConversationButKeepsTheDraft) {
  open();
  session().setMessages({Message{"u", "user", "q", std::nullopt}});
  type("unsent");
  pane_->refreshNow();
  ASSERT_TRUE(pane_->newButton()->isEnabled());
  pane_->newButton()->click();
  EXPECT_TRUE(session().messages().empty());
  EXPECT_EQ(session().draft(), "unsent");
}

}  // namespace
}  // namespace qvn::app::test
