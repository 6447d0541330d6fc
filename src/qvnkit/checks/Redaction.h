#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qvnkit/checks/IcuText.h"
#include "qvnkit/checks/PiiFinding.h"
#include "qvnkit/checks/PiiType.h"

namespace qvn {

// A text with its secrets and personal data swapped for numbered placeholders ("<EMAIL_1>").
struct Redaction {
  std::string text;
  std::map<std::string, std::string> mapping;  // placeholder → the text it replaced
  std::vector<PiiFinding> findings;            // in kind order, only kinds that matched

  bool operator==(const Redaction&) const = default;
};

// The placeholder of the n-th match of a kind: "<", the raw value upper-cased, "_", n, ">".
std::string piiPlaceholder(PiiType type, std::int64_t number);

// The matches of a kind that lie outside every placeholder the text already holds, of any kind,
// whether the person typed it or an earlier kind put it there: the digits of "<EMAIL_5551234567>"
// are no phone number. Left to right, in UTF-16 offsets.
std::vector<icutext::Span> redactableMatches(PiiType type, const icu::UnicodeString& text);

// Redacts the kinds in kind order, each over the text the earlier kinds left, so a later kind only
// ever sees an earlier kind's placeholder. No list means every kind; an empty list means none.
Redaction redactPii(std::string_view text,
                    const std::optional<std::vector<PiiType>>& types = std::nullopt);

// The findings a redaction of every kind would report.
std::vector<PiiFinding> findPii(std::string_view text);

// Puts the mapped texts back in place of their placeholders.
std::string restorePii(std::string_view text, const std::map<std::string, std::string>& mapping);

}  // namespace qvn
