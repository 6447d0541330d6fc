/*
 * Checks equality, kinds and payload access for the chat event and device sign-in values. The
 * equality tests build a list of values that should all differ and hand it to one helper, which
 * compares every pair. Further checks cover the text name of a kind and reading a payload back by
 * its type. No network or clock is involved; times are built from fixed Unix seconds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvnkit/core/ChatEvent.h"
#include "qvnkit/core/DeviceCodeStart.h"
#include "qvnkit/core/DevicePoll.h"

namespace qvn {
namespace {

// Each value equals itself and differs from every other one in the list.
template <class T>
void expectAllDistinct(const std::vector<T>& values) {
  // Both orders of each pair are compared, so an equality that holds one way round but not the
  // other is caught. The ten chat events give 100 comparisons, ten of which must be equal.
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (std::size_t j = 0; j < values.size(); ++j) {
      SCOPED_TRACE(std::to_string(i) + " against " + std::to_string(j));
      EXPECT_EQ(values[i] == values[j], i == j);
    }
  }
}

TEST(ChatEvent, EqualityBySameCaseAndPayload) {
  Decision decision{.requestId = "r", .target = "m"};
  Decision other = decision;
  other.confidence = 0.5;
  // The template argument is written out because it cannot be deduced from a braced list. An
  // absent request id, an empty one and "r" count as three different values, and empty thinking
  // differs from an empty delta although both carry the same text.
  expectAllDistinct<ChatEvent>({
      ChatEvent::target("m"),
      ChatEvent::target("m", ""),
      ChatEvent::target("m", "r"),
      ChatEvent::target("n"),
      ChatEvent::thinking(""),
      ChatEvent::delta(""),
      ChatEvent::delta("a"),
      ChatEvent::decision(decision),
      ChatEvent::decision(other),
      ChatEvent::done(),
  });
  EXPECT_EQ(ChatEvent::done(), ChatEvent::done());
  EXPECT_EQ(ChatEvent::delta(""), ChatEvent::delta(""));
  EXPECT_EQ(ChatEvent::target("m"), ChatEvent::target("m", std::nullopt));
}

TEST(ChatEvent, KindsAndPayloads) {
  struct Case {
    ChatEvent event;
    ChatEvent::Kind kind;
    const char* name;
  };
  const Case cases[] = {
      {ChatEvent::target("m", "r"), ChatEvent::Kind::target, "target"},
      {ChatEvent::thinking("t"), ChatEvent::Kind::thinking, "thinking"},
      {ChatEvent::delta("d"), ChatEvent::Kind::delta, "delta"},
      {ChatEvent::decision({}), ChatEvent::Kind::decision, "decision"},
      {ChatEvent::done(), ChatEvent::Kind::done, "done"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.event.kind(), c.kind);
    EXPECT_EQ(toString(c.kind), c.name);
  }
  // Asking for the payload type of the event's own kind gives a pointer, and another type gives
  // null. The fatal check must come first because the next line follows the pointer.
  ASSERT_NE(cases[0].event.as<ChatEvent::Target>(), nullptr);
  EXPECT_EQ(cases[0].event.as<ChatEvent::Target>()->requestId, "r");
  EXPECT_EQ(cases[2].event.as<ChatEvent::Thinking>(), nullptr);
}

TEST(DevicePoll, EqualityBySameCaseAndPayload) {
  AuthState state{.apiKey = "k", .signedInAt = instantFromUnixSeconds(5)};
  // Differs from the first state in the edition alone, so two approved results compare unequal
  // only if the whole state is compared.
  AuthState otherState = state;
  otherState.edition = "pro";
  expectAllDistinct<DevicePoll>({
      DevicePoll::denied("m"),
      DevicePoll::denied("n"),
      DevicePoll::expired("m"),
      DevicePoll::approved(state),
      DevicePoll::approved(otherState),
      DevicePoll::pending(),
      DevicePoll::slowDown(),
  });
  EXPECT_EQ(DevicePoll::approved(state).kind(), DevicePoll::Kind::approved);
  EXPECT_EQ(toString(DevicePoll::Kind::slowDown), "slowDown");
}

TEST(DeviceCodeStart, EqualityComparesEveryField) {
  DeviceCodeStart start{"dev", "ABCD-EFGH", "https://x.example/device?code=ABCD-EFGH",
                        instantFromUnixSeconds(100), 5};
  std::vector<DeviceCodeStart> values{start};
  // Each round changes one field of a fresh copy. A new field in the struct needs a higher bound
  // and a case of its own, or its part in equality goes untested.
  for (int field = 0; field < 5; ++field) {
    DeviceCodeStart changed = start;
    switch (field) {
      case 0:
        changed.deviceCode += "x";
        break;
      case 1:
        changed.userCode += "x";
        break;
      case 2:
        changed.verificationURL += "x";
        break;
      case 3:
        // Half a second, so a comparison in whole seconds would miss it.
        changed.expiresAt += std::chrono::duration<double>(0.5);
        break;
      case 4:
        changed.intervalS = 5.5;
        break;
    }
    values.push_back(changed);
  }
  // Six values by now: the original and five variants, which must also differ from one another.
  expectAllDistinct(values);
}

}  // namespace
}  // namespace qvn
