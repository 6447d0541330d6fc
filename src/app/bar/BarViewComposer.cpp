/*
 * Joins the request field and its two buttons to the chat session, which holds the draft. Text
 * flows both ways: an edit is written to the session, and refresh copies the session's draft into
 * the field when the two differ. Two flags keep these directions apart, one silencing the field's
 * signal during a copy and the other marking a draft change as typed here.
 */
#include "app/bar/BarViewComposer.h"

#include "app/bar/BarController.h"
#include "app/bar/BarViewRules.h"
#include "app/conversation/ConversationRules.h"
#include "app/look/GlassButton.h"
#include "app/look/WidgetKit.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

#include <algorithm>

namespace qvn::app {

using namespace WidgetKit;

BarViewComposer::BarViewComposer(BarController& bar, QWidget* parent) : QWidget(parent), bar_(bar) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 0, 14, 8);
  row->setSpacing(10);

  field_ = new ComposerEdit(this);
  row->addWidget(field_, 1, Qt::AlignBottom);
  connect(field_, &QPlainTextEdit::textChanged, this, [this] {
    if (syncing_) return;
    const std::string text = field_->toPlainText().toStdString();
    // textChanged can fire without a new text, for instance on a formatting change; such a signal
    // must not count as typing.
    if (text == bar_.session().draft()) return;
    // Set just around the call, so that the view, reacting to the draft change inside it, can tell
    // a keystroke from a draft set elsewhere.
    typing_ = true;
    bar_.session().setDraft(text);
    typing_ = false;
  });
  connect(field_, &ComposerEdit::submitted, this, [this] { bar_.send(); });

  stop_ = new QToolButton(this);
  stop_->setText(QStringLiteral("Stop"));
  stop_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  setSymbol(stop_, Symbol("stop.fill"));
  stop_->setFixedSize(30, 30);
  stop_->setAccessibleName(QStringLiteral("Stop the answer"));
  stop_->setShortcut(QKeySequence(QStringLiteral("Ctrl+.")));
  takesTabFocus(stop_);
  connect(stop_, &QToolButton::clicked, this, [this] { bar_.session().stop(); });
  row->addWidget(stop_, 0, Qt::AlignBottom);

  send_ = new QToolButton(this);
  send_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  setSymbol(send_, Symbol("arrow.up"));
  send_->setIconSize(QSize(13, 13));
  send_->setFixedSize(30, 30);
  send_->setAccessibleName(QStringLiteral("Send"));
  send_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Return")));
  takesTabFocus(send_);
  connect(send_, &QToolButton::clicked, this, [this] { bar_.send(); });
  row->addWidget(send_, 0, Qt::AlignBottom);

  refresh();
}

void BarViewComposer::refresh() {
  const QString draft = QString::fromStdString(bar_.session().draft());
  // Replacing the text resets the cursor and the undo history, so it is done only when the draft
  // really differs from what the field shows.
  if (field_->toPlainText() != draft) {
    syncing_ = true;
    field_->setPlainText(draft);
    field_->moveCursor(QTextCursor::End);
    syncing_ = false;
  }
  field_->setPlaceholderText(BarViewRules::composerPlaceholder(bar_.frontApp()));
  // The hint in the empty field reads on the card like any muted text (known only once the
  // composer sits in the themed view).
  const QColor hint = secondary(this);
  // Compared first, so that an unchanged colour does not cause a palette change, with its event
  // and repaint, at every refresh.
  if (field_->palette().color(QPalette::Active, QPalette::PlaceholderText) != hint) {
    QPalette palette = field_->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      palette.setColor(group, QPalette::PlaceholderText, hint);
    }
    field_->setPalette(palette);
  }
  // Exactly one of the two: their shortcuts live only while they show.
  const bool streaming = bar_.session().streaming();
  stop_->setVisible(streaming);
  send_->setVisible(!streaming);
  send_->setEnabled(ConversationRules::canSend(draft));
  glassButton(stop_, false);
  glassButton(send_, true);
}

// The short path for a keystroke: the field already holds the text, so the one thing left to
// update is whether it can be sent.
void BarViewComposer::refreshTyped() {
  send_->setEnabled(ConversationRules::canSend(field_->toPlainText()));
}

void BarViewComposer::focusField() {
  field_->setFocus(Qt::OtherFocusReason);
}

}  // namespace qvn::app
