/*
 * Runs a chat session against a fake router that streams scripted frames, and checks how a
 * question becomes an answer, an error or nothing. A send adds the question and an empty answer, a
 * background stream fills it, and the results reach the session on the main thread, which updates
 * the messages, the island, the activity log and the local history. Because of that split, tests
 * wait on a condition before they look. Stop, reset and load can overtake a stream at any point,
 * and much of the code puts such an overlap in a fixed order.
 */
#include <QThreadPool>

#include <chrono>

#include "CoreFixture.h"
#include "app/core/ChatSession.h"
#include "qvnkit/checks/TokenEstimate.h"
#include "qvnkit/client/ChatStream.h"
#include "qvnkit/client/ChatStreamReader.h"
#include "qvnkit/client/PlatformClient.h"

namespace qvn::app {

// Orders a stop after the stream has ended, for the ending that only that order gives.
struct ChatSessionTestAccess {
  // Waits on the stream itself instead of running the event loop. When it returns, the stream is
  // over but the session has not yet taken in its ending, which is the state a late stop has to
  // meet.
  static void waitForStreamEnd(ChatSession& session) {
    ChatStream* stream = session.currentStream();
    ASSERT_NE(stream, nullptr);
    stream->wait();
  }
  // A reset or load moves a run that is still going into retired_. Once that is empty, no
  // overtaken run is left that could still report something.
  static bool supersededRunsGone(const ChatSession& session) { return session.retired_.empty(); }
};

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using qvn::test::FakeResponse;
using qvn::test::StreamStep;
using test::CoreFixture;

// Builds only the JSON payload of one text frame. StreamStep::event takes it as it is, while the
// endless steps further down add the "data: " prefix and the blank line themselves.
std::string delta(const std::string& text) {
  return json{{"choices", json::array({{{"delta", {{"content", text}}}}})}}.dump();
}

// The conversation is left out altogether when none is given, because the session has to tell a
// decision that names no conversation from one that does. Target and latency are fixed, so checks
// on recorded events can rely on them.
std::string decisionChunk(const std::string& requestId, std::optional<std::string> conversation) {
  json meta = {{"request_id", requestId}, {"target", "swift-mini"}, {"latency_ms", 250}};
  if (conversation) meta["conversation"] = {{"id", *conversation}, {"new", true}};
  return json{{"quorvane", meta}}.dump();
}

// The target travels in a response header, ahead of any frame. Tests can therefore wait for
// target() to know that a run has begun although no text has come.
FakeResponse stream(std::vector<StreamStep> steps) {
  return FakeResponse::sse(std::move(steps)).withHeader("X-QVN-Target", "swift-mini");
}

class ChatSessionTest : public CoreFixture {
 protected:
  // The routes must be in place before the model and session use the platform, and the session
  // needs the model it refers to.
  void SetUp() override {
    platform_.serveDemoWorkspace();
    model_ = makeSignedInModel(platformSettings());
    session_ = std::make_unique<ChatSession>(*model_, "thread-1");
  }

  // The session goes first, while the model it refers to still exists. Pool work may still be
  // under way then, so it is waited for, and the events it queued are run before the fixture's
  // members disappear.
  void TearDown() override {
    session_.reset();
    QThreadPool::globalInstance()->waitForDone();
    test::drainEvents();
  }

  // Waits for running() and not for streaming(), so the whole run is over, including the steps
  // that follow the last text.
  void waitForRun() {
    ASSERT_TRUE(test::waitUntil([&] { return !session_->running(); }));
  }

  void sendAndFinish(const std::string& text, std::optional<std::string> context = std::nullopt,
                     bool keep = true) {
    session_->send(text, context, keep);
    // Proves that the send was accepted. A refused send would leave nothing running, and the wait
    // below would return at once as if an answer had ended.
    ASSERT_TRUE(session_->streaming());
    waitForRun();
  }

  std::vector<qvn::test::RecordedRequest> chats() const {
    return platform_.requestsTo("POST", "/v1/chat/completions");
  }

