#pragma once

#include "desktop/AccessBackend.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace qvn::desktop {

// Where two texts differ: the span of `before` that was replaced and the span of `after` that
// replaced it (empty for a pure insertion or deletion), found from the common start and end.
std::pair<TextSpan, TextSpan> changedSpans(const QString& before, const QString& after);

// The same, with a pure insertion or deletion placed, among the places that give the same text,
// at the one nearest the first found that lies inside none of `keep` (typing "t" before "the"
// is an insertion before the word, not inside it).
std::pair<TextSpan, TextSpan> changedSpans(const QString& before, const QString& after,
                                           const std::vector<TextSpan>& keep);

// Where an offset of the text before a replacement of [start, end) by `written` units lies after
// it: inside the replaced range, at its end.
std::int64_t movedBy(std::int64_t offset, std::int64_t start, std::int64_t end,
                     std::int64_t written);

// The parts of a field's text the person changed since it was focused, followed from read to
// read: a span moves with the changes before it and grows over the changes it touches.
class TypedSpans {
 public:
  // Follows the text to `text`; with `typed` the change counts as the person's. The first text
  // followed is what was there, not what the person typed.
  void follow(const QString& text, bool typed);
  void reset();
  const std::vector<TextSpan>& spans() const { return spans_; }
  // The text followed last; none before the first.
  const std::optional<QString>& base() const { return base_; }

 private:
  std::vector<TextSpan> spans_;
  std::optional<QString> base_;
};

}  // namespace qvn::desktop
