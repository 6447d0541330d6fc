#include "app/settings/Row.h"

#include "app/look/Colors.h"
#include "app/look/FocusRing.h"
#include "app/look/Typography.h"
#include "app/settings/SettingsLook.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>

#include <QVBoxLayout>
#include <algorithm>

namespace qvn::app {

Row::Row(const QString& title, std::optional<QString> detail, bool managed, QWidget* control,
         QWidget* parent)
    : QWidget(parent), control_(control) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = SettingsLook::plainLabel(title, this);
  title_->setWordWrap(true);
  texts->addWidget(title_);
  detail_ = SettingsLook::captionLabel(QString(), this);
  texts->addWidget(detail_);
  note_ = SettingsLook::plainLabel(managedNote(), this);
  note_->setFont(Typography::caption2());
  SettingsLook::setTextColor(note_,
                             Colors::withOpacity(Colors::secondaryText(note_->palette()), 0.7));
  texts->addWidget(note_);
  // The texts take the width the control leaves, so a long explanation wraps instead of
  // pushing the control out of the window.
  row->addLayout(texts, 1);

  if (control_) {
    // A switch or a field shows no words of its own: the row's title is what a person reads as its
    // name, so a screen reader says that too.
    const auto* button = qobject_cast<QAbstractButton*>(control_);
    const bool operated = button || qobject_cast<QComboBox*>(control_) ||
                          qobject_cast<QAbstractSpinBox*>(control_) ||
                          qobject_cast<QAbstractSlider*>(control_) ||
                          qobject_cast<QLineEdit*>(control_);
    if (operated && control_->accessibleName().isEmpty() && (!button || button->text().isEmpty())) {
      control_->setAccessibleName(title);
    }
    // The title labels the control: screen readers on this desktop take a drop-down's name from
    // its shown value and say its label beside it, so a drop-down is told apart only by this.
    if (operated) title_->setBuddy(control_);
    // The desktop's style marks a switch's focus around its words; a switch without words gets
    // the ring.
    if (button && button->text().isEmpty()) FocusRing::add(control_, 4);
    control_->setParent(this);
    row->addWidget(control_, 0, Qt::AlignRight | Qt::AlignTop);
  }
  setDetail(std::move(detail));
  setManaged(managed);
}

void Row::setDetail(std::optional<QString> detail) {
  detail_->setText(detail.value_or(QString()));
  detail_->setVisible(detail.has_value());
}

void Row::setManaged(bool managed) {
  managed_ = managed;
  note_->setVisible(managed);
  if (control_) control_->setEnabled(!managed);
}

bool isManaged(const std::vector<std::string>& managedKeys, std::string_view key) {
  return std::find(managedKeys.begin(), managedKeys.end(), key) != managedKeys.end();
}

}  // namespace qvn::app