  // Declared before the session, so that it is destroyed after it even when a test ends early.
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<ChatSession> session_;
};

TEST_F(ChatSessionTest, SendsThatDoNothingOrAreRefused) {
  struct Case {
    const char* name;
    std::string text;
    bool signedIn;
    std::optional<std::string> error;
  };
  // The order matters: signing out lasts for the rest of the test, so the signed-in case comes
  // first. The refused send comes last, so its error cannot show up in a blank case. Blank text is
  // dropped before the sign-in check, which is why the second case gives no error.
  const Case cases[] = {
      {"blank, signed in", " \n\t ", true, std::nullopt},
      {"blank, signed out", "  \n", false, std::nullopt},
      {"signed out", "Hello", false,
       "Sign in to Quorvane to send. The draft was checked on this machine and nothing was "
       "sent."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.signedIn) model_->signOut();
    session_->setDraft("my draft");
    session_->send(c.text, "context", true);
    EXPECT_TRUE(session_->messages().empty());
    EXPECT_FALSE(session_->streaming());
    // The draft survives a send that did not happen, so the person does not lose what was typed.
    EXPECT_EQ(session_->draft(), "my draft");
    EXPECT_FALSE(island_.current().has_value());
    if (c.error) {
      EXPECT_EQ(session_->error(),
                (PlatformError{PlatformError::Code::authentication, *c.error, 0, std::nullopt}));
    } else {
      EXPECT_EQ(session_->error(), std::nullopt);
    }
  }
  EXPECT_TRUE(chats().empty());
  EXPECT_TRUE(model_->activity().queued().empty());
}

TEST_F(ChatSessionTest, AnAnswerStreamsInAndIsKeptOnBothSides) {
  session_->setDraft("What is a router?");
  // The surrounding spaces and the line break are trimmed before the context is attached; the
  // stored title and the request both show the trimmed question.
  session_->send("  What is a router?\n", "some context", true);
  EXPECT_EQ(session_->draft(), "");
  EXPECT_TRUE(session_->streaming());
  // The question and an empty answer are in place as soon as send returns, so the view has a
  // message to fill while the stream runs.
  ASSERT_EQ(session_->messages().size(), 2u);
  EXPECT_EQ(session_->messages()[1].content, "");
  // A send while the answer streams does nothing.
  session_->setDraft("next");
  session_->send("Another question", std::nullopt, true);
  EXPECT_EQ(session_->messages().size(), 2u);
  EXPECT_EQ(session_->draft(), "next");
  waitForRun();

  // The context is joined to the question in a single user message, after a blank line and a line
  // of dashes. The same text is sent, shown and stored.
  const std::string content = "What is a router?\n\n---\nsome context";
  ASSERT_EQ(chats().size(), 1u);
  const json body = chats()[0].json();
  EXPECT_EQ(body["messages"], json::array({{{"role", "user"}, {"content", content}}}));
  EXPECT_EQ(body["qvn"]["conversation"], true);
  // The first question asks for a conversation to be kept but cannot name one yet; the id comes
  // back with the answer.
  EXPECT_FALSE(body["qvn"].contains("conversation_id"));
  EXPECT_EQ(body["qvn"]["objective"]["quality"], model_->settings().objective.quality);

  ASSERT_EQ(session_->messages().size(), 2u);
  const Message& answer = session_->messages()[1];
  EXPECT_EQ(session_->messages()[0].content, content);
  EXPECT_EQ(answer.role, "assistant");
  EXPECT_TRUE(answer.content.starts_with("Here is a routed answer")) << answer.content;
  ASSERT_TRUE(answer.decision.has_value());
  EXPECT_EQ(answer.decision->requestId, "req_chat_1001");
  // Comparing the whole message shows that lastAnswer follows the list and does not hold a copy
  // from before the decision arrived.
  EXPECT_EQ(session_->lastAnswer(), answer);
  EXPECT_EQ(session_->target(), std::optional<std::string>("swift-mini"));
  EXPECT_FALSE(session_->thinking().empty());
  EXPECT_EQ(session_->conversationId(), std::optional<std::string>("conv_new_1"));
  ASSERT_TRUE(session_->lastConversation().has_value());
  EXPECT_FALSE(session_->streaming());
  EXPECT_EQ(session_->error(), std::nullopt);

  ASSERT_TRUE(island_.current().has_value());
  const auto* shown = island_.current()->as<IslandEvent::Answered>();
  ASSERT_NE(shown, nullptr);
  // The island must show the decision that ended up on the message, along with the shortened form
  // of its text.
  EXPECT_EQ(shown->decision, *answer.decision);
  EXPECT_EQ(shown->preview, ChatSession::preview(answer.content));

  const auto events = model_->activity().queued();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["kind"], "question_asked");
  // The estimate covers the text as sent, context included, and not only the typed question.
  EXPECT_EQ(events[0]["tokens"], estimateTokens(content));
  EXPECT_EQ(events[1]["kind"], "answer_received");
  EXPECT_EQ(events[1]["target_id"], answer.decision->target);
  EXPECT_EQ(events[1]["request_id"], "req_chat_1001");
  EXPECT_EQ(events[1]["latency_ms"], *answer.decision->latencyMs);

  ASSERT_FALSE(model_->history().empty());
  const LocalThread& kept = *model_->history().front();
  EXPECT_EQ(kept.id, "thread-1");
  // The title leaves out the context that was added to the question.
  EXPECT_EQ(kept.title, "What is a router?");
  EXPECT_EQ(kept.conversationId, std::optional<std::string>("conv_new_1"));
  EXPECT_EQ(kept.messages, session_->messages());
  // The model's history is current at once, but the store is written in the background, so this
  // has to come before the comparison.
  model_->finishSaving();
  EXPECT_EQ(store_->history().front(), kept);
  // The workspace keeps the conversation now, so its list is fetched again.
  const auto lists = platform_.requestsTo("GET", "/api/v1/conversations");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].queryParam("limit"), std::optional<std::string>("100"));

  // The next question continues the workspace conversation with itself alone.
  sendAndFinish("And a second one?");
  ASSERT_EQ(chats().size(), 2u);
  const json next = chats()[1].json();
  // The workspace already holds the earlier turns, so sending them again would repeat them; the
  // conversation id stands in for them.
  EXPECT_EQ(next["messages"], json::array({{{"role", "user"}, {"content", "And a second one?"}}}));
  EXPECT_EQ(next["qvn"]["conversation_id"], "conv_new_1");
  EXPECT_EQ(session_->messages().size(), 4u);
}

