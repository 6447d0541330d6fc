/*
 * Reads values out of loosely typed JSON, so that a member of an unsuitable type is handled like
 * an absent one by the typed readers. Member lookups go through find(), which treats a non-object
 * as having no members; number(), integer() and instant() then convert through num(). The
 * text-form readers instead accept a value of whatever type and write it as text. find(), object()
 * and objectList() hand out pointers into the caller's document, which must stay alive and
 * unchanged while they are used.
 */
#include "qvnkit/core/Lenient.h"

#include <cmath>

#include "qvnkit/core/NumberText.h"

namespace qvn {

// Strings are not parsed, so "5" gives none, while true and false count as 1 and 0.
std::optional<double> num(const nlohmann::json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_float()) {
    double d = value->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
  }
  // Unsigned must be tested first: is_number_integer() is true for unsigned values too, and one of
  // 2^63 or more would turn negative as a signed integer.
  if (value->is_number_unsigned()) return static_cast<double>(value->get<std::uint64_t>());
  if (value->is_number_integer()) return static_cast<double>(value->get<std::int64_t>());
  if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
  return std::nullopt;
}

std::string textForm(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  if (value.is_number_float()) {
    double d = value.get<double>();
    // Whole numbers lose their fraction (42.0 gives "42"); beyond 1e16 doubles are all whole and
    // the shortest form reads better than a long run of digits.
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 1e16) {
      return number_text::whole(d);
    }
    return number_text::shortest(d);
  }
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  // Null gives empty text, so textFormOrEmpty() returns the same for a null member as for a
  // missing one.
  if (value.is_null()) return "";
  // Only arrays, objects and other non-scalar values get here; they are written as compact JSON,
  // such as "[1,2]".
  return value.dump();
}

std::optional<std::int64_t> truncateToInt64(double value) {
  // -2^63 is exactly representable; 2^63 is the first double beyond the range.
  constexpr double low = -9223372036854775808.0;
  constexpr double high = 9223372036854775808.0;
  // The negated range test also rejects NaN, for which both comparisons are false. The cast below
  // is undefined for a value outside the range, so this check has to come first.
  if (!(value >= low && value < high)) return std::nullopt;
  // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
  return static_cast<std::int64_t>(value);
}

namespace lenient {

const nlohmann::json* find(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end()) return nullptr;
  return &*it;
}

const nlohmann::json& orEmpty(const nlohmann::json* object) {
  // Static storage keeps the returned reference valid after the call; the object is shared by all
  // callers that pass null.
  static const nlohmann::json empty = nlohmann::json::object();
  return object != nullptr ? *object : empty;
}

std::optional<std::string> text(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = find(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<double> number(const nlohmann::json& object, std::string_view key) {
  return num(find(object, key));
}

std::optional<std::int64_t> integer(const nlohmann::json& object, std::string_view key) {
  // Going through number() means that 3.7 reads as 3 and true as 1.
  std::optional<double> value = number(object, key);
  if (!value) return std::nullopt;
  return truncateToInt64(*value);
}

std::optional<bool> boolean(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = find(object, key);
  if (value == nullptr) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>();
  if (!value->is_number()) return std::nullopt;
  std::optional<double> n = num(value);
  // Only exactly 1 or 0 stands for a flag, whether written 1 or 1.0; a 2 gives none rather than
  // true. An empty optional equals neither, so a non-finite number also ends as none.
  if (n == 1.0) return true;
  if (n == 0.0) return false;
  return std::nullopt;
}

std::optional<Instant> instant(const nlohmann::json& object, std::string_view key) {
  std::optional<double> seconds = number(object, key);
  if (!seconds) return std::nullopt;
  return instantFromUnixSeconds(*seconds);
}

const nlohmann::json* object(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = find(object, key);
  if (value == nullptr || !value->is_object()) return nullptr;
  return value;
}

std::vector<const nlohmann::json*> objectList(const nlohmann::json& object, std::string_view key) {
  std::vector<const nlohmann::json*> list;
  const nlohmann::json* value = find(object, key);
  if (value == nullptr || !value->is_array()) return list;
  for (const nlohmann::json& element : *value) {
    // One stray element makes the whole list unusable.
    if (!element.is_object()) return {};
    // The list refers to the elements in place, without copying them.
    list.push_back(&element);
  }
  return list;
}

std::vector<std::string> textFormList(const nlohmann::json& object, std::string_view key) {
  std::vector<std::string> list;
  const nlohmann::json* value = find(object, key);
  if (value == nullptr || !value->is_array()) return list;
  // No element spoils the list here, unlike in objectList(): [1, null, "a"] gives "1", "" and "a".
  for (const nlohmann::json& element : *value) list.push_back(textForm(element));
  return list;
}

std::string textFormOrEmpty(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = find(object, key);
  return value != nullptr ? textForm(*value) : std::string();
}

}  // namespace lenient
}  // namespace qvn
