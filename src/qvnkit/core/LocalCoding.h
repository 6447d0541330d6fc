#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qvnkit/core/Instant.h"

// The strict JSON coding of the records that the application keeps in its own files: keys are the
// field names, an absent optional is left out, null is never written, and a missing or ill-typed
// required key makes the whole record unreadable.
namespace qvn {

// How a point in time is written: the history file keeps numbers of seconds since
// 2001-01-01 00:00:00 UTC (fraction kept); the secret store keeps ISO 8601 text in UTC with whole
// seconds ("2024-05-01T12:00:00Z").
enum class DateForm { referenceSeconds, iso8601 };

// Raised by the local coding: by a decoder when the record is unreadable, by an encoder when a
// value cannot be written without null (a NaN or infinite number).
class CodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace coding {

// Writing. Each throws CodingError for a value JSON cannot hold.
nlohmann::json number(double value);
nlohmann::json instant(Instant value, DateForm form);

// Reading of one required key of an object; each throws CodingError when the key is absent, null
// or of the wrong type.
const nlohmann::json& required(const nlohmann::json& object, std::string_view key);
std::string text(const nlohmann::json& object, std::string_view key);
double number(const nlohmann::json& object, std::string_view key);
std::int64_t integer(const nlohmann::json& object, std::string_view key);
bool boolean(const nlohmann::json& object, std::string_view key);
Instant instant(const nlohmann::json& object, std::string_view key, DateForm form);

// Reading of one optional key: absent or null gives none; a present value of the wrong type throws.
const nlohmann::json* optional(const nlohmann::json& object, std::string_view key);
std::optional<std::string> optionalText(const nlohmann::json& object, std::string_view key);
std::optional<double> optionalNumber(const nlohmann::json& object, std::string_view key);
std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, std::string_view key);
std::optional<bool> optionalBoolean(const nlohmann::json& object, std::string_view key);

// Conversions of single values (throwing CodingError on the wrong type).
std::string asText(const nlohmann::json& value);
double asNumber(const nlohmann::json& value);
std::int64_t asInteger(const nlohmann::json& value);
bool asBoolean(const nlohmann::json& value);
Instant asInstant(const nlohmann::json& value, DateForm form);
const nlohmann::json& asObject(const nlohmann::json& value);
const nlohmann::json& asArray(const nlohmann::json& value);

// ISO 8601 text of the secret store: "YYYY-MM-DDTHH:MM:SSZ", whole seconds (the fraction is cut
// toward the earlier second). Reading accepts exactly that form.
std::string isoText(Instant value);
std::optional<Instant> parseIsoText(std::string_view text);

// Seconds between 1970-01-01 and 2001-01-01, both 00:00:00 UTC.
inline constexpr double referenceDateUnixSeconds = 978307200.0;

// Runs a decoder that throws CodingError (or a JSON error) and gives none instead.
template <class Decode>
auto attempt(Decode&& decode) -> std::optional<decltype(decode())> {
  try {
    return decode();
  } catch (const CodingError&) {
    return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace coding
}  // namespace qvn