TEST(ChatSessionPreviewTest, TheIslandPreviewEndsOnAWholeWord) {
  const std::string word = "routing ";  // eight characters
  std::string longAnswer;
  while (longAnswer.size() < 400) longAnswer += word;
  const std::string exact = std::string(150, 'a') + " bcdefghij";  // 160 characters
  const std::string oneWord(300, 'x');
  const std::string ellipsis = "\u2026";
  // The limit is 160 characters with the ellipsis included, so a longer answer keeps at most 159
  // of its own. The cut moves back to the end of the last whole word, unless there is no space to
  // go back to.
  struct Case {
    const char* what;
    std::string answer;
    std::string preview;
  } cases[] = {
      {"empty", "", ""},
      {"short", "A short answer.", "A short answer."},
      {"exactly the length", exact, exact},
      {"one character more, cut in a word", exact + "k", std::string(150, 'a') + ellipsis},
      // Twenty words fill 159 characters, a space follows the last.
      {"many words", longAnswer, longAnswer.substr(0, 20 * 8 - 1) + ellipsis},
      // Shifted by one, the twentieth word is cut: the preview ends after the nineteenth.
      {"a word cut", "-" + longAnswer, "-" + longAnswer.substr(0, 19 * 8 - 1) + ellipsis},
      {"cut where a word ends", std::string(159, 'a') + " more", std::string(159, 'a') + ellipsis},
      {"one word longer than the preview", oneWord, oneWord.substr(0, 159) + ellipsis},
      {"wide characters",
       std::string(40, 'a') + " " +
           [] {
             // Each "é" takes two bytes, so a string constructor that repeats a single char cannot
             // build this run.
             std::string w;
             for (int i = 0; i < 200; ++i) w += "\u00e9";
             return w;
           }(),
       std::string(40, 'a') + ellipsis},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string preview = ChatSession::preview(c.answer);
    EXPECT_EQ(preview, c.preview);
    // QString counts characters here, where std::string would count bytes; the ellipsis alone
    // takes three bytes in UTF-8.
    EXPECT_LE(QString::fromStdString(preview).size(), 160);
  }
}

TEST_F(ChatSessionTest, WithoutTheWorkspaceTheWholeConversationIsSent) {
  // Passing false keeps the workspace out of it, so no conversation id is ever received and later
  // requests must carry the context themselves.
  sendAndFinish("First", std::nullopt, false);
  sendAndFinish("Second", "", false);
  ASSERT_EQ(chats().size(), 2u);
  const json body = chats()[1].json();
  // The three messages are the first question, its answer and the second question. The empty
  // answer added for the running request must not be among them.
  ASSERT_EQ(body["messages"].size(), 3u);
  EXPECT_EQ(body["messages"][0], (json{{"role", "user"}, {"content", "First"}}));
  EXPECT_EQ(body["messages"][1]["role"], "assistant");
  EXPECT_EQ(body["messages"][1]["content"], session_->messages()[1].content);
  // An empty context still brings its separator.
  EXPECT_EQ(body["messages"][2], (json{{"role", "user"}, {"content", "Second\n\n---\n"}}));
  EXPECT_FALSE(body["qvn"].contains("conversation"));
  EXPECT_FALSE(body["qvn"].contains("conversation_id"));
  EXPECT_EQ(session_->conversationId(), std::nullopt);
  EXPECT_TRUE(platform_.requestsTo("GET", "/api/v1/conversations").empty());
}

