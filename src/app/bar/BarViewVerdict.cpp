/*
 * Keeps a row of chips in step with a check of the draft and its attached context. inputs()
 * gathers what the check depends on, check_ runs BarViewRules::verdictRow() on it, and show()
 * rebuilds the row if the result differs from the one on screen. refresh() shows a result at once,
 * while refreshSoon() leaves it to check_, whose callback emits deferredChange() only when the row
 * really changed.
 */
#include "app/bar/BarViewVerdict.h"

#include "app/bar/BarController.h"
#include "app/core/AppModel.h"
#include "app/look/WidgetKit.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace qvn::app {

using namespace WidgetKit;

BarViewVerdict::BarViewVerdict(BarController& bar, QWidget* parent)
    : QWidget(parent),
      bar_(bar),
      check_(
          this,
          [this] {
            Inputs in = inputs();
            // Read before in is moved into the job, after which its text can't be relied on. The
            // job owns its inputs and uses nothing of this widget.
            const std::size_t bytes = in.text.size();
            return Check::Job{bytes, [in = std::move(in)] {
                                return BarViewRules::verdictRow(in.text, in.signedIn, in.streaming,
                                                                in.target);
                              }};
          },
          [this](const BarViewRules::VerdictRow& row) {
            if (show(row)) emit deferredChange();
          }) {
  row_ = new QHBoxLayout(this);
  row_->setSpacing(6);
  refresh();
}

BarViewVerdict::Inputs BarViewVerdict::inputs() const {
  // Checked afresh at every evaluation: the draft and the attached context, as a send would
  // carry them.
  const ChatSession& session = bar_.session();
  return {BarViewRules::verdictText(session.draft(), bar_.context()),
          bar_.model().auth().has_value(), session.streaming(), session.target()};
}

void BarViewVerdict::refresh() {
  show(check_.now());
}

void BarViewVerdict::refreshSoon() {
  check_.soon();
}

bool BarViewVerdict::show(const BarViewRules::VerdictRow& row) {
  // built_ lets the first row through even when it equals the default shown_.
  if (built_ && row == shown_) return false;
  built_ = true;
  shown_ = row;
  clear(row_);
  // The old button went with the cleared row, so this stays null unless there are findings.
  redact_ = nullptr;
  row_->setContentsMargins(14, 0, 14, row.occupied ? 10 : 0);
  // An occupied row keeps at least 22 for its content plus the bottom margin of 10; an empty one
  // asks for no height and is hidden.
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
  return true;
}

}  // namespace qvn::app
