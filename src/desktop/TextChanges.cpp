/*
 * Finds the one span in which two texts differ and keeps a list of typed spans in step with such
 * changes. TypedSpans::follow compares each new text with its stored base through the two-argument
 * changedSpans, shifts or merges the spans, then stores the new text as the base. Offsets count
 * QString's UTF-16 units, and a span excludes its end.
 */
#include "desktop/TextChanges.h"

#include <algorithm>

namespace qvn::desktop {

std::pair<TextSpan, TextSpan> changedSpans(const QString& before, const QString& after) {
  const qsizetype shorter = std::min(before.size(), after.size());
  qsizetype head = 0;
  while (head < shorter && before[head] == after[head]) ++head;
  qsizetype tail = 0;
  // The tail stops where the head ended, so no unit is counted twice: from "aa" to "aaa" the head
  // takes 2 and the tail 0, giving [2, 2) and [2, 3).
  while (tail < shorter - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
    ++tail;
  }
  return {{head, before.size() - tail}, {head, after.size() - tail}};
}

std::pair<TextSpan, TextSpan> changedSpans(const QString& before, const QString& after,
                                           const std::vector<TextSpan>& keep) {
  auto found = changedSpans(before, after);
  auto& [was, now] = found;
  const bool insertion = was.start == was.end;
  const bool deletion = now.start == now.end;
  if (insertion == deletion) return found;
  const auto inside = [&](std::int64_t at) {
    return std::any_of(keep.begin(), keep.end(),
                       [&](const TextSpan& span) { return span.start < at && at < span.end; });
  };
  const auto strictlyInside = [&](std::int64_t from, std::int64_t to) {
    return inside(from) || inside(to) ||
           std::any_of(keep.begin(), keep.end(), [&](const TextSpan& span) {
             return from < span.start && span.end < to;
           });
  };
  if (!strictlyInside(was.start, was.end)) return found;
  // The changed piece `piece` may slide left while the unit before it equals its last unit.
  const QString& longer = insertion ? after : before;
  const std::int64_t length = insertion ? now.end - now.start : was.end - was.start;
  std::int64_t at = now.start;
  // From "the" to "tthe" the first result inserts at 1; the units at 0 and 1 are equal, so the
  // piece slides to 0, which is outside a kept [0, 3).
  while (at > 0 && longer[at - 1] == longer[at - 1 + length]) {
    --at;
    const TextSpan w = insertion ? TextSpan{at, at} : TextSpan{at, at + length};
    if (!strictlyInside(w.start, w.end)) {
      return {w, insertion ? TextSpan{at, at + length} : TextSpan{at, at}};
    }
  }
  return found;
}

std::int64_t movedBy(std::int64_t offset, std::int64_t start, std::int64_t end,
                     std::int64_t written) {
  // Replacing [4, 7) by 5 units moves offset 10 to 12 and offset 5 to 9.
  if (offset <= start) return offset;
  if (offset >= end) return offset + written - (end - start);
  return start + written;
}

void TypedSpans::reset() {
  spans_.clear();
  base_.reset();
}

void TypedSpans::follow(const QString& text, bool typed) {
  if (!base_) {
    base_ = text;
    spans_.clear();
    return;
  }
  if (*base_ == text) return;
  const auto [was, now] = changedSpans(*base_, text);
  const std::int64_t delta = now.end - was.end;
  std::vector<TextSpan> spans;
  // The changed part, the person's when typed; a span it overlaps grows over it.
  std::optional<TextSpan> joined;
  if (typed) joined = now;
  for (TextSpan span : spans_) {
    // A non-empty span that only touches the change stays separate, but an empty one, as a typed
    // deletion leaves, merges with text put in its place.
    if (span.end < was.start || (span.end == was.start && span.start < span.end)) {
      spans.push_back(span);
    } else if (span.start > was.end || (span.start == was.end && span.start < span.end)) {
      spans.push_back({span.start + delta, span.end + delta});
    } else {
      // Span [2, 6) with [4, 8) replaced by one unit has a delta of -3 and becomes [2, 5).
      const TextSpan grown{std::min(span.start, now.start), std::max(span.end + delta, now.end)};
      joined = joined ? TextSpan{std::min(joined->start, grown.start),
                                 std::max(joined->end, grown.end)}
                      : grown;
    }
  }
  if (joined) spans.push_back(*joined);
  std::sort(spans.begin(), spans.end(),
            [](const TextSpan& a, const TextSpan& b) { return a.start < b.start; });
  spans_ = std::move(spans);
  base_ = text;
}

}  // namespace qvn::desktop
