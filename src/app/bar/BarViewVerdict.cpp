#include "app/bar/BarViewVerdict.h"

#include "app/bar/BarController.h"
#include "app/bar/BarViewParts.h"
#include "app/core/AppModel.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace qvn::app {

using namespace BarViewParts;

BarViewVerdict::BarViewVerdict(BarController& bar, QWidget* parent) : QWidget(parent), bar_(bar) {
  row_ = new QHBoxLayout(this);
  row_->setSpacing(6);
  refresh();
}

void BarViewVerdict::refresh() {
  // Checked afresh at every evaluation: the draft and the attached context, as a send would
  // carry them.
  const ChatSession& session = bar_.session();
  const BarViewRules::VerdictRow row = BarViewRules::verdictRow(
      BarViewRules::verdictText(session.draft(), bar_.context()), bar_.model().auth().has_value(),
      session.streaming(), session.target());
  if (built_ && row == shown_) return;
  built_ = true;
  shown_ = row;
  clear(row_);
  redact_ = nullptr;
  row_->setContentsMargins(14, 0, 14, row.occupied ? 10 : 0);
  setMinimumHeight(row.occupied ? 22 + 10 : 0);
  setVisible(row.occupied);
  if (row.tokens) row_->addWidget(chip(*row.tokens, this), 0, Qt::AlignVCenter);
  if (row.findings) {
    row_->addWidget(chip(*row.findings, this), 0, Qt::AlignVCenter);
    redact_ = linkButton(QStringLiteral("Redact"), this);
    redact_->setToolTip(QStringLiteral("Replace each finding with a placeholder before sending"));
    redact_->setAccessibleName(QStringLiteral("Redact the personal data"));
    connect(redact_, &QPushButton::clicked, this, [this] { bar_.redactDraft(); });
    row_->addWidget(redact_, 0, Qt::AlignVCenter);
  }
  if (row.signIn) row_->addWidget(chip(*row.signIn, this), 0, Qt::AlignVCenter);
  if (row.target) row_->addWidget(chip(*row.target, this), 0, Qt::AlignVCenter);
  row_->addStretch(1);
}

}  // namespace qvn::app
