#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace qvn::app {

// A piece of an answer: fenced code, or prose read as inline markdown.
struct MarkdownBlock {
  bool code = false;
  QString body;

  bool operator==(const MarkdownBlock&) const = default;
};

// Cuts a text at its fence lines (lines beginning with three backticks). Prose blocks that are
// blank are dropped; a code block closed by a fence stays even when empty; an unclosed fence makes
// the rest one code block. Bodies keep their lines exactly.
std::vector<MarkdownBlock> markdownBlocks(const QString& text);

// Whether a line opens or closes a fenced block.
bool isFenceLine(QStringView line);

// Whether the text holds nothing but white space.
bool isBlank(QStringView text);

}  // namespace qvn::app
