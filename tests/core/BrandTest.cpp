/*
 * Pins the brand constants and the version fallback to literal values, so a change in either has
 * to be made here too. The version cases feed optional JSON values to one function and compare the
 * resulting text. The address checks derive the page links from the hosted address instead of
 * repeating it. The colour checks rebuild each light and dark triple from a 24-bit number, then
 * test that equality notices a change in a single component.
 */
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
  // Just a JSON string counts as a version, and an empty one is kept as it is. The number 1.4 is
  // not turned into "1.4"; it gives "dev", as null and a missing value do.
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
  // The pages are the address plus "/desktop" or "/docs/desktop", so a trailing slash would put
  // two slashes in the links.
  EXPECT_FALSE(Brand::hostedURL.ends_with("/"));
  // Scheme and host only.
  EXPECT_EQ(Brand::hostedURL.find('/', std::string_view("https://").size()), std::string::npos);
  EXPECT_EQ(Brand::clientApp, "desktop-mac");
  EXPECT_EQ(Brand::bundleIdentifier, "local.quorvane.mac");
}

TEST(BrandColor, NineColoursAsPublishedHexValues) {
  // Written as the 24-bit values the designers publish, so a mistyped channel shows up here.
  struct Case {
    const char* name;
    const BrandColor& colour;
    unsigned light;
    unsigned dark;
  };
  const Case cases[] = {
      {"clay", BrandColor::clay, 0xB04E2C, 0xE6926F},
      {"ink", BrandColor::ink, 0x141413, 0xF0EEE6},
      {"muted", BrandColor::muted, 0x63605A, 0xA6A298},
      {"blue", BrandColor::blue, 0x2563EB, 0x60A5FA},
      {"cyan", BrandColor::cyan, 0x0E7490, 0x22D3EE},
      {"violet", BrandColor::violet, 0x7C3AED, 0xA78BFA},
      {"success", BrandColor::success, 0x15803D, 0x4ADE80},
      {"warning", BrandColor::warning, 0xB45309, 0xFBBF24},
      {"danger", BrandColor::danger, 0xB91C1C, 0xF87171},
  };
  // 0xB04E2C splits into 0xB0, 0x4E and 0x2C, giving 176/255, 78/255 and 44/255. The divisor must
  // be floating point: integer division would turn each channel below 255 into 0.
  const auto fromHex = [](unsigned hex) {
    return BrandColor::Rgb{((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0,
                           (hex & 0xFF) / 255.0};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.colour.light, fromHex(c.light));
    EXPECT_EQ(c.colour.dark, fromHex(c.dark));
  }
}

TEST(BrandColor, EqualityComparesAllSixComponents) {
  const BrandColor same{{20 / 255.0, 20 / 255.0, 19 / 255.0},
                        {240 / 255.0, 238 / 255.0, 230 / 255.0}};
  EXPECT_EQ(same, BrandColor::ink);
  EXPECT_NE(BrandColor::ink, BrandColor::muted);
  // One component off by one channel step, each of the six in turn.
  double BrandColor::Rgb::*const channels[] = {&BrandColor::Rgb::r, &BrandColor::Rgb::g,
                                               &BrandColor::Rgb::b};
  for (BrandColor::Rgb BrandColor::*side : {&BrandColor::light, &BrandColor::dark}) {
    for (double BrandColor::Rgb::*channel : channels) {
      // A fresh copy in each round keeps the steps from adding up, so exactly one component
      // differs from ink.
      BrandColor other = BrandColor::ink;
      (other.*side).*channel += 1 / 255.0;
      EXPECT_NE(other, BrandColor::ink);
    }
  }
}

}  // namespace
}  // namespace qvn
