#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvnkit/checks/IcuText.h"
#include "qvnkit/checks/PiiPatterns.h"

namespace qvn {
namespace {

// The address search skips starts that cannot match; it must find exactly what a plain search
// of the same pattern finds.
TEST(PiiPatterns, AddressSearchEqualsPlainSearch) {
  const std::vector<std::string> texts{
      "",
      "no at sign here",
      "ann@example.com",
      "x@y.com+z@w.org",
      "a@b.c.d@e.f",
      "@@a@b.cc@",
      "a@b",
      "a@b.",
      "a@b.c@d.e and f.g@h.i",
      "ü.ö+x@dömain.de",
      "e\u0301@x.io",
      "😀a@b.co 😀@b.co",
      "a\u200d@b.co a\u200c@b.co",
      "_@_._ ..@.. +@-.-",
      "٣٤@x.io",
      "नमस्ते@उदाहरण.भारत",
      "a‿b@c.d",
      std::string(1000, 'a') + "@b.co",
      std::string(1000, 'a') + " b@c.de " + std::string(1000, 'f'),
      "mail: <EMAIL_1>, then c@d.io.",
  };
  const icu::RegexPattern* plain = piiPattern(PiiType::email);
  ASSERT_NE(plain, nullptr);
  for (const auto& text : texts) {
    const icu::UnicodeString unicode = icutext::fromUtf8(text);
    EXPECT_EQ(findPiiMatches(PiiType::email, unicode), icutext::findAll(plain, unicode))
        << text.substr(0, 60);
  }
}

TEST(PiiPatterns, AddressSearchAgreesOnEveryCodePoint) {
  const icu::RegexPattern* plain = piiPattern(PiiType::email);
  ASSERT_NE(plain, nullptr);
  // Each code point inside a local part, in blocks of texts.
  for (UChar32 block = 0; block <= 0x10FFFF; block += 0x1000) {
    icu::UnicodeString text;
    for (UChar32 c = block; c < block + 0x1000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      text.append(u'x').append(c).append(u"@b.c ");
    }
    EXPECT_EQ(findPiiMatches(PiiType::email, text), icutext::findAll(plain, text))
        << "block U+" << std::hex << block;
  }
}

TEST(PiiPatterns, EverySecretShapeIsFound) {
  const std::vector<std::string> secrets{
      "sk-" + std::string(20, 'a'),
      "sk-ant-" + std::string(20, 'b'),
      "ghp_" + std::string(30, 'c'),
      "gho_" + std::string(30, 'c'),
      "ghu_" + std::string(30, 'c'),
      "ghs_" + std::string(30, 'c'),
      "ghr_" + std::string(30, 'c'),
      "AKIA" + std::string(16, 'D'),
      "xoxb-" + std::string(10, 'e'),
      "xoxa-" + std::string(10, 'e'),
      "xoxp-" + std::string(10, 'e'),
      "xoxr-" + std::string(10, 'e'),
      "xoxs-" + std::string(10, 'e'),
      "qvn_" + std::string(16, 'f'),
      "eyJ" + std::string(10, 'g') + "." + std::string(10, 'h') + "." + std::string(10, 'i'),
  };
  for (const auto& secret : secrets) {
    const icu::UnicodeString text = icutext::fromUtf8("see " + secret + ".");
    const auto found = findPiiMatches(PiiType::secret, text);
    ASSERT_EQ(found.size(), 1u) << secret;
    EXPECT_EQ(found[0].start, 4) << secret;
    EXPECT_EQ(found[0].end, 4 + text.length() - 5) << secret;
  }
  const std::vector<std::string> lookalikes{
      "ghx_" + std::string(30, 'c'),  "xoxz-" + std::string(10, 'e'),
      "task-" + std::string(20, 'a'), "eyj" + std::string(10, 'g') + ".aaaaaaaaaa.aaaaaaaaaa",
      "qvn-" + std::string(16, 'f'),
  };
  for (const auto& text : lookalikes) {
    EXPECT_TRUE(findPiiMatches(PiiType::secret, icutext::fromUtf8(text)).empty()) << text;
  }
}

}  // namespace
}  // namespace qvn
