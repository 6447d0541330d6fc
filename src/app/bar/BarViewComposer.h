#pragma once

#include <QPlainTextEdit>
#include <QWidget>

class QToolButton;

namespace qvn::app {

class BarController;

// The request field: grows from one to eight lines and then scrolls; Return sends, Shift+Return
// breaks the line.
class BarComposerEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  static constexpr int maxLines = 8;

  // `lines`: how many lines the field grows to before it scrolls (the bar's 8 by default).
  explicit BarComposerEdit(QWidget* parent = nullptr, int lines = maxLines);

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

// The composer row: the request field bound to the session's draft, and Send, which turns into
// Stop while an answer streams.
class BarViewComposer : public QWidget {
  Q_OBJECT

 public:
  explicit BarViewComposer(BarController& bar, QWidget* parent = nullptr);

  void refresh();
  // What a keystroke changes besides the field itself: whether Send is offered.
  void refreshTyped();
  // Whether the draft is being changed by the person typing in the field (not by the bar).
  bool typing() const { return typing_; }
  // Gives the request field the keyboard.
  void focusField();

  BarComposerEdit* field() const { return field_; }
  QToolButton* sendButton() const { return send_; }
  QToolButton* stopButton() const { return stop_; }

 private:
  BarController& bar_;
  BarComposerEdit* field_ = nullptr;
  QToolButton* send_ = nullptr;
  QToolButton* stop_ = nullptr;
  bool syncing_ = false;
  bool typing_ = false;
};

}  // namespace qvn::app
