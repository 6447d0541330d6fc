#include "app/look/CodeLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace qvn::app {

void CodeLabel::showCode(const QString& body) {
  qsizetype kept = keptOf(body);
  body_ = body;
  hasBody_ = true;
  forget();
  setText(body);
  if (kept <= uncut_) uncut_ = -1;
  if (!growing_ || kept < liveStart_) {
    restart();
    kept = 0;
  } else if (kept < scan_.at) {
    rewindScan(kept);
  }
  qsizetype rejoined = -1;
  scanCode(&rejoined);
  if (rejoined >= 0) {
    // The line's pieces would no longer line up: it is laid out whole from now on.
    const CodeScan read = scan_;
    restart();
    scan_ = read;
    uncut_ = rejoined;
    kept = 0;
  }
  const qsizetype oldStart = liveStart_;
  bool fresh = live_ == nullptr;
  if (lead_ > 0 && rowEnd_ >= 0) {
    // The row of pieces ends at its line break: the rest of its line is its last piece.
    addPiece(liveStart_, rowEnd_, false);
    liveStart_ = rowEnd_ + 1;
    fresh = true;
  }
  cutLongLine(fresh);

  // One edit: the document lays out the lines it changed once, at the width it has.
  if (fresh) {
    live_ = newDocument(-1);
    // Named, and kept among the label's children, so that what a chunk lays out can be seen.
    live_->setObjectName(QStringLiteral("live code"));
    live_->setParent(this);
  }
  QTextCursor cursor(live_.get());
  cursor.beginEditBlock();
  // A document kept holds body[oldStart, kept) and begins where the live text still does.
  const qsizetype keep = fresh ? liveStart_ : kept;
  if (!fresh) {
    cursor.setPosition(static_cast<int>(keep - oldStart));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
  const int changedFrom = fresh ? 0 : cursor.position();
  cursor.insertText(body.mid(keep));
  if (lead_ > 0 && live_->firstBlock().blockFormat().layoutDirection() != Qt::LeftToRight) {
    QTextBlockFormat format;
    format.setLayoutDirection(Qt::LeftToRight);
    cursor.setPosition(0);
    cursor.mergeBlockFormat(format);
  }
  cursor.endEditBlock();
  for (QTextBlock block = live_->findBlock(lead_ > 0 ? 0 : changedFrom); block.isValid();
       block = block.next()) {
    block.layout()->setCacheEnabled(true);
  }
  finalSource_ = scan_.line;
  liveFinal_ = static_cast<int>(std::max<qsizetype>(finalSource_ - liveStart_, 0));
  growing_ = true;
  finish();
}

int CodeLabel::heightForWidth(int) const {
  return sizeHint().height();
}

QSize CodeLabel::sizeHint() const {
  return codeSize();
}

QSize CodeLabel::minimumSizeHint() const {
  return codeSize();
}

int CodeLabel::naturalWidth() const {
  return codeSize().width();
}

void CodeLabel::redrawBody() {
  const QString body = body_;
  showCode(body);
}

void CodeLabel::restart() {
  rowEnd_ = -1;
  scan_ = {};
  StreamedLabel::restart();
}

// The label's own measure of code: every line at its natural width, inside the margins.
QSize CodeLabel::codeSize() const {
  if (live_ == nullptr) return QLabel::sizeHint();
  qreal width = lead_ + live_->size().width();
  for (const Finished& part : finished_) width = std::max(width, part.x + part.width);
  const QMargins margins = contentsMargins();
  const QSize text(static_cast<int>(std::ceil(width)),
                   static_cast<int>(std::ceil(finishedHeight_ + live_->size().height())));
  return (text + QSize(2 * margin() + margins.left() + margins.right(),
                       2 * margin() + margins.top() + margins.bottom()))
      .expandedTo(minimumSize());
}

// Reads the code added since the last read for the places its last line may be cut. Sets
// `rejoined` to the start of the line of pieces when what came would not line up across them.
void CodeLabel::scanCode(qsizetype* rejoined) {
  bool row = lead_ > 0 && rowEnd_ < 0;  // the text read still extends the row of pieces
  const QString& body = body_;
  qsizetype i = scan_.at;
  for (; i < body.size(); ++i) {
    const QChar c = body.at(i);
    const char16_t u = c.unicode();
    // The document begins a new block at each of these.
    if (u == u'\n' || u == u'\r' || u == QChar::ParagraphSeparator) {
      if (row) rowEnd_ = i;
      row = false;
      scan_ = CodeScan{};
      scan_.line = i + 1;
      continue;
    }
    // Tabs stop at the line's own measures, and a line separator starts a second line in the
    // same piece: neither can be drawn in a piece that does not begin the line.
    if (u == u'\t' || u == QChar::LineSeparator) {
      if (row && *rejoined < 0) *rejoined = scan_.line;
      if (u == u'\t') {
        scan_.lastTab = i;
      } else {
        scan_.stop = scan_.line;
      }
      continue;
    }
    char32_t point = u;
    if (c.isHighSurrogate()) {
      if (i + 1 >= body.size()) break;  // its pair comes with the next chunk
      if (body.at(i + 1).isLowSurrogate()) point = QChar::surrogateToUcs4(c, body.at(++i));
    }
    switch (QChar::direction(point)) {
      case QChar::DirL:
        if (scan_.left < 0) scan_.left = i;
        break;
      case QChar::DirR:
      case QChar::DirAL:
      case QChar::DirAN:
      case QChar::DirB:
      case QChar::DirS:
      case QChar::DirLRE:
      case QChar::DirLRO:
      case QChar::DirRLE:
      case QChar::DirRLO:
      case QChar::DirPDF:
      case QChar::DirLRI:
      case QChar::DirRLI:
      case QChar::DirFSI:
      case QChar::DirPDI:
        scan_.stop = std::min(scan_.stop, i);
        break;
      default:
        break;
    }
  }
  scan_.at = i;
}

// Forgets what was read of the code from `kept` on, which lies in the live document.
void CodeLabel::rewindScan(qsizetype kept) {
  if (lead_ > 0) {
    // The live document holds the rest of the line of pieces; what was read before it stays.
    if (scan_.stop >= kept) scan_.stop = kNowhere;
    if (scan_.left >= kept) scan_.left = -1;
    scan_.at = kept;
    return;
  }
  // The live document begins a line: read it again from there.
  scan_ = CodeScan{};
  scan_.at = liveStart_;
  scan_.line = liveStart_;
}

// Whether a line may be cut between body[at - 1] and body[at] with each side laid out alone as
// the whole line would be: no mark, joiner or surrogate pair split from its character, and a
// boundary between characters as a person sees them.
bool CodeLabel::cuttableAt(qsizetype at) const {
  const QChar before = body_.at(at - 1);
  const QChar after = body_.at(at);
  const auto lone = [](QChar c) {
    return c.isMark() || c.category() == QChar::Other_Format || c.isSurrogate();
  };
  if (lone(before) || lone(after)) return false;
  const qsizetype from = std::max(at - 8, qsizetype(0));
  const QStringView around = QStringView(body_).mid(from, std::min(at + 8, body_.size()) - from);
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, around.data(),
                                static_cast<int>(around.size()));
  graphemes.setPosition(static_cast<int>(at - from));
  return graphemes.isAtBoundary();
}

