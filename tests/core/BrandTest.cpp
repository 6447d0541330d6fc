#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "qvnkit/core/Brand.h"
#include "qvnkit/core/BrandColor.h"

namespace qvn {
namespace {

TEST(Brand, VersionFromARecordedValue) {
  struct Case {
    const char* name;
    std::optional<nlohmann::json> value;
    std::string expected;
  };
  const Case cases[] = {
      {"text", nlohmann::json("1.4.2"), "1.4.2"},
      {"empty text stays empty", nlohmann::json(""), ""},
      {"missing", std::nullopt, "dev"},
      {"number", nlohmann::json(1.4), "dev"},
      {"null", nlohmann::json(nullptr), "dev"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Brand::versionFrom(c.value), c.expected);
  }
}

TEST(Brand, RunningVersionIsTheProjectVersion) {
  EXPECT_EQ(Brand::version(), QVN_EXPECTED_VERSION);
}

TEST(Brand, PagesFollowTheHostedAddress) {
  EXPECT_EQ(std::string(Brand::productPage), std::string(Brand::hostedURL) + "/desktop");
  EXPECT_EQ(std::string(Brand::docsPage), std::string(Brand::hostedURL) + "/docs/desktop");
  EXPECT_TRUE(Brand::hostedURL.starts_with("https://"));
  EXPECT_FALSE(Brand::hostedURL.ends_with("/"));
  // Scheme and host only.
  EXPECT_EQ(Brand::hostedURL.find('/', std::string_view("https://").size()), std::string::npos);
  EXPECT_EQ(Brand::clientApp, "desktop-mac");
  EXPECT_EQ(Brand::bundleIdentifier, "local.quorvane.mac");
}

TEST(BrandColor, ComponentsAreExactChannelFractions) {
  EXPECT_EQ(BrandColor::blue.light.r, 37 / 255.0);
  EXPECT_EQ(BrandColor::blue.light.g, 99 / 255.0);
  EXPECT_EQ(BrandColor::blue.light.b, 235 / 255.0);
  EXPECT_EQ(BrandColor::danger.dark, (BrandColor::Rgb{248 / 255.0, 113 / 255.0, 113 / 255.0}));
}

TEST(BrandColor, EqualityComparesAllSixComponents) {
  EXPECT_EQ(BrandColor::ink, BrandColor::ink);
  EXPECT_NE(BrandColor::ink, BrandColor::muted);
  BrandColor other = BrandColor::ink;
  other.dark.b += 1 / 255.0;
  EXPECT_NE(other, BrandColor::ink);
  other = BrandColor::ink;
  other.light.r = 0;
  EXPECT_NE(other, BrandColor::ink);
}

}  // namespace
}  // namespace qvn
