#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qvnkit/checks/IcuText.h"
#include "qvnkit/checks/PiiType.h"
#include "qvnkit/checks/Redaction.h"

#include "checks/CheckPrinters.h"

namespace qvn {
namespace {

// Fake keys are assembled from pieces so that no whole token shape sits in the source.
std::string key(const std::string& prefix, std::size_t length, char fill = 'a') {
  return prefix + std::string(length, fill);
}

const std::string kJwt = "eyJ" + std::string("hbGciOiJIUzI1NiJ9") + "." +
                         "eyJzdWIiOiIxMjM0NTY3ODkwIn0" + "." + "dozjgNryP4J3jVmNHl0w5N_XgL0";

struct RedactionCase {
  std::string name;
  std::string text;
  std::optional<std::vector<PiiType>> types;
  std::string redacted;
  std::vector<PiiFinding> findings;
};

void PrintTo(const RedactionCase& c, std::ostream* out) {
  *out << c.name;
}

class RedactionTable : public ::testing::TestWithParam<RedactionCase> {};

TEST_P(RedactionTable, RedactsInKindOrder) {
  const auto& c = GetParam();
  const Redaction redaction = redactPii(c.text, c.types);
  EXPECT_EQ(redaction.text, c.redacted);
  EXPECT_EQ(redaction.findings, c.findings);
  std::int64_t placeholders = 0;
  for (const auto& finding : redaction.findings) placeholders += finding.count;
  EXPECT_EQ(static_cast<std::int64_t>(redaction.mapping.size()), placeholders);
  if (!c.types) {
    EXPECT_EQ(findPii(c.text), c.findings);
  }
}

using T = PiiType;

INSTANTIATE_TEST_SUITE_P(
    Kinds, RedactionTable,
    ::testing::Values(
        RedactionCase{"empty", "", std::nullopt, "", {}},
        RedactionCase{"plain", "Nothing private here.", std::nullopt, "Nothing private here.", {}},
        RedactionCase{"two_mails_one_phone",
                      "mail ann@example.com or bob@example.org, call +1 415 555 0100",
                      std::nullopt,
                      "mail <EMAIL_1> or <EMAIL_2>, call <PHONE_1>",
                      {{T::email, 2}, {T::phone, 1}}},
        RedactionCase{"card_four_groups",
                      "card 4111 1111 1111 1111 ok",
                      std::nullopt,
                      "card <CREDIT_CARD_1> ok",
                      {{T::credit_card, 1}}},
        RedactionCase{"card_hyphens",
                      "card 4111-1111-1111-1111.",
                      std::nullopt,
                      "card <CREDIT_CARD_1>.",
                      {{T::credit_card, 1}}},
        RedactionCase{"aadhaar_not_phone",
                      "id 1234 5678 9012 here",
                      std::nullopt,
                      "id <AADHAAR_1> here",
                      {{T::aadhaar, 1}}},
        RedactionCase{
            "short_ip", "ping 10.0.0.1 now", std::nullopt, "ping <IP_1> now", {{T::ip, 1}}},
        RedactionCase{"long_ip_is_phone",
                      "host 192.168.1.20 up",
                      std::nullopt,
                      "host <PHONE_1> up",
                      {{T::phone, 1}}},
        RedactionCase{"date_and_hour_is_phone",
                      "at 2024-05-06 14:30 sharp",
                      std::nullopt,
                      "at <PHONE_1>:30 sharp",
                      {{T::phone, 1}}},
        RedactionCase{"ssn", "ssn 123-45-6789.", std::nullopt, "ssn <SSN_1>.", {{T::ssn, 1}}},
        RedactionCase{"iban_capitals",
                      "IBAN DE89370400440532013000 ok",
                      std::nullopt,
                      "IBAN <IBAN_1> ok",
                      {{T::iban, 1}}},
        RedactionCase{"iban_lower_case_is_no_iban",
                      "iban de89370400440532013000 ok",
                      std::nullopt,
                      "iban de<PHONE_1> ok",
                      {{T::phone, 1}}},
        RedactionCase{"iban_in_groups_gives_card",
                      "DE89 3704 0044 0532 0130 00",
                      std::nullopt,
                      "DE89 <CREDIT_CARD_1> 00",
                      {{T::credit_card, 1}}},
        RedactionCase{"workspace_key",
                      "use " + key("qvn_", 16) + " here",
                      std::nullopt,
                      "use <SECRET_1> here",
                      {{T::secret, 1}}},
        RedactionCase{"workspace_key_too_short",
                      "use " + key("qvn_", 15) + " here",
                      std::nullopt,
                      "use " + key("qvn_", 15) + " here",
                      {}},
        RedactionCase{"provider_keys",
                      key("sk-", 20) + " " + key("sk-ant-", 20) + " " + key("ghp_", 30) + " " +
                          key("AKIA", 16, 'Q') + " " + key("xoxb-", 10) + " " + kJwt,
                      std::nullopt,
                      "<SECRET_1> <SECRET_2> <SECRET_3> <SECRET_4> <SECRET_5> <SECRET_6>",
                      {{T::secret, 6}}},
        RedactionCase{"key_shapes_one_short",
                      key("sk-", 19) + " " + key("ghp_", 29) + " " + key("AKIA", 15, 'Q') + " " +
                          key("xoxb-", 9),
                      std::nullopt,
                      key("sk-", 19) + " " + key("ghp_", 29) + " " + key("AKIA", 15, 'Q') + " " +
                          key("xoxb-", 9),
                      {}},
        RedactionCase{"only_selected_kinds",
                      "ann@example.com 10.0.0.1",
                      std::vector<PiiType>{T::ip},
                      "ann@example.com <IP_1>",
                      {{T::ip, 1}}},
        RedactionCase{"list_order_and_repeats_do_not_matter",
                      "ann@example.com 10.0.0.1",
                      std::vector<PiiType>{T::ip, T::email, T::ip},
                      "<EMAIL_1> <IP_1>",
                      {{T::email, 1}, {T::ip, 1}}},
        RedactionCase{"empty_list_selects_nothing",
                      "ann@example.com 10.0.0.1",
                      std::vector<PiiType>{},
                      "ann@example.com 10.0.0.1",
                      {}},
        RedactionCase{"redacted_again_numbers_past_the_placeholders_present",
                      "<EMAIL_1> and new c@d.io",
                      std::nullopt,
                      "<EMAIL_1> and new <EMAIL_2>",
                      {{T::email, 1}}},
        // A placeholder is never searched into: its digits are no phone number, whether the
        // person typed it or an earlier kind just put it there.
        RedactionCase{"digits_inside_placeholders_stay",
                      "<EMAIL_5551234567> call 555 123 4568 x@y.io",
                      std::nullopt,
                      "<EMAIL_5551234567> call <PHONE_1> <EMAIL_5551234568>",
                      {{T::email, 1}, {T::phone, 1}}},
        // Numbers past what an integer holds are stepped over, never repeated: the next one is
        // the nineteen-digit number already present plus one.
        RedactionCase{"numbers_of_any_length_are_never_repeated",
                      "<EMAIL_999999999999999999> <EMAIL_1000000000000000000> x@y.io",
                      std::nullopt,
                      "<EMAIL_999999999999999999> <EMAIL_1000000000000000000> "
                      "<EMAIL_1000000000000000001>",
                      {{T::email, 1}}},
        RedactionCase{"leading_zeros_and_long_numbers_are_stepped_over",
                      "<IP_0000000000000000000000000000000000000999999999999999999> "
                      "<IP_1000000000000000000> <IP_01000000000000000001> "
                      "<IP_1000000000000000000000000000000000000000> 10.0.0.1 and 10.0.0.2",
                      std::nullopt,
                      "<IP_0000000000000000000000000000000000000999999999999999999> "
                      "<IP_1000000000000000000> <IP_01000000000000000001> "
                      "<IP_1000000000000000000000000000000000000000> "
                      "<IP_1000000000000000002> and <IP_1000000000000000003>",
                      {{T::ip, 2}}},
        RedactionCase{"placeholders_of_every_kind_stay",
                      "<PHONE_1234567890> <IP_10> <SECRET_4111111111111111> <IBAN_2> 10.0.0.1",
                      std::nullopt,
                      "<PHONE_1234567890> <IP_10> <SECRET_4111111111111111> <IBAN_2> <IP_11>",
                      {{T::ip, 1}}},
        RedactionCase{"what_only_looks_like_a_placeholder_is_searched",
                      "<EMAIL_555 123 4567> <NAME_5551234567>",
                      std::nullopt,
                      "<EMAIL_<PHONE_1>> <NAME_<PHONE_2>>",
                      {{T::phone, 2}}}),
    [](const auto& info) { return info.param.name; });

TEST(Redaction, MappingHoldsEachMatchUnderItsPlaceholder) {
  const Redaction redaction =
      redactPii("ann@example.com, ann@example.com and ping 10.0.0.1 or 10.0.0.2");
  const std::map<std::string, std::string> expected{
      {"<EMAIL_1>", "ann@example.com"},
      {"<EMAIL_2>", "ann@example.com"},
      {"<IP_1>", "10.0.0.1"},
      {"<IP_2>", "10.0.0.2"},
  };
  EXPECT_EQ(redaction.mapping, expected);

  // Placeholders already in the text are never reused: the numbers go on past them.
  const Redaction again = redactPii(redaction.text + " and c@d.io");
  EXPECT_EQ(again.mapping, (std::map<std::string, std::string>{{"<EMAIL_3>", "c@d.io"}}));
  EXPECT_EQ(again.findings, (std::vector<PiiFinding>{{PiiType::email, 1}}));
}

TEST(Redaction, RestoreTable) {
  struct Case {
    std::string text;
    bool roundTrips;
  };
  const std::vector<Case> cases{
      {"", true},
      {"mail ann@example.com or bob@example.org, call +1 415 555 0100", true},
      {"key " + key("qvn_", 20) + " from 😀 ann@exämple.com at 10.0.0.1", true},
      {"café 4111 1111 1111 1111 and 123-45-6789", true},
      // Placeholders the person typed come back as they were.
      {"<EMAIL_1> x@y.io", true},
      {"<EMAIL_9> and <EMAIL_12> x@y.io, <EMAIL_> <EMAIL_3x> z@y.io", true},
      {"<IP_2> 10.0.0.1 <EMAIL_1> <IP_1>", true},
      {"<EMAIL_99999999999999999999> x@y.io", true},
      {"<EMAIL_999999999999999999> <EMAIL_1000000000000000000> x@y.io", true},
      {"<EMAIL_9223372036854775807> <EMAIL_999999999999999999> x@y.io z@y.io", true},
      {"<EMAIL_5551234567> call 555 123 4568 x@y.io", true},
  };
  for (const auto& c : cases) {
    const Redaction redaction = redactPii(c.text);
    EXPECT_EQ(restorePii(redaction.text, redaction.mapping) == c.text, c.roundTrips) << c.text;
  }
  EXPECT_EQ(restorePii("keep <EMAIL_1> as is", {}), "keep <EMAIL_1> as is");
  // A restored text is not searched again, so a value that looks like a placeholder stays.
  EXPECT_EQ(restorePii("<IP_1> <EMAIL_1>", {{"<IP_1>", "<EMAIL_1>"}, {"<EMAIL_1>", "a@b.co"}}),
            "<EMAIL_1> a@b.co");
}

TEST(Redaction, NonBmpCharactersKeepTheTextIntact) {
  const Redaction redaction = redactPii("𝄞😀 ann@example.com 😀");
  EXPECT_EQ(redaction.text, "𝄞😀 <EMAIL_1> 😀");
  EXPECT_EQ(redaction.mapping.at("<EMAIL_1>"), "ann@example.com");
}

TEST(PiiTypeWords, Table) {
  struct Case {
    PiiType type;
    std::string raw, label, plural, placeholder;
  };
  const std::vector<Case> cases{
      {T::secret, "secret", "API key", "API keys", "<SECRET_3>"},
      {T::email, "email", "e-mail address", "e-mail addresses", "<EMAIL_3>"},
      {T::credit_card, "credit_card", "card number", "card numbers", "<CREDIT_CARD_3>"},
      {T::iban, "iban", "IBAN", "IBANs", "<IBAN_3>"},
      {T::ssn, "ssn", "SSN", "SSNs", "<SSN_3>"},
      {T::aadhaar, "aadhaar", "Aadhaar number", "Aadhaar numbers", "<AADHAAR_3>"},
      {T::phone, "phone", "phone number", "phone numbers", "<PHONE_3>"},
      {T::ip, "ip", "IP address", "IP addresses", "<IP_3>"},
  };
  ASSERT_EQ(cases.size(), kAllPiiTypes.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(kAllPiiTypes[i], c.type);
    EXPECT_EQ(toString(c.type), c.raw);
    EXPECT_EQ(piiTypeFromString(c.raw), c.type);
    EXPECT_EQ(label(c.type), c.label);
    EXPECT_EQ(plural(c.type), c.plural);
    EXPECT_EQ(piiPlaceholder(c.type, 3), c.placeholder);
  }
  EXPECT_EQ(piiTypeFromString("Email"), std::nullopt);
  EXPECT_EQ(piiTypeFromString("creditCard"), std::nullopt);
  EXPECT_EQ(piiTypeFromString(""), std::nullopt);
}

TEST(PatternCompilation, ARejectedPatternFindsNothingAndDoesNotStop) {
  const auto broken = icutext::compilePattern(u"(unclosed[");
  EXPECT_EQ(broken, nullptr);
  const icu::UnicodeString text = icutext::fromUtf8("(unclosed[ ann@example.com");
  EXPECT_TRUE(icutext::findAll(broken.get(), text).empty());
  EXPECT_FALSE(icutext::containsMatch(broken.get(), text));
}

}  // namespace
}  // namespace qvn
