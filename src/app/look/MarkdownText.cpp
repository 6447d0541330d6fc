#include "app/look/MarkdownText.h"

#include "app/look/Colors.h"
#include "app/look/GlassSurface.h"
#include "app/look/Typography.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QVBoxLayout>

#include <array>
#include <cmath>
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

// Deepest nesting of links and emphasis that is read as such; marks deeper in stay literal text,
// so an answer of thousands of nested links cannot exhaust the stack.
constexpr int kDeepestInline = 16;

// A small inline reader. Delimiters that find no partner stay as literal text, as in CommonMark.
// Every search for a partner is remembered or answered from a table made once, so a text full of
// unmatched marks costs time in proportion to its length.
class InlineReader {
 public:
  explicit InlineReader(const QString& text) : s_(text) {}

  QString read(qsizetype from, qsizetype to) const {
    QString out;
    qsizetype i = from;
    while (i < to) {
      const QChar c = s_.at(i);
      if (c == QLatin1Char('\\') && i + 1 < to && isAsciiPunctuation(s_.at(i + 1))) {
        appendEscaped(out, s_.at(i + 1));
        i += 2;
        continue;
      }
      if (c == QLatin1Char('`')) {
        if (auto next = codeSpan(i, to, out)) {
          i = *next;
          continue;
        }
        qsizetype run = i;
        while (run < to && s_.at(run) == QLatin1Char('`')) ++run;
        out += s_.mid(i, run - i);
        i = run;
        continue;
      }
      if (c == QLatin1Char('*') || c == QLatin1Char('_')) {
        if (auto next = emphasis(i, to, out)) {
          i = *next;
          continue;
        }
        qsizetype run = i;
        while (run < to && s_.at(run) == c) ++run;
        out += s_.mid(i, run - i);
        i = run;
        continue;
      }
      if (c == QLatin1Char('[')) {
        if (auto next = link(i, to, out)) {
          i = *next;
          continue;
        }
      }
      if (c == QLatin1Char('<')) {
        if (auto next = autolink(i, to, out)) {
          i = *next;
          continue;
        }
      }
      appendEscaped(out, c);
      ++i;
    }
    return out;
  }

 private:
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

  // The ']' that closes the '[' at `open` (brackets nest, a backslash hides the next character),
  // or -1. The table is made once, at the first link, for the whole text.
  qsizetype closerOf(qsizetype open) const {
    if (closers_.empty()) {
      closers_.assign(static_cast<std::size_t>(s_.size()), -1);
      std::vector<qsizetype> opened;
      for (qsizetype j = 0; j < s_.size(); ++j) {
        const QChar c = s_.at(j);
        if (c == QLatin1Char('\\')) {
          ++j;
        } else if (c == QLatin1Char('[')) {
          opened.push_back(j);
        } else if (c == QLatin1Char(']') && !opened.empty()) {
          closers_[static_cast<std::size_t>(opened.back())] = j;
          opened.pop_back();
        }
      }
    }
    return closers_[static_cast<std::size_t>(open)];
  }

  std::optional<qsizetype> codeSpan(qsizetype i, qsizetype to, QString& out) const {
    qsizetype open = i;
    while (open < to && s_.at(open) == QLatin1Char('`')) ++open;
    const qsizetype width = open - i;
    // As for emphasis: a failed search for this width up to the same end fails from later too.
    Miss& miss = codeMisses_[width];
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
    if (inner >= to || s_.at(inner).isSpace() || depth_ >= kDeepestInline) return std::nullopt;
    // An underscore inside a word (snake_case) is no emphasis.
    if (mark == QLatin1Char('_') && i > 0 && s_.at(i - 1).isLetterOrNumber()) return std::nullopt;
    // A search for this closer that already failed from an earlier place up to the same end
    // fails from here too: every candidate it could find was among the earlier one's.
    Miss& miss = misses_[mark == QLatin1Char('*') ? 0 : 1][width - 1];
    if (miss.to == to && miss.from <= inner) return std::nullopt;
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
      return j + width;
    }
    miss = {inner, to};
    return std::nullopt;
  }

  std::optional<qsizetype> link(qsizetype i, qsizetype to, QString& out) const {
    if (depth_ >= kDeepestInline) return std::nullopt;
    const qsizetype close = closerOf(i);
    if (close < 0 || close + 1 >= to || s_.at(close + 1) != QLatin1Char('(')) return std::nullopt;
    const qsizetype end = nextOf(')', close + 2);
    if (end < 0 || end >= to) return std::nullopt;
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
    if (end < 0 || end >= to) return std::nullopt;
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
  mutable std::vector<qsizetype> closers_;
  mutable int depth_ = 0;
  const QString& s_;
};

// A code box: the text in a horizontally scrolling area over a faint rounded rectangle.
class CodeBlock : public QWidget {
 public:
  CodeBlock(const QString& body, QWidget* parent) : QWidget(parent) {
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    label_->setText(body);
    label_->setFont(Typography::monospaced(Typography::callout()));
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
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
    label_->setText(body);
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

  QLabel* label_;
  QScrollArea* scroll_;
};

}  // namespace

