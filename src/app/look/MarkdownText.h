#pragma once

#include "app/markdown/MarkdownBlocks.h"

#include <QLabel>
#include <QString>
#include <QWidget>

#include <vector>

namespace qvn::app {

// An answer laid out from its blocks, one under the other: code in monospaced horizontally
// scrolling boxes, prose as wrapping selectable text whose links open through the link policy.
//
// It grows while the answer streams at a cost per chunk that does not depend on how long the
// answer already is. The text is settled up to the last place nothing later can change (after a
// blank line outside code, before an opening fence line, after a closing one); the blocks before
// that place keep their widgets untouched, and new text reaches only the blocks after it. A block
// that keeps its kind keeps its widget too and is handed its new body, which it extends.
class MarkdownText : public QWidget {
  Q_OBJECT
 public:
  explicit MarkdownText(const QString& text = QString(), QWidget* parent = nullptr);

  // Adds text at the end; the blocks already settled keep their widgets.
  void append(const QString& more);
  // Shows this text: appended when it extends the current one, drawn anew otherwise.
  void setText(const QString& text);

  const QString& text() const { return text_; }
  // The width the text takes without wrapping: its longest line or code line.
  int naturalWidth() const;
  const std::vector<MarkdownBlock>& blocks() const { return blocks_; }
  // One widget per block, in order; the text label inside each (the code or the prose).
  const std::vector<QWidget*>& blockWidgets() const { return blockWidgets_; }
  const std::vector<QLabel*>& blockLabels() const { return blockLabels_; }
  // How many leading blocks no later text can change.
  std::size_t settledBlocks() const { return settledBlocks_; }

 private:
  void clearBlocks();
  // Cuts settled pieces off the growing end, then lays out what is left of it again.
  void settle();
  void addSettled(const QString& segment);
  void redrawTail();
  void putBlock(std::size_t index, const MarkdownBlock& block);
  void dropBlocksFrom(std::size_t index);

  QString text_;
  std::vector<MarkdownBlock> blocks_;
  std::vector<QWidget*> blockWidgets_;
  std::vector<QLabel*> blockLabels_;
  std::size_t settledBlocks_ = 0;
  qsizetype settledEnd_ = 0;  // where the growing end begins
  qsizetype lineStart_ = 0;   // the first line of the growing end not yet complete
  qsizetype searched_ = 0;    // how far that line was searched for its end
  qsizetype codeStart_ = 0;   // where the body of the open code block begins, while inCode_
  bool inCode_ = false;       // whether lineStart_ lies inside a fenced block
};

}  // namespace qvn::app