TEST_F(ChatSessionTest, HowAnAnswerEnds) {
  // The acts name the moment of the stop: after the header but before text, after some text, or
  // after the stream has ended but before the session has taken that in.
  enum class Act { none, stopAfterTarget, stopAfterText, stopAfterEnd };
  struct Case {
    const char* name;
    FakeResponse response;
    Act act;
    std::vector<std::string> roles;  // the messages left
    std::string answer;              // the answer text left, when there is one
    std::optional<PlatformError::Code> error;
    std::optional<IslandEvent::Kind> island;
  };
  // The 503 body, status and request id header of the failing case must all arrive in the error,
  // so that case is compared as a whole.
  const PlatformError upstream{PlatformError::Code::upstream, "Every model is busy.", 503,
                               "req-busy"};
  std::vector<Case> cases;
  cases.push_back({"finished",
                   stream({StreamStep::event(delta("Hello there")),
                           StreamStep::event(decisionChunk("r1", std::nullopt))}),
                   Act::none,
                   {"user", "assistant"},
                   "Hello there",
                   std::nullopt,
                   IslandEvent::Kind::answered});
  // Silence keeps the connection open without a frame. Only the target header arrives, so the stop
  // meets an empty answer and the whole exchange is withdrawn, question included.
  cases.push_back({"stopped before any text",
                   stream({StreamStep::silence()}),
                   Act::stopAfterTarget,
                   {},
                   "",
                   std::nullopt,
                   std::nullopt});
  // Text that has been shown is not taken back by a stop, and stopping on purpose is neither an
  // error nor an event for the island.
  cases.push_back({"stopped after some text",
                   stream({StreamStep::event(delta("Partial")), StreamStep::silence()}),
                   Act::stopAfterText,
                   {"user", "assistant"},
                   "Partial",
                   std::nullopt,
                   std::nullopt});
  // The stream finished before the stop, so the island still reports an answer, yet an answer
  // without text leaves no messages behind.
  cases.push_back({"finished, then stopped, without text",
                   stream({}),
                   Act::stopAfterEnd,
                   {},
                   "",
                   std::nullopt,
                   IslandEvent::Kind::answered});
  cases.push_back({"finished, then stopped, with text",
                   stream({StreamStep::event(delta("Complete"))}),
                   Act::stopAfterEnd,
                   {"user", "assistant"},
                   "Complete",
                   std::nullopt,
                   IslandEvent::Kind::answered});
  // Unlike a stop, a failure keeps the question, so the person can see what went unanswered; only
  // the empty answer is removed.
  cases.push_back({"failed before any text",
                   FakeResponse::json({{"detail", "Every model is busy."}}, 503)
                       .withHeader("X-Request-Id", "req-busy"),
                   Act::none,
                   {"user"},
                   "",
                   PlatformError::Code::upstream,
                   IslandEvent::Kind::failed});
  // The connection breaks in the middle of the answer. The partial text stays, and the error is a
  // network one because the router never reported a failure itself.
  cases.push_back({"failed after some text",
                   stream({StreamStep::event(delta("Half an ans")), StreamStep::cut()}),
                   Act::none,
                   {"user", "assistant"},
                   "Half an ans",
                   PlatformError::Code::network,
                   IslandEvent::Kind::failed});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases share one session, island and route, so messages and the island are cleared and the
    // response replaced before each send.
    session_->reset();
    island_.setCurrent(std::nullopt);
    platform_.on("POST", "/v1/chat/completions", c.response);
    session_->send("Question", std::nullopt, false);
    switch (c.act) {
      case Act::none:
        break;
      case Act::stopAfterTarget:
        ASSERT_TRUE(test::waitUntil([&] { return session_->target().has_value(); }));
        session_->stop();
        break;
      case Act::stopAfterText:
        // Waiting for text in the message, and not just for a frame sent, makes sure that the
        // session has something to keep when it is stopped.
        ASSERT_TRUE(test::waitUntil(
            [&] { return session_->lastAnswer() && !session_->lastAnswer()->content.empty(); }));
        session_->stop();
        break;
      case Act::stopAfterEnd:
        // Between these two calls no events run, so the stop finds a finished stream whose ending
        // is still unprocessed.
        ChatSessionTestAccess::waitForStreamEnd(*session_);
        session_->stop();
        break;
    }
    waitForRun();
    EXPECT_FALSE(session_->streaming());
    std::vector<std::string> roles;
    for (const auto& m : session_->messages()) roles.push_back(m.role);
    EXPECT_EQ(roles, c.roles);
    // The cases without an answer message have nothing to compare, and indexing the second message
    // would go out of range.
    if (roles.size() == 2) {
      EXPECT_EQ(session_->messages()[1].content, c.answer);
    }
    EXPECT_EQ(session_->error() ? std::optional(session_->error()->code) : std::nullopt, c.error);
    if (c.error == PlatformError::Code::upstream) {
      EXPECT_EQ(session_->error(), upstream);
    }
    EXPECT_EQ(island_.current() ? std::optional(island_.current()->kind()) : std::nullopt,
              c.island);
    if (c.island == IslandEvent::Kind::failed) {
      EXPECT_EQ(island_.current(), IslandEvent::failed(*session_->error()));
    }
    // What is left of the exchange is kept locally; nothing is kept when nothing is left.
    if (roles.empty()) {
      EXPECT_TRUE(model_->history().empty());
    } else {
      ASSERT_FALSE(model_->history().empty());
      EXPECT_EQ(model_->history().front()->messages, session_->messages());
    }
    // Emptied for the next case, whose check for an empty history would otherwise find this
    // exchange.
    model_->setHistory({});
  }
}

// Past the most one answer may hold the answer ends with the client's message; the text that came
// stays on screen and in the history.
TEST_F(ChatSessionTest, AnAnswerPastItsMostKeepsWhatCame) {
  const std::string piece(64 << 10, 'w');
  // Rounded down to whole pieces, so this is the number that fits. Eight more are sent to make
  // sure that the limit is passed and not merely reached.
  const std::size_t fitting = ChatStreamReader::kAnswerLimit / piece.size();
  std::vector<StreamStep> steps;
  for (std::size_t i = 0; i < fitting + 8; ++i) steps.push_back(StreamStep::event(delta(piece)));
  platform_.on("POST", "/v1/chat/completions", stream(steps));
  sendAndFinish("Question", std::nullopt, false);
  ASSERT_EQ(session_->messages().size(), 2u);
  // The answer ends on a piece boundary: what fitted stays complete, and nothing of the later
  // pieces is added.
  EXPECT_EQ(session_->messages()[1].content.size(), fitting * piece.size());
  EXPECT_EQ(session_->error(), PlatformClient::answerTooLong());
  ASSERT_FALSE(model_->history().empty());
  EXPECT_EQ(model_->history().front()->messages, session_->messages());
}

