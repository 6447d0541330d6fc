#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ClientTestSupport.h"
#include "qvnkit/client/ChatStreamReader.h"

namespace qvn {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::FakePlatform;
using test::FakeResponse;
using test::StreamStep;
using testing::clientFor;
using Code = PlatformError::Code;

const std::string kChat = "/v1/chat/completions";
const std::vector<ChatMessage> kMessages = {{{"role", "user"}, {"content", "Hello"}}};

struct Outcome {
  std::vector<ChatEvent> events;
  std::optional<PlatformError> error;
};

Outcome readAll(ChatStream& stream) {
  Outcome outcome;
  while (auto event = stream.next()) outcome.events.push_back(std::move(*event));
  outcome.error = stream.wait();
  return outcome;
}

Outcome chatWith(const PlatformClient& client,
                 std::optional<ConversationRef> conversation = std::nullopt) {
  auto stream = client.chat(kMessages, Objective::balanced, std::move(conversation));
  return readAll(*stream);
}

std::string chunk(json delta) {
  return json{{"choices", json::array({{{"delta", std::move(delta)}}})}}.dump();
}

// A decision built the way the fallback is: compared on everything but the measured latency.
ChatEvent fallback(std::string requestId, std::string target,
                   std::optional<std::string> traceId = std::nullopt) {
  Decision decision;
  decision.requestId = std::move(requestId);
  decision.target = std::move(target);
  decision.traceId = std::move(traceId);
  decision.latencyMs = -1;  // marks "any measured latency"
  return ChatEvent::decision(decision);
}

void expectEvents(const std::vector<ChatEvent>& actual, const std::vector<ChatEvent>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    const auto* want = expected[i].as<Decision>();
    const auto* got = actual[i].as<Decision>();
    if (want && got && want->latencyMs == -1) {
      ASSERT_TRUE(got->latencyMs.has_value()) << i;
      EXPECT_GE(*got->latencyMs, 0) << i;
      Decision same = *got;
      same.latencyMs = -1;
      EXPECT_EQ(same, *want) << "event " << i;
    } else {
      EXPECT_EQ(actual[i], expected[i]) << "event " << i << " kind " << toString(actual[i].kind());
    }
  }
}

