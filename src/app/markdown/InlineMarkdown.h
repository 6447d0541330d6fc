#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace qvn::app {

// Inline markdown (emphasis, strong emphasis, inline code, links, autolinks, backslash escapes)
// read into rich text. The reader is pure and draws nothing; the prose label shows what it reads.
//
// It guarantees three things an answer from outside needs. Delimiters that find no partner stay as
// literal text, and block marks (#, -, >, |) stay as written, so nothing the text says is lost.
// Its cost is in proportion to the text's length whatever the text holds: every search for a
// partner is remembered or answered from a table made once, and nesting deeper than a bound stays
// literal, so a hostile text cannot exhaust the stack. And a text that grows (an answer streaming
// in) can be read again only from where its reading may still change.

// Reads the whole text into rich text that keeps every line break and space. None when the text
// cannot be read (it holds unpaired UTF-16 surrogates).
std::optional<QString> inlineMarkdownHtml(const QString& text);

// Rich text read from prose, in the wrapping that keeps every line break and space.
QString proseHtml(const QString& innerHtml);

// Whether the text holds a UTF-16 surrogate without its pair.
bool hasUnpairedSurrogate(QStringView text);

// Which ']' closes each '[' (brackets nest, a backslash hides the next character). It is read
// once up to the end of the text and then only over what was added, so a growing answer is not
// scanned again from its start at every chunk.
struct BracketTable {
  qsizetype scanned = 0;
  bool hidden = false;  // the character at `scanned` follows a backslash
  std::vector<qsizetype> opened;
  std::vector<qsizetype> closers;

  // Reads the brackets from `scanned` to the end of `s`, the same text grown.
  void extend(const QString& s);
};

// Where a read of a growing text may be cut: the output before `safe` (in the text) and
// `safeOut` (in the rich text) stays as it is whatever text is added later.
struct GrowingRead {
  qsizetype safe = 0;
  qsizetype safeOut = 0;
  bool pending = false;  // a mark met at the top level waits for text that may still come
};

// Reads text[from, end) of a text that may still grow, as inlineMarkdownHtml reads it, and sets
// `cut` to how far the output is final: up to the last plain character (not a line break) read at
// the top level before any mark whose meaning depends on what comes after the end. `cut` starts at
// `from` with its output offset 0; `brackets` is kept across reads of the same growing text.
QString readGrowingInlineMarkdown(const QString& text, qsizetype from, GrowingRead& cut,
                                  BracketTable& brackets);

}  // namespace qvn::app
