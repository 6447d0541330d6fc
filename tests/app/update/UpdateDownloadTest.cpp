/*
 * Drives the download step of the update centre against a fake platform, from the offer found by a
 * check to a verified file in the cache. Apart from the test that calls it without an offer, the
 * tests publish a manifest whose size and checksum come from the expected body, make a centre,
 * check, and then download. They compare the phase, the status line, the cache folder and the
 * number of requests. The manifest has to be served before the check and the file before the
 * download starts.
 */
#include <gtest/gtest.h>

#include "UpdateFixture.h"

namespace qvn::app::test {
namespace {

using qvn::test::FakeResponse;
using qvn::test::StreamStep;

class UpdateDownloadTest : public UpdateFixture {};

TEST_F(UpdateDownloadTest, ProgressThenReuseOfAFileThatStillVerifies) {
  const std::string body = patternBytes(200000);
  serveManifest("2.0.0", json::array({fileEntry("Quorvane-2.0.0.tar.gz", body, "tar.gz")}));
  serveFile("Quorvane-2.0.0.tar.gz", body);
  auto center = makeCenter();
  checkNow(*center);
  // The label counts in units of 1024 bytes: 200000 / 1024 = 195.3, shown as 195.
  ASSERT_EQ(center->action(), "Download 195 KB");
  center->act();
  EXPECT_EQ(center->phase(), UpdatePhase::downloading);
  EXPECT_EQ(center->line(), "Downloading version 2.0.0… 0%");
  EXPECT_EQ(center->action(), "Cancel");
  ASSERT_TRUE(waitUntil([&] { return center->phase() != UpdatePhase::downloading; }));

  ASSERT_EQ(center->phase(), UpdatePhase::ready) << center->line();
  // Progress is signalled at 0, after each full 64 KiB and at the end. 65536, 131072 and 196608 of
  // 200000 bytes give 0.32768, 0.65536 and 0.98304, and the last 3392 bytes bring it to 1. The
  // comparison is exact, so an extra or missing signal fails as well.
  EXPECT_EQ(progressSeen_, (std::vector<double>{0, 0.32768, 0.65536, 0.98304, 1.0}));
  const fs::path target = cacheFile("Quorvane-2.0.0.tar.gz");
  EXPECT_EQ(center->file(), target);
  EXPECT_EQ(readFile(target), body);
  EXPECT_FALSE(fs::exists(cacheFile("Quorvane-2.0.0.tar.gz.part")));
  EXPECT_EQ(modeOf(target), 0600u);
  for (const fs::path& folder : {folder_ / "cache" / "local.quorvane.mac", target.parent_path()}) {
    EXPECT_EQ(modeOf(folder), 0700u) << folder;
  }
  const auto requests = platform_.requestsTo("GET", "/desktop/download/Quorvane-2.0.0.tar.gz");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("User-Agent"), "desktop-mac/1.3.0");
  // The first 21 characters of the diagnostic line are skipped, so that only the message is
  // compared.
  EXPECT_EQ(diagnosticLines().back().substr(21), "update: downloaded " + target.string());

  // A later check offers the same build again; the file in the cache is taken without a transfer.
  progressSeen_.clear();
  checkNow(*center);
  ASSERT_EQ(center->phase(), UpdatePhase::available);
  downloadNow(*center);
  EXPECT_EQ(center->phase(), UpdatePhase::ready);
  EXPECT_EQ(center->file(), target);
  EXPECT_EQ(downloadsOf("Quorvane-2.0.0.tar.gz"), 1u);
  // Reuse reaches `ready` without one progress signal, so a listener cannot count on seeing 1.0
  // before that phase.
  EXPECT_TRUE(progressSeen_.empty());

