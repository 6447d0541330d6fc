#include "app/look/MarkdownText.h"

#include "app/look/Colors.h"
#include "app/look/FocusRing.h"
#include "app/look/GlassSurface.h"
#include "app/look/Typography.h"
#include "app/links/LinkPolicy.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

namespace qvn::app {
namespace {

bool isBlank(const QString& text) {
  for (const QChar c : text) {
    if (!c.isSpace()) return false;
  }
  return true;
}

bool hasUnpairedSurrogate(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate()) {
      if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate()) return true;
      ++i;
    } else if (c.isLowSurrogate()) {
      return true;
    }
  }
  return false;
}

bool isAsciiPunctuation(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x21 && u <= 0x2f) || (u >= 0x3a && u <= 0x40) || (u >= 0x5b && u <= 0x60) ||
         (u >= 0x7b && u <= 0x7e);
}

// One character as rich text, as QString::toHtmlEscaped() would give it, without a string each.
void appendEscaped(QString& out, QChar c) {
  switch (c.unicode()) {
    case u'<':
      out += QLatin1String("&lt;");
      break;
    case u'>':
      out += QLatin1String("&gt;");
      break;
    case u'&':
      out += QLatin1String("&amp;");
      break;
    case u'"':
      out += QLatin1String("&quot;");
      break;
    default:
      out += c;
  }
}

// Prose is read into rich text that keeps every line break and space.
const QString kProseOpen = QStringLiteral("<div style=\"white-space: pre-wrap;\">");
const QString kProseClose = QStringLiteral("</div>");

// Deepest nesting of links and emphasis that is read as such; marks deeper in stay literal text,
// so an answer of thousands of nested links cannot exhaust the stack.
constexpr int kDeepestInline = 16;

// Which ']' closes each '[' (brackets nest, a backslash hides the next character). It is read
// once up to the end of the text and then only over what was added, so a growing answer is not
// scanned again from its start at every chunk.
struct BracketTable {
  qsizetype scanned = 0;
  bool hidden = false;  // the character at `scanned` follows a backslash
  std::vector<qsizetype> opened;
  std::vector<qsizetype> closers;

  void extend(const QString& s) {
    closers.resize(static_cast<std::size_t>(s.size()), -1);
    for (; scanned < s.size(); ++scanned) {
      if (hidden) {
        hidden = false;
        continue;
      }
      const QChar c = s.at(scanned);
      if (c == QLatin1Char('\\')) {
        hidden = true;
      } else if (c == QLatin1Char('[')) {
        opened.push_back(scanned);
      } else if (c == QLatin1Char(']') && !opened.empty()) {
        closers[static_cast<std::size_t>(opened.back())] = scanned;
        opened.pop_back();
      }
    }
  }
};

// Where a read of a growing text may be cut: the output before `safe` (in the text) and
// `safeOut` (in the rich text) stays as it is whatever text is added later.
struct GrowingRead {
  qsizetype safe = 0;
  qsizetype safeOut = 0;
  bool pending = false;  // a mark met at the top level waits for text that may still come
};

// A small inline reader. Delimiters that find no partner stay as literal text, as in CommonMark.
// Every search for a partner is remembered or answered from a table made once, so a text full of
// unmatched marks costs time in proportion to its length.
class InlineReader {
 public:
  // `brackets`, when given, is kept by the caller across reads of the same growing text.
  explicit InlineReader(const QString& text, BracketTable* brackets = nullptr)
      : brackets_(brackets != nullptr ? brackets : &ownBrackets_), s_(text) {}

  // Reads [from, to). With `growing`, the read is of the whole rest of a text that may grow, and
  // reports how far its output is final: up to the last plain character (not a line break) read
  // at the top level before any mark whose meaning depends on what comes after the end.
  QString read(qsizetype from, qsizetype to, GrowingRead* growing = nullptr) const {
    QString out;
    qsizetype i = from;
    while (i < to) {
      if (growing == nullptr || growing->pending) {
        i = step(i, to, out, nullptr);
        continue;
      }
      tentative_ = false;
      bool plain = false;
      const qsizetype at = i;
      i = step(i, to, out, &plain);
      if (tentative_) {
        growing->pending = true;
      } else if (plain && s_.at(at) != QLatin1Char('\n')) {
        growing->safe = i;
        growing->safeOut = out.size();
      }
    }
    return out;
  }

