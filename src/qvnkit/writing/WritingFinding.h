#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvn {

// One problem found in a text by a writing check. Offsets are UTF-16 code units of the text exactly
// as it was checked, half-open [start, end); they are meaningless for any other version of it.
struct WritingFinding {
  enum class Kind { spelling, grammar, style };

  // A span as (location, length), the shape the desktop's text interfaces take.
  struct Range {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const Range&) const = default;
  };

  std::string rule;
  Kind kind = Kind::grammar;
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::string original;
  std::optional<std::string> replacement;
  std::vector<std::string> choices;
  std::string message;

  WritingFinding() = default;
  // An empty `choices` offers the replacement alone (or nothing when there is none); a given list
  // is kept as it is, so a checker can offer alternatives without the replacement among them.
  WritingFinding(std::string rule, Kind kind, std::int64_t start, std::int64_t end,
                 std::string original, std::optional<std::string> replacement,
                 std::vector<std::string> choices, std::string message);

  // rule:start:end — the same for two findings of one rule over one span.
  std::string id() const;
  Range range() const { return {start, end - start}; }

  bool operator==(const WritingFinding&) const = default;
};

std::string_view toString(WritingFinding::Kind kind);
// Exact and case-sensitive: "Style" or "" give no kind.
std::optional<WritingFinding::Kind> writingKindFromString(std::string_view raw);

}  // namespace qvn
