#include "qvnkit/checks/Redaction.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <string>
#include <unordered_set>

#include "qvnkit/checks/IcuText.h"
#include "qvnkit/checks/PiiPatterns.h"

namespace qvn {

namespace {
// "<CREDIT_CARD_", a number of up to nineteen digits and ">": room enough for a placeholder.
constexpr std::int32_t kLongestPlaceholder = 33;

bool selected(PiiType type, const std::optional<std::vector<PiiType>>& types) {
  if (!types) return true;
  for (const PiiType wanted : *types) {
    if (wanted == type) return true;
  }
  return false;
}

// The numbers of the placeholders of one kind that a text already holds, so that new ones never
// repeat one: the person may have typed or pasted a placeholder, which must not be taken for one
// of ours when the answer is restored.
class PresentNumbers {
 public:
  PresentNumbers(PiiType type, const icu::UnicodeString& text) {
    const std::string full = piiPlaceholder(type, 0);
    const icu::UnicodeString prefix = icu::UnicodeString::fromUTF8(full.substr(0, full.size() - 2));
    for (std::int32_t at = text.indexOf(prefix); at >= 0; at = text.indexOf(prefix, at + 1)) {
      std::int32_t position = at + prefix.length();
      const std::int32_t first = position;
      while (position < text.length() && text[position] >= u'0' && text[position] <= u'9') {
        ++position;
      }
      if (position == first || position >= text.length() || text[position] != u'>') continue;
      std::int32_t start = first;
      while (start + 1 < position && text[start] == u'0') ++start;  // "007" is 7
      const std::int32_t digits = position - start;
      if (digits <= kCountedDigits) {
        std::int64_t number = 0;
        for (std::int32_t i = start; i < position; ++i) number = number * 10 + (text[i] - u'0');
        next_ = std::max(next_, number);
      } else {
        std::string written;
        icu::UnicodeString(text, start, digits).toUTF8String(written);
        beyond_.insert(std::move(written));
      }
    }
  }

  // New numbers count on past the highest present one. Numbers too long to count with stay
  // out of the count (one typed placeholder of a thousand digits would make every new one as
  // long) and are only stepped over.
  std::int64_t take() {
    do {
      ++next_;
    } while (!beyond_.empty() && beyond_.contains(std::to_string(next_)));
    return next_;
  }

 private:
  // Counting on from 18 digits stays far below the end of the integer type whatever the number of
  // matches.
  static constexpr std::int32_t kCountedDigits = 18;

  std::int64_t next_ = 0;
  std::unordered_set<std::string> beyond_;
};

// The placeholders of every kind in the text, left to right: "<", a kind's stem, "_", digits, ">".
std::vector<icutext::Span> placeholderSpans(const icu::UnicodeString& text) {
  static const std::vector<icu::UnicodeString> openings = [] {
    std::vector<icu::UnicodeString> built;
    for (const PiiType type : kAllPiiTypes) {
      const std::string full = piiPlaceholder(type, 0);
      built.push_back(icu::UnicodeString::fromUTF8(full.substr(0, full.size() - 2)));
    }
    return built;
  }();
  std::vector<icutext::Span> spans;
  const std::int32_t length = text.length();
  for (std::int32_t at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
    for (const icu::UnicodeString& opening : openings) {
      if (text.compare(at, opening.length(), opening) != 0) continue;
      std::int32_t end = at + opening.length();
      const std::int32_t digits = end;
      while (end < length && text[end] >= u'0' && text[end] <= u'9') ++end;
      if (end > digits && end < length && text[end] == u'>') {
        spans.push_back({at, end + 1});
        at = end;
        break;
      }
    }
  }
  return spans;
}

// Runs the redaction over `text` in place; fills `mapping` when one is given.
// The texts of successive kinds alternate between `text` and `rebuilt`, so a long draft is not
// allocated and copied afresh for every kind that matched.
std::vector<PiiFinding> redactInPlace(icu::UnicodeString& text,
                                      const std::optional<std::vector<PiiType>>& types,
                                      std::map<std::string, std::string>* mapping,
                                      icu::UnicodeString& rebuilt) {
  std::vector<PiiFinding> findings;
  for (const PiiType type : kAllPiiTypes) {
    if (!selected(type, types)) continue;
    const auto matches = redactableMatches(type, text);
    if (matches.empty()) continue;
    rebuilt.remove();
    if (rebuilt.getBuffer(text.length() +
                          static_cast<std::int32_t>(matches.size()) * kLongestPlaceholder)) {
      rebuilt.releaseBuffer(0);
    }
    std::int32_t copied = 0;
    std::int64_t number = 0;
    PresentNumbers present(type, text);
    for (const auto& match : matches) {
      ++number;
      const std::string placeholder = piiPlaceholder(type, present.take());
      rebuilt.append(text, copied, match.start - copied);
      rebuilt.append(icu::UnicodeString::fromUTF8(placeholder));
      if (mapping) (*mapping)[placeholder] = icutext::toUtf8(text, match.start, match.end);
      copied = match.end;
    }
    rebuilt.append(text, copied, text.length() - copied);
    text.swap(rebuilt);
    findings.push_back({type, number});
  }
  return findings;
}
}  // namespace

std::vector<icutext::Span> redactableMatches(PiiType type, const icu::UnicodeString& text) {
  std::vector<icutext::Span> matches = findPiiMatches(type, text);
  if (matches.empty()) return matches;
  const std::vector<icutext::Span> placeholders = placeholderSpans(text);
  if (placeholders.empty()) return matches;
  // Both lists run left to right without overlaps of their own.
  std::size_t next = 0;
  std::erase_if(matches, [&](const icutext::Span& match) {
    while (next < placeholders.size() && placeholders[next].end <= match.start) ++next;
    return next < placeholders.size() && placeholders[next].start < match.end;
  });
  return matches;
}

std::string piiPlaceholder(PiiType type, std::int64_t number) {
  std::string placeholder = "<";
  for (const char c : toString(type)) {
    placeholder += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  placeholder += '_';
  placeholder += std::to_string(number);
  placeholder += '>';
  return placeholder;
}

Redaction redactPii(std::string_view text, const std::optional<std::vector<PiiType>>& types) {
  Redaction redaction;
  icu::UnicodeString current = icutext::fromUtf8(text);
  icu::UnicodeString rebuilt;
  redaction.findings = redactInPlace(current, types, &redaction.mapping, rebuilt);
  redaction.text = redaction.findings.empty() ? std::string(text) : icutext::toUtf8(current);
  return redaction;
}

std::vector<PiiFinding> findPii(std::string_view text) {
  // Checks run on every pause in typing; buffers kept per thread spare the allocator (and the
  // system, which is asked for and given back memory of a long draft each time) the churn.
  thread_local icu::UnicodeString current;
  thread_local icu::UnicodeString rebuilt;
  icutext::assignUtf8(current, text);
  return redactInPlace(current, std::nullopt, nullptr, rebuilt);
}

std::string restorePii(std::string_view text, const std::map<std::string, std::string>& mapping) {
  // One pass from left to right, so a restored text is never searched again for placeholders.
  std::string restored;
  restored.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    const std::string* longestKey = nullptr;
    const std::string* value = nullptr;
    for (const auto& [key, original] : mapping) {
      if (key.empty() || (longestKey && key.size() <= longestKey->size())) continue;
      if (text.compare(position, key.size(), key) == 0) {
        longestKey = &key;
        value = &original;
      }
    }
    if (longestKey) {
      restored += *value;
      position += longestKey->size();
    } else {
      restored += text[position];
      ++position;
    }
  }
  return restored;
}

}  // namespace qvn
