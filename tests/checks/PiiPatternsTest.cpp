#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvnkit/checks/IcuText.h"
#include "qvnkit/checks/PiiPatterns.h"

#include "checks/CheckPrinters.h"

namespace qvn {
namespace {

// The searches skip starts that cannot match; for every kind they must find exactly what a plain
// search of the same pattern finds.
TEST(PiiPatterns, SearchesEqualPlainSearch) {
  const std::vector<std::string> texts{
      "",
      "no at sign or number here",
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
      "card 4111 1111 1111 1111, 4111-1111-1111-1111 and 4111111111111111.",
      "a4111 1111 1111 1111b x4111 1111 1111 1111",
      "id 1234 5678 9012\n1234\t5678\u00a09012 and ١٢٣٤ ٥٦٧٨ ٩٠١٢",
      "call +1 (415) 555-0100 or 415.555.0100 or +44 20 7946 0958\r\n or 0800\u2009123\u2009456",
      "2024-05-06 14:30, 192.168.1.20, 10.0.0.1, 999.999.999.999, 1.2.3.4.5",
      "ssn 123-45-6789 x123-45-6789 123-45-67890",
      "IBAN DE89370400440532013000, GB82WEST12345698765432x, de89370400440532013000",
      "NL91ABNA0417164300 NL91 ABNA 0417 1643 00 AB12CD",
      "𝟙𝟚𝟛𝟜 𝟝𝟞𝟟𝟠 𝟡𝟘𝟙𝟚 and 1234 5678 9012 3456 7",
      "(((((((((((((1))))))))))))) ------------------ 1-1-1-1-1-1-1-1-1-1",
      "key sk-" + std::string(24, 'a') + " and ghp_" + std::string(30, 'b') + " eyJ",
      "tasks-are ask-me sky- gh_x ghp_short AKIAlower xo qvn eyJhbGci",
      // Web tokens: runs of openings, parts too short or not ended by ".", a boundary missing at
      // the first start but present at a later one in the same part, and the end's boundary.
      [] {
        std::string s;
        for (int i = 0; i < 300; ++i) s += "-eyJ";
        return s;
      }(),
      [] {
        std::string s;
        for (int i = 0; i < 50; ++i) s += "-eyJ";
        return s + "." + std::string(12, 'b') + "." + std::string(12, 'c');
      }(),
      [] {
        std::string s;
        for (int i = 0; i < 50; ++i) s += "-eyJ";
        return s + ".short." + std::string(12, 'c');
      }(),
      "xeyJ-eyJ" + std::string(10, 'a') + "." + std::string(10, 'b') + "." + std::string(10, 'c'),
      "\u00e9eyJ-eyJ" + std::string(10, 'a') + "." + std::string(10, 'b') + "." +
          std::string(10, 'c'),
      "eyJ" + std::string(10, 'a') + "." + std::string(10, 'b') + "." + std::string(10, 'c') +
          "\u00e9 eyJ" + std::string(10, 'a') + "." + std::string(10, 'b') + "." +
          std::string(10, 'c') + "---- eyJ" + std::string(10, 'a') + "." + std::string(10, 'b') +
          "." + std::string(12, '-'),
      "eyJ" + std::string(10, 'a') + ".." + std::string(10, 'b') + ". eyJaaaaaaaaaa.eyJ" +
          std::string(10, 'b') + "." + std::string(10, 'c'),
      "sk-sk-sk-" + std::string(30, '-') + " sk-" + std::string(25, 'a') + "\u00e9 sk-" +
          std::string(25, 'a') + "---",
  };
  for (const PiiType type : kAllPiiTypes) {
    const icu::RegexPattern* plain = piiPattern(type);
    ASSERT_NE(plain, nullptr);
    for (const auto& text : texts) {
      const icu::UnicodeString unicode = icutext::fromUtf8(text);
      EXPECT_EQ(findPiiMatches(type, unicode), icutext::findAll(plain, unicode))
          << toString(type) << ": " << text.substr(0, 60);
    }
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