 private:
  // Whether a decision met the end of the text, which more text could change.
  bool atEnd(qsizetype to) const { return to == s_.size(); }

  // One mark, or one plain character (`plain` set), read at `i`; returns where the next begins.
  qsizetype step(qsizetype i, qsizetype to, QString& out, bool* plain) const {
    const QChar c = s_.at(i);
    if (c == QLatin1Char('\\') && i + 1 < to && isAsciiPunctuation(s_.at(i + 1))) {
      appendEscaped(out, s_.at(i + 1));
      if (plain != nullptr) *plain = true;
      return i + 2;
    }
    if (c == QLatin1Char('\\') && i + 1 == to && atEnd(to)) tentative_ = true;
    if (c == QLatin1Char('`')) {
      if (auto next = codeSpan(i, to, out)) return *next;
      qsizetype run = i;
      while (run < to && s_.at(run) == QLatin1Char('`')) ++run;
      out += s_.mid(i, run - i);
      return run;
    }
    if (c == QLatin1Char('*') || c == QLatin1Char('_')) {
      if (auto next = emphasis(i, to, out)) return *next;
      qsizetype run = i;
      while (run < to && s_.at(run) == c) ++run;
      out += s_.mid(i, run - i);
      return run;
    }
    if (c == QLatin1Char('[')) {
      if (auto next = link(i, to, out)) return *next;
    }
    if (c == QLatin1Char('<')) {
      if (auto next = autolink(i, to, out)) return *next;
    }
    appendEscaped(out, c);
    if (plain != nullptr) *plain = true;
    return i + 1;
  }

  // Counts one more level of nesting while alive.
  struct Deeper {
    explicit Deeper(int& depth) : depth_(depth) { ++depth_; }
    ~Deeper() { --depth_; }
    Deeper(const Deeper&) = delete;
    Deeper& operator=(const Deeper&) = delete;
    int& depth_;
  };

  // The first `c` (')', '>', '\n' or ' ') at or after `from`, or -1; answered from the last search
  // for it when that covers `from`, so that many unmatched marks do not each scan the rest.
  qsizetype nextOf(char c, qsizetype from) const {
    Found& last = found_[c == ')' ? 0 : c == '>' ? 1 : c == '\n' ? 2 : 3];
    if (last.from >= 0 && last.from <= from && (last.at < 0 || last.at >= from)) return last.at;
    last = {from, s_.indexOf(QLatin1Char(c), from)};
    return last.at;
  }

  // The ']' that closes the '[' at `open`, or -1.
  qsizetype closerOf(qsizetype open) const {
    if (brackets_->scanned < s_.size()) brackets_->extend(s_);
    return brackets_->closers[static_cast<std::size_t>(open)];
  }

  std::optional<qsizetype> codeSpan(qsizetype i, qsizetype to, QString& out) const {
    qsizetype open = i;
    while (open < to && s_.at(open) == QLatin1Char('`')) ++open;
    const qsizetype width = open - i;
    // As for emphasis: a failed search for this width up to the same end fails from later too.
    Miss& miss = codeMisses_[width];
    if (atEnd(to)) tentative_ = true;  // unless a closing run ends before the end
    if (miss.to == to && miss.from <= open) return std::nullopt;
    for (qsizetype j = open; j < to;) {
      if (s_.at(j) != QLatin1Char('`')) {
        ++j;
        continue;
      }
      qsizetype run = j;
      while (run < to && s_.at(run) == QLatin1Char('`')) ++run;
      if (run - j == width) {
        out += QStringLiteral("<code>") + s_.mid(open, j - open).toHtmlEscaped() +
               QStringLiteral("</code>");
        // A closing run at the very end may still grow into a longer one.
        tentative_ = run == to && atEnd(to);
        return run;
      }
      j = run;
    }
    miss = {open, to};
    return std::nullopt;
  }

