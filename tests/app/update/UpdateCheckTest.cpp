/*
 * Tests the update check from the feed's answer to what the person sees: phase, offer, status
 * line, island event and diagnostic log. A test sets version, environment and feed reply, builds
 * an UpdateCenter, and either runs one check with checkNow or calls start() and moves a manual
 * clock. The order matters, since a center is built from the version and environment of that
 * moment. The scripted platform records its requests, which is how the tests prove that a check
 * did or did not go out.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <regex>

#include "UpdateFixture.h"
#include "client/ClientTestSupport.h"

namespace qvn::app::test {
namespace {

using qvn::test::FakeResponse;
using qvn::test::StreamStep;

class UpdateCheckTest : public UpdateFixture {};

TEST_F(UpdateCheckTest, OffersBecomeAvailableWithOneIslandEventPerVersion) {
  // A diagnostic file that exists keeps what it holds and its mode: lines are appended.
  writeFile(folder_ / "diag.log", "earlier line\n", fs::perms(0644));
  std::vector<IslandEvent> posted;
  QObject::connect(&island_, &IslandCenter::posted,
                   [&](const IslandEvent& event) { posted.push_back(event); });
  auto center = makeCenter();
  const std::string archive = tarGz(goodBundle());

  // The expected state after one check. islandEvents is the running total, not the number this
  // step adds.
  struct Step {
    std::string manifestVersion;
    UpdatePhase phase;
    std::optional<std::string> offered;
    size_t islandEvents;
  };
  // One center goes through all the steps, so each result depends on the one before. An event is
  // posted when the offered version differs from the offer that stands: 1.5.0 is announced a
  // second time at the end only because 1.3.0 had cleared the offer.
  const std::vector<Step> steps{
      {"1.4.0", UpdatePhase::available, "1.4.0", 1},
      {"1.4.0", UpdatePhase::available, "1.4.0", 1},  // the same offer again: no new event
      {"1.5.0-beta.1", UpdatePhase::upToDate, std::nullopt, 1},  // a preview for a release build
      {"1.5.0", UpdatePhase::available, "1.5.0", 2},
      {"1.3.0", UpdatePhase::upToDate, std::nullopt, 2},  // the running version
      {"1.5.0", UpdatePhase::available, "1.5.0", 3},      // the offer was emptied in between
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.manifestVersion);
    serveManifest(step.manifestVersion, json::array({fileEntry("Q.tar.gz", archive, "tar.gz")}));
    // Set anew for each step so that the time of the answer and the stamps in the log have known
    // values.
    clock_.set(instantFromUnixSeconds(1'800'000'000.0));
    checkNow(*center);
    EXPECT_EQ(center->phase(), step.phase);
    ASSERT_EQ(center->update().has_value(), step.offered.has_value());
    if (step.offered) {
      EXPECT_EQ(center->update()->version.description(), *step.offered);
      EXPECT_EQ(center->update()->downloadURL, platform_.baseUrl() + "/desktop/download/Q.tar.gz");
    }
    EXPECT_EQ(posted.size(), step.islandEvents);
    EXPECT_EQ(center->checkedAt(), instantFromUnixSeconds(1'800'000'000.0));
  }
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_EQ(posted[0], IslandEvent::update("1.4.0"));
  EXPECT_EQ(posted[2], IslandEvent::update("1.5.0"));

  const auto requests = platform_.requestsTo("GET", "/desktop/release.json");
  ASSERT_EQ(requests.size(), steps.size());
  EXPECT_EQ(requests[0].queryParam("channel"), "stable");
  EXPECT_EQ(requests[0].header("User-Agent"), "desktop-mac/1.3.0");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");

  // Every offer is logged, new or not, after what the file held before.
  const auto lines = diagnosticLines();
  // The line that was there before plus one for each of the four steps that found an offer. The
  // two steps that ended up to date write nothing.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "earlier line");
  const std::regex stamped(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ update: 1\.4\.0 available \(Q\.tar\.gz\))");
  EXPECT_TRUE(std::regex_match(lines[1], stamped)) << lines[1];
  // A stamp takes 20 characters and a blank follows, which makes 21. The clock's 1'800'000'000
  // seconds are this moment in UTC.
  EXPECT_EQ(lines[1].substr(0, 21), "2027-01-15T08:00:00Z ");
  EXPECT_TRUE(std::regex_match(lines[2], stamped)) << lines[2];
  EXPECT_EQ(modeOf(folder_ / "diag.log"), 0644u);
}

TEST_F(UpdateCheckTest, NewDiagnosticFileIsPrivate) {
  auto center = makeCenter();
  serveManifest("2.0.0", json::array({fileEntry("Q.tar.gz", "x", "tar.gz")}));
  checkNow(*center);
  EXPECT_EQ(diagnosticLines().size(), 1u);
  // A file the program creates itself is for its owner only, whereas the test above shows that an
  // existing one keeps its 0644.
  EXPECT_EQ(modeOf(folder_ / "diag.log"), 0600u);
}

TEST_F(UpdateCheckTest, PreviewBuildAsksForThePreviewChannel) {
  // The part after the hyphen makes this a preview build. It then asks for the other channel and
  // accepts a newer preview, which a release build turned down above.
  version_ = "1.3.0-beta.2";
  auto center = makeCenter();
  serveManifest("1.3.0-beta.3", json::array({fileEntry("Q.tar.gz", "x", "tar.gz")}));
  checkNow(*center);
  EXPECT_EQ(center->phase(), UpdatePhase::available);
  const auto requests = platform_.requestsTo("GET", "/desktop/release.json");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].queryParam("channel"), "preview");
  EXPECT_EQ(requests[0].header("User-Agent"), "desktop-mac/1.3.0-beta.2");
}

TEST_F(UpdateCheckTest, FailureTextsAndWhenTheAnswerTimeIsKept) {
  const Instant earlier = instantFromUnixSeconds(1'700'000'000.0);
  const Instant now = instantFromUnixSeconds(1'700'000'500.0);
  struct Case {
    std::string name;
    std::function<void()> serve;
    std::optional<std::string> feed;
    std::string text;
    // Any reply counts as an answer, even one that is not HTTP; a timeout, a refusal or a cut
    // connection does not.
    bool answered;  // the feed answered, so the answer's time is set
  };
  const std::string unreachable =
      "The downloads page could not be reached. Check the connection "
      "and try again.";
  const std::string noList = "The downloads page did not answer with a build list.";
  // Greets with a line of another protocol, so the connection succeeds but what comes back cannot
  // be read as HTTP.
  qvn::testing::RawReplyServer notHttp("SSH-2.0-Other\r\n");
  // Two cases wait for the limit to pass; the good answer before each must still arrive within
  // it on a busy machine.
  checkTimeout_ = std::chrono::seconds(2);
  // The good body behind status 500 shows that the status decides before the content is looked at.
  // The cases with a feed of their own do not use the scripted platform, so their serve step is
  // empty.
  const std::vector<Case> cases{
      {"an answer that is not HTTP", [] {}, notHttp.baseUrl(), noList, true},
      {"status 404",
       [&] { platform_.on("GET", "/desktop/release.json", FakeResponse::json({}, 404)); },
       std::nullopt, noList, true},
      {"status 500 with a good body",
       [&] {
         platform_.on("GET", "/desktop/release.json",
                      FakeResponse::json({{"version", "9.0.0"}}, 500));
       },
       std::nullopt, noList, true},
      {"not JSON",
       [&] { platform_.on("GET", "/desktop/release.json", FakeResponse::text("<html>")); },
       std::nullopt, noList, true},
      {"no version",
       [&] {
         platform_.on("GET", "/desktop/release.json", FakeResponse::json({{"files", {}}}));
       },
       std::nullopt, noList, true},
      {"no answer in time",
       [&] {
         // The reply is held back for 5 seconds, well past the limit of 2.
         platform_.on("GET", "/desktop/release.json",
                      FakeResponse::sse({StreamStep::silence()}).after(std::chrono::seconds(5)));
       },
       std::nullopt, "The downloads page took too long to answer.", false},
      {"an answer that drips without end",
       [&] {
         // A blank comes every 50 ms, so the connection is never quiet for long. Only a limit on
         // the whole answer can end this, not one on the gap between pieces.
         platform_.on(
             "GET", "/desktop/release.json",
             FakeResponse::chunked({StreamStep::chunk("{"),
                                    StreamStep::endless(" ", std::chrono::milliseconds(50))}));
       },
       std::nullopt, "The downloads page took too long to answer.", false},
      {"connection refused", [] {}, std::string("http://127.0.0.1:1"), unreachable, false},
      {"dropped without an answer",
       [&] {
         platform_.on("GET", "/desktop/release.json", FakeResponse::sse({StreamStep::cut()}));
       },
       std::nullopt, unreachable, false},
      {"feed that forms no address", [] {}, std::string("not an address"), unreachable, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.clearRoutes();
    // A good answer first, so that the time of the last answer is known.
    serveManifest("1.3.0", json::array());
    auto good = makeCenter(c.feed ? c.feed : std::nullopt);
    // A case with its own feed has no good answer to begin with, so its center has no earlier time
    // to keep.
    if (!c.feed) {
      clock_.set(earlier);
      checkNow(*good);
      ASSERT_EQ(good->phase(), UpdatePhase::upToDate);
    }
    // The reply is changed only now, after the good check, so the same center meets the failure
    // with a known time behind it.
    c.serve();
    clock_.set(now);
    checkNow(*good);
    EXPECT_EQ(good->phase(), UpdatePhase::failed);
    EXPECT_EQ(good->problem(), c.text);
    EXPECT_EQ(good->line(), c.text);
    EXPECT_EQ(good->action(), "Check for updates");
    // Three outcomes: an answered failure moves the time to 1'700'000'500, an unanswered one
    // leaves it at 1'700'000'000, and a center that was never answered still has none.
    if (c.answered) {
      EXPECT_EQ(good->checkedAt(), now);
    } else if (!c.feed) {
      EXPECT_EQ(good->checkedAt(), earlier);
    } else {
      EXPECT_EQ(good->checkedAt(), std::nullopt);
    }
    // Skips the 21 characters of stamp and blank; the newest line is the last.
    EXPECT_EQ(diagnosticLines().back().substr(21), "update: " + c.text);
  }
}

TEST_F(UpdateCheckTest, OffAndDevelopmentGuards) {
  struct Case {
    std::string name;
    std::optional<std::string> feedArgument;
    std::optional<std::string> feedVariable;
    std::string version;
    std::string feed;  // as settled
    bool checks;
    std::string idleLine;
  };
  const std::string fake = platform_.baseUrl();
  const std::string hosted(Updates::defaultFeed);
  // The variable is trimmed, so " \toff  " switches checks off and a blank one falls back to the
  // built-in feed. The argument is taken as it is, leading blank included, and goes before the
  // variable. Only lower-case "off" is the switch. A development build is held back on the
  // built-in feed alone, and checks as usual on any other.
  const std::vector<Case> cases{
      {"off with blanks around it", std::nullopt, " \toff  ", "1.3.0", "off", false,
       "Update checks are off for this run."},
      {"off as the argument", std::string("off"), std::nullopt, "1.3.0", "off", false,
       "Update checks are off for this run."},
      {"OFF is an address, not off", std::nullopt, "OFF", "1.3.0", "OFF", true, "Not checked yet."},
      {"blank variable gives the built-in feed", std::nullopt, "  \t ", "1.3.0", hosted, true,
       "Not checked yet."},
      {"argument wins, untrimmed", std::string(" " + fake), fake, "1.3.0", " " + fake, true,
       "Not checked yet."},
      {"development build on the built-in feed", std::nullopt, std::nullopt, "dev", hosted, false,
       "A development build never updates."},
      {"development build on another feed", std::nullopt, fake, "dev", fake, true,
       "Not checked yet."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.clearRequests();
    // Erased first so that a case without a variable does not inherit the one from the case
    // before.
    environment_.erase("QVN_MAC_UPDATE_URL");
    if (c.feedVariable) environment_["QVN_MAC_UPDATE_URL"] = *c.feedVariable;
    version_ = c.version;
    // All cases share clock_, so only the difference counts, whatever earlier centers left
    // pending.
    const size_t pendingBefore = clock_.pendingDelays().size();
    UpdateCenter center(*model_, c.feedArgument, services());
    EXPECT_EQ(center.feed(), c.feed);
    EXPECT_EQ(center.line(), c.idleLine);
    EXPECT_EQ(center.action(), "Check for updates");
    center.start();
    // Two timers start, one for the first check and one for the daily check; with checks off there
    // are none.
    EXPECT_EQ(clock_.pendingDelays().size() - pendingBefore, c.checks ? 2u : 0u);
    if (!c.checks) {
      // Neither a check nor the button does anything: no request, the phase stays idle.
      bool done = false;
      // The callback still has to run, and at once: the flag is read before any events are
      // processed. A caller waiting for the end of a check would otherwise wait for good.
      center.check([&] { done = true; });
      EXPECT_TRUE(done);
      center.act();
      drainEvents();
      EXPECT_EQ(center.phase(), UpdatePhase::idle);
      EXPECT_TRUE(platform_.requests().empty());
    }
  }
}

TEST_F(UpdateCheckTest, DevelopmentBuildComparesWithZeroOnTheStableChannel) {
  // "dev" is no version number, so it compares as zero and even 0.0.1 is newer. The feed is the
  // scripted one, not the built-in one, which is why the check goes out at all.
  version_ = "dev";
  auto center = makeCenter();
  serveManifest("0.0.1", json::array({fileEntry("Q.tar.gz", "x", "tar.gz")}));
  checkNow(*center);
  EXPECT_EQ(center->phase(), UpdatePhase::available);
  const auto requests = platform_.requestsTo("GET", "/desktop/release.json");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].queryParam("channel"), "stable");
  EXPECT_EQ(requests[0].header("User-Agent"), "desktop-mac/dev");
}

// The delay is read in the C library's own number format, whatever the person's locale says.
TEST_F(UpdateCheckTest, FirstCheckDelayReadInACommaDecimalLocale) {
  ::setenv("LOCPATH", QVN_TEST_LOCALES, 1);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  struct Case {
    std::optional<std::string> value;
    long long firstMs;
  };
  // A value must be a number from end to end: a blank on either side, a comma or a word gives the
  // default of 30000. Numbers are rounded, 2.5 to 3, and then kept between 1 ms and one day, so 0,
  // -20 and nan give 1 while inf and 1e300 give 86400000.
  const std::vector<Case> cases{
      {std::nullopt, 30000}, {"5000", 5000},    {"2500.4", 2500},    {"2.5", 3},
      {"1e3", 1000},         {"0", 1},          {"-20", 1},          {"nan", 1},
      {"2500,5", 30000},     {"abc", 30000},    {"", 30000},         {" 5000", 30000},
      {"5000 ", 30000},      {"inf", 86400000}, {"1e300", 86400000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("(absent)"));
    environment_.erase("QVN_MAC_UPDATE_DELAY_MS");
    if (c.value) environment_["QVN_MAC_UPDATE_DELAY_MS"] = *c.value;
    // A clock of its own for each case, so the pending delays are this center's alone: the first
    // check, then the daily one.
    ManualClock clock;
    auto withClock = services();
    withClock.clock = &clock;
    UpdateCenter center(*model_, platform_.baseUrl(), withClock);
    center.start();
    const auto delays = clock.pendingDelays();
    ASSERT_EQ(delays.size(), 2u);
    EXPECT_EQ(delays[0].count(), c.firstMs);
    EXPECT_EQ(delays[1].count(), 86400000);
  }
  // The locale holds for the whole process, so it is put back for the tests that come after.
  std::setlocale(LC_ALL, "C");
}

TEST_F(UpdateCheckTest, AutomaticChecksFollowTheSettingAndTheDailyTimer) {
  serveManifest("1.3.0", json::array());
  auto center = makeCenter();
  Settings settings = model_->settings();
  // Switched off before start(), yet the timers run all the same. The setting is looked at when a
  // timer fires, which is why the first check passes without a request.
  settings.autoUpdate = false;
  ASSERT_EQ(model_->save(settings), std::nullopt);
  center->start();

  auto checks = [&] { return platform_.requestsTo("GET", "/desktop/release.json").size(); };
  clock_.advance(std::chrono::seconds(30));
  drainEvents();
  EXPECT_EQ(checks(), 0u);
  EXPECT_EQ(center->phase(), UpdatePhase::idle);

  settings.autoUpdate = true;
  ASSERT_EQ(model_->save(settings), std::nullopt);
  // Together with the 30 seconds already gone this makes exactly 24 hours since start(), the
  // moment of the daily timer. No restart is needed after the setting changed, and the next 24
  // hours bring a second check, so the timer repeats.
  clock_.advance(std::chrono::hours(24) - std::chrono::seconds(30));
  ASSERT_TRUE(waitUntil([&] { return center->phase() == UpdatePhase::upToDate; }));
  EXPECT_EQ(checks(), 1u);
  clock_.advance(std::chrono::hours(24));
  ASSERT_TRUE(waitUntil([&] { return checks() == 2u; }));
}

TEST_F(UpdateCheckTest, AutomaticDownloadOnlyForTheExactWord) {
  const std::string archive = tarGz(goodBundle());
  // Case and blanks matter here, unlike in the feed variable, which is trimmed. A near miss leaves
  // the update offered and waiting for the person.
  for (const std::string value : {"download", "Download", "download "}) {
    SCOPED_TRACE("[" + value + "]");
    environment_["QVN_MAC_UPDATE_AUTO"] = value;
    auto center = makeCenter();
    serveManifest("2.0.0", json::array({fileEntry("A.tar.gz", archive, "tar.gz")}));
    serveFile("A.tar.gz", archive);
    // Clears what the first round downloaded, so the later rounds cannot find the archive already
    // in the cache.
    fs::remove(cacheFile("A.tar.gz"));
    checkNow(*center);
    EXPECT_EQ(center->phase(), value == "download" ? UpdatePhase::ready : UpdatePhase::available);
  }
}

TEST_F(UpdateCheckTest, CheckDuringDownloadChangesNothing) {
  const std::string body = patternBytes(200000);
  serveManifest("2.0.0", json::array({fileEntry("A.tar.gz", body, "tar.gz")}));
  // The body comes in two halves with a pause between, which holds the download open long enough
  // for a check to be tried in the middle of it.
  platform_.on("GET", "/desktop/download/A.tar.gz",
               FakeResponse::sse({StreamStep::chunk(body.substr(0, 100000)),
                                  StreamStep::pause(std::chrono::milliseconds(400)),
                                  StreamStep::chunk(body.substr(100000))}));
  auto center = makeCenter();
  checkNow(*center);
  bool downloaded = false;
  center->download([&] { downloaded = true; });
  ASSERT_EQ(center->phase(), UpdatePhase::downloading);
  bool checked = false;
  // The check ends at once through its callback and sends nothing: the single manifest request
  // counted below is the one from before the download.
  center->check([&] { checked = true; });
  EXPECT_TRUE(checked);
  EXPECT_EQ(center->phase(), UpdatePhase::downloading);
  ASSERT_TRUE(waitUntil([&] { return downloaded; }));
  EXPECT_EQ(center->phase(), UpdatePhase::ready);
  EXPECT_EQ(platform_.requestsTo("GET", "/desktop/release.json").size(), 1u);

  // A check from ready publishes the same offer again, with no island event, and forgets the file.
  int posted = 0;
  // Connected only now, so the event of the first offer is not counted and the expected number is
  // zero.
  QObject::connect(&island_, &IslandCenter::posted, [&] { ++posted; });
  checkNow(*center);
  EXPECT_EQ(center->phase(), UpdatePhase::available);
  EXPECT_EQ(center->file(), std::nullopt);
  EXPECT_EQ(posted, 0);
}

}  // namespace
}  // namespace qvn::app::test
