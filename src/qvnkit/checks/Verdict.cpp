/*
 * Pairs the token estimate of a text with its findings, then answers from the findings alone, so
 * the text is not needed again.
 */
#include "qvnkit/checks/Verdict.h"

#include "qvnkit/checks/Redaction.h"
#include "qvnkit/checks/TokenEstimate.h"

namespace qvn {

Verdict Verdict::of(std::string_view text) {
  return {estimateTokens(text), findPii(text)};
}

std::optional<std::string> Verdict::sentence() const {
  // This return also keeps front() below from being called on an empty vector.
  if (findings.empty()) return std::nullopt;
  std::vector<std::string> phrases;
  phrases.reserve(findings.size());
  for (const auto& finding : findings) {
    if (finding.count == 1) {
      phrases.push_back(std::string(article(finding.type)) + " " +
                        std::string(label(finding.type)));
    } else {
      phrases.push_back(std::to_string(finding.count) + " " + std::string(plural(finding.type)));
    }
  }
  std::string list = phrases.front();
  // Only the last phrase is joined with "and": three read "a, b and c", two read "a and b".
  for (std::size_t i = 1; i < phrases.size(); ++i) {
    list += (i + 1 == phrases.size()) ? " and " : ", ";
    list += phrases[i];
  }
  return "Contains " + list;
}

bool Verdict::hasSecret() const {
  for (const auto& finding : findings) {
    if (finding.type == PiiType::secret) return true;
  }
  return false;
}

}  // namespace qvn
