#pragma once

#include "app/look/ComposerEdit.h"

#include <QWidget>

class QToolButton;

namespace qvn::app {

class BarController;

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

  ComposerEdit* field() const { return field_; }
  QToolButton* sendButton() const { return send_; }
  QToolButton* stopButton() const { return stop_; }

 private:
  BarController& bar_;
  ComposerEdit* field_ = nullptr;
  QToolButton* send_ = nullptr;
  QToolButton* stop_ = nullptr;
  bool syncing_ = false;
  bool typing_ = false;
};

}  // namespace qvn::app
