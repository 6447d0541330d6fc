#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qvnkit/writing/WritingFinding.h"

// The local writing checks: pure functions over UTF-8 strings whose findings count positions in
// UTF-16 code units, as the editors we read and write do. Ill-formed UTF-8 reads as U+FFFD. Safe to
// call from any thread at once; the shared tables are built on first use and only read afterwards.
namespace qvn::Writing {

// The switches of one run of the rule engine.
struct Options {
  bool casual = false;             // run the chat-shorthand rule
  bool spelling = true;            // run the built-in misspelling rule
  std::int64_t longSentence = 40;  // report sentences of more words than this; 0 or less: never
};

struct FixResult {
  std::string text;
  std::int64_t fixes = 0;
  bool operator==(const FixResult&) const = default;
};

// Whether a word takes "an" rather than "a".
bool wantsAn(std::string_view word);
// The suggestion in the letter case of what was typed: ALL CAPS, Capitalised or unchanged.
std::string matchCase(std::string_view original, std::string_view suggestion);

// Every finding of the nineteen rules, ordered by start; none overlaps another or a protected
// stretch (code, addresses, paths, mentions, file names).
std::vector<WritingFinding> check(std::string_view text, const Options& options);

// Writes the replacements into the text, from its end towards its start so that the offsets stay
// valid. Findings whose span is malformed, outside the text or overlapping one already written are
// left out.
std::string apply(std::string_view text, const std::vector<WritingFinding>& findings);
// The rule findings and the spell checker's findings as one list ordered by start: accepted words
// dropped, rule findings winning over overlapping dictionary findings.
std::vector<WritingFinding> merge(const std::vector<WritingFinding>& rules,
                                  const std::vector<WritingFinding>& dictionary,
                                  const std::vector<std::string>& ignore);
// The findings that touch none of the text's protected stretches (code, web and e-mail addresses,
// paths, mentions, file names) and no match of a secret or personal-data kind, order kept: what
// the checks report there is not prose, and only a redaction may write into it.
std::vector<WritingFinding> outsideProtected(std::string_view text,
                                             std::vector<WritingFinding> findings);
// Checks and fixes in up to three passes; counts the fixes written.
FixResult fixAll(std::string_view text, const Options& options);
// Whether the text reads as code rather than prose.
bool looksTechnical(std::string_view text);

// The word tables of the rules, built once.
const std::map<std::string, std::string>& contractions();
const std::map<std::string, std::string>& misspellings();
const std::map<std::string, std::string>& casual();
const std::vector<std::string>& weekdays();
const std::vector<std::string>& months();

}  // namespace qvn::Writing
