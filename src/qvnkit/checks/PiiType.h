#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace qvn {

// The kinds of secret and personal data. Declaration order is the order of detection and
// redaction: an earlier kind claims text before a later kind can see it.
enum class PiiType { secret, email, credit_card, iban, ssn, aadhaar, phone, ip };

inline constexpr std::array<PiiType, 8> kAllPiiTypes{
    PiiType::secret, PiiType::email,   PiiType::credit_card, PiiType::iban,
    PiiType::ssn,    PiiType::aadhaar, PiiType::phone,       PiiType::ip,
};

// The raw value ("credit_card"), also the stem of the kind's placeholders.
std::string_view toString(PiiType type);
// Exact, case-sensitive: a text that names no kind gives nothing.
std::optional<PiiType> piiTypeFromString(std::string_view text);

// Words for one finding ("card number") and for several ("card numbers").
std::string_view label(PiiType type);
std::string_view plural(PiiType type);
// "a" or "an", chosen by how the label is spoken ("an SSN", "an IP address").
std::string_view article(PiiType type);

}  // namespace qvn
