/*
 * Checks the path from a manifest to an installable update: building the feed addresses, choosing
 * a file for this machine, deciding whether to offer it, and verifying the downloaded file. The
 * first tests work on values made in memory by two helpers. The verify tests use real files in a
 * temporary folder, because file types and links matter there. The last table covers the rounding
 * of the size shown to the user.
 */
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "qvnkit/release/Updates.h"

#include "release/ReleasePrinters.h"

namespace qvn {
namespace {

namespace fs = std::filesystem;

// Members of a braced list are evaluated from left to right, so the key is built before os, arch
// and ext are moved from. Moving the key further down would build it from emptied strings. The key
// has no native part, unlike keys made by the manifest parser.
ReleaseFile fileOf(std::string name, std::string os, std::string arch, std::string ext,
                   bool native = true) {
  return {os + "-" + arch + "-" + ext,
          std::move(os),
          std::move(arch),
          std::move(ext),
          false,
          native,
          std::move(name),
          1024,
          std::string(64, 'a')};
}

// The version must parse, since the result is dereferenced unchecked. Without an explicit channel
// the version decides it, so 1.3.0-beta.1 gives a preview manifest.
ReleaseManifest manifestOf(const std::string& version, std::vector<ReleaseFile> files,
                           std::optional<std::string> channel = std::nullopt) {
  const auto parsed = BuildVersion::parse(version);
  return {*parsed, channel.value_or(std::string(parsed->updateChannel())), std::nullopt,
          std::move(files)};
}

TEST(Updates, AddressTable) {
  struct Case {
    std::string feed;
    std::string name;
    std::optional<std::string> manifest;
    std::optional<std::string> download;
  };
  // Trailing slashes of the feed are dropped and a path in it is kept. In names, characters that a
  // URL path segment allows stay as they are, apart from the semicolon; the rest are encoded byte
  // by byte in UTF-8, so é becomes %C3%A9 and a percent sign %25. A feed that is not an absolute
  // URL gives no address at all.
  const std::vector<Case> cases{
      {"https://feed.example", "Q.deb", "https://feed.example/desktop/release.json?channel=stable",
       "https://feed.example/desktop/download/Q.deb"},
      {"https://feed.example///", "Q.deb",
       "https://feed.example/desktop/release.json?channel=stable",
       "https://feed.example/desktop/download/Q.deb"},
      {"https://mirror.example/quorvane/", "App 2.0.deb",
       "https://mirror.example/quorvane/desktop/release.json?channel=stable",
       "https://mirror.example/quorvane/desktop/download/App%202.0.deb"},
      {"http://127.0.0.1:8080", "caf\u00e9;x?#%.deb",
       "http://127.0.0.1:8080/desktop/release.json?channel=stable",
       "http://127.0.0.1:8080/desktop/download/caf%C3%A9%3Bx%3F%23%25.deb"},
      {"https://feed.example", "a+b=c@d!$&'()*,-._~:x.tar.gz",
       "https://feed.example/desktop/release.json?channel=stable",
       "https://feed.example/desktop/download/a+b=c@d!$&'()*,-._~:x.tar.gz"},
      {" https://feed.example", "Q.deb", std::nullopt, std::nullopt},
      {"not a url", "Q.deb", std::nullopt, std::nullopt},
      {"", "Q.deb", std::nullopt, std::nullopt},
      {"/just/a/path", "Q.deb", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Updates::manifestURL(c.feed, "stable"), c.manifest) << c.feed;
    // The file is declared as deb even for the tar.gz row, as the address is expected to depend on
    // the name alone.
    EXPECT_EQ(Updates::downloadURL(c.feed, fileOf(c.name, "linux", "x64", "deb")), c.download)
        << c.feed << " " << c.name;
  }
  EXPECT_EQ(Updates::manifestURL(Updates::defaultFeed, "preview"),
            std::string(Brand::hostedURL) + "/desktop/release.json?channel=preview");
}

TEST(Updates, ChoiceTable) {
  const auto tarX64 = fileOf("Q-x64.tar.gz", "linux", "x64", "tar.gz");
  const auto debUniversal = fileOf("Q-all.deb", "linux", "universal", "deb");
  const auto debX64 = fileOf("Q-x64.deb", "linux", "x64", "deb");
  const auto debArm = fileOf("Q-arm.deb", "linux", "arm64", "deb");
  struct Case {
    std::string name;
    std::vector<ReleaseFile> files;
    std::optional<std::string_view> arch;
    bool inPlace;
    std::optional<ReleaseFile> chosen;
  };
  // A file qualifies when it is native, its os is exactly "linux", its arch is the wanted one or
  // "universal", and its ext is deb or tar.gz. The inPlace flag only sets which kind is preferred;
  // the other remains the fallback. Within a kind list order decides, so the universal deb wins
  // over the exact x64 deb behind it. Without an arch not even a universal file is chosen.
  const std::vector<Case> cases{
      {"hand-over takes the first deb", {tarX64, debUniversal, debX64}, "x64", false, debUniversal},
      {"in place takes the archive", {tarX64, debUniversal, debX64}, "x64", true, tarX64},
      {"in place falls back to the deb", {debX64}, "x64", true, debX64},
      {"hand-over falls back to the archive", {tarX64}, "x64", false, tarX64},
      {"other architecture", {debArm, tarX64}, "arm64", false, debArm},
      {"no architecture of this build", {debUniversal, tarX64}, std::nullopt, false, std::nullopt},
      {"not native", {fileOf("Q.deb", "linux", "x64", "deb", false)}, "x64", false, std::nullopt},
      {"other systems",
       {fileOf("Q.dmg", "mac", "x64", "dmg"), fileOf("Q.deb", "Linux", "x64", "deb")},
       "x64",
       false,
       std::nullopt},
      {"other architectures only", {debArm}, "x64", false, std::nullopt},
      {"extension case counts",
       {fileOf("Q.DEB", "linux", "x64", "DEB")},
       "x64",
       false,
       std::nullopt},
      {"name does not make the kind",
       {fileOf("Q.tar.gz", "linux", "x64", "gz")},
       "x64",
       true,
       std::nullopt},
      {"nothing", {}, "x64", true, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Updates::file(manifestOf("2.0.0", c.files), c.arch, c.inPlace), c.chosen) << c.name;
  }
#if defined(__x86_64__)
  EXPECT_EQ(Updates::arch, std::optional<std::string_view>("x64"));
#elif defined(__aarch64__)
  EXPECT_EQ(Updates::arch, std::optional<std::string_view>("arm64"));
#endif
}

TEST(Updates, OfferTable) {
  const auto deb = fileOf("Q.deb", "linux", "x64", "deb");
  struct Case {
    std::string running;
    ReleaseManifest manifest;
    bool offered;
  };
  // An offer needs a newer version, a usable file and a fitting channel. A stable build is refused
  // a preview whether the version or the manifest's channel says so, while a preview build may
  // move to a later preview or to the release. Previews compare by build number, so beta.2 is not
  // offered rc.1 but is offered rc.3. A running version that does not parse gets nothing.
  const std::vector<Case> cases{
      {"1.2.0", manifestOf("1.3.0", {deb}), true},
      {"1.2.0", manifestOf("1.2.0", {deb}), false},
      {"1.2.0", manifestOf("1.1.9", {deb}), false},
      {"1.2.0", manifestOf("1.3.0-beta.1", {deb}), false},
      {"1.2.0", manifestOf("1.3.0", {deb}, "preview"), false},
      {"1.3.0-beta.1", manifestOf("1.3.0-beta.2", {deb}), true},
      {"1.3.0-beta.2", manifestOf("1.3.0-rc.1", {deb}), false},
      {"1.3.0-beta.2", manifestOf("1.3.0-rc.3", {deb}), true},
      {"1.3.0-beta.2", manifestOf("1.3.0", {deb}), true},
      {"1.3.0-beta.2", manifestOf("1.3.0-beta.2", {deb}, "stable"), false},
      {"dev", manifestOf("9.0.0", {deb}), false},
      {"", manifestOf("9.0.0", {deb}), false},
      {"0.0.0", manifestOf("0.0.1", {deb}), true},
      {"1.2.0", manifestOf("1.3.0", {fileOf("Q.deb", "linux", "arm64", "deb")}), false},
      {"1.2.0", manifestOf("1.3.0", {}), false},
  };
  for (const auto& c : cases) {
    const auto offer = Updates::offer(c.manifest, c.running, "x64", false, "https://feed.example/");
    EXPECT_EQ(offer.has_value(), c.offered)
        << c.running << " -> " << c.manifest.version.description();
    // The check above does not stop the test, so a row without an offer must skip the dereference.
    if (offer) {
      EXPECT_EQ(*offer, (AvailableUpdate{c.manifest.version, c.manifest.channel, deb,
                                         "https://feed.example/desktop/download/Q.deb",
                                         c.manifest.builtAt}));
    }
  }
  // The manifests in the table carry no build time, so this part shows that one that is set
  // reaches the offer unchanged.
  auto built = manifestOf("2.0.0", {deb});
  built.builtAt = instantFromUnixSeconds(1714979289.25);
  const auto offer = Updates::offer(built, "1.0.0", "x64", true, "https://feed.example");
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->builtAt, built.builtAt);
  EXPECT_EQ(offer->channel, "stable");
  EXPECT_EQ(Updates::offer(built, "1.0.0", std::nullopt, true, "https://feed.example"),
            std::nullopt);
  EXPECT_EQ(Updates::offer(built, "1.0.0", "x64", true, "no feed"), std::nullopt);
}

// Gives each test an empty folder of its own and removes it afterwards.
class VerifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run in parallel out of each other's folders.
    // Removing first clears what an aborted run with the same id may have left.
    folder_ = fs::temp_directory_path() /
              ("qvn-verify-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path path = folder_ / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a caller can read the file. Binary mode keeps the bytes and the size exact.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Hashes the bytes in one call, as a reference that does not depend on the code under test. Each
  // byte gives two lower-case digits, high half first: 0xAF becomes "af".
  static ReleaseFile announce(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    std::string hex;
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned char b : digest) {
      hex += kHex[b >> 4];
      hex += kHex[b & 0x0F];
    }
    ReleaseFile file = fileOf("Q.deb", "linux", "x64", "deb");
    file.size = static_cast<std::int64_t>(bytes.size());
    file.sha256 = hex;
    return file;
  }

