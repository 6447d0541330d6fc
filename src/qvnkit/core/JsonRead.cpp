#include "qvnkit/core/JsonRead.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace qvn {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence starting at `at`, or 0 when the byte there starts none.
std::size_t utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    const unsigned char min = i == 1 ? low : 0x80;
    const unsigned char max = i == 1 ? high : 0xBF;
    if (next < min || next > max) return 0;
  }
  return length;
}

// The code unit of the "\uXXXX" escape at `at`, or none when no such escape starts there.
std::optional<unsigned> escapedUnit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    unit = unit * 16 + digit;
  }
  return unit;
}

bool isHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool isNumberByte(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// True when the number token reads beyond double's range (the parser refuses the whole document).
bool overflows(std::string_view token) {
  const std::string copy(token);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // Only a token that is one number as a whole; anything else is left for the parser to refuse.
  return end == copy.c_str() + copy.size() && std::isinf(value);
}

}  // namespace

std::optional<nlohmann::json> readJson(std::string_view bytes, JsonRefusal* refusal,
                                       std::size_t valueLimit) {
  const auto refuse = [refusal](JsonRefusal why) -> std::optional<nlohmann::json> {
    if (refusal) *refusal = why;
    return std::nullopt;
  };
  // The repaired copy is built only from the first byte that needs a repair.
  std::string repaired;
  std::size_t copiedUpTo = 0;
  bool repairing = false;
  const auto replace = [&](std::size_t from, std::size_t to, std::string_view with) {
    if (!repairing) {
      repairing = true;
      repaired.reserve(bytes.size() + 16);
    }
    repaired.append(bytes.substr(copiedUpTo, from - copiedUpTo));
    repaired.append(with);
    copiedUpTo = to;
  };

  std::size_t depth = 0;
  std::size_t values = 0;
  bool inString = false;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const char c = bytes[i];
    if (c == '\0') return refuse(JsonRefusal::notJson);
    if (static_cast<unsigned char>(c) >= 0x80) {
      const std::size_t length = utf8Length(bytes, i);
      if (length == 0) {
        replace(i, i + 1, kReplacement);
        ++i;
      } else {
        i += length;
      }
      continue;
    }
    if (inString) {
      if (c == '\\') {
        // A surrogate escape that is not half of a pair reads as U+FFFD, the rest of the
        // string kept; a high one followed by a low one is a pair, left for the parser.
        if (const auto unit = escapedUnit(bytes, i)) {
          if (isHighSurrogate(*unit)) {
            const auto next = escapedUnit(bytes, i + 6);
            if (next && isLowSurrogate(*next)) {
              i += 12;
              continue;
            }
          }
          if (isHighSurrogate(*unit) || isLowSurrogate(*unit)) replace(i, i + 6, "\\ufffd");
          i += 6;
          continue;
        }
        i += 2;  // the escaped byte cannot end the string; a NUL there is caught by the parser
        if (i > bytes.size()) i = bytes.size();
        if (i > 0 && bytes[i - 1] == '\0') return refuse(JsonRefusal::notJson);
        continue;
      }
      if (c == '"') inString = false;
      ++i;
      continue;
    }
    // Each value opens with one of these bytes outside a string; a literal ("true", "false",
    // "null") holds no other of them.
    const bool opensValue = c == '"' || c == '[' || c == '{' || c == '-' ||
                            (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n';
    if (opensValue && ++values > valueLimit) return refuse(JsonRefusal::tooManyValues);
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kJsonDepthLimit) return refuse(JsonRefusal::notJson);
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t end = i;
      bool exponent = false;
      while (end < bytes.size() && isNumberByte(bytes[end])) {
        exponent = exponent || bytes[end] == 'e' || bytes[end] == 'E';
        ++end;
      }
      // Only an exponent or some 300 digits reach beyond double's range.
      if ((exponent || end - i > 300) && overflows(bytes.substr(i, end - i))) {
        replace(i, end, "null");
      }
      i = end;
      continue;
    }
    ++i;
  }

  std::string_view text = bytes;
  if (repairing) {
    repaired.append(bytes.substr(copiedUpTo));
    text = repaired;
  }
  nlohmann::json value =
      nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return refuse(JsonRefusal::notJson);
  return value;
}

}  // namespace qvn
