/*
 * Reads version text such as v1.4.0-beta.3 into numbers and a channel, writes it back in one plain
 * form, and orders two versions. Parsing trims white space by decoding UTF-8 at both ends, cuts
 * away a leading v and build metadata, then splits the core from the suffix. The number helpers
 * return an empty optional for bad input, and parse gives nothing as soon as one of them does. An
 * empty channel marks a release, and both the text form and the ordering depend on that.
 */
#include "qvnkit/release/BuildVersion.h"

#include <charconv>
#include <cstdint>

namespace qvn {

namespace {
// Decodes the scalar that starts at `i` (UTF-8); `length` receives its byte count, or 0 when the
// bytes there are no well-formed scalar.
char32_t scalarAt(std::string_view text, std::size_t i, std::size_t& length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  length = 0;
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  std::size_t count = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (count == 0 || i + count > text.size()) return 0;
  // The mask keeps the payload bits of the lead byte: five, four or three for a count of 2, 3 or
  // 4. E2 80 A8 starts as 2, becomes 0x80, then 0x2028.
  char32_t value = lead & (0xFF >> (count + 1));
  for (std::size_t k = 1; k < count; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  length = count;
  return value;
}

// White space and line breaks: the space separators, U+0009 to U+000D, U+0085, U+2028, U+2029.
bool isTrimmed(char32_t c) {
  return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty()) {
    std::size_t length = 0;
    const char32_t c = scalarAt(text, 0, length);
    if (length == 0 || !isTrimmed(c)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // Step back to the start of the last scalar.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t length = 0;
    const char32_t c = scalarAt(text, start, length);
    // The scalar has to end exactly at the end of the text; otherwise stray continuation bytes
    // follow it and trimming stops there.
    if (length == 0 || start + length != text.size() || !isTrimmed(c)) break;
    text.remove_suffix(length);
  }
  return text;
}

// A non-empty run of ASCII digits within the signed 64-bit range; leading zeros allowed.
std::optional<std::int64_t> digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // from_chars would accept a leading minus, so the characters are checked first; what it can
  // still refuse is a value too large, such as 9223372036854775808.
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A decimal integer with an optional leading "-", within the signed 64-bit range.
std::optional<std::int64_t> integer(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const bool negative = text.front() == '-';
  const auto magnitude = digits(negative ? text.substr(1) : text);
  if (!magnitude) {
    // The one value whose magnitude does not fit: the most negative.
    if (negative && text == "-9223372036854775808") return INT64_MIN;
    return std::nullopt;
  }
  return negative ? -*magnitude : *magnitude;
}
}  // namespace

std::optional<BuildVersion> BuildVersion::parse(std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return std::nullopt;
  if (text.front() == 'v') text.remove_prefix(1);
  // The metadata goes before the hyphen is looked for, so the hyphen in 1.2.3+a-b does not start a
  // suffix.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);

  std::string_view core = text;
  std::string_view suffix;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    suffix = text.substr(dash + 1);
  }

  const auto firstDot = core.find('.');
  if (firstDot == std::string_view::npos) return std::nullopt;
  const auto secondDot = core.find('.', firstDot + 1);
  if (secondDot == std::string_view::npos) return std::nullopt;
  if (core.find('.', secondDot + 1) != std::string_view::npos) return std::nullopt;
  const auto major = digits(core.substr(0, firstDot));
  const auto minor = digits(core.substr(firstDot + 1, secondDot - firstDot - 1));
  const auto patch = digits(core.substr(secondDot + 1));
  if (!major || !minor || !patch) return std::nullopt;

  BuildVersion version{*major, *minor, *patch, {}, 0};
  if (suffix.empty()) return version;

  // The last dot separates the build, so beta.x.4 gives channel beta.x and build 4. A dot at
  // position 0 would leave the channel empty, which means a release.
  const auto lastDot = suffix.rfind('.');
  if (lastDot == std::string_view::npos || lastDot == 0) return std::nullopt;
  const auto build = integer(suffix.substr(lastDot + 1));
  if (!build || *build < 0) return std::nullopt;
  version.channel = std::string(suffix.substr(0, lastDot));
  version.build = *build;
  return version;
}

std::string BuildVersion::description() const {
  std::string text =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!channel.empty()) text += "-" + channel + "." + std::to_string(build);
  return text;
}

bool operator<(const BuildVersion& a, const BuildVersion& b) {
  if (a.major != b.major) return a.major < b.major;
  if (a.minor != b.minor) return a.minor < b.minor;
  if (a.patch != b.patch) return a.patch < b.patch;
  // The cores are equal here. When just one side has a channel, that side is the lower:
  // 1.2.3-beta.9 is below 1.2.3.
  if (a.channel.empty() != b.channel.empty()) return !a.channel.empty();
  return a.build < b.build;
}

}  // namespace qvn
