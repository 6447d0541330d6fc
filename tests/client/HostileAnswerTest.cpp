// A broken or hostile router: answers without end, answers that drip, bytes that do not read.
// Every call must end with a clear error or with what could be read, never hang or crash.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "client/ClientTestSupport.h"
#include "qvnkit/client/ChatStreamReader.h"
#include "qvnkit/core/JsonRead.h"

namespace qvn {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using nlohmann::json;
using test::FakePlatform;
using test::FakeResponse;
using test::StreamStep;
using testing::clientFor;
using Code = PlatformError::Code;

const std::string kModels = "/api/v1/models";
const std::string kChat = "/v1/chat/completions";
const std::vector<ChatMessage> kMessages = {{{"role", "user"}, {"content", "hi"}}};

struct Outcome {
  std::vector<ChatEvent> events;
  std::optional<PlatformError> error;
  std::string text() const {
    std::string all;
    for (const auto& event : events) {
      if (const auto* delta = event.as<ChatEvent::Delta>()) all += delta->text;
    }
    return all;
  }
};

Outcome chatWith(const PlatformClient& client) {
  auto stream = client.chat(kMessages, Objective::balanced, std::nullopt);
  Outcome outcome;
  while (auto event = stream->next()) outcome.events.push_back(std::move(*event));
  outcome.error = stream->wait();
  return outcome;
}

std::string delta(const std::string& text) {
  return json{{"choices", json::array({{{"delta", {{"content", text}}}}})}}.dump();
}

// A deadline far above anything a test waits, so only the mend under test can end the call.
ClientOptions patient() {
  ClientOptions options;
  options.callTimeout = 10s;
  options.answerTimeout = 10s;
  options.callDeadline = 30s;
  return options;
}

TEST(HostileAnswer, RestBodiesAreCapped) {
  {
    SCOPED_TRACE("a successful answer without end");
    FakePlatform platform;
    platform.on("GET", kModels,
                FakeResponse::chunked({StreamStep::chunk(R"({"items":[)"),
                                       StreamStep::endless(std::string(64 << 10, ' '))}));
    const auto result = clientFor(platform, "k", "/api/v1", patient()).models();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              PlatformError::local(Code::api, "The catalogue sent an answer too large to read."));
  }
  {
    SCOPED_TRACE("a refusal without end keeps its status and stops reading");
    FakePlatform platform;
    platform.on("GET", kModels,
                FakeResponse::chunked({StreamStep::chunk(R"({"detail":"Overloaded)"),
                                       StreamStep::endless(std::string(16 << 10, '!'))},
                                      "application/json", 503));
    const auto result = clientFor(platform, "k", "/api/v1", patient()).models();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, Code::upstream);
    EXPECT_EQ(result.error().message, "The catalogue failed (503).");
  }
}

// An answer of many tiny values ("{}" costs the reader some hundred bytes) is refused by its
// count, under the size cap: 60 MB of them took 1.6 GB and 14 s.
TEST(HostileAnswer, AnAnswerOfTooManyValuesIsRefused) {
  std::string body = R"({"items":[)";
  for (std::size_t i = 0; i < kJsonValueLimit; ++i) body += i ? ",{}" : "{}";
  body += "]}";
  FakePlatform platform;
  platform.on("GET", kModels, FakeResponse::text(body, "application/json"));
  const auto result = clientFor(platform, "k", "/api/v1", patient()).models();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            PlatformError::local(Code::api, "The catalogue sent an answer too large to read."));
}

TEST(HostileAnswer, ADrippingAnswerMeetsTheOverallDeadline) {
  FakePlatform platform;
  platform.on("GET", kModels,
              FakeResponse::chunked({StreamStep::chunk("{"), StreamStep::endless(" ", 50ms)}));
  ClientOptions options = patient();
  options.callDeadline = 400ms;
  const auto result = clientFor(platform, "k", "/api/v1", options).models();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            PlatformError::local(Code::network,
                                 "The router took too long to answer. Check the connection and try "
                                 "again."));
}

