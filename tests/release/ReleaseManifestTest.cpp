/*
 * Checks how release manifest text becomes a ReleaseManifest and its list of files. The tests
 * build JSON documents, turn them into text and parse them, then compare the version, channel,
 * build time and files with table values. They separate two kinds of failure: a bad document or
 * version refuses the whole manifest, while a bad optional field or file entry is dropped and the
 * rest is kept.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "qvnkit/release/ReleaseManifest.h"

#include "release/ReleasePrinters.h"

namespace qvn {
namespace {

using json = nlohmann::json;

// Has the 64 characters that the checksum rows require, and is in lower case because parsing is
// expected to fold capitals.
const std::string kSha(64, 'a');

// Builds an entry that is valid in every field as long as the name is, so a table row can spoil
// one field and know that this field caused the result.
json entry(const std::string& name) {
  return {{"name", name},   {"os", "linux"}, {"arch", "x64"},
          {"sha256", kSha}, {"size", 1024},  {"native", true}};
}

// Goes through text so that the tests use the same entry point as a real document. nlohmann::json
// keeps object members sorted by key, so the order in which a test writes them does not reach the
// text.
std::optional<ReleaseManifest> parseJson(const json& document) {
  return ReleaseManifest::parse(document.dump());
}

TEST(ReleaseManifest, RejectedDocuments) {
  // The last row passes its length because the constructor from a plain literal would stop at the
  // NUL: 20 characters of JSON, the NUL and 4 of junk make 25. Without the length the row would
  // hold just the valid manifest.
  const std::vector<std::string> documents{
      "",
      "not json",
      "{\"version\": \"1.2.3\",}",
      "{\"version\": \"1.2.3\"} // comment",
      "[{\"version\": \"1.2.3\"}]",
      "\"1.2.3\"",
      "{}",
      "{\"version\": 1.2}",
      "{\"version\": \"1.2\"}",
      "{\"version\": null}",
      "{\"Version\": \"1.2.3\"}",
      "{\"version\": \"dev\", \"files\": {}}",
      // A valid manifest up to a NUL byte, junk after it: not one JSON document.
      std::string("{\"version\": \"1.2.3\"}\0junk", 25),
  };
  for (const auto& document : documents) {
    EXPECT_EQ(ReleaseManifest::parse(document), std::nullopt) << document;
  }
  const auto minimal = ReleaseManifest::parse("{\"version\": \" v1.2.3 \"}");
  ASSERT_TRUE(minimal);
  // The extra parentheses keep the macro from splitting the braced value at its commas.
  EXPECT_EQ(minimal->version, (BuildVersion{1, 2, 3, "", 0}));
  EXPECT_EQ(minimal->channel, "stable");
  EXPECT_EQ(minimal->builtAt, std::nullopt);
  EXPECT_TRUE(minimal->files.empty());
}

TEST(ReleaseManifest, ChannelTable) {
  struct Case {
    json document;
    std::string channel;
  };
  // An exact "preview" or "stable" in the document wins over the version, even when they disagree.
  // Other values, such as "beta", "Preview" or a number, are ignored and the version decides:
  // 2.0.0-rc.1 with "Preview" is preview, 2.0.0 with "Preview" is stable.
  const std::vector<Case> cases{
      {{{"version", "2.0.0-beta.3"}}, "preview"},
      {{{"version", "2.0.0"}}, "stable"},
      {{{"version", "2.0.0"}, {"channel", "preview"}}, "preview"},
      {{{"version", "2.0.0-beta.3"}, {"channel", "stable"}}, "stable"},
      {{{"version", "2.0.0"}, {"channel", "beta"}}, "stable"},
      {{{"version", "2.0.0-rc.1"}, {"channel", "Preview"}}, "preview"},
      {{{"version", "2.0.0"}, {"channel", "Preview"}}, "stable"},
      {{{"version", "2.0.0"}, {"channel", 1}}, "stable"},
  };
  for (const auto& c : cases) {
    const auto manifest = parseJson(c.document);
    ASSERT_TRUE(manifest) << c.document;
    EXPECT_EQ(manifest->channel, c.channel) << c.document;
  }
}

TEST(ReleaseManifest, BuiltAtTable) {
  struct Case {
    json builtAt;
    std::optional<double> seconds;
  };
  // Offsets are taken off to reach UTC: 09:08:09+02:00 and 07:08:09Z are both 1714979289. A time
  // zone is required, a fraction needs digits after its dot, and the date must exist, so 29
  // February passes in 2024 but not in 2023. A bare number is refused even when it is the right
  // count of seconds.
  const std::vector<Case> cases{
      {"2024-05-06T07:08:09.250Z", 1714979289.25},
      {"2024-05-06T07:08:09Z", 1714979289.0},
      {"2024-05-06T09:08:09+02:00", 1714979289.0},
      {"2024-05-06T02:08:09.5-05:00", 1714979289.5},
      {"2024-02-29T00:00:00Z", 1709164800.0},
      {"1970-01-01T00:00:00Z", 0.0},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2024-05-06", std::nullopt},
      {"2024-05-06 07:08:09Z", std::nullopt},
      {"2024-05-06T07:08:09", std::nullopt},
      {"2024-05-06T07:08:09.Z", std::nullopt},
      {"2024-13-06T07:08:09Z", std::nullopt},
      {"2024-05-06T24:00:00Z", std::nullopt},
      {"yesterday", std::nullopt},
      {1714979289, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto manifest = parseJson({{"version", "1.0.0"}, {"built_at", c.builtAt}});
    // An unreadable build time must not cost the manifest, so parsing has to succeed for the bad
    // rows too.
    ASSERT_TRUE(manifest) << c.builtAt;
    if (!c.seconds) {
      EXPECT_EQ(manifest->builtAt, std::nullopt) << c.builtAt;
    } else {
      ASSERT_TRUE(manifest->builtAt) << c.builtAt;
      // The fractions used, .25 and .5, are exact in binary, so they add no rounding of their own.
      EXPECT_DOUBLE_EQ(unixSeconds(*manifest->builtAt), *c.seconds) << c.builtAt;
    }
  }
}

TEST(ReleaseManifest, ContainersTable) {
  const json three = {{"linux-x64-native-tar.gz", entry("Q.tar.gz")},
                      {"linux-x64-native-deb", entry("Q.deb")},
                      {"linux-arm64-native-deb", entry("Q-arm.deb")}};
  struct Case {
    std::string name;
    json document;
    std::vector<std::string> keys;
  };
  // An artifacts array wins over files even when it is empty; an artifacts value of another type
  // is passed over and files is read. Artifacts keep their document order and their duplicates,
  // and their keys are derived from the entry. Files must be an object, and its member names serve
  // as the keys.
  const std::vector<Case> cases{
      {"empty artifacts hide files",
       {{"version", "1.0.0"}, {"artifacts", json::array()}, {"files", three}},
       {}},
      {"artifacts object falls back to files",
       {{"version", "1.0.0"}, {"artifacts", json::object()}, {"files", three}},
       {"linux-arm64-native-deb", "linux-x64-native-deb", "linux-x64-native-tar.gz"}},
      {"files sorted by key",
       {{"version", "1.0.0"},
        {"files",
         {{"mac-x64-native-zip", entry("A.zip")}, {"mac-x64-native-dmg", entry("A.dmg")}}}},
       {"mac-x64-native-dmg", "mac-x64-native-zip"}},
      {"artifacts keep their order and skip non-objects",
       {{"version", "1.0.0"},
        {"artifacts", {entry("B.deb"), 7, "x", entry("A.tar.gz"), entry("B.deb")}}},
       {"linux-x64-native-deb", "linux-x64-native-tar.gz", "linux-x64-native-deb"}},
      {"files members that are not objects are skipped",
       {{"version", "1.0.0"}, {"files", {{"a", 1}, {"b", entry("B.deb")}}}},
       {"b"}},
      {"files as an array gives nothing", {{"version", "1.0.0"}, {"files", {entry("B.deb")}}}, {}},
  };
  for (const auto& c : cases) {
    const auto manifest = parseJson(c.document);
    ASSERT_TRUE(manifest) << c.name;
    std::vector<std::string> keys;
    for (const auto& file : manifest->files) keys.push_back(file.key);
    EXPECT_EQ(keys, c.keys) << c.name;
  }
}

TEST(ReleaseManifest, EntryTable) {
  struct Case {
    std::string name;
    json entry;
    std::optional<ReleaseFile> file;
  };
  // The entry is taken by value, so each row changes its own copy and calls can be nested to
  // change two fields.
  const auto with = [](json e, const std::string& key, json value) {
    e[key] = std::move(value);
    return e;
  };
  const auto without = [](json e, const std::string& key) {
    e.erase(key);
    return e;
  };
  // The expected result of the plain entry. The key joins os, arch, the word native and the
  // extension with hyphens.
  const ReleaseFile good{"linux-x64-native-tar.gz", "linux", "x64", "tar.gz", false, true,
                         "Q-2.0.0.tar.gz",          1024,    kSha};
  // Nothing is recomputed here: a change that affects the key, such as a new ext, has to set the
  // key as well.
  const auto changed = [&](auto change) {
    ReleaseFile file = good;
    change(file);
    return std::optional<ReleaseFile>(file);
  };
  // The expected file is empty where the entry must be dropped. Sizes are cut to whole numbers
  // before the lower limit applies, so 1024.9 becomes 1024 while 0.9 is refused, and 2^63 is
  // refused because it does not fit a signed 64-bit size. The checksum is tested for its length
  // but not for hex digits. Names must not be empty or hold slashes, backslashes, two dots in a
  // row or control characters.
  const std::vector<Case> cases{
      {"good, a compressed tar is one kind", entry("Q-2.0.0.tar.gz"), good},
      {"extension after the last dot", entry("Q-2.0.0.deb"), changed([](ReleaseFile& f) {
         f.name = "Q-2.0.0.deb";
         f.ext = "deb";
         f.key = "linux-x64-native-deb";
       })},
      {"a compressed tar in capitals", entry("Q-2.0.0.TAR.GZ"), changed([](ReleaseFile& f) {
         // The compressed tar pair is recognised in any case, but its spelling is kept in both ext
         // and key.
         f.name = "Q-2.0.0.TAR.GZ";
         f.ext = "TAR.GZ";
         f.key = "linux-x64-native-TAR.GZ";
       })},
      {"only gz", entry("Q-2.0.0.gz"), changed([](ReleaseFile& f) {
         f.name = "Q-2.0.0.gz";
         f.ext = "gz";
         f.key = "linux-x64-native-gz";
       })},
      {"nothing but the pair", entry(".tar.gz"), changed([](ReleaseFile& f) {
         // With nothing before the pair it does not count as one, so the part after the last dot
         // is used.
         f.name = ".tar.gz";
         f.ext = "gz";
         f.key = "linux-x64-native-gz";
       })},
      {"ext given", with(entry("Q-2.0.0.tar.gz"), "ext", "tar.gz"), changed([](ReleaseFile& f) {
         f.ext = "tar.gz";
         f.key = "linux-x64-native-tar.gz";
       })},
      {"empty ext given", with(entry("Q-2.0.0.tar.gz"), "ext", ""), changed([](ReleaseFile& f) {
         // An empty string still counts as a given ext and is not replaced from the name, which
         // leaves the key ending in a hyphen. An ext of another type is ignored, as the next row
         // shows.
         f.ext = "";
         f.key = "linux-x64-native-";
       })},
      {"ext not a string", with(entry("Q-2.0.0.tar.gz"), "ext", 5), good},
      {"ext case kept", with(entry("Q.DEB"), "ext", "DEB"), changed([](ReleaseFile& f) {
         f.name = "Q.DEB";
         f.ext = "DEB";
         f.key = "linux-x64-native-DEB";
       })},
      {"no extension", entry("Quorvane"), changed([](ReleaseFile& f) {
         f.name = "Quorvane";
         f.ext = "";
         f.key = "linux-x64-native-";
       })},
      {"portable", with(entry("Q-2.0.0.tar.gz"), "portable", true), changed([](ReleaseFile& f) {
         // Portable takes the place of the extension in the key, while ext itself stays tar.gz.
         f.portable = true;
         f.key = "linux-x64-native-portable";
       })},
      {"not native", with(entry("Q-2.0.0.tar.gz"), "native", false), changed([](ReleaseFile& f) {
         f.native = false;
         f.key = "linux-x64-tar.gz";
       })},
      {"native as text", with(entry("Q-2.0.0.tar.gz"), "native", "true"),
       changed([](ReleaseFile& f) {
         // Text is not read as a flag, so "true" gives false here. Of the numbers, 1 counts as
         // true and 2 does not.
         f.native = false;
         f.key = "linux-x64-tar.gz";
       })},
      {"native as number 1", with(entry("Q-2.0.0.tar.gz"), "native", 1), good},
      {"native as number 2", with(entry("Q-2.0.0.tar.gz"), "native", 2),
       changed([](ReleaseFile& f) {
         f.native = false;
         f.key = "linux-x64-tar.gz";
       })},
      {"upper-case checksum", with(entry("Q-2.0.0.tar.gz"), "sha256", std::string(64, 'A')), good},
      {"non-hex checksum kept", with(entry("Q-2.0.0.tar.gz"), "sha256", std::string(64, 'z')),
       changed([](ReleaseFile& f) { f.sha256 = std::string(64, 'z'); })},
      {"fractional size", with(entry("Q-2.0.0.tar.gz"), "size", 1024.9), good},
      {"largest size", with(entry("Q-2.0.0.tar.gz"), "size", 9223372036854775807LL),
       changed([](ReleaseFile& f) { f.size = 9223372036854775807LL; })},
      {"empty os and arch", with(with(entry("Q-2.0.0.tar.gz"), "os", ""), "arch", ""),
       changed([](ReleaseFile& f) {
         // Empty strings are accepted as long as the fields are present; the two empty parts leave
         // the leading hyphens in the key.
         f.os = "";
         f.arch = "";
         f.key = "--native-tar.gz";
       })},
      {"name with a space", entry("Quorvane 2.0.deb"), changed([](ReleaseFile& f) {
         f.name = "Quorvane 2.0.deb";
         f.ext = "deb";
         f.key = "linux-x64-native-deb";
       })},
      {"checksum of 63", with(entry("Q.deb"), "sha256", std::string(63, 'a')), std::nullopt},
      {"checksum of 65", with(entry("Q.deb"), "sha256", std::string(65, 'a')), std::nullopt},
      {"size 0", with(entry("Q.deb"), "size", 0), std::nullopt},
      {"size below 1", with(entry("Q.deb"), "size", 0.9), std::nullopt},
      {"size -5", with(entry("Q.deb"), "size", -5), std::nullopt},
      {"size as text", with(entry("Q.deb"), "size", "1024"), std::nullopt},
      {"size 2^63", with(entry("Q.deb"), "size", 9223372036854775808ULL), std::nullopt},
      {"size 2^64 - 1", with(entry("Q.deb"), "size", 18446744073709551615ULL), std::nullopt},
      {"size 1e300", with(entry("Q.deb"), "size", 1e300), std::nullopt},
      {"size missing", without(entry("Q.deb"), "size"), std::nullopt},
      {"name missing", without(entry("Q.deb"), "name"), std::nullopt},
      {"os missing", without(entry("Q.deb"), "os"), std::nullopt},
      {"arch not a string", with(entry("Q.deb"), "arch", 64), std::nullopt},
      {"checksum missing", without(entry("Q.deb"), "sha256"), std::nullopt},
      {"name climbs", entry("../Q.deb"), std::nullopt},
      {"name in a folder", entry("dir/Q.deb"), std::nullopt},
      {"name with a backslash", entry("dir\\Q.deb"), std::nullopt},
      {"name with two dots", entry("Q..deb"), std::nullopt},
      {"empty name", entry(""), std::nullopt},
      {"dot name", entry("."), std::nullopt},
      {"dot-dot name", entry(".."), std::nullopt},
      {"name with a line feed", entry("Q\n.deb"), std::nullopt},
      {"name with a NUL", entry(std::string("Q\0.deb", 6)), std::nullopt},
      {"name with DEL", entry("Q\x7F.deb"), std::nullopt},
      {"name with a C1 control", entry("Q\xC2\x85.deb"), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto manifest = parseJson({{"version", "2.0.0"}, {"artifacts", {c.entry}}});
    ASSERT_TRUE(manifest) << c.name;
    if (!c.file) {
      EXPECT_TRUE(manifest->files.empty()) << c.name;
    } else {
      // The size has to be asserted first, because the next line indexes the list.
      ASSERT_EQ(manifest->files.size(), 1u) << c.name;
      EXPECT_EQ(manifest->files[0], *c.file) << c.name;
    }
  }
}

TEST(ReleaseManifest, KeysOfFilesMembersAreKept) {
  // A member with an empty name gets the derived key instead. The empty name sorts before
  // "custom", so that file comes first, which also shows that the order follows the member names
  // and not the final keys.
  const auto manifest = parseJson(
      {{"version", "2.0.0"}, {"files", {{"custom", entry("Q.deb")}, {"", entry("Q.tar.gz")}}}});
  ASSERT_TRUE(manifest);
  ASSERT_EQ(manifest->files.size(), 2u);
  EXPECT_EQ(manifest->files[0].key, "linux-x64-native-tar.gz");
  EXPECT_EQ(manifest->files[1].key, "custom");
}

}  // namespace
}  // namespace qvn
