/*
 * Runs one long session against the fake platform's demo data, from sign-in to a continued chat. A
 * client without a key gets one through the device flow, and a second client uses that key for the
 * remaining calls. The steps share the state kept by one platform object, so their order matters:
 * a conversation is renamed, read, deleted and looked up again, and the last chat continues the
 * one before it.
 */
#include <gtest/gtest.h>

#include "ClientTestSupport.h"

namespace qvn {
namespace {

using test::FakePlatform;
using testing::clientFor;

// The demo workspace is what people and later tests point the application at, so the client
// must be able to walk through all of it.
TEST(DemoWorkspaceTest, ClientWalksThroughTheWholeWorkspace) {
  FakePlatform platform;
  platform.serveDemoWorkspace();
  const PlatformClient anonymous = clientFor(platform, std::nullopt);

  const auto start = anonymous.startDeviceFlow("Quorvane for Mac on test");
  ASSERT_TRUE(start) << start.error().message;
  EXPECT_TRUE(start->verificationURL.starts_with(platform.baseUrl()));
  // The demo answers the first poll with pending and the second with a sign-in, so the two polls
  // cannot be swapped or merged.
  const auto first = anonymous.pollDeviceFlow(start->deviceCode);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, DevicePoll::pending());
  const auto second = anonymous.pollDeviceFlow(start->deviceCode);
  ASSERT_TRUE(second);
  const auto* signedIn = second->as<AuthState>();
  ASSERT_NE(signedIn, nullptr);
  EXPECT_EQ(signedIn->label(), "Demo workspace");

  const PlatformClient client = clientFor(platform, signedIn->apiKey);
  const auto checked = client.describeToken(signedIn->apiKey);
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->workspace, signedIn->workspace);
  EXPECT_FALSE(client.describeToken(""));

  const auto models = client.models();
  ASSERT_TRUE(models);
  EXPECT_GE(models->size(), 3u);
  const auto usage = client.usage(30);
  // Two layers are checked: the call must succeed, and the optional inside it must hold a value
  // before it is read.
  ASSERT_TRUE(usage && *usage);
  EXPECT_EQ((*usage)->daily.size(), 30u);
  EXPECT_GT((*usage)->total, 0);
  const auto activity = client.activity(20);
  ASSERT_TRUE(activity);
  EXPECT_EQ(activity->size(), 20u);

  const auto conversations = client.conversations(50);
  ASSERT_TRUE(conversations);
  ASSERT_FALSE(conversations->empty());
  // The id is copied out because it is still needed after the conversation has been deleted.
  const std::string id = conversations->front().id;
  const auto opened = client.conversation(id);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->second.size(), 2u);
  ASSERT_TRUE(client.renameConversation(id, "Renamed"));
  EXPECT_EQ(client.conversation(id)->first.title, "Renamed");
  ASSERT_TRUE(client.deleteConversation(id));
  EXPECT_EQ(client.conversation(id).error().code, PlatformError::Code::notFound);

  const auto memory = client.memory();
  ASSERT_TRUE(memory && *memory);
  EXPECT_TRUE((*memory)->enabled);
  EXPECT_EQ((*memory)->items.size(), 3u);
  // The switch is confirmed by a fresh read, since the copy in memory was fetched before the
  // change.
  ASSERT_TRUE(client.setMemoryEnabled(false));
  EXPECT_FALSE((*client.memory())->enabled);
  EXPECT_TRUE(client.feedback("req", "swift-mini", true));
  EXPECT_TRUE(client.logActivity({{{"kind", "bar_opened"}, {"count", 1}}}));

  auto stream = client.chat({{{"role", "user"}, {"content", "Write a SQL function"}}},
                            Objective::balanced, ConversationRef{});
  std::string answer;
  std::vector<ChatEvent::Kind> kinds;
  std::optional<Decision> decision;
  while (auto event = stream->next()) {
    // Runs of the same kind are folded into one entry, so the expected list does not depend on how
    // many fragments the answer comes in: target, thinking, delta, delta, decision, done gives
    // five entries.
    if (kinds.empty() || kinds.back() != event->kind()) kinds.push_back(event->kind());
    if (const auto* delta = event->as<ChatEvent::Delta>()) answer += delta->text;
    if (const auto* routed = event->as<Decision>()) decision = *routed;
  }
  // next has returned empty by now, so wait only reports how the stream ended; nullopt means
  // without an error.
  EXPECT_EQ(stream->wait(), std::nullopt);
  EXPECT_EQ(kinds, (std::vector<ChatEvent::Kind>{ChatEvent::Kind::target, ChatEvent::Kind::thinking,
                                                 ChatEvent::Kind::delta, ChatEvent::Kind::decision,
                                                 ChatEvent::Kind::done}));
  EXPECT_NE(answer.find("Write a SQL function"), std::string::npos);
  ASSERT_TRUE(decision);
  EXPECT_EQ(decision->target, "lumen-code");
  ASSERT_TRUE(decision->conversation);
  EXPECT_TRUE(decision->conversation->isNew);

  // The new conversation is kept, and continuing it adds to its turns.
  const std::string kept = decision->conversation->id;
  const auto listed = client.conversations(50);
  ASSERT_TRUE(listed);
  ASSERT_FALSE(listed->empty());
  EXPECT_EQ(listed->front().id, kept);
  auto again = client.chat({{{"role", "user"}, {"content", "And in Go?"}}}, Objective::fastest,
                           ConversationRef{kept});
  // No event of this stream is read: wait alone must bring it to its end.
  EXPECT_EQ(again->wait(), std::nullopt);
  const auto continued = client.conversation(kept);
  ASSERT_TRUE(continued);
  // The first exchange holds turns 0 and 1, so the second one makes four turns and its question
  // sits at index 2.
  ASSERT_EQ(continued->second.size(), 4u);
  EXPECT_EQ(continued->second[2].content, "And in Go?");
}

}  // namespace
}  // namespace qvn
