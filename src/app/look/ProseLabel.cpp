#include "app/look/ProseLabel.h"

#include "app/look/GlassSurface.h"

#include <QEvent>
#include <QResizeEvent>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace qvn::app {
namespace {

// Whether a character reads right to left, which makes a paragraph's direction and its lines
// depend on the whole of it.
bool readsRightToLeft(QChar c) {
  switch (c.direction()) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
    case QChar::DirFSI:
      return true;
    default:
      return false;
  }
}

}  // namespace

void ProseLabel::showMarkdown(const QString& body) {
  const qsizetype kept = keptOf(body);
  body_ = body;
  hasBody_ = true;
  if (!growing_ || kept < finalSource_) restart();
  if (brackets_.scanned > kept) brackets_ = {};
  grow();
}

int ProseLabel::heightForWidth(int width) const {
  for (const auto& [w, h] : heights_) {
    if (w == width) return h;
  }
  const int height = drawable() ? drawnHeightFor(width) : QLabel::heightForWidth(width);
  heights_[next_] = {width, height};
  next_ = (next_ + 1) % heights_.size();
  return height;
}

QSize ProseLabel::sizeHint() const {
  const int w = width() > 0 ? width() : fontMetrics().averageCharWidth() * 80;
  return {w, heightForWidth(w)};
}

QSize ProseLabel::minimumSizeHint() const {
  const QMargins margins = contentsMargins();
  return {margins.left() + margins.right(),
          fontMetrics().height() + margins.top() + margins.bottom()};
}

int ProseLabel::naturalWidth() const {
  const QMargins margins = contentsMargins();
  const int around = 2 * margin() + margins.left() + margins.right();
  auto document = newDocument(-1);
  if (textFormat() == Qt::PlainText) {
    document->setPlainText(text());
  } else {
    document->setHtml(text());
  }
  return static_cast<int>(std::ceil(document->idealWidth())) + around;
}

void ProseLabel::restart() {
  finalHtml_.clear();
  finalLinks_ = false;
  rightToLeft_ = false;
  brackets_ = {};
  StreamedLabel::restart();
}

bool ProseLabel::mayFinish() const {
  return !rightToLeft_ && live_->textWidth() > 0 &&
         (finished_.empty() || live_->textWidth() == finishedWidth_);
}

bool ProseLabel::leavesPaintToLabel() const {
  return style()->inherits("QStyleSheetStyle");
}

void ProseLabel::prepareToPaint(int width) {
  if (!finished_.empty() && width != finishedWidth_) {
    // Its lines break elsewhere at another width: laid out whole again, then finished anew.
    restart();
    grow();
  }
  layOutAt(width);
}

void ProseLabel::changeEvent(QEvent* event) {
  // Links take their colour from the palette when read: a new palette reads the body again.
  if (event->type() == QEvent::PaletteChange && hasBody_) {
    restart();
    grow();
  }
  StreamedLabel::changeEvent(event);
}

QString ProseLabel::linkStyle() const {
  return QStringLiteral("<style>a { color: %1; }</style>").arg(glassLinkText(palette()).name());
}

void ProseLabel::showPlain(const QString& text) {
  restart();
  if (textFormat() == Qt::PlainText && this->text() == text) return;
  forget();
  setTextFormat(Qt::PlainText);
  setText(text);
}

void ProseLabel::grow() {
  // Text already read was whole; only the end can hold a surrogate still waiting for its pair.
  if (hasUnpairedSurrogate(QStringView(body_).mid(std::max<qsizetype>(finalSource_ - 1, 0))) ||
      (!growing_ && hasUnpairedSurrogate(body_))) {
    showPlain(body_);
    return;
  }
  if (live_ == nullptr) {
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    live_ = newDocument(box.width());
  }
  GrowingRead cut{finalSource_, 0, false};
  const QString read = readGrowingInlineMarkdown(body_, finalSource_, cut, brackets_);
  const QString settled = read.left(cut.safeOut);
  const QString tail = read.mid(cut.safeOut);
  const QLatin1String anchor("<a href=");
  finalLinks_ = finalLinks_ || settled.contains(anchor);
  const bool links = finalLinks_ || tail.contains(anchor);
  for (qsizetype i = finalSource_; i < cut.safe && !rightToLeft_; ++i) {
    rightToLeft_ = readsRightToLeft(body_.at(i));
  }

  // The label's own text is always the rich text of the whole body.
  forget();
  setTextFormat(Qt::RichText);
  setText((links ? linkStyle() : QString()) + proseHtml(finalHtml_ + settled + tail));

  // One edit: the document lays out the blocks it changed once, at the width it has; its page size
  // is left alone, since any change of it lays the whole document out again. Blocks keep their
  // shaped glyphs, so a paint costs no shaping of the text again.
  QTextCursor cursor(live_.get());
  cursor.beginEditBlock();
  cursor.setPosition(liveFinal_);
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  const int changedFrom = liveFinal_;
  const bool started = finalSource_ > 0;
  putRichText(cursor, settled, started, false);
  liveFinal_ = cursor.position();
  putRichText(cursor, tail, started || !settled.isEmpty(), true);
  cursor.endEditBlock();
  for (QTextBlock block = live_->findBlock(changedFrom); block.isValid(); block = block.next()) {
    block.layout()->setCacheEnabled(true);
  }

  finalHtml_ += settled;
  finalSource_ = cut.safe;
  growing_ = true;
  finish();
}

// The rich text reader drops a line break at the start and at the end of what it reads; within the
// body those breaks are lines, so they are put as such. The body's own last break stays dropped, as
// when it is read whole.
void ProseLabel::putRichText(QTextCursor& cursor, const QString& html, bool started, bool last) {
  qsizetype breaks = 0;
  if (started) {
    while (breaks < html.size() && html.at(breaks) == QLatin1Char('\n')) ++breaks;
  }
  const QString rest = html.mid(breaks);
  if (last && rest.isEmpty() && breaks > 0) --breaks;
  for (qsizetype i = 0; i < breaks; ++i) cursor.insertBlock();
  if (rest.isEmpty()) return;
  cursor.insertFragment(QTextDocumentFragment::fromHtml(linkStyle() + proseHtml(rest)));
}

void ProseLabel::layOutAt(int width) const {
  if (live_->textWidth() != width) live_->setTextWidth(width);
}

int ProseLabel::drawnHeightFor(int width) const {
  if (minimumWidth() > 0) width = std::max(width, minimumWidth());
  const QMargins margins = contentsMargins();
  const int inner = std::max(width - 2 * margin() - margins.left() - margins.right(), 0);
  qreal height = 0;
  if (finished_.empty() || inner == finishedWidth_) {
    layOutAt(inner);
    height = finishedHeight_ + live_->size().height();
  } else {
    // Another width than the finished lines were laid out at: measured whole, once.
    const auto whole = newDocument(inner);
    whole->setHtml(text());
    height = whole->size().height();
  }
  const int text = static_cast<int>(std::ceil(height));
  return std::max(text + 2 * margin() + margins.top() + margins.bottom(), minimumHeight());
}

void ProseLabel::resizeEvent(QResizeEvent* event) {
  StreamedLabel::resizeEvent(event);
  if (event->size().width() != event->oldSize().width()) updateGeometry();
}

}  // namespace qvn::app
