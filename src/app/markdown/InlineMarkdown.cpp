#include "app/markdown/InlineMarkdown.h"

#include <algorithm>
#include <array>
#include <map>

namespace qvn::app {
namespace {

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

void BracketTable::extend(const QString& s) {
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

bool hasUnpairedSurrogate(QStringView text) {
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

QString proseHtml(const QString& innerHtml) {
  return QStringLiteral("<div style=\"white-space: pre-wrap;\">") + innerHtml +
         QStringLiteral("</div>");
}

std::optional<QString> inlineMarkdownHtml(const QString& text) {
  if (hasUnpairedSurrogate(text)) return std::nullopt;
  return proseHtml(InlineReader(text).read(0, text.size()));
}

QString readGrowingInlineMarkdown(const QString& text, qsizetype from, GrowingRead& cut,
                                  BracketTable& brackets) {
  return InlineReader(text, &brackets).read(from, text.size(), &cut);
}

}  // namespace qvn::app
