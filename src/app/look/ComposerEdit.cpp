#include "app/look/ComposerEdit.h"

#include "app/look/WidgetKit.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace qvn::app {

ComposerEdit::ComposerEdit(QWidget* parent, int lines)
    : QPlainTextEdit(parent), lines_(std::max(lines, 1)) {
  setFrameShape(QFrame::NoFrame);
  setFont(WidgetKit::systemSize(15));
  setAccessibleName(QStringLiteral("Your request"));
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Plain style: no background of its own, the card shows through.
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
  document()->setDocumentMargin(2);
  connect(this, &QPlainTextEdit::textChanged, this, &ComposerEdit::fitHeight);
  // The paragraph being typed in keeps its shaped glyphs after each layout: placing the caret
  // and painting then read them instead of shaping the paragraph again, which for a long
  // paragraph cost as much as its layout, several times per keystroke.
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    if (QTextLayout* layout = textCursor().block().layout()) layout->setCacheEnabled(true);
  });
  fitHeight();
}

int ComposerEdit::shownLines() const {
  int lines = 0;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    lines += layout != nullptr && layout->lineCount() > 0 ? layout->lineCount() : 1;
  }
  return std::clamp(lines, 1, lines_);
}

void ComposerEdit::keyPressEvent(QKeyEvent* event) {
  const QScopedValueRollback keying(keying_, true);
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Only Shift keeps Return from sending; with Control the Send button's shortcut usually
    // takes the key first, and a press that still arrives here sends the same way.
    if (event->modifiers() & Qt::ShiftModifier) {
      insertPlainText(QStringLiteral("\n"));
    } else {
      emit submitted();
    }
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void ComposerEdit::inputMethodEvent(QInputMethodEvent* event) {
  const QScopedValueRollback keying(keying_, true);
  QPlainTextEdit::inputMethodEvent(event);
}

void ComposerEdit::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  fitHeight();
}

void ComposerEdit::fitHeight() {
  // Lay the text out at the current width first, so wrapped lines count.
  document()->documentLayout()->documentSize();
  const int lines = shownLines();
  const int height = lines * fontMetrics().lineSpacing() +
                     2 * static_cast<int>(document()->documentMargin()) + 2 * frameWidth() + 4;
  if (this->height() != height) setFixedHeight(height);
}

}  // namespace qvn::app
