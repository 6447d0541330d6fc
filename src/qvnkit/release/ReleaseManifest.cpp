/*
 * Reads the JSON of a release feed into a version, a channel, an optional build time and a list of
 * files. ReleaseManifest::parse fails only for the document as a whole; a file entry goes through
 * fileFrom, which checks it and either returns a filled record or drops it. The name, size and
 * digest rules applied there are what the later download address and verification of a file build
 * on. The date reader is a separate strict scanner, whose small helpers share one position that
 * moves forward only on a match.
 */
#include "qvnkit/release/ReleaseManifest.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <utility>

#include "qvnkit/core/JsonRead.h"

namespace qvn {

namespace {
using json = nlohmann::json;

// Whole bytes of a size: a fraction is cut toward zero; sizes of 2^63 bytes or more, and values
// that are not finite, give nothing.
std::optional<std::int64_t> sizeOf(const json& value) {
  // The library also reports unsigned values as integers, so this test comes first; a value above
  // INT64_MAX would otherwise be converted to a wrong signed one.
  if (value.is_number_unsigned()) {
    const auto size = value.get<std::uint64_t>();
    if (size > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(size);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double size = std::trunc(value.get<double>());
    // 2^63 is exact as a double while INT64_MAX is not, hence the bound with >=. Casting a value
    // outside the range would be undefined.
    if (!std::isfinite(size) || size >= 9223372036854775808.0 || size <= -9223372036854775808.0) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(size);
  }
  return std::nullopt;
}

// Unicode scalars in well-formed UTF-8 (the JSON reader has already refused anything else).
std::size_t scalarCount(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

bool hasControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // U+0080 to U+009F are written C2 80 to C2 9F.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// The name becomes a file in the update cache and the last segment of the download address, so it
// must be one plain path component: not empty, not "." or "..", no separator, no ".." anywhere
// and no control character.
bool isPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
    return false;
  }
  if (name.find("..") != std::string_view::npos) return false;
  return !hasControlCharacter(name);
}

// A missing key, or a value that is neither boolean nor number, counts as false. For "native" that
// means Updates::file passes over the entry.
bool flag(const json& entry, const char* key) {
  const auto it = entry.find(key);
  if (it == entry.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  // The feed's reader has always taken the number 1 for true.
  if (it->is_number()) return it->get<double>() == 1.0;
  return false;
}

// The pointer refers to the string inside the entry, so it is valid only while the parsed document
// lives.
const std::string* stringAt(const json& entry, const char* key) {
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

std::optional<ReleaseFile> fileFrom(const std::string& key, const json& entry) {
  const std::string* name = stringAt(entry, "name");
  const std::string* os = stringAt(entry, "os");
  const std::string* arch = stringAt(entry, "arch");
  const std::string* sha256 = stringAt(entry, "sha256");
  const auto sizeIt = entry.find("size");
  if (!name || !os || !arch || !sha256 || sizeIt == entry.end() || !sizeIt->is_number()) {
    return std::nullopt;
  }
  // A SHA-256 written in hexadecimal has 64 digits, so a text of another length could never match
  // in Updates::verify.
  if (scalarCount(*sha256) != 64) return std::nullopt;
  const auto size = sizeOf(*sizeIt);
  if (!size || *size <= 0) return std::nullopt;
  if (!isPlainFileName(*name)) return std::nullopt;

  ReleaseFile file;
  file.os = *os;
  file.arch = *arch;
  file.name = *name;
  file.size = *size;
  if (const std::string* ext = stringAt(entry, "ext")) {
    file.ext = *ext;
  } else if (const auto dot = name->rfind('.'); dot != std::string::npos) {
    file.ext = name->substr(dot + 1);
    // A compressed tar names two kinds at once; the archive kind is the pair, not "gz".
    constexpr std::string_view kTarGz = ".tar.gz";
    if (name->size() > kTarGz.size()) {
      const std::string tail = name->substr(name->size() - kTarGz.size());
      std::string lower = tail;
      for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      if (lower == kTarGz) file.ext = tail.substr(1);
    }
  }
  file.portable = flag(entry, "portable");
  file.native = flag(entry, "native");
  // Entries from an array arrive without a key and get one from their fields: linux, x64, native
  // and deb give linux-x64-native-deb, and a portable file ends in -portable in place of its
  // extension.
  if (!key.empty()) {
    file.key = key;
  } else {
    file.key = file.os + "-" + file.arch;
    if (file.native) file.key += "-native";
    file.key += file.portable ? "-portable" : "-" + file.ext;
  }
  // Only hexadecimal digits can ever verify, and those are ASCII.
  file.sha256 = *sha256;
  // Updates::verify compares against lower-case digits as exact text, so upper case has to go
  // here.
  for (char& c : file.sha256) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return file;
}

// Reads exactly the given count of digits and moves the position only on success. The callers ask
// for at most four, so the int cannot overflow.
bool readNumber(std::string_view text, std::size_t& at, std::size_t digits, int& value) {
  if (at + digits > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  at += digits;
  return true;
}

bool expect(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  // Years are counted from March, so a leap day falls at the end of its year, and January and
  // February belong to the year before.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // The months from March are numbered 0 to 11, and the division gives the days before each: 0 for
  // March, 31 for April, 61 for May.
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // For the latter date era is 4 and dayOfEra is 135080, so 584388 + 135080 - 719468 gives 0.
  return era * 146097 + dayOfEra - 719468;
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}
}  // namespace

std::optional<Instant> parseInternetDateTime(std::string_view text) {
  std::size_t at = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!readNumber(text, at, 4, year) || !expect(text, at, '-') || !readNumber(text, at, 2, month) ||
      !expect(text, at, '-') || !readNumber(text, at, 2, day) || !expect(text, at, 'T') ||
      !readNumber(text, at, 2, hour) || !expect(text, at, ':') ||
      !readNumber(text, at, 2, minute) || !expect(text, at, ':') ||
      !readNumber(text, at, 2, second)) {
    return std::nullopt;
  }
  // The month is tested before daysInMonth uses it as an array index.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return std::nullopt;
  }
  double fraction = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    double scale = 0.1;
    const std::size_t first = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      fraction += (text[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == first) return std::nullopt;
  }
  int offsetSeconds = 0;
  if (at < text.size() && text[at] == 'Z') {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const int sign = text[at] == '-' ? -1 : 1;
    ++at;
    int offsetHours = 0, offsetMinutes = 0;
    if (!readNumber(text, at, 2, offsetHours) || !expect(text, at, ':') ||
        !readNumber(text, at, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59) {
      return std::nullopt;
    }
    offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  // The offset tells how far local time is ahead of UTC, so it is subtracted: 12:00:00+02:00
  // becomes 10:00:00 UTC.
  const std::int64_t seconds =
      daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
  return instantFromUnixSeconds(static_cast<double>(seconds) + fraction);
}

std::optional<ReleaseManifest> ReleaseManifest::parse(std::string_view bytes) {
  const auto read = readJson(bytes);
  if (!read || !read->is_object()) return std::nullopt;
  const json& document = *read;
  const std::string* versionText = stringAt(document, "version");
  if (!versionText) return std::nullopt;
  const auto version = BuildVersion::parse(std::string_view(*versionText));
  if (!version) return std::nullopt;

  ReleaseManifest manifest;
  manifest.version = *version;
  const std::string* channel = stringAt(document, "channel");
  // A channel text other than the two known ones is replaced by the one the version implies, so
  // 1.4.0-beta.3 gives preview.
  manifest.channel = channel && (*channel == "preview" || *channel == "stable")
                         ? *channel
                         : std::string(version->updateChannel());
  if (const std::string* builtAt = stringAt(document, "built_at")) {
    manifest.builtAt = parseInternetDateTime(*builtAt);
  }

  // Both layouts are first brought into one list of keys and entries. The pointers refer into the
  // parsed document, which has to outlive the loop that reads them.
  std::vector<std::pair<std::string, const json*>> entries;
  const auto artifacts = document.find("artifacts");
  const auto files = document.find("files");
  // An array under "artifacts" wins even when it is empty; "files" is read only when there is no
  // such array.
  if (artifacts != document.end() && artifacts->is_array()) {
    for (const auto& element : *artifacts) {
      if (element.is_object()) entries.emplace_back(std::string(), &element);
    }
  } else if (files != document.end() && files->is_object()) {
    // The reader's objects keep their members sorted by key in byte order, which for UTF-8 is
    // the order of Unicode scalars.
    for (const auto& [key, value] : files->items()) {
      if (value.is_object()) entries.emplace_back(key, &value);
    }
  }
  for (const auto& [key, entry] : entries) {
    if (auto file = fileFrom(key, *entry)) manifest.files.push_back(std::move(*file));
  }
  return manifest;
}

}  // namespace qvn
