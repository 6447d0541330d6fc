#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include <optional>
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

// Reads inline markdown (emphasis, strong emphasis, inline code, links, backslash escapes) into
// rich text that keeps every line break and space; block marks (#, -, >, |) stay as written.
// None when the text cannot be read (it holds unpaired UTF-16 surrogates).
std::optional<QString> inlineMarkdownHtml(const QString& text);

// An answer drawn from its blocks: code in monospaced horizontally scrolling boxes, prose as
// wrapping selectable text.
class MarkdownText : public QWidget {
  Q_OBJECT
 public:
  explicit MarkdownText(const QString& text, QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  const std::vector<MarkdownBlock>& blocks() const { return blocks_; }
  // One widget per block, in order; the text label inside each (the code or the prose).
  const std::vector<QWidget*>& blockWidgets() const { return blockWidgets_; }
  const std::vector<QLabel*>& blockLabels() const { return blockLabels_; }

 private:
  QString text_;
  std::vector<MarkdownBlock> blocks_;
  std::vector<QWidget*> blockWidgets_;
  std::vector<QLabel*> blockLabels_;
};

}  // namespace qvn::app