bool isOpenableLink(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

void openLinkSafely(const QUrl& url) {
  if (isOpenableLink(url)) QDesktopServices::openUrl(url);
}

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
  return QStringLiteral("<div style=\"white-space: pre-wrap;\">") +
         InlineReader(text).read(0, text.size()) + QStringLiteral("</div>");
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

// A wrapping label that remembers its measures until its text or look changes. Layouts ask a
// label for its height at a width many times per pass, and a rich-text label lays its whole text
// out again for every question: without the memory each streamed chunk would lay out every
// paragraph of the answer several times.
class ProseLabel : public QLabel {
 public:
  using QLabel::QLabel;

  void showMarkdown(const QString& body) {
    body_ = body;
    hasBody_ = true;
    render();
  }

  void showText(const QString& text, Qt::TextFormat format) {
    if (textFormat() == format && this->text() == text) return;
    forget();
    setTextFormat(format);
    setText(text);
    load();
  }

  int heightForWidth(int width) const override {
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
    const int w = width() > 0 ? width() : fontMetrics().averageCharWidth() * 80;
    return {w, heightForWidth(w)};
  }

  QSize minimumSizeHint() const override {
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // A selection and the keyboard's focus on a link are the label's own to draw, and so are the
    // colours a style sheet gives.
    if (!drawable() || hasFocus() || hasSelectedText() || style()->inherits("QStyleSheetStyle")) {
      QLabel::paintEvent(event);
      return;
    }
    // As the label draws its text: inside the margins, centred the way it aligns it, with the
    // label's text colour for the document's.
    QPainter painter(this);
    drawFrame(&painter);
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    layOutAt(box.width());
    const qreal height = drawn_->documentLayout()->documentSize().height();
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
    drawn_->documentLayout()->draw(&painter, context);
  }

  void changeEvent(QEvent* event) override {
    switch (event->type()) {
      case QEvent::FontChange:
        if (drawn_ != nullptr) drawn_->setDefaultFont(font());
        forget();
        break;
      case QEvent::StyleChange:
      case QEvent::ContentsRectChange:
      case QEvent::LayoutDirectionChange:
        forget();
        break;
      case QEvent::PaletteChange:
        if (hasBody_) render();
        break;
      default:
        break;
    }
    QLabel::changeEvent(event);
  }

 private:
  void forget() { heights_.fill({-1, -1}); }

  // Rich text is measured and drawn from a document of the label's own making. The label's
  // document is laid out five to seven times for every new text (as the text is read, then for
  // each option, width and margin set on it), and again after each resize; the trailing paragraph
  // of a streaming answer takes a new text every frame. This one is set up once and laid out once
  // per text. The label's document still serves selection and links, filled only when used.
  void load() {
    if (textFormat() != Qt::RichText) {
      drawn_.reset();
      return;
    }
    if (drawn_ == nullptr) {
      drawn_ = std::make_unique<QTextDocument>();
      drawn_->setUndoRedoEnabled(false);
      drawn_->setDefaultFont(font());
      // The label's margin of the root frame, kept through every new text.
      drawn_->setDocumentMargin(0);
      QTextOption option = drawn_->defaultTextOption();
      option.setAlignment(alignment());
      option.setWrapMode(wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
      drawn_->setDefaultTextOption(option);
      const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
      drawn_->setTextWidth(box.width());
    }
    // Read with no page to lay out on, then laid out once at the width it had. Every block keeps
    // its shaped glyphs: a paint, or a new width, then costs no shaping of the text again.
    const qreal width = drawn_->textWidth();
    drawn_->setPageSize(QSizeF());
    drawn_->setHtml(text());
    for (QTextBlock block = drawn_->begin(); block.isValid(); block = block.next()) {
      block.layout()->setCacheEnabled(true);
    }
    drawn_->setTextWidth(width);
  }

  bool drawable() const {
    return drawn_ != nullptr && layoutDirection() == Qt::LeftToRight && wordWrap();
  }

  void layOutAt(int width) const {
    if (drawn_->textWidth() != width) drawn_->setTextWidth(width);
  }

  // The label's own measure: the text wrapped inside margins and contents margins, rounded up.
  int drawnHeightFor(int width) const {
    if (minimumWidth() > 0) width = std::max(width, minimumWidth());
    const QMargins margins = contentsMargins();
    layOutAt(std::max(width - 2 * margin() - margins.left() - margins.right(), 0));
    const int text = static_cast<int>(std::ceil(drawn_->size().height()));
    return std::max(text + 2 * margin() + margins.top() + margins.bottom(), minimumHeight());
  }

  std::unique_ptr<QTextDocument> drawn_;

  void render() {
    const auto html = inlineMarkdownHtml(body_);
    if (!html) {
      showText(body_, Qt::PlainText);
      return;
    }
    // Rich text colours links from the application's palette, whatever the label's own (Qt's
    // default blue is unreadable on a dark surface): they take the accent the bar's links use.
    if (!html->contains(QLatin1String("<a href="))) {
      showText(*html, Qt::RichText);
      return;
    }
    const QString links = glassLinkText(palette()).name();
    showText(QStringLiteral("<style>a { color: %1; }</style>").arg(links) + *html, Qt::RichText);
  }

  QString body_;
  bool hasBody_ = false;

  mutable std::array<std::pair<int, int>, 4> heights_{{{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}};
  mutable std::size_t next_ = 0;
};

QLabel* makeProse(QWidget* parent) {
  auto* prose = new ProseLabel(parent);
  prose->setWordWrap(true);
  prose->setTextInteractionFlags(Qt::TextBrowserInteraction);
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
  inCode_ = false;
}

void MarkdownText::settle() {
  // Only complete lines decide anything; the scan resumes where the last one stopped, so each
  // character is read once.
  while (true) {
    const qsizetype newline = text_.indexOf(QLatin1Char('\n'), lineStart_);
    if (newline < 0) return;
    const QStringView line = QStringView(text_).mid(lineStart_, newline - lineStart_);
    qsizetype cut = -1;
    if (isFenceLine(line)) {
      cut = inCode_ ? newline + 1 : lineStart_;
      inCode_ = !inCode_;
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