  std::optional<qsizetype> emphasis(qsizetype i, qsizetype to, QString& out) const {
    const QChar mark = s_.at(i);
    qsizetype run = i;
    while (run < to && s_.at(run) == mark) ++run;
    const qsizetype width = std::min<qsizetype>(run - i, 2);
    const qsizetype inner = i + width;
    if (inner >= to) {
      tentative_ = atEnd(to);
      return std::nullopt;
    }
    if (s_.at(inner).isSpace() || depth_ >= kDeepestInline) return std::nullopt;
    // An underscore inside a word (snake_case) is no emphasis.
    if (mark == QLatin1Char('_') && i > 0 && s_.at(i - 1).isLetterOrNumber()) return std::nullopt;
    // A search for this closer that already failed from an earlier place up to the same end
    // fails from here too: every candidate it could find was among the earlier one's.
    Miss& miss = misses_[mark == QLatin1Char('*') ? 0 : 1][width - 1];
    if (miss.to == to && miss.from <= inner) {
      tentative_ = atEnd(to);
      return std::nullopt;
    }
    for (qsizetype j = inner + 1; j + width <= to; ++j) {
      if (s_.at(j) != mark || (width == 2 && s_.at(j + 1) != mark) || s_.at(j - 1).isSpace()) {
        continue;
      }
      if (j + width < to && s_.at(j + width) == mark) continue;  // part of a longer run
      if (mark == QLatin1Char('_') && j + width < to && s_.at(j + width).isLetterOrNumber()) {
        continue;
      }
      const char* tag = width == 2 ? "b" : "i";
      const Deeper deeper(depth_);
      out += QStringLiteral("<%1>").arg(QLatin1String(tag)) + read(inner, j) +
             QStringLiteral("</%1>").arg(QLatin1String(tag));
      // A closer at the very end may be the start of a longer run, or of a word.
      tentative_ = j + width == to && atEnd(to);
      return j + width;
    }
    miss = {inner, to};
    tentative_ = atEnd(to);
    return std::nullopt;
  }

  std::optional<qsizetype> link(qsizetype i, qsizetype to, QString& out) const {
    if (depth_ >= kDeepestInline) return std::nullopt;
    const qsizetype close = closerOf(i);
    if (close < 0 || close + 1 >= to) {
      tentative_ = atEnd(to);
      return std::nullopt;
    }
    if (s_.at(close + 1) != QLatin1Char('(')) return std::nullopt;
    const qsizetype end = nextOf(')', close + 2);
    if (end < 0 || end >= to) {
      tentative_ = atEnd(to);
      return std::nullopt;
    }
    // Every test below looks only near the ends of the target, and nothing is copied before the
    // link is taken: a refused target far away must not cost its length for every '[' before it.
    const qsizetype newline = nextOf('\n', close + 2);
    if (newline >= 0 && newline < end) return std::nullopt;
    QStringView target = QStringView(s_).mid(close + 2, end - close - 2).trimmed();
    const qsizetype space = target.indexOf(QLatin1Char(' '));
    if (space >= 0) {
      const QStringView title = target.mid(space).trimmed();
      if (!title.startsWith(QLatin1Char('"')) || !title.endsWith(QLatin1Char('"'))) {
        return std::nullopt;
      }
      target = target.left(space);
    }
    if (target.startsWith(QLatin1Char('<')) && target.endsWith(QLatin1Char('>'))) {
      target = target.mid(1, target.size() - 2);
    }
    const Deeper deeper(depth_);
    out += QStringLiteral("<a href=\"") + target.toString().toHtmlEscaped() +
           QStringLiteral("\">") + read(i + 1, close) + QStringLiteral("</a>");
    return end + 1;
  }

