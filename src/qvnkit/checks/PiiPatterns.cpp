#include "qvnkit/checks/PiiPatterns.h"

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/utf16.h>

#include <array>
#include <cstring>
#include <memory>

#include "qvnkit/checks/IcuText.h"

namespace qvn {

namespace {
// Secrets are recognised by the public prefixes of widely used token formats: two model
// providers' secret keys, a code host's access tokens, a cloud provider's access-key ids, a team
// chat's tokens, our own workspace keys, and JSON Web Tokens (whose header always opens with
// the base64url form of `{"`).
constexpr std::u16string_view kSecret =
    uR"(\b(?:sk-[A-Za-z0-9_-]{20,}|sk-ant-[A-Za-z0-9_-]{20,}|gh[pousr]_[A-Za-z0-9]{30,})"
    uR"(|AKIA[0-9A-Z]{16}|xox[baprs]-[A-Za-z0-9-]{10,}|qvn_[A-Za-z0-9_-]{16,})"
    uR"(|eyJ[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,})\b)";

constexpr std::array<std::u16string_view, 8> kSources{
    kSecret,
    uR"([\w.+-]+@[\w-]+\.[\w.-]+)",
    uR"(\b(?:\d{4}[ -]?){3}\d{4}\b)",
    uR"(\b[A-Z]{2}\d{2}[A-Z0-9]{11,30}\b)",
    uR"(\b\d{3}-\d{2}-\d{4}\b)",
    uR"(\b\d{4}\s\d{4}\s\d{4}\b)",
    uR"(\+?\d[\d\s().-]{8,}\d)",
    uR"(\b(?:\d{1,3}\.){3}\d{1,3}\b)",
};

std::size_t indexOf(PiiType type) {
  return static_cast<std::size_t>(type);
}

using PatternTable = std::array<std::unique_ptr<icu::RegexPattern>, 8>;

const PatternTable& table() {
  static const PatternTable compiled = [] {
    PatternTable built;
    for (std::size_t i = 0; i < built.size(); ++i) built[i] = icutext::compilePattern(kSources[i]);
    return built;
  }();
  return compiled;
}

// The characters of an address's local part, `[\w.+-]`, with \w as the regular-expression engine
// defines it; nullptr should the set not build.
const icu::UnicodeSet* localPartCharacters() {
  static const std::unique_ptr<icu::UnicodeSet> characters = [] {
    UErrorCode status = U_ZERO_ERROR;
    auto set = std::make_unique<icu::UnicodeSet>(
        icu::UnicodeString(uR"([\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\u200c\u200d.+\-])"), status);
    if (U_FAILURE(status)) return std::unique_ptr<icu::UnicodeSet>();
    set->freeze();
    return set;
  }();
  return characters.get();
}

const icu::RegexPattern* compiledPattern(PiiType type) {
  return table()[indexOf(type)].get();
}

// The address pattern begins with a run of local-part characters, so searched position by
// position it rescans that run from every start: quadratic in a long word or a pasted blob. A
// match can only begin in a run that ends right at an "@", and then at the run's first free
// character (every later start has the same tail), so only those starts are tried, each anchored.
// The result is the same list of matches as a plain search.
std::vector<icutext::Span> findAddresses(const icu::UnicodeString& text) {
  std::vector<icutext::Span> spans;
  const icu::RegexPattern* pattern = compiledPattern(PiiType::email);
  if (pattern == nullptr) return spans;
  std::int32_t at = text.indexOf(u'@');
  if (at < 0) return spans;
  const icu::UnicodeSet* local = localPartCharacters();
  if (local == nullptr) return icutext::findAll(pattern, text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
  if (U_FAILURE(status)) return spans;
  const char16_t* units = text.getBuffer();
  std::int32_t searchFrom = 0;
  while (at >= 0) {
    std::int32_t start = at;
    while (start > searchFrom) {
      std::int32_t previous = start;
      UChar32 c;
      U16_PREV(units, searchFrom, previous, c);
      if (!local->contains(c)) break;
      start = previous;
    }
    if (start < at) {
      matcher->region(start, text.length(), status);
      const bool matched = U_SUCCESS(status) && matcher->lookingAt(status);
      if (U_FAILURE(status)) break;
      if (matched) {
        const std::int32_t end = matcher->end(status);
        if (U_FAILURE(status)) break;
        spans.push_back({start, end});
        searchFrom = end;
        at = text.indexOf(u'@', end);
        continue;
      }
    }
    at = text.indexOf(u'@', at + 1);
  }
  return spans;
}
// Every secret shape opens with one of a few texts, so a match can only begin where one of them
// does. What opens at `at`: nothing, a token of one of the fixed prefixes, or a JSON Web Token.
enum class Opening { none, token, webToken };

Opening openingAt(const char16_t* units, std::int32_t length, std::int32_t at) {
  const auto opensWith = [&](std::u16string_view opening) {
    return length - at >= static_cast<std::int32_t>(opening.size()) &&
           std::u16string_view(units + at, opening.size()) == opening;
  };
  switch (units[at]) {
    case u's':
      return opensWith(u"sk-") ? Opening::token : Opening::none;
    case u'g':
      return length - at >= 4 && units[at + 1] == u'h' && units[at + 3] == u'_' &&
                     std::u16string_view(u"pousr").find(units[at + 2]) != std::u16string_view::npos
                 ? Opening::token
                 : Opening::none;
    case u'A':
      return opensWith(u"AKIA") ? Opening::token : Opening::none;
    case u'x':
      return opensWith(u"xox") ? Opening::token : Opening::none;
    case u'q':
      return opensWith(u"qvn_") ? Opening::token : Opening::none;
    case u'e':
      return opensWith(u"eyJ") ? Opening::webToken : Opening::none;
    default:
      return Opening::none;
  }
}

bool isTokenCharacter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'_' || c == u'-';
}

// The secret pattern searched start by start, each start anchored, and only where a shape opens:
// the same matches as a plain search. A plain search is quadratic on a run like "-eyJ-eyJ-eyJ...":
// from every "eyJ" the web token's first part takes the rest of the run before it finds no "."
// after it. A web token's parts are runs of token characters each ended by the only character
// that can follow, so where they end is known before the engine is asked: an opening whose parts
// cannot end in "." is skipped, and the engine's answer for one first part is remembered for every
// other start inside it. Each part of the text is then read a bounded number of times.
std::vector<icutext::Span> findSecrets(const icu::UnicodeString& text) {
  std::vector<icutext::Span> spans;
  const icu::RegexPattern* pattern = compiledPattern(PiiType::secret);
  if (pattern == nullptr) return spans;
  const char16_t* units = text.getBuffer();
  const std::int32_t length = text.length();
  // The end of the run of token characters from `at` on; runs are asked for left to right, so
  // the last answer serves every later position inside the same run.
  std::int32_t runFrom = -1;
  std::int32_t runEnd = -1;
  const auto endOfRun = [&](std::int32_t at) {
    if (runFrom >= 0 && at >= runFrom && at <= runEnd) return runEnd;
    std::int32_t end = at;
    while (end < length && isTokenCharacter(units[end])) ++end;
    runFrom = at;
    runEnd = end;
    return end;
  };
  // A web token's part from `at`: its end when it is long enough and followed by `next` (or by
  // anything when `next` is 0), else -1.
  const auto part = [&](std::int32_t at, char16_t next) -> std::int32_t {
    if (at > length) return -1;
    const std::int32_t end = endOfRun(at);
    if (end - at < 10) return -1;
    if (next != 0 && (end >= length || units[end] != next)) return -1;
    return end;
  };
  std::int32_t failedFirstPart = -1;  // the end of a first part from which the engine found none

  std::unique_ptr<icu::RegexMatcher> matcher;
  std::int32_t at = 0;
  while (at < length) {
    const Opening opening = openingAt(units, length, at);
    if (opening == Opening::none) {
      ++at;
      continue;
    }
    std::int32_t firstPart = -1;
    if (opening == Opening::webToken) {
      firstPart = part(at + 3, u'.');
      const std::int32_t second = firstPart < 0 ? -1 : part(firstPart + 1, u'.');
      if (second < 0 || part(second + 1, 0) < 0 || firstPart == failedFirstPart) {
        ++at;
        continue;
      }
    }
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher) {
      matcher.reset(pattern->matcher(text, status));
      if (U_FAILURE(status)) return spans;
      // The leading word boundary must see the character before the start.
      matcher->useTransparentBounds(true);
    }
    matcher->region(at, length, status);
    const bool matched = U_SUCCESS(status) && matcher->lookingAt(status);
    if (U_FAILURE(status)) break;
    if (!matched) {
      // Past the start's own word boundary, every start inside the same first part meets the
      // same text; the boundary is only known here for a plain ASCII character before it.
      const bool boundary = at == 0 || (units[at - 1] < 0x80 && !isTokenCharacter(units[at - 1])) ||
                            units[at - 1] == u'-';
      if (opening == Opening::webToken && boundary) failedFirstPart = firstPart;
      ++at;
      continue;
    }
    const std::int32_t end = matcher->end(status);
    if (U_FAILURE(status)) break;
    spans.push_back({at, end});
    at = end;
  }
  return spans;
}
// The number shapes only ever match digits, white space, "(", ")", ".", "+" and "-"; an IBAN only
// capitals and digits. So each of their matches lies inside one run of such characters that holds a
// digit, and searching those runs alone (the word boundaries still see the text around them) finds
// exactly the matches of a search over the whole text, without trying every letter of the prose.
enum class RunKind { digitsAndPunctuation, capitalsAndDigits };

constexpr std::uint8_t kDigit = 1;
constexpr std::uint8_t kPunctuation = 2;  // white space, "(", ")", ".", "+", "-"
constexpr std::uint8_t kCapital = 4;

constexpr std::array<std::uint8_t, 128> kAsciiClasses = [] {
  std::array<std::uint8_t, 128> classes{};
  for (char c = '0'; c <= '9'; ++c) classes[static_cast<std::size_t>(c)] = kDigit;
  for (char c = 'A'; c <= 'Z'; ++c) classes[static_cast<std::size_t>(c)] = kCapital;
  for (const char c : {' ', '\t', '\n', '\v', '\f', '\r', '(', ')', '.', '+', '-'}) {
    classes[static_cast<std::size_t>(c)] = kPunctuation;
  }
  return classes;
}();

// The classes of a character beyond ASCII. White space is taken wider than the patterns' own on
// purpose: a larger run still holds every match.
std::uint8_t classesOf(UChar32 c) {
  if (u_isdigit(c)) return kDigit;
  if (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) || (U_GET_GC_MASK(c) & U_GC_Z_MASK) != 0) {
    return kPunctuation;
  }
  return 0;
}