TEST(HostileAnswer, ChatStreamLinesAndEventsAreCapped) {
  const std::string tooLarge = "The router sent an answer too large to read.";
  const struct {
    const char* name;
    std::string repeated;
  } cases[] = {
      {"one line without LF", std::string(256 << 10, 'x')},
      {"data lines without a blank line", "data: " + std::string(64 << 10, 'y') + "\n"},
      {"comment lines without a blank line", ": " + std::string(64 << 10, 'z') + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.on(
        "POST", kChat,
        FakeResponse::sse({StreamStep::event(delta("before")), StreamStep::endless(c.repeated)}));
    const Outcome outcome = chatWith(clientFor(platform, "k", "/api/v1", patient()));
    EXPECT_EQ(outcome.text(), "before");
    EXPECT_EQ(outcome.error, PlatformError::local(Code::api, tooLarge));
  }
  {
    SCOPED_TRACE("a refusal without end");
    FakePlatform platform;
    platform.on("POST", kChat,
                FakeResponse::chunked({StreamStep::chunk(R"({"detail":"Busy)"),
                                       StreamStep::endless(std::string(16 << 10, '!'))},
                                      "application/json", 429));
    const Outcome outcome = chatWith(clientFor(platform, "k", "/api/v1", patient()));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, Code::rateLimit);
  }
}

// The whole answer is capped too: past the most one answer may hold it ends with a message of its
// own, and every word that came before stays.
TEST(HostileAnswer, AnAnswerPastItsMostEndsAndKeepsWhatCame) {
  const std::string piece(64 << 10, 'w');
  const std::size_t fitting = ChatStreamReader::kAnswerLimit / piece.size();
  std::vector<StreamStep> steps;
  for (std::size_t i = 0; i < fitting + 16; ++i) steps.push_back(StreamStep::event(delta(piece)));
  FakePlatform platform;
  platform.on("POST", kChat, FakeResponse::sse(steps));
  const Outcome outcome = chatWith(clientFor(platform, "k", "/api/v1", patient()));
  EXPECT_EQ(outcome.error, PlatformClient::answerTooLong());
  EXPECT_EQ(outcome.error->message,
            "The answer was stopped at 4 MB, the most one answer may hold.");
  EXPECT_EQ(outcome.text().size(), fitting * piece.size());

  // Reasoning counts toward the same whole.
  const auto reasoning = [](std::size_t size) {
    return StreamStep::event(R"({"choices":[{"delta":{"reasoning":")" + std::string(size, 'r') +
                             R"("}}]})");
  };
  const std::size_t quarter = ChatStreamReader::kAnswerLimit / 4;
  platform.on("POST", kChat,
              FakeResponse::sse({reasoning(quarter), reasoning(quarter), reasoning(quarter),
                                 reasoning(quarter - 2), StreamStep::event(delta("ok")),
                                 StreamStep::event(delta("!"))}));
  const Outcome reasoned = chatWith(clientFor(platform, "k", "/api/v1", patient()));
  EXPECT_EQ(reasoned.error, PlatformClient::answerTooLong());
  EXPECT_EQ(reasoned.text(), "ok");
}

// The same events again and again, 256 to a write, as fast as the connection takes them.
StreamStep endlessly(const std::string& events) {
  std::string block;
  for (int i = 0; i < 256; ++i) block += events;
  return StreamStep::endless(block);
}

std::string sse(const std::string& payload) {
  return "data: " + payload + "\n\n";
}

// Stops `stream` if it has not ended after a bound far above what a test waits for, so a stream
// without end shows as a failed expectation instead of a hung test.
class Bound {
 public:
  explicit Bound(ChatStream& stream)
      : watch_([&stream](std::stop_token ended) {
          std::mutex mutex;
          std::condition_variable_any never;
          std::unique_lock lock(mutex);
          if (!never.wait_for(lock, ended, 120s, [] { return false; }) && !ended.stop_requested()) {
            stream.stop();
          }
        }) {}

 private:
  std::jthread watch_;
};

// The answer text of a stream read as it comes, without keeping the events: a million of them
// would cost the test more than the stream.
struct Lean {
  std::string text;
  std::optional<PlatformError> error;
};

Lean readLean(ChatStream& stream) {
  const Bound bound(stream);
  Lean lean;
  while (auto event = stream.next()) {
    if (const auto* delta = event->as<ChatEvent::Delta>()) lean.text += delta->text;
  }
  lean.error = stream.wait();
  return lean;
}