  std::optional<qsizetype> autolink(qsizetype i, qsizetype to, QString& out) const {
    const qsizetype end = nextOf('>', i + 1);
    if (end < 0 || end >= to) {
      tentative_ = atEnd(to);
      return std::nullopt;
    }
    // A scheme of two or more letters, digits, '+', '.' or '-', then ':'. The scan stops at the
    // first other character, so the scans of successive '<' never overlap.
    qsizetype colon = i + 1;
    while (colon < end) {
      const QChar c = s_.at(colon);
      if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('+') &&
          c != QLatin1Char('.') && c != QLatin1Char('-')) {
        break;
      }
      ++colon;
    }
    if (colon >= end || s_.at(colon) != QLatin1Char(':') || colon - (i + 1) < 2) {
      return std::nullopt;
    }
    const qsizetype space = nextOf(' ', colon);
    const qsizetype newline = nextOf('\n', colon);
    if ((space >= 0 && space < end) || (newline >= 0 && newline < end)) return std::nullopt;
    const QString inside = s_.mid(i + 1, end - i - 1);
    out += QStringLiteral("<a href=\"") + inside.toHtmlEscaped() + QStringLiteral("\">") +
           inside.toHtmlEscaped() + QStringLiteral("</a>");
    return end + 1;
  }

  // Where a closer search of each mark ('*', '_') and width (1, 2) last failed, and up to where.
  struct Miss {
    qsizetype from = -1;
    qsizetype to = -1;
  };
  mutable Miss misses_[2][2];
  mutable std::map<qsizetype, Miss> codeMisses_;  // by the width of the backtick run
  struct Found {
    qsizetype from = -1;
    qsizetype at = -1;
  };
  mutable std::array<Found, 4> found_;  // ')', '>', '\n', ' '
  mutable BracketTable ownBrackets_;
  BracketTable* brackets_;
  mutable int depth_ = 0;
  mutable bool tentative_ = false;
  const QString& s_;
};

}  // namespace

