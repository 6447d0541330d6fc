/*
 * Builds findings, derives their textual key and maps kinds to and from names. Parsing compares
 * the input with toString's answers, so the two directions agree.
 */
#include "qvnkit/writing/WritingFinding.h"

#include <utility>

namespace qvn {

WritingFinding::WritingFinding(std::string rule, Kind kind, std::int64_t start, std::int64_t end,
                               std::string original, std::optional<std::string> replacement,
                               std::vector<std::string> choices, std::string message)
    : rule(std::move(rule)),
      kind(kind),
      start(start),
      end(end),
      original(std::move(original)),
      replacement(std::move(replacement)),
      choices(std::move(choices)),
      message(std::move(message)) {
  // The parameters hide the members and have been moved from, so `this->` is needed to reach the
  // filled values.
  if (this->choices.empty() && this->replacement) this->choices.push_back(*this->replacement);
}

std::string WritingFinding::id() const {
  return rule + ":" + std::to_string(start) + ":" + std::to_string(end);
}

std::string_view toString(WritingFinding::Kind kind) {
  switch (kind) {
    case WritingFinding::Kind::spelling:
      return "spelling";
    case WritingFinding::Kind::grammar:
      return "grammar";
    case WritingFinding::Kind::style:
      return "style";
  }
  return "grammar";
}

std::optional<WritingFinding::Kind> writingKindFromString(std::string_view raw) {
  // A new kind has to join this list as well as the switch above, or its name would not parse.
  for (auto kind : {WritingFinding::Kind::spelling, WritingFinding::Kind::grammar,
                    WritingFinding::Kind::style}) {
    if (toString(kind) == raw) return kind;
  }
  return std::nullopt;
}

}  // namespace qvn
