/*
 * Checks the hub that holds the one event the island shows, and the equality its events rely on. A
 * post replaces the event, stamps it with the clock's time, remembers the sender and emits both
 * signals, while setCurrent swaps or clears the event without a new stamp or a posted signal. A
 * sender can take back its own event through clearOwn. A ManualClock supplies the time, so stamps
 * are compared exactly; the last test uses the process-wide hub instead.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ManualClock.h"
#include "app/core/IslandCenter.h"

namespace qvn::app {
namespace {

// Fixes every field but the target, so two decisions built here differ only when their targets do.
Decision decisionFor(std::string target) {
  Decision d;
  d.requestId = "req-1";
  d.target = std::move(target);
  d.confidence = 0.8;
  d.latencyMs = 120;
  return d;
}

TEST(IslandEvent, EqualityComparesCaseAndEveryPayload) {
  struct Case {
    IslandEvent a;
    IslandEvent b;
    bool equal;
  };
  // Each unequal pair differs in one respect: the notice's second text, the decision's target, the
  // answer's text, the kind with the same text, or the edit outcome.
  const Case cases[] = {
      {IslandEvent::notice("Copied", "doc.on.doc"), IslandEvent::notice("Copied", "doc.on.doc"),
       true},
      {IslandEvent::notice("Copied", "doc.on.doc"), IslandEvent::notice("Copied", "stop.fill"),
       false},
      {IslandEvent::answered(decisionFor("m1"), "hi"),
       IslandEvent::answered(decisionFor("m1"), "hi"), true},
      {IslandEvent::answered(decisionFor("m1"), "hi"),
       IslandEvent::answered(decisionFor("m2"), "hi"), false},
      {IslandEvent::answered(decisionFor("m1"), "hi"),
       IslandEvent::answered(decisionFor("m1"), "ho"), false},
      {IslandEvent::routing("x"), IslandEvent::answering("x"), false},
      {IslandEvent::signedIn("x"), IslandEvent::deviceCode("x"), false},
      {IslandEvent::fixed(2, true, "Mail", desktop::EditOutcome::pasted),
       IslandEvent::fixed(2, true, "Mail", desktop::EditOutcome::written), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << toString(c.a.kind());
}

TEST(IslandCenter, PostsReplaceTheEventAndStampTheTime) {
  test::ManualClock clock;
  IslandCenter hub(clock);
  EXPECT_FALSE(hub.current().has_value());
  EXPECT_EQ(hub.postedAt(), IslandCenter::distantPast);

  int currentChanges = 0;
  std::vector<IslandEvent> emitted;
  std::vector<Instant> timesSeenByObserver;
  // Reading the stamp inside the slot proves that it is set before the signal goes out, not merely
  // by the time post returns.
  QObject::connect(&hub, &IslandCenter::currentChanged, [&] {
    ++currentChanges;
    timesSeenByObserver.push_back(hub.postedAt());
  });
  QObject::connect(&hub, &IslandCenter::posted,
                   [&](const IslandEvent& event) { emitted.push_back(event); });

  const auto first = IslandEvent::notice("Stopped", "stop.fill");
  hub.post(first);
  const Instant t1 = clock.now();
  clock.advance(std::chrono::seconds(3));
  hub.post(first);  // the same event again still counts as a post
  const Instant t2 = clock.now();
  hub.post(IslandEvent::update("1.2.0"));

  EXPECT_EQ(hub.current(), IslandEvent::update("1.2.0"));
  // The update was posted without moving the clock, so its stamp equals that of the second post.
  EXPECT_EQ(hub.postedAt(), t2);
  // The repeated notice equals the one already shown, yet it counts: three posts give three
  // changes.
  EXPECT_EQ(currentChanges, 3);
  ASSERT_EQ(emitted.size(), 3u);
  EXPECT_EQ(emitted[0], first);
  EXPECT_EQ(emitted[1], first);
  // An observer of the event already reads the time of its post.
  EXPECT_EQ(timesSeenByObserver[0], t1);
  EXPECT_EQ(timesSeenByObserver[1], t2);
}

TEST(IslandCenter, ClearingTakesTheEventAwayWithoutAPost) {
  test::ManualClock clock;
  IslandCenter hub(clock);
  hub.post(IslandEvent::deviceCode("ABCD-EFGH"));
  const Instant stamped = hub.postedAt();
  int currentChanges = 0;
  int posts = 0;
  QObject::connect(&hub, &IslandCenter::currentChanged, [&] { ++currentChanges; });
  QObject::connect(&hub, &IslandCenter::posted, [&](const IslandEvent&) { ++posts; });

  clock.advance(std::chrono::seconds(10));
  hub.setCurrent(std::nullopt);

  EXPECT_FALSE(hub.current().has_value());
  // The ten seconds that passed do not show: taking the event away leaves the stamp of the last
  // post.
  EXPECT_EQ(hub.postedAt(), stamped);
  EXPECT_EQ(currentChanges, 1);
  EXPECT_EQ(posts, 0);
}

TEST(IslandCenter, ASenderClearsOnlyWhatItPosted) {
  test::ManualClock clock;
  IslandCenter hub(clock);
  QObject session;
  QObject otherSession;
  const auto routing = IslandEvent::routing("q");
  struct Case {
    const char* name;
    QObject* postedBy;  // none: posted without saying who
    const QObject* clearing;
    std::initializer_list<IslandEvent::Kind> kinds;
    bool cleared;
  };
  // Clearing needs both the sender and the kind to match, so each refused case breaks just one of
  // them.
  const Case cases[] = {
      {"own event of a listed kind", &session, &session, {IslandEvent::Kind::routing}, true},
      {"own event of another kind", &session, &session, {IslandEvent::Kind::answering}, false},
      {"another sender's event", &otherSession, &session, {IslandEvent::Kind::routing}, false},
      {"an event of nobody in particular", nullptr, &session, {IslandEvent::Kind::routing}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hub.post(routing, c.postedBy);
    EXPECT_EQ(hub.poster(), c.postedBy);
    EXPECT_EQ(hub.clearOwn(c.clearing, c.kinds), c.cleared);
    // A refused clear leaves the event in place; the next round's post replaces it, so the cases
    // need no reset.
    EXPECT_EQ(hub.current().has_value(), !c.cleared);
  }
  // The value shown carries no sender: the same event from two senders is the same event.
  hub.post(routing, &session);
  const auto fromOne = hub.current();
  hub.post(routing, &otherSession);
  EXPECT_EQ(hub.current(), fromOne);
  // A replacement without a post forgets the sender.
  hub.setCurrent(routing);
  EXPECT_EQ(hub.poster(), nullptr);
  // An equal event was last posted by otherSession, and even that sender can no longer clear it.
  EXPECT_FALSE(hub.clearOwn(&otherSession, {IslandEvent::Kind::routing}));
  // A sender that is gone is no longer anyone's.
  {
    // Nothing tells the hub that this object goes, so it has to notice the destruction by itself.
    QObject gone;
    hub.post(routing, &gone);
  }
  EXPECT_EQ(hub.poster(), nullptr);
}

TEST(IslandCenter, SharedHubCarriesAPostToEveryReader) {
  // A part that posts through the process-wide hub is seen by the island, which reads it
  // elsewhere; nothing is kept per caller.
  IslandCenter& poster = IslandCenter::shared();
  int changes = 0;
  QObject::connect(&poster, &IslandCenter::currentChanged, [&] { ++changes; });
  const auto event = IslandEvent::notice("Copied", "doc.on.doc");
  poster.post(event);
  EXPECT_EQ(IslandCenter::shared().current(), event);
  IslandCenter::shared().setCurrent(std::nullopt);
  EXPECT_FALSE(poster.current().has_value());
  EXPECT_EQ(changes, 2);
  // The hub outlives this test and the slot captures a local counter by reference, so the
  // connection must end before the test returns.
  poster.disconnect();
}

}  // namespace
}  // namespace qvn::app
