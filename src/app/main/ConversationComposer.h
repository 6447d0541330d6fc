#pragma once

#include "app/core/DraftCheck.h"
#include "qvnkit/checks/Verdict.h"

#include <QString>
#include <QWidget>

class QPushButton;
class QToolButton;

namespace qvn::app {

class AppModel;
class ComposerEdit;
class ChatSession;
class Chip;

// The card at the foot of the conversation pane: the message field bound to the session's draft,
// Send (Stop while an answer streams), and above them, while the draft holds secrets or personal
// data, what was found with "Redact".
class ConversationComposer : public QWidget {
  Q_OBJECT
 public:
  ConversationComposer(AppModel& model, ChatSession& session, QWidget* parent = nullptr);

  void refresh();
  void send();

  ComposerEdit* field() const { return field_; }
  QToolButton* sendButton() const { return send_; }
  QToolButton* stopButton() const { return stop_; }
  QWidget* redactionBanner() const { return banner_; }
  Chip* findingsChip() const { return chip_; }
  QPushButton* redactButton() const { return redact_; }
  // Whether the typed draft's check waits for a pause in typing or for its worker.
  bool checkPending() const { return check_.pending(); }
  // Whether the typed draft is being checked on a worker thread.
  bool checkAtWorker() const { return check_.atWorker(); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refreshBanner();
  void showBanner(const Verdict& verdict);

  AppModel& model_;
  ChatSession& session_;
  ComposerEdit* field_ = nullptr;
  QToolButton* send_ = nullptr;
  QToolButton* stop_ = nullptr;
  QWidget* banner_ = nullptr;
  Chip* chip_ = nullptr;
  QPushButton* redact_ = nullptr;
  bool syncing_ = false;
  // Set while the person typing in the field changes the draft: the check then waits for a
  // pause, instead of running at every keystroke.
  bool typing_ = false;
  // The field's text while the draft it gave is being set, else null.
  const QString* typed_ = nullptr;
  std::string checked_;  // the draft the banner was last checked or scheduled for
  bool checkedOnce_ = false;
  DraftCheck<Verdict> check_;
};

}  // namespace qvn::app