std::vector<MarkdownBlock> markdownBlocks(const QString& text) {
  std::vector<MarkdownBlock> blocks;
  QStringList collected;
  bool inCode = false;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    if (line.startsWith(QStringLiteral("```"))) {
      const QString body = collected.join(QLatin1Char('\n'));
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

std::optional<QString> inlineMarkdownHtml(const QString& text) {
  if (hasUnpairedSurrogate(text)) return std::nullopt;
  return kProseOpen + InlineReader(text).read(0, text.size()) + kProseClose;
}

namespace {

bool isFenceLine(QStringView line) {
  return line.startsWith(u"```");
}

// A prose piece cut at a blank line ends with that line; the gap between pieces already stands
// for it.
QString withoutTrailingBlankLines(QString body) {
  while (true) {
    const qsizetype newline = body.lastIndexOf(QLatin1Char('\n'));
    if (newline < 0 || !isBlank(body.mid(newline + 1))) return body;
    body.truncate(newline);
  }
}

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

// A wrapping label that remembers its measures until its text or look changes. Layouts ask a
// label for its height at a width many times per pass, and a rich-text label lays its whole text
// out again for every question: without the memory each streamed chunk would lay out every
// paragraph of the answer several times.
//
// A paragraph that grows while an answer streams is read, laid out and drawn only where it grew.
// Its rich text is final up to the last place no later text can change; what follows is read
// again at each chunk. Its lines are laid out in a live document, and lines that no later text can
// move (two lines before the final text ends) are handed to finished documents drawn one under
// the other, so a chunk lays out a few lines however long the paragraph is.
class ProseLabel : public QLabel {
 public:
  // Prose wraps at the label's width and is read as markdown; code keeps its lines as they are.
  enum class Kind { prose, code };

  explicit ProseLabel(Kind kind, QWidget* parent) : QLabel(parent), code_(kind == Kind::code) {}

  // Shows code as it is: its lines are final once a line break follows them. A line too long to
  // lay out again at every chunk is cut into pieces laid side by side, so a chunk lays out only
  // the line's last piece however long the line has grown.
  void showCode(const QString& body) {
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

  void showMarkdown(const QString& body) {
    const qsizetype kept = keptOf(body);
    body_ = body;
    hasBody_ = true;
    if (!growing_ || kept < finalSource_) restart();
    if (brackets_.scanned > kept) brackets_ = {};
    grow();
  }

  int heightForWidth(int width) const override {
    if (code_) return sizeHint().height();
    for (const auto& [w, h] : heights_) {
      if (w == width) return h;
    }
    const int height = drawable() ? drawnHeightFor(width) : QLabel::heightForWidth(width);
    heights_[next_] = {width, height};
    next_ = (next_ + 1) % heights_.size();
    return height;
  }

  // The column gives every block its width and asks for the height at it; the label's own idea of
  // a natural width (one more layout of the whole text, two for the minimum) is not needed. The
  // hint is the height at the width it has.
  QSize sizeHint() const override {
    if (code_) return codeSize();
    const int w = width() > 0 ? width() : fontMetrics().averageCharWidth() * 80;
    return {w, heightForWidth(w)};
  }

  // The width its text takes unwrapped: the longest line, inside the margins. One more layout of
  // the whole text, asked for only where a bubble fits itself to short text.
  int naturalWidth() const {
    const QMargins margins = contentsMargins();
    const int around = 2 * margin() + margins.left() + margins.right();
    if (code_) return codeSize().width();
    auto document = newDocument(-1);
    if (textFormat() == Qt::PlainText) {
      document->setPlainText(text());
    } else {
      document->setHtml(text());
    }
    return static_cast<int>(std::ceil(document->idealWidth())) + around;
  }

  QSize minimumSizeHint() const override {
    if (code_) return codeSize();
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // A selection and the keyboard's focus on a link are the label's own to draw, and so are the
    // colours a style sheet gives.
    // (The scroll area's sheet around code sets only its own background.)
    if (!drawable() || hasFocus() || hasSelectedText() ||
        (!code_ && style()->inherits("QStyleSheetStyle"))) {
      QLabel::paintEvent(event);
      return;
    }
    // As the label draws its text: inside the margins, centred the way it aligns it, with the
    // label's text colour for the document's.
    QPainter painter(this);
    drawFrame(&painter);
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (!code_ && !finished_.empty() && box.width() != finishedWidth_) {
      // Its lines break elsewhere at another width: laid out whole again, then finished anew.
      restart();
      grow();
    }
    if (!code_) layOutAt(box.width());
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
      draw(*part.document, part.x, part.height, code_ ? part.width : -1);
      if (!part.continues) y += part.height;
    }
    draw(*live_, lead_, live_->documentLayout()->documentSize().height(), -1);
  }

  void changeEvent(QEvent* event) override {
    switch (event->type()) {
      case QEvent::FontChange:
        forget();
        if (hasBody_ && live_ != nullptr) {
          restart();
          if (code_) {
            const QString body = body_;
            showCode(body);
          } else {
            grow();
          }
        }
        break;
      case QEvent::StyleChange:
      case QEvent::ContentsRectChange:
      case QEvent::LayoutDirectionChange:
        forget();
        break;
      case QEvent::PaletteChange:
        if (hasBody_ && !code_) {
          restart();
          grow();
        }
        break;
      default:
        break;
    }
    QLabel::changeEvent(event);
  }

 private:
  struct Finished {
    std::unique_ptr<QTextDocument> document;
    qreal height = 0;
    qreal width = 0;  // of its longest line, for code; for a piece of a long line, its advance
    qreal x = 0;      // where a piece of a long line begins
    bool continues = false;  // the next piece goes on the same line, to the right
  };

  // What has been read of the code for places to cut its last line.
  static constexpr qsizetype kNowhere = std::numeric_limits<qsizetype>::max();
  struct CodeScan {
    qsizetype at = 0;           // read up to here
    qsizetype line = 0;         // where the last line begins
    qsizetype left = -1;        // its first left-to-right letter
    qsizetype stop = kNowhere;  // its first character that reads right to left or sets a direction
    qsizetype lastTab = -1;     // its last tab
  };
  // The end of the code's last line stays in the live document, so that what comes next may
  // still join the characters before it.
  static constexpr qsizetype kKeepLive = 32;

  // A finished document holds about a thousand characters or more; a smaller live one is not cut.
  static constexpr qsizetype kFinishAt = 1000;

  void forget() { heights_.fill({-1, -1}); }

  // How much of the old body the new one keeps: the whole of it when the text only grew.
  qsizetype keptOf(const QString& body) const {
    if (body.size() >= body_.size() && QStringView(body).left(body_.size()) == body_) {
      return body_.size();
    }
    const qsizetype most = std::min(body.size(), body_.size());
    qsizetype kept = 0;
    while (kept < most && body.at(kept) == body_.at(kept)) ++kept;
    return kept;
  }

  // The label's own measure of code: every line at its natural width, inside the margins.
  QSize codeSize() const {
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

  // Rich text colours links from the application's palette, whatever the label's own (Qt's
  // default blue is unreadable on a dark surface): they take the accent the bar's links use.
  QString linkStyle() const {
    return QStringLiteral("<style>a { color: %1; }</style>").arg(glassLinkText(palette()).name());
  }

  // Shows outside text that cannot be read as markdown as it is.
  void showPlain(const QString& text) {
    restart();
    if (textFormat() == Qt::PlainText && this->text() == text) return;
    forget();
    setTextFormat(Qt::PlainText);
    setText(text);
  }

  // Drops what was read and drawn of the body; the next grow() starts from its beginning.
  void restart() {
    growing_ = false;
    finalSource_ = 0;
    finalHtml_.clear();
    finalLinks_ = false;
    rightToLeft_ = false;
    brackets_ = {};
    finished_.clear();
    finishedHeight_ = 0;
    finishedWidth_ = -1;
    liveFinal_ = 0;
    liveStart_ = 0;
    live_.reset();
    lead_ = 0;
    rowEnd_ = -1;
    scan_ = {};
  }

  // Reads the code added since the last read for the places its last line may be cut. Sets
  // `rejoined` to the start of the line of pieces when what came would not line up across them.
  void scanCode(qsizetype* rejoined) {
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
  void rewindScan(qsizetype kept) {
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
  bool cuttableAt(qsizetype at) const {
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
  void cutLongLine(bool& fresh) {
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
  void addPiece(qsizetype begin, qsizetype end, bool continues) {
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

  // A document set up as the label sets up its own: its font, no margin of its own (the label
  // keeps its margins), its alignment and wrapping.
  std::unique_ptr<QTextDocument> newDocument(qreal width) const {
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(font());
    document->setDocumentMargin(0);
    QTextOption option = document->defaultTextOption();
    option.setAlignment(alignment());
    option.setWrapMode(wordWrap() && !code_ ? QTextOption::WordWrap : QTextOption::ManualWrap);
    document->setDefaultTextOption(option);
    document->setTextWidth(width);
    return document;
  }

  // Reads the body from where its rich text stopped being final, and puts what changed into the
  // label and the live document.
  void grow() {
    // Text already read was whole; only the end can hold a surrogate still waiting for its pair.
    if (hasUnpairedSurrogate(body_.mid(std::max<qsizetype>(finalSource_ - 1, 0))) ||
        (!growing_ && hasUnpairedSurrogate(body_))) {
      showPlain(body_);
      return;
    }
    if (live_ == nullptr) {
      const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
      live_ = newDocument(box.width());
    }
    InlineReader reader(body_, &brackets_);
    GrowingRead cut{finalSource_, 0, false};
    const QString read = reader.read(finalSource_, body_.size(), &cut);
    const QString settled = read.left(cut.safeOut);
    const QString tail = read.mid(cut.safeOut);
    const QLatin1String anchor("<a href=");
    finalLinks_ = finalLinks_ || settled.contains(anchor);
    const bool links = finalLinks_ || tail.contains(anchor);
    for (qsizetype i = finalSource_; i < cut.safe && !rightToLeft_; ++i) {
      rightToLeft_ = readsRightToLeft(body_.at(i));
    }

    // The label's own text is the rich text of the whole body, as it always was.
    forget();
    setTextFormat(Qt::RichText);
    setText((links ? linkStyle() : QString()) + kProseOpen + finalHtml_ + settled + tail +
            kProseClose);

    // One edit: the document lays out the blocks it changed once, at the width it has (a page
    // size given or taken at every chunk laid the whole document out again, twice). Blocks keep
    // their shaped glyphs, so a paint costs no shaping of the text again.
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

  // Puts rich text read from the body at the cursor. The rich text reader drops a line break at
  // the start and at the end of what it reads; within the body those breaks are lines, so they are
  // put as such. The body's own last break stays dropped, as when it is read whole.
  void putRichText(QTextCursor& cursor, const QString& html, bool started, bool last) {
    qsizetype breaks = 0;
    if (started) {
      while (breaks < html.size() && html.at(breaks) == QLatin1Char('\n')) ++breaks;
    }
    const QString rest = html.mid(breaks);
    if (last && rest.isEmpty() && breaks > 0) --breaks;
    for (qsizetype i = 0; i < breaks; ++i) cursor.insertBlock();
    if (rest.isEmpty()) return;
    cursor.insertFragment(
        QTextDocumentFragment::fromHtml(linkStyle() + kProseOpen + rest + kProseClose));
  }

  // Hands the live document's lines that no later text can move to a finished document.
  void finish() {
    if (liveFinal_ < kFinishAt || rightToLeft_ || (!code_ && live_->textWidth() <= 0)) return;
    if (!code_ && !finished_.empty() && live_->textWidth() != finishedWidth_) return;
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

  bool drawable() const {
    return live_ != nullptr && layoutDirection() == Qt::LeftToRight && wordWrap() != code_;
  }

  void layOutAt(int width) const {
    if (live_->textWidth() != width) live_->setTextWidth(width);
  }

  // The label's own measure: the text wrapped inside margins and contents margins, rounded up.
  int drawnHeightFor(int width) const {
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

  QString body_;
  bool hasBody_ = false;
  // What of the body is read: its rich text is final up to `finalSource_` in the body.
  bool growing_ = false;
  qsizetype finalSource_ = 0;
  QString finalHtml_;
  bool finalLinks_ = false;
  bool rightToLeft_ = false;
  BracketTable brackets_;
  // How it is drawn: finished documents, then the live one, whose text up to `liveFinal_` is final.
  std::vector<Finished> finished_;
  qreal finishedHeight_ = 0;
  qreal finishedWidth_ = -1;
  std::unique_ptr<QTextDocument> live_;
  int liveFinal_ = 0;
  qsizetype liveStart_ = 0;  // where in the body the live document begins (code)
  const bool code_;
  // Code: the pieces of the last line already laid out end `lead_` to the left of the live
  // document's first line; `rowEnd_` is the line break that ends that line, once read.
  qreal lead_ = 0;
  qsizetype rowEnd_ = -1;
  CodeScan scan_;
  qsizetype uncut_ = -1;  // the start of a line laid out whole

  mutable std::array<std::pair<int, int>, 4> heights_{{{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}};
  mutable std::size_t next_ = 0;
};

// A code box: the text in a horizontally scrolling area over a faint rounded rectangle.
class CodeBlock : public QWidget {
 public:
  CodeBlock(const QString& body, QWidget* parent) : QWidget(parent) {
    label_ = new ProseLabel(ProseLabel::Kind::code, this);
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(Typography::monospaced(Typography::callout()));
    label_->showCode(body);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    FocusRing::add(label_, 4);
    label_->setContentsMargins(10, 10, 10, 10);
    label_->setAutoFillBackground(false);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidget(label_);
    scroll_->setWidgetResizable(true);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fitHeight();
  }

  QLabel* label() const { return label_; }

  void setBody(const QString& body) {
    if (label_->text() == body) return;
    label_->showCode(body);
    fitHeight();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path,
                     Colors::withOpacity(palette().color(QPalette::Active, QPalette::Text), 0.05));
  }

  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    fitHeight();
  }

 private:
  // Tall enough for every line, plus the scroll bar when the longest line does not fit.
  void fitHeight() {
    const QSize text = label_->sizeHint();
    int height = text.height();
    if (text.width() > width()) height += scroll_->horizontalScrollBar()->sizeHint().height();
    if (height != this->height()) setFixedHeight(height);
  }

  ProseLabel* label_;
  QScrollArea* scroll_;
};

QLabel* makeProse(QWidget* parent) {
  auto* prose = new ProseLabel(ProseLabel::Kind::prose, parent);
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
    } else if (!inCode_ && isBlank(line.toString())) {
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
    widest = std::max(widest, static_cast<const ProseLabel*>(blockLabels_[i])->naturalWidth());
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
