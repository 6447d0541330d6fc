#pragma once

// Internal to the writing checks: the rule table that the engine runs in order.

#include <unicode/unistr.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qvnkit/writing/WritingFinding.h"
#include "qvnkit/writing/WritingText.h"

namespace qvn::Writing::rules {

// One string per capture group, the whole match first; a group that took no part is empty.
using Captures = std::vector<icu::UnicodeString>;

struct RuleResult {
  std::optional<std::string> replacement;
  std::string message;
};

enum class Gate { always, spelling, casual };

struct Rule {
  const char* id;
  WritingFinding::Kind kind;
  text::Pattern pattern;
  text::MatchStarts starts;
  Gate gate = Gate::always;
  // Skip matches on lines that read as code or as list and quote items.
  bool lineTest = false;
  std::function<std::optional<RuleResult>(const Captures&)> make;
};

// Stretches no finding may touch.
struct Protected {
  text::Pattern pattern;
  text::MatchStarts starts;
};
const std::vector<Protected>& protectedPatterns();

// Rules 1 to 18, in priority order; the long-sentence rule is the engine's own loop.
const std::vector<Rule>& table();
// Runs of text between sentence ends, for the long-sentence rule.
const text::Pattern& sentencePattern();
// Whether a line reads as code, or as a list or quote item.
bool codeLine(const icu::UnicodeString& line);

}  // namespace qvn::Writing::rules
