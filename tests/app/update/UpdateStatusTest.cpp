/*
 * Checks the wording an update center gives for its state, and that a press during a busy phase
 * starts nothing. No real check or download leads up to a state: the probe writes phase, offer,
 * progress, check time and problem straight into the center, and line(), action() or act() is then
 * exercised on it. The expected texts assume the time zone and default locale that SetUp puts in
 * place before each test. The press test judges by the requests, launches and opened files that
 * the fixture has recorded.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <ctime>
#include <limits>

#include "UpdateFixture.h"

namespace qvn::app::test {
namespace {

class UpdateStatusTest : public UpdateFixture {
 protected:
  // The clock time in the expected lines needs a fixed zone, and tzset makes the C library take up
  // the new TZ. Both settings are process-wide: TearDown puts the locale back to C, while TZ stays
  // at UTC for tests that run later.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  // Only the size varies between offers, as it is what shows up in the line and on the button; the
  // version is fixed at 1.4.0, which the expected texts repeat.
  static AvailableUpdate offer(std::int64_t size) {
    AvailableUpdate update;
    update.version = BuildVersion{1, 4, 0, "", 0};
    update.channel = "stable";
    update.file.name = "Q.tar.gz";
    update.file.ext = "tar.gz";
    update.file.size = size;
    return update;
  }
};

// The status line and the button for every phase, as the About tab shows them.
TEST_F(UpdateStatusTest, LineAndButtonForEveryPhase) {
  const Instant at0941 = instantFromUnixSeconds(1'700'041'260.0);  // 2023-11-15 09:41 UTC
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    UpdatePhase phase;
    bool inPlace;
    std::optional<AvailableUpdate> update;
    double progress;
    std::optional<Instant> checkedAt;
    std::optional<std::string> problem;
    std::string line;
    std::string action;
  };
  // Sizes are shown in binary units: 157286400 / 1048576 gives 150 MB, and 524288 / 1024 gives 512
  // KB.
  const auto big = offer(157286400);
  // Percentages round to the nearest whole number with halves going up, so 0.125 gives 12.5 and
  // shows 13%, and 0.999 already shows 100% while the phase is still downloading. A NaN progress
  // must read as 0%. A failed phase falls back to the general sentence both for a missing problem
  // and for an empty one.
  const std::vector<Case> cases{
      {UpdatePhase::idle, true, std::nullopt, 0, std::nullopt, std::nullopt, "Not checked yet.",
       "Check for updates"},
      {UpdatePhase::checking, true, std::nullopt, 0, std::nullopt, std::nullopt,
       "Looking for a newer build…", ""},
      {UpdatePhase::upToDate, true, std::nullopt, 0, at0941, std::nullopt,
       "You have the latest build (1.3.0). Checked 09:41.", "Check for updates"},
      {UpdatePhase::upToDate, true, std::nullopt, 0, std::nullopt, std::nullopt,
       "You have the latest build (1.3.0).", "Check for updates"},
      {UpdatePhase::available, true, big, 0, at0941, std::nullopt,
       "Version 1.4.0 is available (150 MB).", "Download 150 MB"},
      {UpdatePhase::available, false, offer(524288), 0, at0941, std::nullopt,
       "Version 1.4.0 is available (512 KB).", "Download 512 KB"},
      {UpdatePhase::downloading, true, big, 0, at0941, std::nullopt,
       "Downloading version 1.4.0… 0%", "Cancel"},
      {UpdatePhase::downloading, true, big, 0.42, at0941, std::nullopt,
       "Downloading version 1.4.0… 42%", "Cancel"},
      {UpdatePhase::downloading, true, big, 0.125, at0941, std::nullopt,
       "Downloading version 1.4.0… 13%", "Cancel"},
      {UpdatePhase::downloading, true, big, 0.005, at0941, std::nullopt,
       "Downloading version 1.4.0… 1%", "Cancel"},
      {UpdatePhase::downloading, true, big, 0.999, at0941, std::nullopt,
       "Downloading version 1.4.0… 100%", "Cancel"},
      {UpdatePhase::downloading, true, big, 1, at0941, std::nullopt,
       "Downloading version 1.4.0… 100%", "Cancel"},
      {UpdatePhase::downloading, true, big, nan, at0941, std::nullopt,
       "Downloading version 1.4.0… 0%", "Cancel"},
      {UpdatePhase::ready, true, big, 1, at0941, std::nullopt,
       "Version 1.4.0 is ready. Installing replaces the app and opens it again; your settings "
       "and key stay.",
       "Install and relaunch"},
      {UpdatePhase::ready, false, big, 1, at0941, std::nullopt,
       "Version 1.4.0 is downloaded. The package opens: install it over the old copy, then open "
       "Quorvane again.",
       "Open the package"},
      {UpdatePhase::installing, true, big, 1, at0941, std::nullopt,
       "Installing… the app will close and come back.", ""},
      {UpdatePhase::failed, true, big, 1, at0941, "The downloads page took too long to answer.",
       "The downloads page took too long to answer.", "Check for updates"},
      {UpdatePhase::failed, true, std::nullopt, 0, std::nullopt, std::nullopt,
       "The update did not complete.", "Check for updates"},
      {UpdatePhase::failed, true, std::nullopt, 0, std::nullopt, "", "The update did not complete.",
       "Check for updates"},
  };
  auto inPlace = makeCenter();
  // The removal has to sit between the two makeCenter calls, since the bundle-id file decides
  // whether a center can install in place. The first center still answers true after the file is
  // gone.
  fs::remove(install_ / "bundle-id");
  auto notInPlace = makeCenter();
  ASSERT_TRUE(inPlace->inPlace());
  ASSERT_FALSE(notInPlace->inPlace());
  for (const auto& c : cases) {
    auto& center = c.inPlace ? *inPlace : *notInPlace;
    SCOPED_TRACE(std::string(toString(c.phase)) + " " + std::to_string(c.progress));
    // The two centers are reused from row to row, so every row sets the full state and nothing
    // carries over from the row before.
    UpdateCenterProbe::set(center, c.phase, c.update, c.progress, c.checkedAt, c.problem);
    EXPECT_EQ(center.line(), c.line);
    EXPECT_EQ(center.action(), c.action);
  }
}

TEST_F(UpdateStatusTest, PressWhileCheckingOrInstallingDoesNothing) {
  auto center = makeCenter();
  for (const auto phase : {UpdatePhase::checking, UpdatePhase::installing}) {
    UpdateCenterProbe::set(*center, phase, offer(1000), 0, std::nullopt, std::nullopt);
    center->act();
    // Work that act() might have queued runs here; without this the empty lists below could pass
    // too early.
    drainEvents();
    EXPECT_EQ(center->phase(), phase);
    EXPECT_TRUE(platform_.requests().empty());
    EXPECT_TRUE(launched_.empty());
    EXPECT_TRUE(openedFiles_.empty());
  }
}

}  // namespace
}  // namespace qvn::app::test