// Cuts the last line of the code into pieces of about a thousand characters while it is long
// enough, keeping its end in the live document. A cut is made only where both sides read left
// to right as in the whole line: the line so far holds a left-to-right letter and nothing that
// reads right to left or changes the direction, and no tab follows the cut.
void CodeLabel::cutLongLine(bool& fresh) {
  if (scan_.line == uncut_ || scan_.left < 0) return;
  qsizetype from = std::max(liveStart_, scan_.line);
  const qsizetype limit = std::min(scan_.stop, scan_.at - kKeepLive);
  if (limit - from <= kFinishAt) return;
  if (from > liveStart_) {
    // The lines above go first, whole.
    addPiece(liveStart_, from - 1, false);
    liveStart_ = from;
    fresh = true;
  }
  while (limit - from > kFinishAt) {
    const qsizetype lowest = std::max({from + kFinishAt / 2, scan_.left + 1, scan_.lastTab + 1});
    qsizetype cut = from + kFinishAt;
    while (cut >= lowest && !cuttableAt(cut)) --cut;
    if (cut < lowest) break;
    addPiece(from, cut, true);
    from = cut;
  }
  if (from != liveStart_) {
    liveStart_ = from;
    fresh = true;
  }
}

// Lays out body[begin, end) as a finished piece of code: the next piece of the row of pieces
// (`continues`), its last piece, or whole lines under what is above.
void CodeLabel::addPiece(qsizetype begin, qsizetype end, bool continues) {
  auto part = newDocument(-1);
  part->setPageSize(QSizeF(0, 0));
  QTextCursor cursor(part.get());
  const bool inRow = continues || lead_ > 0;
  if (inRow) {
    QTextBlockFormat format;
    format.setLayoutDirection(Qt::LeftToRight);
    cursor.setBlockFormat(format);
  }
  cursor.insertText(body_.mid(begin, end - begin));
  for (QTextBlock block = part->begin(); block.isValid(); block = block.next()) {
    block.layout()->setCacheEnabled(true);
  }
  part->setTextWidth(-1);
  const QSizeF size = part->documentLayout()->documentSize();
  qreal width = size.width();
  if (continues) {
    // Where the next piece begins: after the last character, trailing spaces included.
    const QTextLayout* layout = part->firstBlock().layout();
    if (layout != nullptr && layout->lineCount() > 0) {
      width = layout->lineAt(0).cursorToX(static_cast<int>(end - begin));
    }
  }
  Finished piece{std::move(part), size.height(), width, inRow ? lead_ : 0, continues};
  finished_.push_back(std::move(piece));
  if (continues) {
    lead_ += width;
  } else {
    finishedHeight_ += size.height();
    lead_ = 0;
    rowEnd_ = -1;
  }
}

}  // namespace qvn::app
