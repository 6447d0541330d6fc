#include "qvnkit/checks/PiiPatterns.h"

#include <unicode/uniset.h>
#include <unicode/utf16.h>

#include <array>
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
// Every secret shape opens with one of a few texts. The secret pattern starts with a word
// boundary, which keeps the engine from skipping ahead to likely starts, so a text is first
// checked for an opening in one pass; without one the pattern cannot match.
bool opensSecret(std::u16string_view rest) {
  const auto opens = [&](std::u16string_view opening) { return rest.starts_with(opening); };
  switch (rest.front()) {
    case u's':
      return opens(u"sk-");
    case u'g':
      return rest.size() >= 4 && rest[1] == u'h' && rest[3] == u'_' &&
             std::u16string_view(u"pousr").find(rest[2]) != std::u16string_view::npos;
    case u'A':
      return opens(u"AKIA");
    case u'x':
      return opens(u"xox");
    case u'q':
      return opens(u"qvn_");
    case u'e':
      return opens(u"eyJ");
    default:
      return false;
  }
}

bool mayHoldSecret(const icu::UnicodeString& text) {
  const std::u16string_view view(text.getBuffer(), static_cast<std::size_t>(text.length()));
  for (std::size_t i = 0; i < view.size(); ++i) {
    if (opensSecret(view.substr(i))) return true;
  }
  return false;
}
}  // namespace

const icu::RegexPattern* piiPattern(PiiType type) {
  return compiledPattern(type);
}

std::vector<icutext::Span> findPiiMatches(PiiType type, const icu::UnicodeString& text) {
  if (type == PiiType::email) return findAddresses(text);
  if (type == PiiType::secret && !mayHoldSecret(text)) return {};
  return icutext::findAll(compiledPattern(type), text);
}

std::u16string_view piiPatternSource(PiiType type) {
  return kSources[indexOf(type)];
}

}  // namespace qvn
