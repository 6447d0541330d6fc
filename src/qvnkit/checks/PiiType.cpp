/*
 * Keeps the words for each kind in one constant table, searched by kind or by raw value; the views
 * handed out point at string literals, so they never dangle.
 */
#include "qvnkit/checks/PiiType.h"

namespace qvn {

namespace {
struct PiiWords {
  PiiType type;
  // Must differ in every row, or piiTypeFromString would return the earlier kind; piiPlaceholder
  // upper-cases it, giving "<CREDIT_CARD_1>".
  std::string_view raw;
  std::string_view label;
  std::string_view plural;
  std::string_view article;
};

// Rows are matched by type, not position, so only the first row's place matters.
constexpr std::array<PiiWords, 8> kWords{{
    {PiiType::secret, "secret", "API key", "API keys", "an"},
    {PiiType::email, "email", "e-mail address", "e-mail addresses", "an"},
    {PiiType::credit_card, "credit_card", "card number", "card numbers", "a"},
    {PiiType::iban, "iban", "IBAN", "IBANs", "an"},
    {PiiType::ssn, "ssn", "SSN", "SSNs", "an"},
    {PiiType::aadhaar, "aadhaar", "Aadhaar number", "Aadhaar numbers", "an"},
    {PiiType::phone, "phone", "phone number", "phone numbers", "a"},
    {PiiType::ip, "ip", "IP address", "IP addresses", "an"},
}};

const PiiWords& wordsOf(PiiType type) {
  for (const auto& words : kWords) {
    if (words.type == type) return words;
  }
  // A kind without a row gets the words of the first, secret.
  return kWords.front();
}
}  // namespace

std::string_view toString(PiiType type) {
  return wordsOf(type).raw;
}
std::string_view label(PiiType type) {
  return wordsOf(type).label;
}
std::string_view plural(PiiType type) {
  return wordsOf(type).plural;
}
std::string_view article(PiiType type) {
  return wordsOf(type).article;
}

// Has no fallback row, unlike wordsOf: "Email" gives nullopt.
std::optional<PiiType> piiTypeFromString(std::string_view text) {
  for (const auto& words : kWords) {
    if (words.raw == text) return words.type;
  }
  return std::nullopt;
}

}  // namespace qvn
