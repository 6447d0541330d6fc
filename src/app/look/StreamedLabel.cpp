#include "app/look/StreamedLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <algorithm>

namespace qvn::app {

void StreamedLabel::restart() {
  growing_ = false;
  finalSource_ = 0;
  finished_.clear();
  finishedHeight_ = 0;
  finishedWidth_ = -1;
  liveFinal_ = 0;
  liveStart_ = 0;
  live_.reset();
  lead_ = 0;
}

qsizetype StreamedLabel::keptOf(const QString& body) const {
  if (body.size() >= body_.size() && QStringView(body).left(body_.size()) == body_) {
    return body_.size();
  }
  const qsizetype most = std::min(body.size(), body_.size());
  qsizetype kept = 0;
  while (kept < most && body.at(kept) == body_.at(kept)) ++kept;
  return kept;
}

std::unique_ptr<QTextDocument> StreamedLabel::newDocument(qreal width) const {
  auto document = std::make_unique<QTextDocument>();
  document->setUndoRedoEnabled(false);
  document->setDefaultFont(font());
  document->setDocumentMargin(0);
  QTextOption option = document->defaultTextOption();
  option.setAlignment(alignment());
  option.setWrapMode(wordWrap() && wrapsLines() ? QTextOption::WordWrap : QTextOption::ManualWrap);
  document->setDefaultTextOption(option);
  document->setTextWidth(width);
  return document;
}

void StreamedLabel::finish() {
  if (liveFinal_ < kFinishAt || !mayFinish()) return;
  // The start of the line before the one the final text ends in: every line above it ends where
  // it does whatever follows.
  const QTextBlock end = live_->findBlock(liveFinal_);
  // Laid out up to that block, which the document otherwise does only when it is asked to.
  live_->documentLayout()->blockBoundingRect(end);
  QTextLayout* endLayout = end.layout();
  if (endLayout == nullptr || endLayout->lineCount() == 0) return;
  int cut = -1;
  int line = 0;
  for (; line < endLayout->lineCount(); ++line) {
    if (end.position() + endLayout->lineAt(line).textStart() > liveFinal_) break;
  }
  // `line` lines of this block start at or before the final end; the last of them may still move.
  if (line >= 2) {
    cut = end.position() + endLayout->lineAt(line - 2).textStart();
  } else if (end.previous().isValid()) {
    // The previous block ended; its lines are final, and so is its end.
    cut = end.position();
  }
  if (cut < kFinishAt / 2) return;
  const bool blockStart = live_->findBlock(cut).position() == cut;
  QTextCursor range(live_.get());
  range.setPosition(0);
  range.setPosition(blockStart ? cut - 1 : cut, QTextCursor::KeepAnchor);
  const QTextDocumentFragment lines(range);
  auto part = newDocument(live_->textWidth());
  const qreal width = part->textWidth();
  // Filled with no page (an empty one, which the document does not lay out on), then laid out
  // once at the width, with every block keeping its shaped glyphs for the paints to come.
  part->setPageSize(QSizeF(0, 0));
  QTextCursor(part.get()).insertFragment(lines);
  for (QTextBlock block = part->begin(); block.isValid(); block = block.next()) {
    block.layout()->setCacheEnabled(true);
  }
  part->setTextWidth(width);
  const QSizeF size = part->documentLayout()->documentSize();
  range.setPosition(0);
  range.setPosition(cut, QTextCursor::KeepAnchor);
  range.removeSelectedText();
  liveFinal_ -= cut;
  liveStart_ += cut;
  finishedWidth_ = width;
  finishedHeight_ += size.height();
  finished_.push_back({std::move(part), size.height(), size.width()});
}

bool StreamedLabel::drawable() const {
  return live_ != nullptr && layoutDirection() == Qt::LeftToRight && wordWrap() == wrapsLines();
}

void StreamedLabel::paintEvent(QPaintEvent* event) {
  // A selection and the keyboard's focus on a link are the label's own to draw.
  if (!drawable() || hasFocus() || hasSelectedText() || leavesPaintToLabel()) {
    QLabel::paintEvent(event);
    return;
  }
  // As the label draws its text: inside the margins, centred the way it aligns it, with the
  // label's text colour for the document's.
  QPainter painter(this);
  drawFrame(&painter);
  const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  prepareToPaint(box.width());
  const qreal height = finishedHeight_ + live_->documentLayout()->documentSize().height();
  qreal top = 0;
  if (alignment() & Qt::AlignVCenter) {
    top = std::max((box.height() - height) / 2, qreal(0));
  } else if (alignment() & Qt::AlignBottom) {
    top = std::max(box.height() - height, qreal(0));
  }
  const QRect area = QRectF(box.x(), box.y() + top, box.width(), box.height()).toAlignedRect();
  QStyleOption option;
  option.initFrom(this);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = option.palette;
  if (foregroundRole() != QPalette::Text && isEnabled()) {
    context.palette.setColor(QPalette::Text, context.palette.color(foregroundRole()));
  }
  painter.translate(area.topLeft());
  painter.setClipRect(area.translated(-area.x(), -area.y()));
  // Only the lines in the part to be painted are drawn: a long answer shows a window of them.
  const QRectF exposed = QRectF(event->rect()).translated(-area.topLeft());
  qreal y = 0;
  const auto draw = [&](QTextDocument& document, qreal x, qreal documentHeight,
                        qreal documentWidth) {
    const bool across =
        documentWidth < 0 ||
        (x + documentWidth + documentHeight >= exposed.left() && x <= exposed.right());
    if (y + documentHeight >= exposed.top() && y <= exposed.bottom() && across) {
      painter.save();
      painter.translate(x, y);
      context.clip = exposed.translated(-x, -y);
      document.documentLayout()->draw(&painter, context);
      painter.restore();
    }
  };
  for (const Finished& part : finished_) {
    // Text that wraps spans the label's width; lines kept as they are may lie outside the area.
    draw(*part.document, part.x, part.height, wrapsLines() ? -1 : part.width);
    if (!part.continues) y += part.height;
  }
  draw(*live_, lead_, live_->documentLayout()->documentSize().height(), -1);
}

void StreamedLabel::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::FontChange:
      forget();
      if (hasBody_ && live_ != nullptr) {
        restart();
        redrawBody();
      }
      break;
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
    case QEvent::LayoutDirectionChange:
      forget();
      break;
    default:
      break;
  }
  QLabel::changeEvent(event);
}

}  // namespace qvn::app