TEST(ChatStreamTest, RequestGoesToTheRouterRootWithOneAcceptHeader) {
  FakePlatform platform;
  platform.on("POST", kChat, FakeResponse::sse({}));
  const json objective = {{"quality", 0.6}, {"cost", 0.3}, {"latency", 0.1}};
  const struct {
    const char* name;
    std::string prefix;
    std::optional<std::string> key;
    std::optional<ConversationRef> conversation;
    json product;
  } cases[] = {
      {"no conversation", "/api/v1", "sk-1", std::nullopt, {{"objective", objective}}},
      {"new conversation",
       "",
       "sk-1",
       ConversationRef{},
       {{"objective", objective}, {"conversation", true}}},
      {"continued conversation",
       "/custom",
       "",
       ConversationRef{"conv-9"},
       {{"objective", objective}, {"conversation", true}, {"conversation_id", "conv-9"}}},
      {"empty conversation id",
       "/api/v1",
       std::nullopt,
       ConversationRef{""},
       {{"objective", objective}, {"conversation", true}, {"conversation_id", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform.clearRequests();
    Settings settings = testing::settingsFor(platform, c.prefix, "acme");
    settings.platformUrl += "//";
    const Outcome outcome = chatWith(PlatformClient(settings, c.key), c.conversation);
    EXPECT_EQ(outcome.error, std::nullopt);
    const auto seen = platform.requests();
    ASSERT_EQ(seen.size(), 1u);
    const auto& request = seen[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, kChat);
    EXPECT_EQ(request.headerCount("accept"), 1u);
    EXPECT_EQ(request.header("accept"), "text/event-stream");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("X-QVN-App"), "desktop-mac");
    EXPECT_EQ(request.header("X-QVN-Tenant"), "acme");
    EXPECT_EQ(request.header("X-Request-Id").size(), 32u);
    EXPECT_EQ(request.header("traceparent").size(), 55u);
    const bool keyed = c.key && !c.key->empty();
    EXPECT_EQ(request.header("authorization"), keyed ? "Bearer " + *c.key : "");
    EXPECT_EQ(request.json(), json({{"model", "auto"},
                                    {"stream", true},
                                    {"messages", {{{"role", "user"}, {"content", "Hello"}}}},
                                    {"qvn", c.product}}));
  }
}

TEST(ChatStreamTest, EventsFollowTheStreamInOrder) {
  const json meta = {{"request_id", "meta-req"},
                     {"target", "atlas"},
                     {"confidence", 0.9},
                     {"cost_usd", 0.002},
                     {"latency_ms", 850}};
  const json bareMeta = json::object();
  const auto decisionOf = [](const json& m, std::optional<std::string> requestId,
                             std::optional<std::string> target,
                             std::optional<std::string> trace = std::nullopt) {
    return ChatEvent::decision(Decision::fromMeta(m, requestId, target, trace));
  };
  const std::string invalidLine = "data: " + chunk({{"content", "x"}}).insert(34, "\xFF") + "\n\n";

  const struct {
    const char* name;
    test::Headers headers;
    std::vector<StreamStep> steps;
    std::vector<ChatEvent> events;
  } cases[] = {
      {"full answer",
       {{"X-Request-Id", "R1"}, {"X-QVN-Target", "atlas"}, {"X-QVN-Trace-Id", "T1"}},
       {StreamStep::event(chunk({{"reasoning_content", "think"}, {"content", "Hel"}})),
        StreamStep::event(chunk({{"content", "lo"}})),
        StreamStep::event(json{{"quorvane", meta}}.dump()), StreamStep::event("[DONE]")},
       {ChatEvent::target("atlas", "R1"), ChatEvent::thinking("think"), ChatEvent::delta("Hel"),
        ChatEvent::delta("lo"), decisionOf(meta, "R1", "atlas", "T1"), ChatEvent::done()}},
      {"no target header: fallback names auto",
       {},
       {StreamStep::event(chunk({{"content", "Hi"}})), StreamStep::event("[DONE]")},
       {ChatEvent::delta("Hi"), fallback("", "auto"), ChatEvent::done()}},
      {"empty target header still announced",
       {{"X-QVN-Target", ""}},
       {},
       {ChatEvent::target("", std::nullopt), fallback("", ""), ChatEvent::done()}},
      {"request id from the second header",
       {{"X-QVN-Request-Id", "Q2"}, {"X-QVN-Target", "m"}, {"X-QVN-Trace-Id", "T"}},
       {},
       {ChatEvent::target("m", "Q2"), fallback("Q2", "m", "T"), ChatEvent::done()}},
      {"first request id header wins",
       {{"X-QVN-Request-Id", "Q2"}, {"X-Request-Id", "R2"}, {"X-QVN-Target", "m"}},
       {},
       {ChatEvent::target("m", "R2"), fallback("R2", "m"), ChatEvent::done()}},
      {"reasoning key and empty strings",
       {},
       {StreamStep::event(chunk({{"reasoning", "alt"}})),
        StreamStep::event(chunk({{"reasoning_content", ""}, {"reasoning", "hidden"}})),
        StreamStep::event(chunk({{"content", ""}, {"reasoning", ""}}))},
       {ChatEvent::thinking("alt"), fallback("", "auto"), ChatEvent::done()}},
      {"fragments and decision in one chunk",
       {{"X-QVN-Target", "m"}},
       {StreamStep::event(json{{"choices", {{{"delta", {{"content", "A"}, {"reasoning", "r"}}}}}},
                               {"quorvane", bareMeta}}
                              .dump())},
       {ChatEvent::target("m", std::nullopt), ChatEvent::thinking("r"), ChatEvent::delta("A"),
        decisionOf(bareMeta, std::nullopt, "m"), ChatEvent::done()}},
      {"two decisions, no fallback",
       {},
       {StreamStep::event(json{{"quorvane", meta}}.dump()),
        StreamStep::event(json{{"quorvane", bareMeta}}.dump())},
       {decisionOf(meta, std::nullopt, std::nullopt),
        decisionOf(bareMeta, std::nullopt, std::nullopt), ChatEvent::done()}},
      {"payloads of other shapes are skipped",
       {},
       {StreamStep::event("plain words"), StreamStep::event("[1,2]"), StreamStep::event("42"),
        StreamStep::event(R"({"choices": {"delta": {"content": "no"}}})"),
        StreamStep::event(R"({"choices": [{"delta": "no"}]})"),
        StreamStep::event(R"({"choices": [{"delta": {"content": null}}]})"),
        StreamStep::event(R"({"choices": [{"delta": {"content": 5}}]})"),
        StreamStep::event(R"({"choices": [1, {"delta": {"content": "no"}}]})"),
        StreamStep::event(R"({"quorvane": "not an object"})"),
        StreamStep::event(
            R"({"choices": [{"delta": {"content": "A"}}, {"delta": {"content": "B"}}]})")},
       {ChatEvent::delta("A"), fallback("", "auto"), ChatEvent::done()}},
      {"last event without blank line",
       {},
       {StreamStep::chunk("data: " + chunk({{"content", "end"}}) + "\n")},
       {ChatEvent::delta("end"), fallback("", "auto"), ChatEvent::done()}},
      {"last line without LF",
       {},
       {StreamStep::chunk("data: " + chunk({{"content", "end"}}))},
       {ChatEvent::delta("end"), fallback("", "auto"), ChatEvent::done()}},
      {"CR LF line ends",
       {},
       {StreamStep::chunk("data: " + chunk({{"content", "a"}}) + "\r\n\r\n")},
       {ChatEvent::delta("a"), fallback("", "auto"), ChatEvent::done()}},
      {"bytes split anywhere, a character split across chunks",
       {},
       {StreamStep::chunk("da"),
        StreamStep::chunk("ta: {\"choices\":[{\"delta\":{\"content\":\"caf\xC3"),
        StreamStep::chunk("\xA9\"}}]}\n"), StreamStep::chunk("\n")},
       {ChatEvent::delta("caf\xC3\xA9"), fallback("", "auto"), ChatEvent::done()}},
      {"an invalid byte costs one replacement, not the answer",
       {},
       {StreamStep::chunk(invalidLine), StreamStep::event(chunk({{"content", "after"}}))},
       {ChatEvent::delta("x\xEF\xBF\xBD"), ChatEvent::delta("after"), fallback("", "auto"),
        ChatEvent::done()}},
      {"a lone surrogate escape costs one replacement, not the delta",
       {},
       {StreamStep::event(R"({"choices":[{"delta":{"content":"Hi \ud800 there"}}]})")},
       {ChatEvent::delta("Hi \xEF\xBF\xBD there"), fallback("", "auto"), ChatEvent::done()}},
      {"empty body", {}, {}, {fallback("", "auto"), ChatEvent::done()}},
  };
  FakePlatform platform;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeResponse response = FakeResponse::sse(c.steps);
    response.headers = c.headers;
    platform.on("POST", kChat, response);
    const Outcome outcome = chatWith(clientFor(platform));
    EXPECT_EQ(outcome.error, std::nullopt) << outcome.error->message;
    expectEvents(outcome.events, c.events);
  }
}

TEST(ChatStreamTest, InvalidBytesBecomeReplacementCharacters) {
  FakePlatform platform;
  // The JSON parser refuses raw invalid UTF-8, so the bad byte sits in a line of its own,
  // and the answer around it must survive with the byte replaced.
  platform.on("POST", kChat,
              FakeResponse::sse({StreamStep::chunk("data: \xFF\xFE\n"), StreamStep::chunk("\n"),
                                 StreamStep::event(chunk({{"content", "still here"}}))}));
  const Outcome outcome = chatWith(clientFor(platform));
  EXPECT_EQ(outcome.error, std::nullopt);
  expectEvents(outcome.events,
               {ChatEvent::delta("still here"), fallback("", "auto"), ChatEvent::done()});

  std::string out;
  appendValidUtf8(
      "a\xFF"
      "b\xC3\xA9"
      "c\xE2\x9C"
      "d\xED\xA0\x80"
      "e\xF4\x90\x80\x80",
      out);
  EXPECT_EQ(out,
            "a\xEF\xBF\xBD"
            "b\xC3\xA9"
            "c\xEF\xBF\xBD"
            "d\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
            "e\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(ChatStreamTest, RefusalsEndTheStreamWithTheRouterWords) {
  FakePlatform platform;
  const struct {
    const char* name;
    FakeResponse response;
    PlatformError error;
  } cases[] = {
      {"rate limited",
       FakeResponse::json({{"detail", "Too many requests."}}, 429).withHeader("X-Request-Id", "R9"),
       PlatformError::forStatus(429, "Too many requests.", std::string("R9"))},
      {"server error without body", FakeResponse::empty(500),
       PlatformError::forStatus(500, "The router answered 500.")},
      {"nested detail message",
       FakeResponse::json({{"detail", {{"message", "Messages are empty."}}}}, 422)
           .withHeader("X-QVN-Request-Id", "Q9"),
       PlatformError::forStatus(422, "Messages are empty.", std::string("Q9"))},
      {"error_description is not read", FakeResponse::json({{"error_description", "ignored"}}, 401),
       PlatformError::forStatus(401, "The router answered 401.")},
      {"HTML from a gateway", FakeResponse::text("<html/>", "text/html", 503),
       PlatformError::forStatus(503, "The router answered 503.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform.on("POST", kChat, FakeResponse(c.response).withHeader("X-QVN-Target", "m"));
    const Outcome outcome = chatWith(clientFor(platform));
    EXPECT_TRUE(outcome.events.empty());
    EXPECT_EQ(outcome.error, c.error);
  }
}

TEST(ChatStreamTest, TransportEndsKeepWhatWasDelivered) {
  const PlatformError unreachable = PlatformError::local(
      Code::network,
      "The router could not be reached. Check the connection and the address in Settings.");
  const PlatformError tooLong = PlatformError::local(
      Code::network, "The router took too long to answer. Check the connection and try again.");
  const PlatformError stopped = PlatformError::local(Code::cancelled, "Stopped.");

  FakePlatform platform;
  const ClientOptions shortWait = testing::answerTimeout(200ms);
  {
    SCOPED_TRACE("connection cut mid-answer");
    platform.on("POST", kChat,
                FakeResponse::sse({StreamStep::event(chunk({{"content", "par"}})),
                                   StreamStep::pause(20ms), StreamStep::cut()}));
    const Outcome outcome = chatWith(clientFor(platform));
    expectEvents(outcome.events, {ChatEvent::delta("par")});
    EXPECT_EQ(outcome.error, unreachable);
  }
  {
    SCOPED_TRACE("router falls silent");
    platform.on(
        "POST", kChat,
        FakeResponse::sse({StreamStep::event(chunk({{"content", "par"}})), StreamStep::silence()}));
    const Outcome outcome = chatWith(clientFor(platform, "k", "/api/v1", shortWait));
    expectEvents(outcome.events, {ChatEvent::delta("par")});
    EXPECT_EQ(outcome.error, tooLong);
  }
  {
    SCOPED_TRACE("no head at all");
    platform.on("POST", kChat, FakeResponse::sse({}).after(10s));
    const Outcome outcome = chatWith(clientFor(platform, "k", "/api/v1", shortWait));
    EXPECT_TRUE(outcome.events.empty());
    EXPECT_EQ(outcome.error, tooLong);
  }
  {
    SCOPED_TRACE("stopped by the reader");
    platform.on(
        "POST", kChat,
        FakeResponse::sse({StreamStep::event(chunk({{"content", "par"}})), StreamStep::silence()}));
    auto stream = clientFor(platform).chat(kMessages, Objective::fastest, std::nullopt);
    const auto first = stream->next();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, ChatEvent::delta("par"));
    stream->stop();
    const Outcome rest = readAll(*stream);
    EXPECT_TRUE(rest.events.empty());
    EXPECT_EQ(rest.error, stopped);
  }
  {
    SCOPED_TRACE("stopped by the client's owner before the head");
    platform.on("POST", kChat, FakeResponse::sse({}).after(10s));
    platform.clearRequests();
    std::stop_source owner;
    auto stream = clientFor(platform, "k", "/api/v1", testing::stoppedBy(owner.get_token()))
                      .chat(kMessages, Objective::fastest, std::nullopt);
    ASSERT_TRUE(platform.waitForRequests(1, 5s));
    owner.request_stop();
    const Outcome outcome = readAll(*stream);
    EXPECT_TRUE(outcome.events.empty());
    EXPECT_EQ(outcome.error, stopped);
  }
  {
    SCOPED_TRACE("dropping a running stream stops it");
    platform.on("POST", kChat, FakeResponse::sse({StreamStep::silence()}));
    auto stream = clientFor(platform).chat(kMessages, Objective::fastest, std::nullopt);
    stream.reset();  // joins the stream's thread: returns only once the transfer is cancelled
  }
  {
    SCOPED_TRACE("refused port and unusable address");
    EXPECT_EQ(chatWith(PlatformClient(testing::settingsAt(testing::closedAddress()), "k")).error,
              unreachable);
    const Outcome outcome = chatWith(PlatformClient(testing::settingsAt("ftp://127.0.0.1:1"), "k"));
    EXPECT_TRUE(outcome.events.empty());
    EXPECT_EQ(outcome.error, PlatformClient::unusableAddress());
  }
  {
    SCOPED_TRACE("a peer that does not speak HTTP");
    testing::RawReplyServer peer("");
    EXPECT_EQ(chatWith(PlatformClient(testing::settingsAt(peer.baseUrl()), "k")).error,
              PlatformError::local(Code::network, "The router produced no response."));
  }
}

// The fake router's gate: a stream stops at it, sends nothing more until the test opens it, and
// goes on once opened; a stream reaching a gate already open passes it.
TEST(ChatStreamTest, AGatedStreamWaitsForTheTestToOpenTheGate) {
  FakePlatform platform;
  platform.on("POST", kChat,
              FakeResponse::sse({StreamStep::event(chunk({{"content", "before"}})),
                                 StreamStep::gate("rest"),
                                 StreamStep::event(chunk({{"content", "after"}})),
                                 StreamStep::event("[DONE]")}));
  {
    SCOPED_TRACE("closed: the reader's wait runs out after the first event");
    const Outcome outcome =
        chatWith(clientFor(platform, "k", "/api/v1", testing::answerTimeout(200ms)));
    expectEvents(outcome.events, {ChatEvent::delta("before")});
    EXPECT_EQ(outcome.error,
              PlatformError::local(
                  Code::network,
                  "The router took too long to answer. Check the connection and try again."));
  }
  {
    SCOPED_TRACE("opened while a stream waits at it");
    auto stream = clientFor(platform).chat(kMessages, Objective::balanced, std::nullopt);
    const auto first = stream->next();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, ChatEvent::delta("before"));
    platform.openGate("rest");
    const Outcome rest = readAll(*stream);
    expectEvents(rest.events, {ChatEvent::delta("after"), fallback("", "auto"), ChatEvent::done()});
    EXPECT_EQ(rest.error, std::nullopt);
  }
  {
    SCOPED_TRACE("already open");
    const Outcome outcome = chatWith(clientFor(platform));
    expectEvents(outcome.events, {ChatEvent::delta("before"), ChatEvent::delta("after"),
                                  fallback("", "auto"), ChatEvent::done()});
    EXPECT_EQ(outcome.error, std::nullopt);
  }
  {
    SCOPED_TRACE("a server stopping with a stream held lets it go");
    FakePlatform closing;
    closing.on("POST", kChat,
               FakeResponse::sse({StreamStep::gate("never"), StreamStep::event("[DONE]")}));
    auto stream = clientFor(closing).chat(kMessages, Objective::balanced, std::nullopt);
    ASSERT_TRUE(closing.waitForRequests(1, 5s));
    stream.reset();
    // The server's thread still waits at the gate; stopping the server must end that wait, or
    // the destructor (which joins the server's threads) never returns.
  }
}

TEST(ChatStreamTest, AnAnswerThatKeepsComingIsNeverCut) {
  FakePlatform platform;
  std::vector<StreamStep> steps;
  std::vector<ChatEvent> expected;
  for (int i = 0; i < 16; ++i) {
    steps.push_back(StreamStep::event(chunk({{"content", std::to_string(i)}}), 90ms));
    expected.push_back(ChatEvent::delta(std::to_string(i)));
  }
  expected.push_back(fallback("", "auto"));
  expected.push_back(ChatEvent::done());
  platform.on("POST", kChat, FakeResponse::sse(steps));
  // Sixteen gaps of 90 ms make an answer longer than the one-second idle time-out.
  const Outcome outcome =
      chatWith(clientFor(platform, "k", "/api/v1", testing::answerTimeout(1000ms)));
  EXPECT_EQ(outcome.error, std::nullopt);
  expectEvents(outcome.events, expected);
}

// One call tells the consumer of everything queued since it last took: a router that floods the
// stream never floods the consumer with calls.
TEST(ChatStreamTest, NotifiedConsumerDrainsInBatches) {
  FakePlatform platform;
  platform.on("POST", kChat,
              FakeResponse::sse({StreamStep::event(chunk({{"content", "a"}})),
                                 StreamStep::event(chunk({{"content", "b"}}), 10ms)}));
  std::atomic<int> notified{0};
  auto stream =
      clientFor(platform).chat(kMessages, Objective::balanced, std::nullopt, [&] { ++notified; });
  EXPECT_EQ(stream->wait(), std::nullopt);
  const ChatStream::Batch batch = stream->take();
  EXPECT_TRUE(batch.ended);
  EXPECT_EQ(batch.error, std::nullopt);
  expectEvents(batch.events, {ChatEvent::delta("a"), ChatEvent::delta("b"), fallback("", "auto"),
                              ChatEvent::done()});
  EXPECT_TRUE(stream->take().events.empty());
  stream.reset();                 // the last call may still be running until the thread ends
  EXPECT_EQ(notified.load(), 1);  // four events and the end, none taken meanwhile

  // Once the consumer took, what comes next is told again.
  platform.on(
      "POST", kChat,
      FakeResponse::sse({StreamStep::event(chunk({{"content", "a"}})), StreamStep::silence()}));
  notified = 0;
  stream =
      clientFor(platform).chat(kMessages, Objective::balanced, std::nullopt, [&] { ++notified; });
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (notified.load() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(notified.load(), 1);
  expectEvents(stream->take().events, {ChatEvent::delta("a")});
  stream->stop();
  EXPECT_EQ(stream->wait(), PlatformError::local(Code::cancelled, "Stopped."));
  stream.reset();
  EXPECT_EQ(notified.load(), 2);
}

}  // namespace
}  // namespace qvn
