#pragma once

#include "app/bar/BarViewRules.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>

class QHBoxLayout;
class QPushButton;

namespace qvn::app {

class BarController;

// The row under the composer that tells, before anything leaves the machine, what a send would
// carry: the token estimate, the secrets and personal data found (with "Redact"), a sign-in
// reminder, and the model answering.
class BarViewVerdict : public QWidget {
  Q_OBJECT

 public:
  // Drafts from this many bytes on are checked away from the interface thread.
  static constexpr std::size_t backgroundFrom = 2000;
  // How long typing must pause before the draft is checked again.
  static constexpr int idleMs = 150;

  explicit BarViewVerdict(BarController& bar, QWidget* parent = nullptr);

  // Checks now, on this thread, and drops any check still waiting.
  void refresh();
  // Checks once typing pauses; a long draft is checked on a worker thread.
  void refreshSoon();
  // Whether a check is waiting for the pause or for its worker.
  bool pending() const { return idle_.isActive() || awaited_ != 0; }

  const BarViewRules::VerdictRow& shown() const { return shown_; }
  QPushButton* redactButton() const { return redact_; }

 signals:
  // A deferred check changed the row.
  void deferredChange();

 private:
  struct Inputs {
    std::string text;
    bool signedIn = false;
    bool streaming = false;
    std::optional<std::string> target;
  };
  Inputs inputs() const;
  void checkNow();
  // Returns whether the row changed.
  bool show(const BarViewRules::VerdictRow& row);

  BarController& bar_;
  QHBoxLayout* row_ = nullptr;
  BarViewRules::VerdictRow shown_;
  bool built_ = false;
  QPushButton* redact_ = nullptr;
  QTimer idle_;
  // The check each worker result belongs to; a result of an older one is dropped.
  std::uint64_t generation_ = 0;
  std::uint64_t awaited_ = 0;
};

}  // namespace qvn::app