// The first position from `at` on where a block of eight units holds a digit or a unit beyond
// ASCII (or where fewer than eight units remain).
std::int32_t skipPlainAscii(const char16_t* units, std::int32_t at, std::int32_t length) {
  using Lanes = std::uint16_t __attribute__((vector_size(16)));
  while (length - at >= 8) {
    Lanes lanes;
    std::memcpy(&lanes, units + at, sizeof lanes);
    const Lanes digitOrWide =
        static_cast<Lanes>((lanes - u'0') < 10) | static_cast<Lanes>(lanes >= 0x80);
    std::uint64_t halves[2];
    std::memcpy(halves, &digitOrWide, sizeof halves);
    if ((halves[0] | halves[1]) != 0) break;
    at += 8;
  }
  return at;
}

std::vector<icutext::Span> findInDigitRuns(const icu::RegexPattern* pattern,
                                           const icu::UnicodeString& text, RunKind kind) {
  std::vector<icutext::Span> spans;
  if (pattern == nullptr) return spans;
  const std::uint8_t wanted =
      kind == RunKind::capitalsAndDigits ? (kDigit | kCapital) : (kDigit | kPunctuation);
  const char16_t* units = text.getBuffer();
  const std::int32_t length = text.length();
  // The classes of the character at `at`, and its length in units.
  const auto classify = [&](std::int32_t at, std::int32_t& size) -> std::uint8_t {
    if (units[at] < 0x80) {
      size = 1;
      return kAsciiClasses[units[at]];
    }
    UChar32 c;
    std::int32_t next = at;
    U16_NEXT(units, next, length, c);
    size = next - at;
    return classesOf(c);
  };
  std::unique_ptr<icu::RegexMatcher> matcher;
  std::int32_t position = 0;
  while (position < length) {
    // Digits are rare in prose: look for the next one, then widen it to its whole run.
    std::int32_t digit = position;
    std::int32_t size = 1;
    while (digit < length) {
      // The common case first: ASCII that is no digit, eight units at a time.
      digit = skipPlainAscii(units, digit, length);
      while (digit < length && units[digit] < 0x80 &&
             static_cast<char16_t>(units[digit] - u'0') > 9) {
        ++digit;
      }
      if (digit >= length || units[digit] < 0x80) break;
      if (classify(digit, size) & kDigit) break;
      digit += size;
    }
    if (digit >= length) break;
    std::int32_t start = digit;
    while (start > position) {
      std::int32_t previous = start;
      UChar32 c;
      U16_PREV(units, position, previous, c);
      const std::uint8_t classes =
          c < 0x80 ? kAsciiClasses[static_cast<std::size_t>(c)] : classesOf(c);
      if ((classes & wanted) == 0) break;
      start = previous;
    }
    position = digit;
    while (position < length && (classify(position, size) & wanted) != 0) position += size;
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher) {
      matcher.reset(pattern->matcher(text, status));
      if (U_FAILURE(status)) return spans;
      matcher->useTransparentBounds(true);
      matcher->useAnchoringBounds(false);
    }
    matcher->region(start, position, status);
    while (U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status)) {
      const std::int32_t matchStart = matcher->start(status);
      const std::int32_t matchEnd = matcher->end(status);
      if (U_FAILURE(status)) break;
      spans.push_back({matchStart, matchEnd});
    }
  }
  return spans;
}
}  // namespace

const icu::RegexPattern* piiPattern(PiiType type) {
  return compiledPattern(type);
}

std::vector<icutext::Span> findPiiMatches(PiiType type, const icu::UnicodeString& text) {
  switch (type) {
    case PiiType::email:
      return findAddresses(text);
    case PiiType::secret:
      return findSecrets(text);
    case PiiType::iban:
      return findInDigitRuns(compiledPattern(type), text, RunKind::capitalsAndDigits);
    default:
      return findInDigitRuns(compiledPattern(type), text, RunKind::digitsAndPunctuation);
  }
}

std::u16string_view piiPatternSource(PiiType type) {
  return kSources[indexOf(type)];
}

}  // namespace qvn
