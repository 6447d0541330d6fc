#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qvnkit/checks/Verdict.h"

#include "checks/CheckPrinters.h"

namespace qvn {
namespace {

using T = PiiType;

TEST(Verdict, SentenceTable) {
  struct Case {
    std::vector<PiiFinding> findings;
    std::optional<std::string> sentence;
  };
  const std::vector<Case> cases{
      {{}, std::nullopt},
      {{{T::secret, 1}}, "Contains an API key"},
      {{{T::email, 1}, {T::phone, 1}}, "Contains an e-mail address and a phone number"},
      {{{T::secret, 2}, {T::iban, 1}, {T::ip, 3}},
       "Contains 2 API keys, an IBAN and 3 IP addresses"},
      {{{T::secret, 1}, {T::email, 1}, {T::ip, 2}},
       "Contains an API key, an e-mail address and 2 IP addresses"},
      {{{T::credit_card, 2}, {T::ssn, 1}, {T::aadhaar, 1}, {T::email, 3}},
       "Contains 2 card numbers, an SSN, an Aadhaar number and 3 e-mail addresses"},
      {{{T::phone, 12}}, "Contains 12 phone numbers"},
  };
  for (const auto& c : cases) {
    const Verdict verdict{0, c.findings};
    EXPECT_EQ(verdict.sentence(), c.sentence);
    EXPECT_EQ(verdict.hasPii(), !c.findings.empty());
  }
}

TEST(Verdict, OfText) {
  struct Case {
    std::string text;
    std::int64_t tokens;
    std::vector<PiiFinding> findings;
    bool hasSecret;
  };
  const std::vector<Case> cases{
      {"", 0, {}, false},
      {"   ", 1, {}, false},
      {"write to ann@example.com", 6, {{T::email, 1}}, false},
      {"qvn_0123456789abcdefXYZ and 10.0.0.1", 9, {{T::secret, 1}, {T::ip, 1}}, true},
  };
  for (const auto& c : cases) {
    const Verdict verdict = Verdict::of(c.text);
    EXPECT_EQ(verdict, (Verdict{c.tokens, c.findings})) << c.text;
    EXPECT_EQ(verdict.hasSecret(), c.hasSecret) << c.text;
    EXPECT_EQ(verdict.hasPii(), !c.findings.empty()) << c.text;
    EXPECT_EQ(verdict.sentence().has_value(), !c.findings.empty()) << c.text;
  }
}

}  // namespace
}  // namespace qvn
