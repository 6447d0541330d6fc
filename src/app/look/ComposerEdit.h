#pragma once

#include <QPlainTextEdit>

namespace qvn::app {

// The request field: grows from one to eight lines and then scrolls; Return sends, Shift+Return
// breaks the line.
class ComposerEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  static constexpr int maxLines = 8;

  // `lines`: how many lines the field grows to before it scrolls (the bar's 8 by default).
  explicit ComposerEdit(QWidget* parent = nullptr, int lines = maxLines);

  // Lines shown without scrolling, from 1 to the field's most.
  int shownLines() const;
  // Whether a keystroke or an input method is changing the text right now, so a change seen
  // meanwhile comes from the person typing.
  bool keying() const { return keying_; }

 signals:
  void submitted();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitHeight();

  int lines_;
  bool keying_ = false;
};

}  // namespace qvn::app
