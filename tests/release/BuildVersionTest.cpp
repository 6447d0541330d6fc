/*
 * Checks how version text is parsed, printed and ordered, with one table for each. The first table
 * compares parsed fields with values made by the two helpers. The other two also start from text,
 * so a parsing fault shows up in them as well, and they stop at a row that does not parse instead
 * of reading an empty optional.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qvnkit/release/BuildVersion.h"

namespace qvn {

// GoogleTest finds this by argument-dependent lookup, so it must sit in qvn beside BuildVersion;
// inside the unnamed namespace it would not be found. The quotes keep an empty channel visible.
void PrintTo(const BuildVersion& v, std::ostream* out) {
  *out << v.major << "." << v.minor << "." << v.patch << " channel \"" << v.channel << "\" build "
       << v.build;
}

namespace {

BuildVersion release(std::int64_t major, std::int64_t minor, std::int64_t patch) {
  return {major, minor, patch, "", 0};
}
BuildVersion pre(std::int64_t major, std::int64_t minor, std::int64_t patch, std::string channel,
                 std::int64_t build) {
  return {major, minor, patch, std::move(channel), build};
}

TEST(BuildVersion, ParseTable) {
  struct Case {
    std::string text;
    std::optional<BuildVersion> version;
  };
  // A hyphen after the plus is metadata, so 1.2.3+x-beta.4 is a plain release. The channel starts
  // after the first hyphen and the build follows the last dot: rc.1.5 gives channel rc.1 and build
  // 5. 9223372036854775807 is the largest std::int64_t, and one more is refused, not wrapped.
  const std::vector<Case> cases{
      {"1.2.3", release(1, 2, 3)},
      {"  v1.2.3\n", release(1, 2, 3)},
      {"\u00a0\u20031.2.3\u2028\t", release(1, 2, 3)},
      {"V1.2.3", std::nullopt},
      {"vv1.2.3", std::nullopt},
      {"v 1.2.3", std::nullopt},
      {"01.002.0003", release(1, 2, 3)},
      {"1.2.3+build.7", release(1, 2, 3)},
      {"1.2.3-beta.4", pre(1, 2, 3, "beta", 4)},
      {"1.2.3-beta.4+exp.sha", pre(1, 2, 3, "beta", 4)},
      {"1.2.3+x-beta.4", release(1, 2, 3)},
      {"1.2.3-rc.1.5", pre(1, 2, 3, "rc.1", 5)},
      {"1.2.3-pre-release.2", pre(1, 2, 3, "pre-release", 2)},
      {"1.2.3-Beta.007", pre(1, 2, 3, "Beta", 7)},
      {"1.2.3-", release(1, 2, 3)},
      {"1.2.3-beta", std::nullopt},
      {"1.2.3-beta.", std::nullopt},
      {"1.2.3-.4", std::nullopt},
      {"1.2.3-beta.x", std::nullopt},
      {"1.2.3-beta.-1", std::nullopt},
      {"1.2.3-beta.-0", pre(1, 2, 3, "beta", 0)},
      {"1.2.3-beta.9223372036854775807", pre(1, 2, 3, "beta", 9223372036854775807)},
      {"1.2.3-beta.9223372036854775808", std::nullopt},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1..3", std::nullopt},
      {".1.2", std::nullopt},
      {"1.2.3a", std::nullopt},
      {"1.2 .3", std::nullopt},
      {"1.2.+3", std::nullopt},
      {"1.2.٣", std::nullopt},
      {"9223372036854775807.0.0", release(9223372036854775807, 0, 0)},
      {"99999999999999999999.0.0", std::nullopt},
      {"dev", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildVersion::parse(c.text), c.version) << c.text;
}

TEST(BuildVersion, TextAndChannelTable) {
  struct Case {
    std::string text;
    std::string description;
    bool preview;
    std::string channel;
  };
  // Descriptions are rebuilt from the parsed numbers, so leading zeros and metadata are lost:
  // rc.1.05 prints as rc.1.5.
  const std::vector<Case> cases{
      {"1.2.3", "1.2.3", false, "stable"},
      {"01.002.0003+meta", "1.2.3", false, "stable"},
      {"1.2.3-beta.4", "1.2.3-beta.4", true, "preview"},
      {"1.2.3-rc.1.05", "1.2.3-rc.1.5", true, "preview"},
  };
  for (const auto& c : cases) {
    const auto version = BuildVersion::parse(c.text);
    ASSERT_TRUE(version) << c.text;
    EXPECT_EQ(version->description(), c.description);
    EXPECT_EQ(version->isPreview(), c.preview);
    EXPECT_EQ(version->updateChannel(), c.channel);
  }
}

TEST(BuildVersion, OrderTable) {
  struct Case {
    std::string a, b;
    bool less, greater, equal;
  };
  // With equal numbers a release ranks above its previews, and previews rank by build alone: rc.1
  // is below beta.2.
  const std::vector<Case> cases{
      {"1.2.3", "1.2.4", true, false, false},
      {"1.10.0", "1.9.9", false, true, false},
      {"2.0.0", "1.99.99", false, true, false},
      {"1.2.3-beta.9", "1.2.3", true, false, false},
      {"1.2.3", "1.2.4-beta.1", true, false, false},
      {"1.2.3-alpha.5", "1.2.3-beta.3", false, true, false},
      {"1.2.3-alpha.5", "1.2.3-beta.5", false, false, false},
      {"1.2.3-beta.5", "1.2.3-beta.5", false, false, true},
      {"1.2.3", "1.2.3+meta", false, false, true},
      {"1.3.0-beta.2", "1.3.0-rc.1", false, true, false},
  };
  for (const auto& c : cases) {
    const auto a = BuildVersion::parse(c.a);
    const auto b = BuildVersion::parse(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_EQ(*a < *b, c.less) << c.a << " < " << c.b;
    EXPECT_EQ(*a > *b, c.greater) << c.a << " > " << c.b;
    // For alpha.5 against beta.5 both <= and >= hold while == does not, so equality must not be
    // derived from the ordering.
    EXPECT_EQ(*a <= *b, !c.greater) << c.a << " <= " << c.b;
    EXPECT_EQ(*a >= *b, !c.less) << c.a << " >= " << c.b;
    EXPECT_EQ(*a == *b, c.equal) << c.a << " == " << c.b;
  }
}

}  // namespace
}  // namespace qvn
