/*
 * Splits an answer into prose and code bodies in one pass over its lines, with one flag that flips
 * at each fence.
 */
#include "app/markdown/MarkdownBlocks.h"

#include <QStringList>

namespace qvn::app {

bool isBlank(QStringView text) {
  for (const QChar c : text) {
    if (!c.isSpace()) return false;
  }
  return true;
}

bool isFenceLine(QStringView line) {
  return line.startsWith(u"```");
}

std::vector<MarkdownBlock> markdownBlocks(const QString& text) {
  std::vector<MarkdownBlock> blocks;
  QStringList collected;
  bool inCode = false;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    if (line.startsWith(QStringLiteral("```"))) {
      const QString body = collected.join(QLatin1Char('\n'));
      // The flag still describes the lines before this fence, so the push comes before the flip.
      // Two fences in a row give one empty code block.
      if (!isBlank(body) || inCode) blocks.push_back({inCode, body});
      inCode = !inCode;
      collected.clear();
      continue;
    }
    collected.push_back(line);
  }
  const QString rest = collected.join(QLatin1Char('\n'));
  if (!isBlank(rest)) blocks.push_back({inCode, rest});
  return blocks;
}

}  // namespace qvn::app
