#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <utility>
#include <vector>

namespace qvn::app::test {

// Each run of a label's text with the colour it is drawn in. Rich text is read the way the label
// reads it: a run with a colour of its own (a link's, or one a style gives) keeps it, the rest take
// the label's text colour.
inline std::vector<std::pair<QString, QColor>> proseRuns(const QLabel& label) {
  const QColor plain = label.palette().color(label.foregroundRole());
  if (label.textFormat() != Qt::RichText) return {{label.text(), plain}};
  QTextDocument document;
  document.setHtml(label.text());
  std::vector<std::pair<QString, QColor>> runs;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.text().trimmed().isEmpty()) continue;
      const QTextCharFormat format = fragment.charFormat();
      runs.emplace_back(fragment.text(), format.hasProperty(QTextFormat::ForegroundBrush)
                                             ? format.foreground().color()
                                             : plain);
    }
  }
  return runs;
}

}  // namespace qvn::app::test
