// Writing findings into a text, joining the two checkers' findings, and telling code from prose.

#include <unicode/regex.h>

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "qvnkit/writing/Writing.h"
#include "qvnkit/writing/WritingText.h"

namespace qvn::Writing {

std::string apply(std::string_view text, const std::vector<WritingFinding>& findings) {
  std::vector<const WritingFinding*> fixes;
  for (const auto& f : findings) {
    if (f.replacement) fixes.push_back(&f);
  }
  if (fixes.empty()) return std::string(text);
  // From the end backwards, so the offsets of the findings still to come stay valid.
  std::stable_sort(
      fixes.begin(), fixes.end(),
      [](const WritingFinding* a, const WritingFinding* b) { return a->start > b->start; });
  icu::UnicodeString out = text::fromUtf8(text);
  std::int64_t limit = std::numeric_limits<std::int64_t>::max();
  for (const auto* f : fixes) {
    // A malformed span (negative, inverted) would otherwise corrupt the text or move the limit
    // past spans already written.
    if (f->start < 0 || f->start > f->end) continue;
    if (f->end > limit || f->end > out.length()) continue;
    limit = f->start;
    out.replace(static_cast<std::int32_t>(f->start), static_cast<std::int32_t>(f->end - f->start),
                text::fromUtf8(*f->replacement));
  }
  return text::toUtf8(out);
}

std::vector<WritingFinding> merge(const std::vector<WritingFinding>& rules,
                                  const std::vector<WritingFinding>& dictionary,
                                  const std::vector<std::string>& ignore) {
  std::unordered_set<std::string> accepted;
  for (const auto& word : ignore) accepted.insert(text::toUtf8(text::lower(text::fromUtf8(word))));
  const auto isAccepted = [&](const WritingFinding& f) {
    return !accepted.empty() &&
           accepted.count(text::toUtf8(text::lower(text::fromUtf8(f.original)))) > 0;
  };

  std::vector<WritingFinding> kept;
  for (const auto& f : dictionary) {
    if (!isAccepted(f)) kept.push_back(f);
  }
  std::vector<WritingFinding> out;
  for (const auto& f : rules) {
    if (isAccepted(f)) continue;
    // The spell checker's word already covers a capital at its start; one fix is enough.
    const bool coveredCapital =
        f.rule == "sentence_case" &&
        std::any_of(kept.begin(), kept.end(), [&](const WritingFinding& d) {
          return d.kind == WritingFinding::Kind::spelling && d.start <= f.start && d.end >= f.end;
        });
    if (!coveredCapital) out.push_back(f);
  }
  for (auto& d : kept) {
    const bool clash = std::any_of(out.begin(), out.end(), [&](const WritingFinding& f) {
      return d.start < f.end && f.start < d.end;
    });
    if (!clash) out.push_back(std::move(d));
  }
  std::stable_sort(out.begin(), out.end(), [](const WritingFinding& a, const WritingFinding& b) {
    return a.start < b.start;
  });
  return out;
}

FixResult fixAll(std::string_view text, const Options& options) {
  FixResult result{std::string(text), 0};
  for (int pass = 0; pass < 3; ++pass) {
    std::vector<WritingFinding> fixes = check(result.text, options);
    fixes.erase(std::remove_if(fixes.begin(), fixes.end(),
                               [](const WritingFinding& f) { return !f.replacement; }),
                fixes.end());
    if (fixes.empty()) break;
    result.fixes += static_cast<std::int64_t>(fixes.size());
    result.text = Writing::apply(result.text, fixes);
  }
  return result;
}

bool looksTechnical(std::string_view text) {
  static const text::Pattern marks(
      std::string_view(
          R"re([{}<>;=|\\]|=>|::|\$\{|\bfunction\b|\bconst\b|\bimport\b|\breturn\b)re"),
      0);
  const icu::UnicodeString t = text::fromUtf8(text);
  std::int64_t matches = 0;
  if (auto m = marks.matcher(t)) {
    while (m->find()) ++matches;
  }
  // Lines are pieces between line feeds, empty ones dropped; CR LF is one character and so no
  // line feed of its own.
  std::int64_t lines = 0;
  bool pieceHasText = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool split = text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
    if (split) {
      if (pieceHasText) ++lines;
      pieceHasText = false;
    } else {
      pieceHasText = true;
    }
  }
  if (pieceHasText) ++lines;
  return matches >= std::max<std::int64_t>(3, lines);
}

}  // namespace qvn::Writing
