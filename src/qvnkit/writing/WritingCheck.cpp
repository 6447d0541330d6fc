// The rule engine: runs the rules in priority order over one text, keeping protected stretches
// untouched and letting an earlier finding win over any later one it overlaps.

#include <unicode/regex.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <unordered_map>
#include <utility>

#include "qvnkit/checks/PiiPatterns.h"
#include "qvnkit/writing/Writing.h"
#include "qvnkit/writing/WritingRules.h"
#include "qvnkit/writing/WritingText.h"

namespace qvn::Writing {

namespace {

struct Span {
  std::int32_t start;
  std::int32_t end;
};

// Stretches sorted by start, where each starts no earlier than the one before ends: their ends
// are sorted too, so the one stretch that can overlap a span is found by halving.
bool overlapsSorted(Span span, const std::vector<Span>& sorted) {
  const auto first =
      std::upper_bound(sorted.begin(), sorted.end(), span.start,
                       [](std::int32_t start, const Span& s) { return start < s.end; });
  return first != sorted.end() && first->start < span.end;
}

// The union of stretches that overlap, in that form.
std::vector<Span> merged(std::vector<Span> spans) {
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.start < b.start; });
  std::vector<Span> out;
  for (const Span& s : spans) {
    if (!out.empty() && s.start < out.back().end) {
      out.back().end = std::max(out.back().end, s.end);
    } else {
      out.push_back(s);
    }
  }
  return out;
}

// Code, addresses, e-mail, paths, mentions and file names: a finding there would "fix" text that
// is not prose.
std::vector<Span> protectedSpans(const icu::UnicodeString& text) {
  std::vector<Span> spans;
  for (const auto& p : rules::protectedPatterns()) {
    text::forEachMatch(p.pattern, text, p.starts,
                       [&](const icu::RegexMatcher&, std::int32_t start, std::int32_t end) {
                         spans.push_back({start, end});
                       });
  }
  return spans;
}

class Run {
 public:
  explicit Run(std::string_view utf8)
      : text_(text::fromUtf8(utf8)), protected_(merged(protectedSpans(text_))) {}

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
          if (words <= limit || overlapsSorted({start, end}, protected_)) return;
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
    if (overlapsSorted(span, protected_) || overlapsAccepted(span)) return;
    acceptedSpans_.emplace(span.start, span.end);
    accepted_.push_back(std::move(finding));
  }

  // Accepted findings never overlap one another, so only the nearest on each side can overlap.
  bool overlapsAccepted(Span span) const {
    const auto after = acceptedSpans_.upper_bound(span.start);
    if (after != acceptedSpans_.end() && after->first < span.end) return true;
    return after != acceptedSpans_.begin() && std::prev(after)->second > span.start;
  }

  // The line holding `position` (only line feeds separate lines) reads as code or a list item.
  // Several matches share a line, so each line is judged once per call, and its bounds are kept
  // for the matches after it: a long line is not searched back to its start from each of them.
  bool codeLine(std::int32_t position) {
    if (position < lineStart_ || position > lineEnd_) {
      lineStart_ = position > 0 ? text_.lastIndexOf(u'\n', 0, position) + 1 : 0;
      lineEnd_ = text_.indexOf(u'\n', position, text_.length() - position);
      if (lineEnd_ < 0) lineEnd_ = text_.length();
    }
    if (const auto it = codeLines_.find(lineStart_); it != codeLines_.end()) return it->second;
    const bool code = rules::codeLine(icu::UnicodeString(text_, lineStart_, lineEnd_ - lineStart_));
    codeLines_.emplace(lineStart_, code);
    return code;
  }

  const icu::UnicodeString text_;
  std::vector<Span> protected_;                         // merged
  std::map<std::int32_t, std::int32_t> acceptedSpans_;  // start → end
  std::vector<WritingFinding> accepted_;
  std::unordered_map<std::int32_t, bool> codeLines_;
  std::int32_t lineStart_ = -1;  // the line codeLine() looked at last, its line feed included
  std::int32_t lineEnd_ = -2;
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

std::vector<WritingFinding> outsideProtected(std::string_view text,
                                             std::vector<WritingFinding> findings) {
  if (findings.empty()) return findings;
  const icu::UnicodeString unicode = text::fromUtf8(text);
  std::vector<Span> spans = protectedSpans(unicode);
  // Secrets and personal data: only a redaction writes there.
  for (const PiiType type : kAllPiiTypes) {
    for (const icutext::Span match : findPiiMatches(type, unicode)) {
      spans.push_back(
          {static_cast<std::int32_t>(match.start), static_cast<std::int32_t>(match.end)});
    }
  }
  spans = merged(std::move(spans));
  std::erase_if(findings, [&](const WritingFinding& f) {
    // Offsets beyond any text an editor holds overlap nothing and are dropped all the same.
    if (f.start < 0 || f.end < f.start || f.end > unicode.length()) return true;
    return overlapsSorted({static_cast<std::int32_t>(f.start), static_cast<std::int32_t>(f.end)},
                          spans);
  });
  return findings;
}

}  // namespace qvn::Writing