  fs::path folder_;
};

TEST_F(VerifyTest, Table) {
  // Several chunks and a ragged end, so the chunked hashing is exercised.
  std::string bytes;
  // The pattern repeats every 251 bytes, so it does not line up with chunks whose size is a power
  // of two. The product stays within int up to about 271,000 rounds; a larger count needs a wider
  // type.
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>((i * 7919) % 251);
  const ReleaseFile announced = announce(bytes);

  std::string flipped = bytes;
  // One changed bit leaves the size as it was, so only the checksum can tell this file apart.
  flipped[123456] = static_cast<char>(flipped[123456] ^ 0x01);
  const fs::path right = write("right.deb", bytes);
  const fs::path other = write("other.deb", flipped);
  const fs::path longer = write("longer.deb", bytes + "x");
  const fs::path shorter = write("shorter.deb", bytes.substr(1));
  const fs::path link = folder_ / "link.deb";
  fs::create_symlink(right, link);
  const fs::path fifo = folder_ / "fifo.deb";
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = folder_ / "folder.deb";
  fs::create_directory(folder);

  struct Case {
    std::string name;
    fs::path path;
    ReleaseFile file;
    bool verified;
  };
  // Verification compares with lower-case hex only. Manifest parsing folds capitals beforehand, so
  // a record built by other means must do the same.
  ReleaseFile upper = announced;
  for (char& c : upper.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<Case> cases{
      {"right file", right, announced, true},
      {"same size, other bytes", other, announced, false},
      {"one byte longer", longer, announced, false},
      {"one byte shorter", shorter, announced, false},
      {"missing", folder_ / "missing.deb", announced, false},
      {"a link to the right file", link, announced, false},
      {"a FIFO", fifo, announced, false},
      {"a folder", folder, announced, false},
      {"checksum in capitals never matches", right, upper, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Updates::verify(c.path, c.file), c.verified) << c.name;

  // A size of 0 is fine for verification itself, although the manifest parser drops such entries.
  const fs::path empty = write("empty.deb", "");
  EXPECT_TRUE(Updates::verify(empty, announce("")));
}

TEST(Updates, SizeLabelTable) {
  struct Case {
    std::int64_t size;
    std::string label;
  };
  // Halves round to the even number: 1536 bytes are 1.5 and give 2 KB, 2560 are 2.5 and also give
  // 2 KB. The unit is chosen before rounding, so 1048575 shows as 1024 KB and not as 1 MB.
  const std::vector<Case> cases{
      {0, "0 KB"},           {512, "0 KB"},
      {1536, "2 KB"},        {2560, "2 KB"},
      {1048575, "1024 KB"},  {1048576, "1 MB"},
      {2621440, "2 MB"},     {3670016, "4 MB"},
      {157286400, "150 MB"}, {9223372036854775807, "8796093022208 MB"},
  };
  for (const auto& c : cases) {
    AvailableUpdate update;
    update.file.size = c.size;
    EXPECT_EQ(update.sizeLabel(), c.label) << c.size;
  }
}

}  // namespace
}  // namespace qvn
