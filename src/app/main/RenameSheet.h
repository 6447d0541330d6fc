#pragma once

#include "qvnkit/core/RemoteConversation.h"

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace qvn::app {

// The sheet that gives a conversation a new title: window-modal over the main window, Rename is
// the default button and Esc cancels. It keeps the copy of the conversation it was opened for.
class RenameSheet : public QDialog {
  Q_OBJECT
 public:
  RenameSheet(const RemoteConversation& conversation, QWidget* parent = nullptr);

  const RemoteConversation& conversation() const { return conversation_; }
  // The title as it would be sent: trimmed of tabs and Unicode spaces at both ends.
  QString trimmedTitle() const;

  QLineEdit* field() const { return field_; }
  QPushButton* renameButton() const { return rename_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  RemoteConversation conversation_;
  QLineEdit* field_ = nullptr;
  QPushButton* rename_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace qvn::app
