// The rule engine: runs the rules in priority order over one text, keeping protected stretches
// untouched and letting an earlier finding win over any later one it overlaps.

#include <unicode/regex.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "qvnkit/writing/Writing.h"
#include "qvnkit/writing/WritingRules.h"
#include "qvnkit/writing/WritingText.h"

namespace qvn::Writing {

namespace {

struct Span {
  std::int32_t start;
  std::int32_t end;
};

bool overlaps(Span span, const std::vector<Span>& spans) {
  return std::any_of(spans.begin(), spans.end(),
                     [&](const Span& s) { return span.start < s.end && s.start < span.end; });
}

class Run {
 public:
  explicit Run(std::string_view utf8) : text_(text::fromUtf8(utf8)) {
    // Code, addresses, e-mail, paths, mentions and file names: a finding there would "fix" text
    // that is not prose.
    for (const auto& p : rules::protectedPatterns()) {
      text::forEachMatch(p.pattern, text_, p.starts,
                         [&](const icu::RegexMatcher&, std::int32_t start, std::int32_t end) {
                           protected_.push_back({start, end});
                         });
    }
  }

  void runRule(const rules::Rule& rule) {
    text::forEachMatch(
        rule.pattern, text_, rule.starts,
        [&](const icu::RegexMatcher& m, std::int32_t start, std::int32_t end) {
          if (rule.lineTest && codeLine(start)) return;
          rules::Captures groups;
          groups.reserve(static_cast<std::size_t>(m.groupCount()) + 1);
          for (std::int32_t g = 0; g <= m.groupCount(); ++g) {
            UErrorCode status = U_ZERO_ERROR;
            const std::int32_t gs = m.start(g, status);
            const std::int32_t ge = m.end(g, status);
            groups.emplace_back(U_SUCCESS(status) && gs >= 0
                                    ? icu::UnicodeString(text_, gs, ge - gs)
                                    : icu::UnicodeString());
          }
          auto result = rule.make(groups);
          if (!result) return;
          add(WritingFinding(rule.id, rule.kind, start, end, text::toUtf8(groups[0]),
                             std::move(result->replacement), {}, std::move(result->message)));
        });
  }

  void runLongSentence(std::int64_t limit) {
    text::forEachMatch(
        rules::sentencePattern(), text_, {},
        [&](const icu::RegexMatcher&, std::int32_t start, std::int32_t end) {
          const std::int64_t words = text::wordCount(text_, start, end);
          if (words <= limit || overlaps({start, end}, protected_)) return;
          add(WritingFinding(
              "long_sentence", WritingFinding::Kind::style, start, end,
              text::toUtf8(icu::UnicodeString(text_, start, end - start)), std::nullopt, {},
              "A " + std::to_string(words) + "-word sentence: consider splitting it."));
        });
  }

  std::vector<WritingFinding> result() && {
    std::stable_sort(
        accepted_.begin(), accepted_.end(),
        [](const WritingFinding& a, const WritingFinding& b) { return a.start < b.start; });
    return std::move(accepted_);
  }

 private:
  // Strict on both sides: a finding that only meets a protected stretch or an earlier finding at
  // an end point is kept.
  void add(WritingFinding finding) {
    const Span span{static_cast<std::int32_t>(finding.start),
                    static_cast<std::int32_t>(finding.end)};
    if (overlaps(span, protected_) || overlaps(span, acceptedSpans_)) return;
    acceptedSpans_.push_back(span);
    accepted_.push_back(std::move(finding));
  }

  // The line holding `position` (only line feeds separate lines) reads as code or a list item.
  // Several matches share a line, so each line is judged once per call.
  bool codeLine(std::int32_t position) {
    const std::int32_t lineStart = position > 0 ? text_.lastIndexOf(u'\n', 0, position) + 1 : 0;
    if (const auto it = codeLines_.find(lineStart); it != codeLines_.end()) return it->second;
    std::int32_t lineEnd = text_.indexOf(u'\n', position, text_.length() - position);
    if (lineEnd < 0) lineEnd = text_.length();
    const bool code = rules::codeLine(icu::UnicodeString(text_, lineStart, lineEnd - lineStart));
    codeLines_.emplace(lineStart, code);
    return code;
  }

  const icu::UnicodeString text_;
  std::vector<Span> protected_;
  std::vector<Span> acceptedSpans_;
  std::vector<WritingFinding> accepted_;
  std::unordered_map<std::int32_t, bool> codeLines_;
};

}  // namespace

std::vector<WritingFinding> check(std::string_view text, const Options& options) {
  Run run(text);
  for (const auto& rule : rules::table()) {
    if (rule.gate == rules::Gate::spelling && !options.spelling) continue;
    if (rule.gate == rules::Gate::casual && !options.casual) continue;
    run.runRule(rule);
  }
  if (options.longSentence > 0) run.runLongSentence(options.longSentence);
  return std::move(run).result();
}

}  // namespace qvn::Writing
