/*
 * Checks the rules that turn a conversation's state into what a view shows: whether a draft may go
 * out, the waiting text, the thumb symbols and the wording of an age. The rules take the current
 * time as an argument, so the age tests use one fixed instant. The last test ties two of them
 * together, checking the announced wait against the text it should outlast.
 */
#include "app/conversation/ConversationRules.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

namespace qvn::app {
namespace {

using namespace ConversationRules;

TEST(ConversationRulesTest, SendState) {
  // Spaces and tabs alone keep sending off, while line breaks alone turn it on.
  const std::pair<QString, bool> drafts[] = {
      {QString(), false},
      {QStringLiteral("  \t "), false},
      {QStringLiteral("\n\n"), true},
      {QStringLiteral(" a "), true},
  };
  for (const auto& [draft, enabled] : drafts)
    EXPECT_EQ(canSend(draft), enabled) << draft.toStdString();
}

TEST(ConversationRulesTest, ProgressText) {
  EXPECT_EQ(progressText(std::nullopt), QStringLiteral("Routing\u2026"));
  EXPECT_EQ(progressText(std::string("lumen-code")),
            QStringLiteral("Waiting for lumen-code\u2026"));
}

TEST(ConversationRulesTest, Thumbs) {
  EXPECT_EQ(thumbSymbol(true, std::nullopt), Symbol("hand.thumbsup"));
  EXPECT_EQ(thumbSymbol(true, true), Symbol("hand.thumbsup.fill"));
  EXPECT_EQ(thumbSymbol(false, true), Symbol("hand.thumbsdown"));
  EXPECT_EQ(thumbSymbol(false, false), Symbol("hand.thumbsdown.fill"));
  // A thumb is filled only when the rating matches its own direction.
  EXPECT_EQ(thumbSymbol(true, false), Symbol("hand.thumbsup"));
}

TEST(ConversationRulesTest, RelativeAges) {
  const Instant now = instantFromUnixSeconds(1'800'000'000);
  // At most two units are shown and a zero second unit is left out: 7509 seconds give "2 hr, 5
  // min" without the 9 seconds.
  const std::pair<double, const char*> cases[] = {
      {0, "0 sec"},
      {5.9, "5 sec"},
      {65, "1 min, 5 sec"},
      {120, "2 min"},
      {3600 * 2 + 60 * 5 + 9, "2 hr, 5 min"},
      {86400, "1 day"},
      {86400 * 3 + 3600 * 4, "3 days, 4 hr"},
      {-30, "0 sec"},
  };
  for (const auto& [age, text] : cases) {
    EXPECT_EQ(relativeAge(now - std::chrono::duration<double>(age), now), QString::fromUtf8(text))
        << age;
  }
  EXPECT_EQ(relativeAge(instantFromUnixSeconds(std::numeric_limits<double>::quiet_NaN()), now),
            QStringLiteral("0 sec"));
}

// A shown age is read again exactly when its text changes: never sooner, never later, and at
// least once a minute.
TEST(ConversationRulesTest, AnAgeKeepsItsTextUntilTheWaitIsOver) {
  const Instant now = instantFromUnixSeconds(1'800'000'000);
  using std::chrono::milliseconds;
  // An age of 5.25 seconds turns into "6 sec" after 750 ms. At 90 seconds in the future the change
  // is 91 seconds off, so the wait is capped at 60000 ms.
  const std::pair<double, long long> cases[] = {
      {0, 1000},
      {5.25, 750},
      {60 * 3 + 59.5, 500},                  // "3 min, 59 sec"
      {3600 * 2 + 60 * 5 + 9, 51000},        // "2 hr, 5 min": the next minute
      {86400 * 3 + 3600 * 4 + 3570, 30000},  // "3 days, 4 hr": the next hour
      {86400 * 3 + 3600 * 4 + 10, 60000},    // an hour away: the longest wait
      {-30, 31000},                          // "0 sec" until a second old
      {-90, 60000},
  };
  for (const auto& [age, wait] : cases) {
    const Instant then = now - std::chrono::duration<double>(age);
    const milliseconds until = untilAgeChanges(then, now);
    EXPECT_EQ(until.count(), wait) << age;
    // A capped wait may end before the text changes, so only shorter ones are checked on both
    // sides of the boundary.
    if (until < longestAgeWait) {
      EXPECT_EQ(relativeAge(then, now + until - milliseconds(1)), relativeAge(then, now)) << age;
      EXPECT_NE(relativeAge(then, now + until), relativeAge(then, now)) << age;
    }
  }
  EXPECT_EQ(untilAgeChanges(instantFromUnixSeconds(std::numeric_limits<double>::quiet_NaN()), now),
            longestAgeWait);
}

}  // namespace
}  // namespace qvn::app