// However many events came while the main thread was busy, the views get them in one batch:
// each published value changes once, and of the decisions the last one stands and is recorded
// once.
TEST_F(ChatSessionTest, WhatCameMeanwhileArrivesInOneBatch) {
  const auto thinking = [](const std::string& text) {
    return StreamStep::event(json{{"choices", {{{"delta", {{"reasoning", text}}}}}}}.dump());
  };
  platform_.on(
      "POST", "/v1/chat/completions",
      stream({thinking("Weighing "), StreamStep::event(delta("One, ")), thinking("cost."),
              StreamStep::event(delta("two, ")),
              StreamStep::event(decisionChunk("r1", std::nullopt)),
              StreamStep::event(delta("three.")), StreamStep::event(decisionChunk("r2", "conv_a")),
              StreamStep::event(decisionChunk("r3", std::nullopt))}));
  // Counts each signal separately, so a value published twice shows up even if its final content
  // is right.
  std::map<std::string, int> changes;
  QObject::connect(session_.get(), &ChatSession::messagesChanged, [&] { ++changes["messages"]; });
  QObject::connect(session_.get(), &ChatSession::thinkingChanged, [&] { ++changes["thinking"]; });
  QObject::connect(session_.get(), &ChatSession::targetChanged, [&] { ++changes["target"]; });
  QObject::connect(session_.get(), &ChatSession::conversationIdChanged,
                   [&] { ++changes["conversationId"]; });
  int posts = 0;
  QObject::connect(&island_, &IslandCenter::posted, [&] { ++posts; });

  session_->send("Question", std::nullopt, true);
  // The send itself already changes the messages and posts to the island. Clearing here leaves
  // only the changes that the stream causes.
  changes.clear();
  posts = 0;
  // Holding the main thread until the stream has ended lets all eight frames pile up; the wait
  // that follows then delivers them together.
  ChatSessionTestAccess::waitForStreamEnd(*session_);
  waitForRun();

  EXPECT_EQ(changes, (std::map<std::string, int>{
                         {"messages", 1}, {"thinking", 1}, {"target", 1}, {"conversationId", 1}}));
  EXPECT_EQ(posts, 2);  // answering, then answered
  // Reasoning and answer text arrive interleaved but are gathered separately, each in its own
  // order.
  EXPECT_EQ(session_->thinking(), "Weighing cost.");
  ASSERT_EQ(session_->messages().size(), 2u);
  const Message& answer = session_->messages()[1];
  EXPECT_EQ(answer.content, "One, two, three.");
  ASSERT_TRUE(answer.decision.has_value());
  EXPECT_EQ(answer.decision->requestId, "r3");
  // The router's conversation is the last one a decision named.
  EXPECT_EQ(session_->conversationId(), std::optional<std::string>("conv_a"));
  ASSERT_TRUE(session_->lastConversation().has_value());
  EXPECT_EQ(session_->lastConversation()->id, "conv_a");
  EXPECT_EQ(island_.current(), IslandEvent::answered(*answer.decision, "One, two, three."));
  const auto events = model_->activity().queued();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["kind"], "answer_received");
  EXPECT_EQ(events[1]["request_id"], "r3");
}

// However the frames fall, the answer is recorded once, when it ends, with the decision in force
// then.
TEST_F(ChatSessionTest, TheAnswerIsRecordedOnceWithTheDecisionInForceAtItsEnd) {
  // The pauses of 300 ms give the session time to handle "first" before "last" arrives. The
  // single-batch test cannot show that an early decision goes unrecorded until the end.
  platform_.on("POST", "/v1/chat/completions",
               stream({StreamStep::event(delta("One")),
                       StreamStep::event(decisionChunk("first", std::nullopt)),
                       StreamStep::event(delta(" two"), 300ms),
                       StreamStep::event(decisionChunk("last", std::nullopt), 300ms)}));
  sendAndFinish("Question", std::nullopt, false);
  ASSERT_TRUE(session_->lastAnswer().has_value());
  ASSERT_TRUE(session_->lastAnswer()->decision.has_value());
  EXPECT_EQ(session_->lastAnswer()->decision->requestId, "last");
  std::vector<json> answers;
  // The queue also holds the question's event, so only the answers are picked out and counted.
  for (const auto& event : model_->activity().queued()) {
    if (event["kind"] == "answer_received") answers.push_back(event);
  }
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]["request_id"], "last");
  EXPECT_EQ(answers[0]["target_id"], "swift-mini");
  EXPECT_EQ(answers[0]["latency_ms"], 250.0);
}

// Identifiers the router names are cut before the activity log keeps or sends them, never inside
// a character.
TEST_F(ChatSessionTest, RecordedIdentifiersFromTheRouterAreBounded) {
  // A megabyte is far more than an identifier needs, so an uncut copy would stand out in the queue
  // and in the upload.
  const std::string requestId(1 << 20, 'r');
  // "é" takes two bytes: an odd limit would fall inside one.
  std::string target = "m";
  while (target.size() < (1u << 20)) target += "\xC3\xA9";
  const json meta = {{"request_id", requestId}, {"target", target}, {"latency_ms", 5}};
  platform_.on("POST", "/v1/chat/completions",
               stream({StreamStep::event(delta("Hi")),
                       StreamStep::event(json{{"quorvane", meta}}.dump())}));
  sendAndFinish("Question", std::nullopt, false);
  std::optional<json> answer;
  for (const auto& event : model_->activity().queued()) {
    if (event["kind"] == "answer_received") answer = event;
  }
  ASSERT_TRUE(answer.has_value());
  const std::string recordedRequest = (*answer)["request_id"];
  const std::string recordedTarget = (*answer)["target_id"];
  // These characters take one byte each, so the cut falls exactly on the limit.
  EXPECT_EQ(recordedRequest, requestId.substr(0, ActivityLog::idLimit));
  EXPECT_LE(recordedTarget.size(), ActivityLog::idLimit);
  // A two-byte character that would cross the limit is left out whole, which costs at most one
  // byte.
  EXPECT_GE(recordedTarget.size(), ActivityLog::idLimit - 1);
  EXPECT_TRUE(target.starts_with(recordedTarget));
  // Ending on the complete two-byte sequence shows that the cut did not leave half a character,
  // which would be invalid UTF-8 in the upload.
  EXPECT_TRUE(recordedTarget.ends_with("\xC3\xA9"));
  // The upload carries what was recorded.
  model_->activity().flush();
  ASSERT_TRUE(test::waitUntil([&] { return !platform_.requestsTo("POST", "/api/v1/usage/activity").empty(); }));
  const std::string uploaded = platform_.requestsTo("POST", "/api/v1/usage/activity").back().body;
  // Searching for one character more than the limit catches a longer copy anywhere in the body,
  // not just in the field checked above.
  EXPECT_EQ(uploaded.find(requestId.substr(0, ActivityLog::idLimit + 1)), std::string::npos);
  EXPECT_NE(uploaded.find(recordedRequest), std::string::npos);
}

