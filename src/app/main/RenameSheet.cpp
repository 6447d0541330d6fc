#include "app/main/RenameSheet.h"

#include "app/look/FocusRing.h"
#include "app/look/WidgetKit.h"
#include "app/main/MainRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvn::app {

using namespace WidgetKit;

RenameSheet::RenameSheet(const RemoteConversation& conversation, QWidget* parent)
    : QDialog(parent), conversation_(conversation) {
  setWindowTitle(QStringLiteral("Rename conversation"));
  setWindowModality(Qt::WindowModal);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  column->addWidget(label(QStringLiteral("Rename conversation"), semibold(systemSize(13)), this));

  field_ = new QLineEdit(this);
  field_->setPlaceholderText(QStringLiteral("Title"));
  // A screen reader takes a field's name from its label, never from the placeholder.
  field_->setAccessibleName(field_->placeholderText());
  field_->setFixedWidth(320);
  // The title as it stands, possibly empty.
  field_->setText(QString::fromStdString(conversation.title));
  column->addWidget(field_);

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setAutoDefault(false);
  rename_ = new QPushButton(QStringLiteral("Rename"), this);
  rename_->setDefault(true);
  rename_->setAutoDefault(true);
  // The default button's frame looks the same with or without the focus: both carry the ring.
  FocusRing::add(cancel_);
  FocusRing::add(rename_);
  row->addWidget(cancel_);
  row->addWidget(rename_);
  column->addLayout(row);

  // QDialog closes on Esc through reject(); Cancel does the same.
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(rename_, &QPushButton::clicked, this, [this] {
    if (!trimmedTitle().isEmpty()) accept();
  });
  const auto enable = [this] { rename_->setEnabled(!trimmedTitle().isEmpty()); };
  connect(field_, &QLineEdit::textChanged, this, enable);
  enable();
}

QString RenameSheet::trimmedTitle() const {
  return MainRules::trimSpaces(field_->text());
}

}  // namespace qvn::app
