#include "app/look/MarkdownText.h"

#include "app/links/LinkPolicy.h"
#include "app/look/CodeBlock.h"
#include "app/look/FocusRing.h"
#include "app/look/ProseLabel.h"

#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace qvn::app {
namespace {

// A prose piece cut at a blank line ends with that line; the gap between pieces already stands
// for it.
QString withoutTrailingBlankLines(QString body) {
  while (true) {
    const qsizetype newline = body.lastIndexOf(QLatin1Char('\n'));
    if (newline < 0 || !isBlank(QStringView(body).mid(newline + 1))) return body;
    body.truncate(newline);
  }
}

// A prose block as an answer shows it: wrapping, selectable, reached by keyboard, its links opened
// only through the link policy.
QLabel* makeProse(QWidget* parent) {
  auto* prose = new ProseLabel(parent);
  prose->setWordWrap(true);
  prose->setTextInteractionFlags(Qt::TextBrowserInteraction);
  // The text is a focus stop (its links are reached from it); the ring shows where focus is.
  FocusRing::add(prose, 4);
  // Links are followed by hand: an answer is outside text and may name any scheme.
  prose->setOpenExternalLinks(false);
  QObject::connect(prose, &QLabel::linkActivated, prose,
                   [](const QString& link) { openLinkSafely(QUrl(link)); });
  prose->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  return prose;
}

void showProse(QLabel* prose, const QString& body) {
  static_cast<ProseLabel*>(prose)->showMarkdown(body);
}

}  // namespace

MarkdownText::MarkdownText(const QString& text, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  append(text);
}

void MarkdownText::setText(const QString& text) {
  if (text.size() >= text_.size() && QStringView(text).left(text_.size()) == text_) {
    append(text.mid(text_.size()));
    return;
  }
  clearBlocks();
  append(text);
}

void MarkdownText::append(const QString& more) {
  if (more.isEmpty() && !text_.isEmpty()) return;
  text_ += more;
  settle();
  redrawTail();
}

void MarkdownText::clearBlocks() {
  dropBlocksFrom(0);
  text_.clear();
  settledBlocks_ = 0;
  settledEnd_ = 0;
  lineStart_ = 0;
  searched_ = 0;
  codeStart_ = 0;
  inCode_ = false;
}

void MarkdownText::settle() {
  // Only complete lines decide anything; the scan resumes where the last one stopped, so each
  // character is read once.
  while (true) {
    const qsizetype newline = text_.indexOf(QLatin1Char('\n'), std::max(lineStart_, searched_));
    if (newline < 0) {
      // A line without end is searched once, not again from its start at every chunk.
      searched_ = text_.size();
      return;
    }
    const QStringView line = QStringView(text_).mid(lineStart_, newline - lineStart_);
    qsizetype cut = -1;
    if (isFenceLine(line)) {
      cut = inCode_ ? newline + 1 : lineStart_;
      inCode_ = !inCode_;
      if (inCode_) codeStart_ = newline + 1;
    } else if (!inCode_ && isBlank(line)) {
      cut = newline + 1;
    }
    lineStart_ = newline + 1;
    if (cut > settledEnd_) {
      addSettled(text_.mid(settledEnd_, cut - settledEnd_));
      settledEnd_ = cut;
    }
  }
}

void MarkdownText::addSettled(const QString& segment) {
  // The growing end's blocks are the only ones after the settled ones: the piece replaces them.
  for (MarkdownBlock block : markdownBlocks(segment)) {
    if (!block.code) block.body = withoutTrailingBlankLines(block.body);
    if (!block.code && isBlank(block.body)) continue;
    putBlock(settledBlocks_++, block);
  }
}

void MarkdownText::redrawTail() {
  if (inCode_ && !isFenceLine(QStringView(text_).mid(lineStart_))) {
    // The growing end is an open code block, its fence line complete and none after it: its body
    // is all that follows the fence, taken without cutting the text into lines at every chunk.
    // As when read by lines, a block of blanks alone is not shown until it closes.
    qsizetype ink = text_.size();
    while (ink > codeStart_ && text_.at(ink - 1).isSpace()) --ink;
    std::size_t index = settledBlocks_;
    if (ink > codeStart_) putBlock(index++, {true, text_.mid(codeStart_)});
    dropBlocksFrom(index);
    return;
  }
  std::size_t index = settledBlocks_;
  for (const MarkdownBlock& block : markdownBlocks(text_.mid(settledEnd_))) {
    putBlock(index++, block);
  }
  dropBlocksFrom(index);
}

void MarkdownText::putBlock(std::size_t index, const MarkdownBlock& block) {
  if (index < blocks_.size()) {
    if (blocks_[index] == block) return;
    if (blocks_[index].code == block.code) {
      // Same kind: the widget stays and only its text changes.
      blocks_[index] = block;
      if (block.code) {
        static_cast<CodeBlock*>(blockWidgets_[index])->setBody(block.body);
      } else {
        showProse(blockLabels_[index], block.body);
      }
      return;
    }
    dropBlocksFrom(index);
  }
  QWidget* widget = nullptr;
  QLabel* label = nullptr;
  if (block.code) {
    auto* box = new CodeBlock(block.body, this);
    widget = box;
    label = box->label();
  } else {
    label = makeProse(this);
    showProse(label, block.body);
    widget = label;
  }
  blocks_.push_back(block);
  blockWidgets_.push_back(widget);
  blockLabels_.push_back(label);
  static_cast<QVBoxLayout*>(layout())->addWidget(widget);
  // A child added to a widget already on screen stays hidden until shown.
  if (!isHidden()) widget->show();
}

int MarkdownText::naturalWidth() const {
  int widest = 0;
  for (std::size_t i = 0; i < blockLabels_.size(); ++i) {
    // A code box is its text's width, whose margins are the label's own.
    widest = std::max(widest, static_cast<const StreamedLabel*>(blockLabels_[i])->naturalWidth());
  }
  const QMargins margins = layout()->contentsMargins();
  return widest + margins.left() + margins.right();
}

void MarkdownText::dropBlocksFrom(std::size_t index) {
  while (blocks_.size() > index) {
    QWidget* widget = blockWidgets_.back();
    layout()->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
    blocks_.pop_back();
    blockWidgets_.pop_back();
    blockLabels_.pop_back();
  }
}

}  // namespace qvn::app