// A router that sends without end, through the session: the answer ends at the stream's most,
// the text that came first stays, and the repeated decision is recorded once.
TEST_F(ChatSessionTest, AFloodEndsAndKeepsWhatCame) {
  const auto endlessly = [](const std::string& payload) {
    std::string block;
    // Many frames go into one block so that the limits are reached quickly. Each frame carries its
    // own prefix and ends with a blank line, because an endless step sends the block as it stands.
    for (int i = 0; i < 256; ++i) block += "data: " + payload + "\n\n";
    return StreamStep::endless(block);
  };
  const struct {
    const char* name;
    std::string payload;
    std::string answer;
    std::size_t answersRecorded;
  } cases[] = {
      {"decisions", decisionChunk("r", std::nullopt), "Before", 1},
      {"one-byte fragments", delta("x"),
       "Before" + std::string(ChatStreamReader::kEventCountLimit - 1, 'x'), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session_->reset();
    // Empties the queue, so that the count further down covers this case alone.
    model_->activity().flush();
    platform_.on("POST", "/v1/chat/completions",
                 stream({StreamStep::event(delta("Before")), endlessly(c.payload)}));
    session_->send("Question", std::nullopt, false);
    // Reaching the limit takes a great many frames, so this wait is given a longer time than the
    // usual one.
    ASSERT_TRUE(test::waitUntil([&] { return !session_->running(); }, 120000));
    EXPECT_EQ(session_->error(), PlatformClient::streamTooLarge());
    ASSERT_EQ(session_->messages().size(), 2u);
    // The size is compared first and the text only as true or false, so a failure does not print a
    // huge answer.
    EXPECT_EQ(session_->messages()[1].content.size(), c.answer.size());
    EXPECT_TRUE(session_->messages()[1].content == c.answer);
    // The one-byte case expects none: without a decision there is no target or request id to
    // record. "Before" also counts as one event there, which leaves the limit minus one for the
    // x's.
    std::size_t recorded = 0;
    for (const auto& event : model_->activity().queued()) {
      if (event["kind"] == "answer_received") ++recorded;
    }
    EXPECT_EQ(recorded, c.answersRecorded);
    ASSERT_FALSE(model_->history().empty());
    EXPECT_EQ(model_->history().front()->messages, session_->messages());
  }
}

// An answer that brings no text for the quiet limit, or runs past the run limit, ends with its
// own error; the text that came stays on screen and in the history.
TEST_F(ChatSessionTest, AnAnswerThatStallsOrRunsOnEndsAndKeepsWhatCame) {
  {
    SCOPED_TRACE("decisions but no text");
    platform_.on(
        "POST", "/v1/chat/completions",
        stream({StreamStep::event(delta("Partial")),
                StreamStep::endless("data: " + decisionChunk("r", std::nullopt) + "\n\n", 20ms)}));
    session_->send("Question", std::nullopt, false);
    // The decision comes after the text, so once it shows, the text has been handled and the quiet
    // time is already running. The clock moves by hand, so the wait itself uses up none of it.
    ASSERT_TRUE(test::waitUntil(
        [&] { return session_->lastAnswer() && session_->lastAnswer()->decision.has_value(); }));
    // Decisions keep arriving every 20 ms, but only text counts against the quiet limit. One
    // second short of it the answer is still going; the next second ends it.
    clock_.advance(ChatSession::quietLimit - 1s);
    test::drainEvents();
    EXPECT_TRUE(session_->streaming());
    clock_.advance(1s);
    waitForRun();
    EXPECT_EQ(session_->error(), ChatSession::quietTooLong());
    ASSERT_EQ(session_->messages().size(), 2u);
    EXPECT_EQ(session_->messages()[1].content, "Partial");
    EXPECT_EQ(island_.current(), IslandEvent::failed(ChatSession::quietTooLong()));
    ASSERT_FALSE(model_->history().empty());
    EXPECT_EQ(model_->history().front()->messages, session_->messages());
  }
  {
    SCOPED_TRACE("text that keeps coming");
    session_->reset();
    platform_.on("POST", "/v1/chat/completions",
                 stream({StreamStep::endless("data: " + delta("x") + "\n\n", 20ms)}));
    session_->send("Question", std::nullopt, false);
    // Text comes every few minutes of the clock, so only the run limit can end the answer.
    const auto step = ChatSession::quietLimit - 1min;
    // Each round moves the clock one minute less than the quiet limit, and the rounds together
    // reach the run limit.
    for (auto passed = 0min; passed < ChatSession::runLimit; passed += step) {
      const std::size_t before = session_->lastAnswer()->content.size();
      // New text must be taken in at the present clock time before the clock moves again;
      // otherwise two steps would add up past the quiet limit and the wrong error would end the
      // answer.
      ASSERT_TRUE(test::waitUntil([&] { return session_->lastAnswer()->content.size() > before; }));
      EXPECT_TRUE(session_->streaming());
      clock_.advance(step);
    }
    waitForRun();
    EXPECT_EQ(session_->error(), ChatSession::ranTooLong());
    ASSERT_EQ(session_->messages().size(), 2u);
    EXPECT_FALSE(session_->messages()[1].content.empty());
    EXPECT_EQ(model_->history().front()->messages, session_->messages());
  }
}

TEST_F(ChatSessionTest, ASupersededRunNeverTouchesTheNewConversation) {
  struct Case {
    const char* name;
    bool load;
  };
  // Fetched through the client directly, to have a real id to load without touching the session
  // under test.
  const auto list = model_->client().conversations(100);
  ASSERT_TRUE(list.ok() && !list.value().empty());
  const std::string remoteId = list.value().front().id;
  const Case cases[] = {{"reset", false}, {"load", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session_->reset();
    model_->setHistory({});
    // The first answer is slow; it is overtaken before it ends.
    platform_.on(
        "POST", "/v1/chat/completions",
        stream({StreamStep::event(delta("Stale text"), 200ms),
                StreamStep::event(decisionChunk("old", "conv_old")), StreamStep::silence()}));
    session_->send("Old question", std::nullopt, true);
    // Makes sure that the old run has really begun; a reset before that would not show what a late
    // frame does.
    ASSERT_TRUE(test::waitUntil([&] { return session_->target().has_value(); }));
    if (c.load) {
      bool loaded = false;
      session_->load(remoteId, [&] { loaded = true; });
      // The callback marks the end of the load. Sending earlier would mix the new question with
      // messages that are still to be replaced.
      ASSERT_TRUE(test::waitUntil([&] { return loaded; }));
    } else {
      session_->reset();
    }
    EXPECT_FALSE(session_->streaming());

    platform_.on("POST", "/v1/chat/completions",
                 stream({StreamStep::event(delta("Fresh")), StreamStep::silence()}));
    session_->send("New question", std::nullopt, false);
    // Both conditions are needed: the old run must be gone, so it has had its chance to interfere,
    // and the new text must be there, so the new run is under way.
    ASSERT_TRUE(test::waitUntil([&] {
      return ChatSessionTestAccess::supersededRunsGone(*session_) && session_->lastAnswer() &&
             session_->lastAnswer()->content == "Fresh";
    }));
    test::drainEvents();
    // The old run has ended meanwhile: the new one still streams, and nothing of the old shows.
    EXPECT_TRUE(session_->streaming());
    // After a load the list also holds the conversation's own turns, so the check looks for what
    // must be absent instead of comparing the whole list.
    for (const auto& m : session_->messages()) {
      EXPECT_NE(m.content, "Old question");
      EXPECT_EQ(m.content.find("Stale"), std::string::npos);
    }
    EXPECT_NE(session_->conversationId(), std::optional<std::string>("conv_old"));
    // The overtaken run must not store its exchange, and the new one is stored only when it ends,
    // so nothing may be here yet.
    EXPECT_TRUE(model_->history().empty());
    // The new stream stays silent after its text and would not end alone; stopping it shows that
    // the exchange is stored then.
    session_->stop();
    waitForRun();
    ASSERT_FALSE(model_->history().empty());
    EXPECT_EQ(model_->history().front()->messages, session_->messages());
  }
}

TEST_F(ChatSessionTest, ARunTakesOnlyItsOwnEventsOffTheIsland) {
  enum class End { reset, load, stop };
  struct Case {
    const char* name;
    End end;
    bool otherPostsMeanwhile;
  };
  const auto list = model_->client().conversations(100);
  ASSERT_TRUE(list.ok() && !list.value().empty());
  const std::string remoteId = list.value().front().id;
  const Case cases[] = {
      {"superseded by a reset", End::reset, false},
      {"superseded by a load", End::load, false},
      {"stopped", End::stop, false},
      {"superseded by a reset after another post", End::reset, true},
      {"stopped after another post", End::stop, true},
  };
  // A second session on the same model serves as another poster on the shared island.
  ChatSession other(*model_, "thread-2");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session_->reset();
    island_.setCurrent(std::nullopt);
    platform_.on("POST", "/v1/chat/completions",
                 stream({StreamStep::event(delta("Partial")), StreamStep::silence()}));
    session_->send("Question", std::nullopt, false);
    ASSERT_TRUE(test::waitUntil([&] {
      return island_.current() && island_.current()->kind() == IslandEvent::Kind::answering;
    }));
    // The island remembers who posted the current event, and a run uses that to know whether the
    // event is its own to remove.
    EXPECT_EQ(island_.poster(), session_.get());
    // Stays empty when nobody else posts, as the run must then clear its own event. Otherwise it
    // holds the other session's event, which must survive.
    std::optional<IslandEvent> expected;
    if (c.otherPostsMeanwhile) {
      expected = IslandEvent::routing("Someone else's question");
      island_.post(*expected, &other);
    }
    switch (c.end) {
      case End::reset:
        session_->reset();
        break;
      case End::load: {
        bool loaded = false;
        session_->load(remoteId, [&] { loaded = true; });
        ASSERT_TRUE(test::waitUntil([&] { return loaded; }));
        break;
      }
      case End::stop:
        session_->stop();
        waitForRun();
        break;
    }
    // An overtaken run ends later, in the background, and could still clear the island then.
    // Waiting for it puts that late step inside the check.
    ASSERT_TRUE(
        test::waitUntil([&] { return ChatSessionTestAccess::supersededRunsGone(*session_); }));
    test::drainEvents();
    EXPECT_EQ(island_.current(), expected);
  }
}

TEST_F(ChatSessionTest, FeedbackIsSentOncePerAnswer) {
  Decision decision;
  decision.requestId = "req-42";
  decision.target = "atlas-large";
  // Without a request id the platform could not tell which answer is meant, so this rating is
  // neither sent nor remembered.
  Decision anonymous;
  anonymous.target = "atlas-large";

  session_->feedback(decision, true);
  session_->feedback(decision, false);  // a second rating, even another one, is not sent
  session_->feedback(anonymous, true);
  // The first rating stands: the later false neither replaces true here nor causes another
  // request.
  EXPECT_EQ(session_->feedbackGiven(), (std::map<std::string, bool>{{"req-42", true}}));
  // Feedback is sent from the thread pool, so the requests are complete only after this.
  QThreadPool::globalInstance()->waitForDone();

  const auto sent = platform_.requestsTo("POST", "/api/v1/feedback");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].json(), (json{{"request_id", "req-42"},
                                  {"target_id", "atlas-large"},
                                  {"success", true},
                                  {"quality", 1}}));
  // Ratings belong to the conversation on screen and go with it.
  session_->reset();
  EXPECT_TRUE(session_->feedbackGiven().empty());
}

