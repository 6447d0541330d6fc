/*
 * Binds a message field to a chat session's draft in both directions and shows a banner above it
 * when the draft's check finds something. Typing goes from the field into the session, whose
 * draftChanged signal leads back to refresh(); drafts changed elsewhere arrive the same way and
 * are written into the field. The flags syncing_ and typed_ keep the two directions from feeding
 * each other. refresh() then passes to refreshBanner(), which checks a typed draft later and any
 * other at once; both results end in showBanner().
 */
#include "app/main/ConversationComposer.h"

#include "app/core/AppModel.h"
#include "app/core/ChatSession.h"
#include "app/look/Chip.h"
#include "app/look/Colors.h"
#include "app/look/ComposerEdit.h"
#include "app/conversation/ConversationRules.h"
#include "app/look/GlassButton.h"
#include "app/look/GlassSurface.h"
#include "app/look/WidgetKit.h"
#include "qvnkit/checks/Redaction.h"
#include "qvnkit/checks/Verdict.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qvn::app {

using namespace WidgetKit;

ConversationComposer::ConversationComposer(AppModel& model, ChatSession& session, QWidget* parent)
    : QWidget(parent),
      model_(model),
      session_(session),
      check_(
          this,
          [this] {
            std::string draft = session_.draft();
            // The size is read before the draft is moved into the job, which then holds its own
            // copy and doesn't touch the session when it runs.
            const std::size_t bytes = draft.size();
            return DraftCheck<Verdict>::Job{
                bytes, [draft = std::move(draft)] { return Verdict::of(draft); }};
          },
          [this](const Verdict& verdict) { showBanner(verdict); }) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);

  banner_ = new QWidget(content);
  auto* bannerRow = new QHBoxLayout(banner_);
  bannerRow->setContentsMargins(0, 0, 0, 0);
  bannerRow->setSpacing(8);
  column->addWidget(banner_);

  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  field_ = new ComposerEdit(content, 10);
  field_->setFont(systemSize(14));
  field_->setAccessibleName(QStringLiteral("Your message"));
  field_->setPlaceholderText(QStringLiteral("Message the router\u2026"));
  row->addWidget(field_, 1, Qt::AlignBottom);

  send_ = iconButton(Symbol("arrow.up"), QStringLiteral("Send"), QStringLiteral("Send"), content);
  send_->setFixedSize(28, 28);
  glassButton(send_, true);
  connect(send_, &QToolButton::clicked, this, &ConversationComposer::send);
  row->addWidget(send_, 0, Qt::AlignBottom);
  stop_ = iconButton(Symbol("stop.fill"), QStringLiteral("Stop"), QStringLiteral("Stop"), content);
  stop_->setFixedSize(28, 28);
  glassButton(stop_, false);
  connect(stop_, &QToolButton::clicked, this, [this] { session_.stop(); });
  row->addWidget(stop_, 0, Qt::AlignBottom);
  column->addLayout(row);

  auto* card = new GlassSurface(content, 18, std::nullopt, false, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 16, 16, 16);
  outer->addWidget(card);

  connect(field_, &QPlainTextEdit::textChanged, this, [this] {
    if (syncing_) return;
    const QString typed = field_->toPlainText();
    std::string text = typed.toStdString();
    // Equal text means there is nothing to hand over, so the session isn't told of a change.
    if (text == session_.draft()) return;
    typing_ = field_->keying();
    // Points at a local, so it must be null again before this handler returns. refresh(), reached
    // through draftChanged while setDraft() runs, reads it.
    typed_ = &typed;
    session_.setDraft(std::move(text));
    typed_ = nullptr;
    typing_ = false;
  });
  // Return sends; Shift+Return breaks the line inside the field instead.
  connect(field_, &ComposerEdit::submitted, this, &ConversationComposer::send);
  connect(&session_, &ChatSession::draftChanged, this, &ConversationComposer::refresh);
  connect(&session_, &ChatSession::streamingChanged, this, &ConversationComposer::refresh);
  // Runs last, as it needs the field, both buttons and the banner to exist.
  refresh();
}

void ConversationComposer::send() {
  // Sends the session's draft rather than the field's text; the textChanged handler keeps the two
  // equal.
  session_.send(session_.draft(), std::nullopt, true);
}

void ConversationComposer::refresh() {
  // A draft the field itself just gave holds its text already: neither is read again (a long
  // draft costs a copy and a conversion each time).
  const QString draft = typed_ != nullptr ? *typed_ : QString::fromStdString(session_.draft());
  // Text is set only when it differs, because setting it again would move the person's cursor to
  // the end. syncing_ stops the textChanged this raises from going back to the session.
  if (typed_ == nullptr && field_->toPlainText() != draft) {
    syncing_ = true;
    field_->setPlainText(draft);
    field_->moveCursor(QTextCursor::End);
    syncing_ = false;
  }
  const bool streaming = session_.streaming();
  stop_->setVisible(streaming);
  send_->setVisible(!streaming);
  send_->setEnabled(ConversationRules::canSend(draft));
  refreshBanner();
}

void ConversationComposer::refreshBanner() {
  const std::string& draft = session_.draft();
  // refresh() also runs when streaming starts or stops, and an unchanged draft needs no new check
  // then. checkedOnce_ lets the first call through even for an empty draft, which would otherwise
  // equal the initial checked_ and leave the banner's visibility unset.
  if (checkedOnce_ && draft == checked_) return;
  checkedOnce_ = true;
  checked_ = draft;
  // Any change but a keystroke (a send, a redaction, a cleared or loaded draft) is checked at
  // once, which also drops a check still waiting for the typing before it.
  if (typing_) {
    check_.soon();
  } else {
    showBanner(check_.now());
  }
}

void ConversationComposer::showBanner(const Verdict& verdict) {
  auto* row = static_cast<QHBoxLayout*>(banner_->layout());
  clear(row);
  // clear() has just discarded both widgets, so the pointers are dropped before the early return
  // below can leave them dangling.
  chip_ = nullptr;
  redact_ = nullptr;
  banner_->setVisible(verdict.hasPii());
  if (!verdict.hasPii()) return;
  const bool secret = verdict.hasSecret();
  chip_ = new Chip(QString::fromStdString(verdict.sentence().value_or("")),
                   secret ? Symbol("key.fill") : Symbol("eye.slash"),
                   secret ? Chip::Tone::danger : Chip::Tone::warn, false, banner_);
  row->addWidget(chip_, 0, Qt::AlignVCenter);
  redact_ = linkButton(QStringLiteral("Redact"), banner_);
  // The redacted draft comes back through refresh() with typed_ null, so the field is rewritten
  // and the banner checked at once. That can discard this very button during its click, which
  // works because discard() defers the deletion.
  connect(redact_, &QPushButton::clicked, this,
          [this] { session_.setDraft(redactPii(session_.draft()).text); });
  row->addWidget(redact_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  // The chip and button were added after the banner may already have been on screen, and would
  // stay hidden without this.
  revealNew(banner_);
}

void ConversationComposer::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  field_->setFocus(Qt::OtherFocusReason);
}

}  // namespace qvn::app
