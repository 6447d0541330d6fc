#pragma once

#include "app/bar/BarViewRules.h"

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
  explicit BarViewVerdict(BarController& bar, QWidget* parent = nullptr);

  void refresh();

  const BarViewRules::VerdictRow& shown() const { return shown_; }
  QPushButton* redactButton() const { return redact_; }

 private:
  BarController& bar_;
  QHBoxLayout* row_ = nullptr;
  BarViewRules::VerdictRow shown_;
  bool built_ = false;
  QPushButton* redact_ = nullptr;
};

}  // namespace qvn::app