TEST_F(ChatSessionTest, LoadingAWorkspaceConversation) {
  const auto list = model_->client().conversations(100);
  ASSERT_TRUE(list.ok());
  ASSERT_FALSE(list.value().empty());
  const std::string id = list.value().front().id;
  // The same conversation read straight from the client serves as the expected content.
  const auto remote = model_->client().conversation(id);
  ASSERT_TRUE(remote.ok());
  const auto& turns = remote.value().second;

  session_->setMessages({Message{"x", "user", "left over", std::nullopt}});
  bool loaded = false;
  session_->load(id, [&] { loaded = true; });
  EXPECT_TRUE(session_->messages().empty());  // reset at once
  ASSERT_TRUE(test::waitUntil([&] { return loaded; }));

  EXPECT_EQ(session_->conversationId(), std::optional<std::string>(id));
  ASSERT_EQ(session_->messages().size(), turns.size());
  for (std::size_t i = 0; i < turns.size(); ++i) {
    const Message& m = session_->messages()[i];
    const RemoteTurn& t = turns[i];
    // Ids are built from the conversation and the turn's number, so loading again gives the same
    // ids: turn 3 of conv_a becomes conv_a-3.
    EXPECT_EQ(m.id, id + "-" + std::to_string(t.seq));
    EXPECT_EQ(m.role, t.role);
    EXPECT_EQ(m.content, t.content);
    // A decision is rebuilt only for an assistant turn that names at least a target or a request
    // id; other turns go without one.
    const bool decided = t.role == "assistant" && (t.target || t.requestId);
    ASSERT_EQ(m.decision.has_value(), decided) << m.id;
    if (decided) {
      // A stored turn knows less than a live answer: a missing request id becomes empty, a missing
      // target "auto", and confidence and latency have no stored value to take.
      EXPECT_EQ(m.decision->requestId, t.requestId.value_or(""));
      EXPECT_EQ(m.decision->target, t.target.value_or("auto"));
      EXPECT_EQ(m.decision->costUsd, t.costUsd);
      EXPECT_EQ(m.decision->confidence, 0);
      EXPECT_EQ(m.decision->latencyMs, std::nullopt);
    }
  }

  // A conversation that is not there leaves the session empty with the error.
  loaded = false;
  // The callback runs after a failure too, so a caller waiting for it is not left hanging.
  session_->load("conv_missing", [&] { loaded = true; });
  ASSERT_TRUE(test::waitUntil([&] { return loaded; }));
  EXPECT_TRUE(session_->messages().empty());
  ASSERT_TRUE(session_->error().has_value());
  EXPECT_EQ(session_->error()->code, PlatformError::Code::notFound);
  EXPECT_EQ(session_->conversationId(), std::nullopt);

  // A load overtaken by a reset applies nothing.
  loaded = false;
  session_->load(id, [&] { loaded = true; });
  // The reset comes while the load is still fetching. The callback still runs, but the fetched
  // turns and id are discarded, because the session has moved on.
  session_->reset();
  ASSERT_TRUE(test::waitUntil([&] { return loaded; }));
  EXPECT_TRUE(session_->messages().empty());
  EXPECT_EQ(session_->conversationId(), std::nullopt);
}

