/*
 * Checks how a LocalThread and its messages go to JSON and back: an absent optional leaves its key
 * out, and a document decodes whole or not at all. The decoding table changes a copy of one good
 * document and makes the matching change to the expected thread, so a case states only its
 * difference. The other checks lean on equality, which therefore has a test of its own.
 */
#include <gtest/gtest.h>

#include <functional>

#include "qvnkit/settings/LocalThread.h"

namespace qvn {
namespace {

using nlohmann::json;

Decision sampleDecision() {
  Decision d;
  d.requestId = "req_1";
  d.target = "model-a";
  d.confidence = 0.9;
  d.costUsd = 0.002;
  return d;
}

// One message has no decision and the other has one, so both forms are in a single thread.
// 978307200 is the Unix time of 2001-01-01 UTC, so updatedAt must be encoded as 1234.5.
LocalThread sampleThread() {
  return LocalThread{.id = "t1",
                     .title = "Summarise",
                     .conversationId = "conv_9",
                     .messages = {Message{"m1", "user", "Hello", std::nullopt},
                                  Message{"m2", "assistant", "Hi", sampleDecision()}},
                     .updatedAt = instantFromUnixSeconds(978307200.0 + 1234.5)};
}

TEST(LocalThread, EncodesOnlyPresentFields) {
  const Message plain{"m1", "user", "Hello", std::nullopt};
  // Parsed values are compared, so spacing and key order in the literal do not matter.
  EXPECT_EQ(plain.toJson(), json::parse(R"({"content": "Hello", "id": "m1", "role": "user"})"));

  LocalThread t = sampleThread();
  t.conversationId.reset();
  const json j = t.toJson();
  EXPECT_FALSE(j.contains("conversationId"));
  EXPECT_EQ(j["updatedAt"], 1234.5);  // seconds since 2001-01-01 00:00:00 UTC
  EXPECT_TRUE(j["messages"][1].contains("decision"));
  // Searching the whole text finds a null at any depth, such as for the first message's missing
  // decision.
  EXPECT_EQ(j.dump().find("null"), std::string::npos);
}

TEST(LocalThread, Decoding) {
  const json good = sampleThread().toJson();
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    std::function<void(LocalThread&)> expect;  // empty: decoding fails
  };
  // A null optional decodes as absent, but an optional of the wrong type fails the whole thread
  // instead of being dropped.
  const Case cases[] = {
      {"as written", [](json&) {}, [](LocalThread&) {}},
      {"decision null", [](json& j) { j["messages"][1]["decision"] = nullptr; },
       [](LocalThread& t) { t.messages[1].decision.reset(); }},
      {"conversationId null", [](json& j) { j["conversationId"] = nullptr; },
       [](LocalThread& t) { t.conversationId.reset(); }},
      {"no messages", [](json& j) { j["messages"] = json::array(); },
       [](LocalThread& t) { t.messages.clear(); }},
      {"updatedAt 0 is 2001-01-01", [](json& j) { j["updatedAt"] = 0; },
       [](LocalThread& t) { t.updatedAt = instantFromUnixSeconds(978307200.0); }},
      {"unknown keys ignored",
       [](json& j) {
         j["colour"] = "red";
         j["messages"][0]["extra"] = 1;
       },
       [](LocalThread&) {}},
      {"message without role", [](json& j) { j["messages"][0].erase("role"); }, nullptr},
      {"decision of the wrong type", [](json& j) { j["messages"][1]["decision"] = "x"; }, nullptr},
      {"decision not readable", [](json& j) { j["messages"][1]["decision"] = json::object(); },
       nullptr},
      {"message not an object", [](json& j) { j["messages"][0] = "hi"; }, nullptr},
      {"updatedAt as ISO text", [](json& j) { j["updatedAt"] = "2024-05-01T12:00:00Z"; }, nullptr},
      {"conversationId number", [](json& j) { j["conversationId"] = 5; }, nullptr},
      {"missing title", [](json& j) { j.erase("title"); }, nullptr},
      {"messages missing", [](json& j) { j.erase("messages"); }, nullptr},
  };
  for (const auto& c : cases) {
    // Each case changes its own copy, so no change carries over to the next.
    json j = good;
    c.change(j);
    const auto decoded = LocalThread::fromJson(j);
    // A nullptr in the table makes an empty std::function, which tests false here; calling it
    // would throw, hence the continue.
    if (!c.expect) {
      EXPECT_EQ(decoded, std::nullopt) << c.name;
      continue;
    }
    LocalThread expected = sampleThread();
    c.expect(expected);
    EXPECT_EQ(decoded, expected) << c.name;
    // EXPECT_EQ does not end the test on failure, so the optional is checked before it is used.
    if (decoded) {
      // Unknown keys are dropped on decoding and do not come back when the thread is written
      // again.
      EXPECT_FALSE(decoded->toJson().contains("colour"));
    }
  }
}

TEST(LocalThread, Equality) {
  const LocalThread t = sampleThread();
  LocalThread cost = t;
  // The cost sits inside an optional inside a message, so a difference here shows that the
  // comparison goes all the way down.
  cost.messages[1].decision->costUsd = 0.003;
  EXPECT_NE(cost, t);
  LocalThread reordered = t;
  std::swap(reordered.messages[0], reordered.messages[1]);
  EXPECT_NE(reordered, t);
  // Going through text as well shows that numbers such as 0.002 and the half second survive as
  // decimals.
  EXPECT_EQ(LocalThread::fromJson(json::parse(t.toJson().dump())), t);
}

}  // namespace
}  // namespace qvn
