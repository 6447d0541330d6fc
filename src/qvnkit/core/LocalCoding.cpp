/*
 * Converts between C++ values and strict JSON for locally kept records, throwing CodingError where
 * a value does not fit. Keyed readers go through required() or optional() to find the value, then
 * hand it to the matching as… function, which checks the type. The optional… readers share
 * optionalOf, so absence gives none while a wrong type still throws. Points in time take one of
 * two forms, and the reader must be given the same DateForm as the writer.
 */
#include "qvnkit/core/LocalCoding.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "qvnkit/core/Lenient.h"

namespace qvn {

namespace coding {

namespace {

std::string quoted(std::string_view key) {
  return "\"" + std::string(key) + "\"";
}

}  // namespace

nlohmann::json number(double value) {
  // The JSON library writes NaN and infinities as null, which a required key would reject on
  // reading, so they are stopped here.
  if (!std::isfinite(value)) throw CodingError("a number that JSON cannot hold");
  return value;
}

// The numeric form shifts the epoch and keeps the fraction: Unix second 978307260 is written as
// 60. It passes through number(), so a non-finite time throws.
nlohmann::json instant(Instant value, DateForm form) {
  if (form == DateForm::iso8601) return isoText(value);
  return number(unixSeconds(value) - referenceDateUnixSeconds);
}

const nlohmann::json& asObject(const nlohmann::json& value) {
  if (!value.is_object()) throw CodingError("expected an object");
  return value;
}

const nlohmann::json& asArray(const nlohmann::json& value) {
  if (!value.is_array()) throw CodingError("expected an array");
  return value;
}

std::string asText(const nlohmann::json& value) {
  if (!value.is_string()) throw CodingError("expected a string");
  return value.get<std::string>();
}

double asNumber(const nlohmann::json& value) {
  // num() also accepts booleans, so this check comes first: true throws here instead of reading as
  // 1.
  if (!value.is_number()) throw CodingError("expected a number");
  std::optional<double> d = num(value);
  if (!d) throw CodingError("expected a finite number");
  return *d;
}

std::int64_t asInteger(const nlohmann::json& value) {
  // Unsigned values must be tested first, because is_number_integer() is true for them as well and
  // the plain conversion below would wrap. 9223372036854775807 passes; one more throws.
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw CodingError("integer out of range");
    }
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    // A whole number written with a fraction part (3.0) still is that integer.
    double d = value.get<double>();
    std::optional<std::int64_t> i = truncateToInt64(d);
    // Converting back exposes a lost fraction: 3.5 truncates to 3, which differs from 3.5, so it
    // throws.
    if (!i || static_cast<double>(*i) != d) throw CodingError("expected an integer");
    return *i;
  }
  throw CodingError("expected an integer");
}

bool asBoolean(const nlohmann::json& value) {
  if (!value.is_boolean()) throw CodingError("expected a boolean");
  return value.get<bool>();
}

// Reverses instant(): a stored 60 becomes Unix second 978307260. Reading with the other form fails
// on the JSON type, since one form expects a string and the other a number.
Instant asInstant(const nlohmann::json& value, DateForm form) {
  if (form == DateForm::iso8601) {
    std::optional<Instant> parsed = parseIsoText(asText(value));
    if (!parsed) throw CodingError("expected an ISO 8601 date");
    return *parsed;
  }
  return instantFromUnixSeconds(asNumber(value) + referenceDateUnixSeconds);
}

// Builds on optional(), so a key holding null is reported as missing, just like an absent one. The
// returned reference points into `object` and lives no longer than it.
const nlohmann::json& required(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = optional(object, key);
  if (value == nullptr) throw CodingError("missing key " + quoted(key));
  return *value;
}

const nlohmann::json* optional(const nlohmann::json& object, std::string_view key) {
  // Called for its throw alone: a non-object is an error here, not an object without keys.
  asObject(object);
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string text(const nlohmann::json& object, std::string_view key) {
  return asText(required(object, key));
}
double number(const nlohmann::json& object, std::string_view key) {
  return asNumber(required(object, key));
}
std::int64_t integer(const nlohmann::json& object, std::string_view key) {
  return asInteger(required(object, key));
}
bool boolean(const nlohmann::json& object, std::string_view key) {
  return asBoolean(required(object, key));
}
Instant instant(const nlohmann::json& object, std::string_view key, DateForm form) {
  return asInstant(required(object, key), form);
}

namespace {

// An optional key read with `as`: absent or null gives none.
template <class As>
auto optionalOf(const nlohmann::json& object, std::string_view key, As as)
    -> std::optional<decltype(as(object))> {
  // Only absence or null ends in none; `as` throws on a present value of the wrong type, and that
  // exception passes through to the caller.
  const nlohmann::json* value = optional(object, key);
  if (value == nullptr) return std::nullopt;
  return as(*value);
}

}  // namespace

std::optional<std::string> optionalText(const nlohmann::json& object, std::string_view key) {
  return optionalOf(object, key, asText);
}
std::optional<double> optionalNumber(const nlohmann::json& object, std::string_view key) {
  return optionalOf(object, key, asNumber);
}
std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, std::string_view key) {
  return optionalOf(object, key, asInteger);
}
std::optional<bool> optionalBoolean(const nlohmann::json& object, std::string_view key) {
  return optionalOf(object, key, asBoolean);
}

std::string isoText(Instant value) {
  // Floor comes before the integer conversion because truncation goes toward zero: -0.5 must
  // become -1, giving 1969-12-31T23:59:59Z, not second 0 of 1970.
  double seconds = std::floor(unixSeconds(value));
  std::optional<std::int64_t> whole = truncateToInt64(seconds);
  if (!whole) throw CodingError("a point in time that ISO 8601 text cannot hold");
  using namespace std::chrono;
  sys_seconds at{std::chrono::seconds(*whole)};
  // Rounding the day down keeps the time of day non-negative before 1970 too: second -1 falls on
  // day -1 at 23:59:59.
  sys_days day = floor<days>(at);
  year_month_day date{day};
  hh_mm_ss<std::chrono::seconds> time{at - day};
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(date.year()),
                unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                int(time.minutes().count()), int(time.seconds().count()));
  return buffer;
}

std::optional<Instant> parseIsoText(std::string_view text) {
  // Exactly "YYYY-MM-DDTHH:MM:SSZ".
  constexpr std::string_view shape = "dddd-dd-ddTdd:dd:ddZ";
  // Equal lengths make the indexing below safe for both the shape check and the field reads.
  if (text.size() != shape.size()) return std::nullopt;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    // In the shape, 'd' stands for one digit; other characters must match exactly, so a lower-case
    // "z" or an offset such as "+00:00" gives none.
    bool ok = shape[i] == 'd' ? (text[i] >= '0' && text[i] <= '9') : text[i] == shape[i];
    if (!ok) return std::nullopt;
  }
  // Reads digits already checked above: "2024" builds up as 2, 20, 202, 2024.
  auto field = [&](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  using namespace std::chrono;
  year_month_day date{year(field(0, 4)), month(unsigned(field(5, 2))), day(unsigned(field(8, 2)))};
  int hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
  // Digits alone do not make a date: 2023-02-29 fails date.ok(), and a leap second written as :60
  // is refused. The check must precede the conversion to sys_days, which needs a valid date.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  sys_seconds at = sys_days(date) + hours(hour) + minutes(minute) + seconds(second);
  return Instant(at);
}

}  // namespace coding
}  // namespace qvn