TEST_F(ChatSessionTest, TheLocalThreadKeepsItsIdAndTakesItsTitleFromTheFirstQuestion) {
  struct Case {
    const char* name;
    std::vector<Message> before;  // a reopened thread may start however it was stored
    std::string question;
    std::string title;
  };
  const std::string longLine(120, 'x');
  // The title is the first line that is not blank, cut to 80 characters: 120 x's leave 80. A
  // reopened thread keeps the title of its stored first question, whatever is asked next.
  const Case cases[] = {
      {"several lines", {}, "First line\nsecond line", "First line"},
      {"long line", {}, longLine + "\nrest", std::string(80, 'x')},
      {"reopened thread",
       {Message{"m", "user", "\n\nReal title\nmore", std::nullopt}},
       "Follow-up",
       "Real title"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset clears the messages but not the thread's id, which is why each case stores under
    // "thread-1" again.
    session_->reset();
    session_->setMessages(c.before);
    sendAndFinish(c.question, std::nullopt, false);
    ASSERT_FALSE(model_->history().empty());
    EXPECT_EQ(model_->history().front()->id, "thread-1");
    EXPECT_EQ(model_->history().front()->title, c.title);
    // Every exchange of the session replaces the one before in the local history.
    EXPECT_EQ(model_->history().size(), 1u);
  }
}

}  // namespace
}  // namespace qvn::app
