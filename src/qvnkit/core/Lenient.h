#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qvnkit/core/Instant.h"

// Lenient reading of the platform's JSON: an absent, null or ill-typed value takes the field's
// default, and reading never fails. Every platform reader builds on these.
namespace qvn {

// The one number reader: a finite floating-point number, an integer of any width (as the nearest
// double) or a boolean (1 or 0); anything else, or no value at all (nullptr), gives none.
std::optional<double> num(const nlohmann::json* value);
inline std::optional<double> num(const nlohmann::json& value) {
  return num(&value);
}

// Text form of any present value: a string unchanged, a number as its decimal text without a
// fraction when it is whole (42 and 42.0 both give "42"), a boolean as "true"/"false", null as the
// empty text, an array or object as its compact JSON.
std::string textForm(const nlohmann::json& value);

// Truncation toward zero to a signed 64-bit integer; NaN, infinities and values outside the range
// give none, so that the caller falls back to the field's default.
std::optional<std::int64_t> truncateToInt64(double value);

namespace lenient {

// The value under key, or nullptr when the key is absent or `object` is not an object.
const nlohmann::json* find(const nlohmann::json& object, std::string_view key);
// `*object`, or an empty object for nullptr: a missing part reads as one with every key absent.
const nlohmann::json& orEmpty(const nlohmann::json* object);

// Only a JSON string.
std::optional<std::string> text(const nlohmann::json& object, std::string_view key);
// num() of the value.
std::optional<double> number(const nlohmann::json& object, std::string_view key);
// num() truncated toward zero; none when num gives none or the value is out of range.
std::optional<std::int64_t> integer(const nlohmann::json& object, std::string_view key);
// A JSON boolean, or a number equal to 1 or 0.
std::optional<bool> boolean(const nlohmann::json& object, std::string_view key);
// Seconds since 1970 through num(); date strings count as missing.
std::optional<Instant> instant(const nlohmann::json& object, std::string_view key);
// The value when it is a JSON object.
const nlohmann::json* object(const nlohmann::json& object, std::string_view key);
// The elements when the value is an array of objects only; otherwise the empty list.
std::vector<const nlohmann::json*> objectList(const nlohmann::json& object, std::string_view key);
// Each element of an array in text form; the empty list when the value is not an array.
std::vector<std::string> textFormList(const nlohmann::json& object, std::string_view key);
// The text form of the value; the empty text when the key is absent.
std::string textFormOrEmpty(const nlohmann::json& object, std::string_view key);

}  // namespace lenient
}  // namespace qvn
