#pragma once

#include "app/bar/BarViewRules.h"
#include "app/core/DraftCheck.h"

#include <QWidget>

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
  using Check = DraftCheck<BarViewRules::VerdictRow>;
  static constexpr std::size_t backgroundFrom = Check::backgroundFrom;
  static constexpr int idleMs = Check::idleMs;

  explicit BarViewVerdict(BarController& bar, QWidget* parent = nullptr);

  // Checks now, on this thread, and drops any check still waiting.
  void refresh();
  // Checks once typing pauses; a long draft is checked on a worker thread.
  void refreshSoon();
  // Whether a check is waiting for the pause or for its worker.
  bool pending() const { return check_.pending(); }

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
  // Returns whether the row changed.
  bool show(const BarViewRules::VerdictRow& row);

  BarController& bar_;
  QHBoxLayout* row_ = nullptr;
  BarViewRules::VerdictRow shown_;
  bool built_ = false;
  QPushButton* redact_ = nullptr;
  Check check_;
};

}  // namespace qvn::app