  // Once the cached file no longer verifies, it is fetched again, over an earlier partial file.
  writeFile(target, patternBytes(200000, 7));
  // The cached file now has the right length but other bytes, so only its checksum gives it away.
  // These five stale bytes must be replaced, not appended to, or the new transfer could not
  // verify.
  writeFile(cacheFile("Quorvane-2.0.0.tar.gz.part"), "stale");
  checkNow(*center);
  downloadNow(*center);
  EXPECT_EQ(center->phase(), UpdatePhase::ready);
  EXPECT_EQ(downloadsOf("Quorvane-2.0.0.tar.gz"), 2u);
  EXPECT_EQ(readFile(target), body);
  EXPECT_FALSE(fs::exists(cacheFile("Quorvane-2.0.0.tar.gz.part")));
}

TEST_F(UpdateDownloadTest, FailuresLeaveNoFileAndKeepAnOlderOne) {
  const std::string body = patternBytes(1000);
  const std::string mismatch =
      "The downloaded file did not match the published checksum, so it was discarded. Try again "
      "later.";
  struct Case {
    std::string name;
    FakeResponse answer;
    std::optional<std::string> feed;
    std::string text;
  };
  std::string corrupted = body;
  // Flipping one bit keeps the length at 1000, so this body passes a size check and only the
  // checksum catches it.
  corrupted[500] ^= 0x20;
  // One case waits for the limit to pass; every other answer arrives well within it.
  downloadTimeout_ = std::chrono::seconds(2);
  // Too many bytes are reported as such against the announced size, while a body that ends early
  // but cleanly is caught by the checksum. A broken or silent connection has its own text.
  const std::vector<Case> cases{
      {"wrong checksum", FakeResponse::text(corrupted, "application/octet-stream"), std::nullopt,
       mismatch},
      {"one byte too long", FakeResponse::text(body + "x", "application/octet-stream"),
       std::nullopt,
       "The download did not complete: the server sent more than the announced 1000 bytes."},
      {"one byte short", FakeResponse::text(body.substr(0, 999), "application/octet-stream"),
       std::nullopt, mismatch},
      {"empty body", FakeResponse::text("", "application/octet-stream"), std::nullopt, mismatch},
      {"status 404", FakeResponse::json({{"detail", "Not found"}}, 404), std::nullopt,
       "The download did not start (404)."},
      {"cut in the middle",
       FakeResponse::sse({StreamStep::chunk(body.substr(0, 400)), StreamStep::cut()}), std::nullopt,
       "The download did not complete: the connection to the server failed."},
      {"stalls", FakeResponse::sse({StreamStep::chunk(body.substr(0, 400)), StreamStep::silence()}),
       std::nullopt, "The download did not complete: the server stopped sending data."},
      // A plain-http feed anywhere but on this computer could replace the file and its checksum.
      {"plain http away from this computer", FakeResponse::text(body, "application/octet-stream"),
       "http://127.1:" + std::to_string(platform_.port()),
       "Updates are fetched only over https, and the downloads page uses plain http."},
  };
  const fs::path target = cacheFile("A.tar.gz");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The older file has the name of the offered one but does not verify, so it is not reused and
    // the transfer really starts. It must survive the failure, which means new bytes may not go
    // into the target before they verify.
    writeFile(target, "an older download");
    serveManifest("2.0.0", json::array({fileEntry("A.tar.gz", body, "tar.gz")}));
    platform_.on("GET", "/desktop/download/A.tar.gz", c.answer);
    platform_.clearRequests();
    auto center = makeCenter(c.feed);
    checkNow(*center);
    ASSERT_EQ(center->phase(), UpdatePhase::available);
    downloadNow(*center);
    EXPECT_EQ(center->phase(), UpdatePhase::failed);
    EXPECT_EQ(center->line(), c.text);
    EXPECT_EQ(center->file(), std::nullopt);
    EXPECT_FALSE(fs::exists(cacheFile("A.tar.gz.part")));
    EXPECT_EQ(readFile(target), "an older download");
    EXPECT_EQ(diagnosticLines().back().substr(21), "update: " + c.text);
    // The refusal has to come before the file is requested, not after it has arrived.
    if (c.feed) {
      EXPECT_EQ(downloadsOf("A.tar.gz"), 0u);
    }
  }
}

TEST_F(UpdateDownloadTest, CalledOutsideAvailableChangesNothing) {
  auto center = makeCenter();
  // `downloadNow` waits for the callback, so this also requires that a download with nothing to do
  // still reports its end.
  downloadNow(*center);  // no offer
  EXPECT_EQ(center->phase(), UpdatePhase::idle);
  // The published version equals the running one, 1.3.0, so the check ends in `upToDate` and there
  // is again nothing to download.
  serveManifest("1.3.0", json::array());
  checkNow(*center);
  downloadNow(*center);
  EXPECT_EQ(center->phase(), UpdatePhase::upToDate);
  EXPECT_TRUE(progressSeen_.empty());
}

TEST_F(UpdateDownloadTest, CancelReturnsToAvailableAndTheNextDownloadStartsAgain) {
  const std::string body = patternBytes(300000);
  serveManifest("2.0.0", json::array({fileEntry("A.tar.gz", body, "tar.gz")}));
  platform_.on(
      "GET", "/desktop/download/A.tar.gz",
      FakeResponse::sse({StreamStep::chunk(body.substr(0, 150000)), StreamStep::silence()}));
  auto center = makeCenter();
  checkNow(*center);
  center->act();
  // Both 64 KiB steps of the first 150,000 bytes are shown; then the server falls silent.
  const double before = 131072.0 / 300000.0;
  // The last 18928 of the 150000 bytes do not fill a step and stay unannounced. Waiting for this
  // value makes sure that the cancel hits a running transfer.
  ASSERT_TRUE(waitUntil([&] { return center->progress() == before; }));
  center->act();  // Cancel
  ASSERT_TRUE(waitUntil([&] { return center->phase() != UpdatePhase::downloading; }));
  EXPECT_EQ(center->phase(), UpdatePhase::available);
  EXPECT_EQ(center->problem(), std::nullopt);
  // Cancelling leaves the last progress value standing; it is not set back to 0.
  EXPECT_EQ(center->progress(), before);
  EXPECT_EQ(center->action(), "Download 293 KB");
  EXPECT_FALSE(fs::exists(cacheFile("A.tar.gz.part")));
  EXPECT_FALSE(fs::exists(cacheFile("A.tar.gz")));

  serveFile("A.tar.gz", body);
  center->act();
  ASSERT_TRUE(waitUntil([&] { return center->phase() != UpdatePhase::downloading; }));
  EXPECT_EQ(center->phase(), UpdatePhase::ready);
  EXPECT_EQ(readFile(cacheFile("A.tar.gz")), body);
  EXPECT_EQ(downloadsOf("A.tar.gz"), 2u);
}

}  // namespace
}  // namespace qvn::app::test