const std::string kDecision = R"({"quorvane":{"target":"m","request_id":"r"}})";
const std::string kOneByte = R"({"choices":[{"delta":{"content":"x"}}]})";

// A stream is capped by everything it carries, not only by its text: a router that sends
// decisions, keep-alives or one-byte fragments without end is stopped, and the text that came
// first stays.
TEST(HostileAnswer, AStreamPastItsMostEndsAndKeepsWhatCame) {
  const std::size_t afterFirst = ChatStreamReader::kEventCountLimit - 1;
  const struct {
    const char* name;
    std::string repeated;
    std::string text;  // what the answer holds at its end
  } cases[] = {
      {"decisions", sse(kDecision), "before"},
      {"one-byte fragments", sse(kOneByte), "before" + std::string(afterFirst, 'x')},
      {"keep-alive comments", ": keep-alive\n\n", "before"},
      {"events that say nothing", sse("{}"), "before"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.on("POST", kChat,
                FakeResponse::sse({StreamStep::event(delta("before")), endlessly(c.repeated)}));
    auto stream = clientFor(platform, "k", "/api/v1", patient())
                      .chat(kMessages, Objective::balanced, std::nullopt);
    const Lean lean = readLean(*stream);
    EXPECT_EQ(lean.error, PlatformClient::streamTooLarge());
    EXPECT_EQ(lean.text.size(), c.text.size());
    EXPECT_TRUE(lean.text == c.text);
  }
}

// A reader that does not read while the router floods the stream finds the whole answer in a
// bounded number of events: text joins the text waiting, a decision replaces the one waiting.
TEST(HostileAnswer, WhatWaitsForAPausedReaderStaysBounded) {
  FakePlatform platform;
  platform.on("POST", kChat,
              FakeResponse::sse(
                  {StreamStep::event(delta("before")), endlessly(sse(kOneByte) + sse(kDecision))}));
  auto stream = clientFor(platform, "k", "/api/v1", patient())
                    .chat(kMessages, Objective::balanced, std::nullopt);
  {
    const Bound bound(*stream);
    EXPECT_EQ(stream->wait(), PlatformClient::streamTooLarge());
  }
  const ChatStream::Batch batch = stream->take();
  EXPECT_TRUE(batch.ended);
  EXPECT_LE(batch.events.size(), ChatStream::kBacklog + 2);
  std::string text;
  std::size_t decisions = 0;
  for (const ChatEvent& event : batch.events) {
    if (const auto* delta = event.as<ChatEvent::Delta>()) text += delta->text;
    if (event.as<Decision>()) ++decisions;
  }
  // Every event counts: after the first, fragments and decisions take turns up to the limit.
  const std::size_t fragments = ChatStreamReader::kEventCountLimit / 2;
  EXPECT_EQ(text.size(), 6 + fragments);
  EXPECT_TRUE(text == "before" + std::string(fragments, 'x'));
  EXPECT_GE(decisions, 1u);
}

TEST(HostileAnswer, OneUnreadableValueKeepsTheRestOfTheAnswer) {
  FakePlatform platform;
  platform.on("GET", kModels,
              FakeResponse::text(R"({"items":[{"id":"a","name":"Alpha",)"
                                 R"("capabilities":{"context_window":1e999}},)"
                                 "{\"id\":\"b\",\"name\":\"B\xFF\xC3\xA9ta\"}]}",
                                 "application/json"));
  const auto models = clientFor(platform, "k", "/api/v1", patient()).models();
  ASSERT_TRUE(models) << models.error().message;
  ASSERT_EQ(models->size(), 2u);
  EXPECT_EQ((*models)[0].name, "Alpha");
  EXPECT_EQ((*models)[0].contextWindow, std::nullopt);
  EXPECT_EQ((*models)[1].name, "B\xEF\xBF\xBD\xC3\xA9ta");

  platform.on(
      "POST", kChat,
      FakeResponse::sse({StreamStep::event(R"({"usage":{"cost":-1e400},)"
                                           R"("choices":[{"delta":{"content":"kept"}}]})")}));
  const Outcome outcome = chatWith(clientFor(platform, "k", "/api/v1", patient()));
  EXPECT_EQ(outcome.error, std::nullopt);
  EXPECT_EQ(outcome.text(), "kept");
}

TEST(HostileAnswer, WhatIsNotOneJsonDocumentIsNeverAnEmptySuccess) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"NUL then junk", R"({"items":[{"id":"a"}]})"s + '\0' + "<html>junk"},
      {"a web page", "<html><body>Sign in</body></html>"},
      {"nested far too deep",
       R"({"items":[{"id":"a","capabilities":{"modalities":)" + deep + "}}]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.on("GET", kModels, FakeResponse::text(c.body, "application/json"));
    const auto result = clientFor(platform, "k", "/api/v1", patient()).models();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              PlatformError::local(Code::api,
                                   "The catalogue got an answer that did not come from the "
                                   "platform. Check the address in Settings.",
                                   200));
  }
  {
    SCOPED_TRACE("stream events: the bad one is dropped, the answer goes on");
    FakePlatform platform;
    platform.on("POST", kChat,
                FakeResponse::sse({StreamStep::event(delta("one ")),
                                   StreamStep::event(delta("forged") + '\0' + "junk"),
                                   StreamStep::event(R"({"choices":[{"delta":{"content":"x"}}],)"
                                                     R"("metadata":)" +
                                                     deep + "}"),
                                   StreamStep::event(delta("two"))}));
    const Outcome outcome = chatWith(clientFor(platform, "k", "/api/v1", patient()));
    EXPECT_EQ(outcome.error, std::nullopt);
    EXPECT_EQ(outcome.text(), "one two");
  }
}

// Heads larger than the client reads, in one line or in many, are reported as what they are:
// an answer too large, not a router out of reach.
TEST(HostileAnswer, OversizedHeadsAreReportedAsTooLarge) {
  const struct {
    const char* name;
    std::size_t lines;
    std::size_t lineSize;
  } cases[] = {
      {"one header of 200 kB", 1, 200 << 10},
      {"twenty headers of 50 kB", 20, 50 << 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    FakeResponse models = FakeResponse::json({{"items", json::array()}});
    FakeResponse chat = FakeResponse::sse({StreamStep::event(delta("hi"))});
    for (std::size_t i = 0; i < c.lines; ++i) {
      models.withHeader("X-Large-" + std::to_string(i), std::string(c.lineSize, 'a'));
      chat.withHeader("X-Large-" + std::to_string(i), std::string(c.lineSize, 'a'));
    }
    platform.on("GET", kModels, models);
    platform.on("POST", kChat, chat);
    const PlatformClient client = clientFor(platform, "k", "/api/v1", patient());
    const auto result = client.models();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              PlatformError::local(Code::api, "The catalogue sent an answer too large to read."));
    const Outcome outcome = chatWith(client);
    EXPECT_EQ(outcome.error,
              PlatformError::local(Code::api, "The router sent an answer too large to read."));
    EXPECT_EQ(outcome.text(), "");
  }
}

TEST(HostileAnswer, HeaderValuesWithLineBreaksAreNeverSent) {
  const std::string message =
      "The tenant or the API key holds a line break. Remove it in Settings and try again.";
  const struct {
    const char* name;
    std::string tenant;
    std::string key;
  } cases[] = {
      {"tenant with CR LF", "acme\r\nX-Forged: 1", "k"},
      {"tenant with LF", "acme\nX-Forged: 1", "k"},
      {"key with NUL", "acme", "sk-1"s + '\0' + "x"},
      {"key with CR", "acme", "sk-1\rX-Forged: 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.on("GET", kModels, FakeResponse::json({{"items", json::array()}}));
    platform.on("POST", kChat, FakeResponse::sse({StreamStep::event(delta("hi"))}));
    const PlatformClient client(testing::settingsFor(platform, "/api/v1", c.tenant), c.key,
                                patient());
    const auto models = client.models();
    ASSERT_FALSE(models);
    EXPECT_EQ(models.error(), PlatformError::local(Code::validation, message));
    EXPECT_EQ(chatWith(client).error, PlatformError::local(Code::validation, message));
    EXPECT_TRUE(platform.requests().empty());
  }
}

}  // namespace
}  // namespace qvn
