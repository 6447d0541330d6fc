/*
 * Builds the privacy page's rows once and then keeps them in step with the model. Nothing here
 * holds settings of its own: the activity switch writes a changed copy to the model, and refresh()
 * reads the grant, the managed keys and the setting back from it. The model's change signals lead
 * to refresh(). While the page is shown, the grant is also checked again whenever the application
 * becomes active.
 */
#include "app/settings/PrivacySettings.h"

#include "app/core/AppModel.h"
#include "app/look/Colors.h"
#include "app/look/GlassButton.h"
#include "app/look/Symbols.h"
#include "app/settings/Row.h"
#include "app/settings/SettingsLook.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QSignalBlocker>

#include <algorithm>

namespace qvn::app {
namespace {

bool managed(const AppModel& model, const char* key) {
  return isManaged(model.managedKeys(), key);
}

}  // namespace

PrivacySettings::PrivacySettings(AppModel& model, std::function<void()> requestTrust,
                                 QWidget* parent)
    : SettingsPage(parent), model_(model), requestTrust_(std::move(requestTrust)) {
  const Section permissions =
      addSection(QStringLiteral("Permissions"),
                 QStringLiteral("Linux asks once. The app reads only the focused control of the "
                                "app in front, only when the shortcut fires."));
  auto* control = new QWidget;
  auto* controlRow = new QHBoxLayout(control);
  controlRow->setContentsMargins(0, 0, 0, 0);
  QWidget* allowedBox = SettingsLook::symbolLabel(
      "checkmark.circle.fill", QStringLiteral("Allowed"), Colors::brandSuccess(), control);
  // The box holds two labels, the icon and the text. Either will do here, because refresh() uses
  // this pointer only to reach their shared parent.
  allowed_ = allowedBox->findChild<QLabel*>();
  allowedBox->setObjectName(QStringLiteral("allowed"));
  controlRow->addWidget(allowedBox);
  allow_ = new QPushButton(QStringLiteral("Allow\u2026"), control);
  allow_->setObjectName(QStringLiteral("allow"));
  glassButton(allow_, true);
  controlRow->addWidget(allow_);
  // The row starts with an empty detail and both controls in place; refresh() fills in the text
  // and leaves one of the two showing.
  accessibility_ = new Row(QStringLiteral("Accessibility"), QString(), false, control);
  accessibility_->setObjectName(QStringLiteral("accessibilityRow"));
  permissions.layout->addWidget(accessibility_);
  connect(allow_, &QPushButton::clicked, this, [this] {
    if (requestTrust_) requestTrust_();
    // The desktop answers at once here; reading it again shows the grant without waiting for the
    // application to come back to the front.
    model_.checkAccessibility();
  });

  const Section leaves = addSection(QStringLiteral("What leaves this computer"));
  activitySwitch_ = new QCheckBox;
  activitySwitch_->setObjectName(QStringLiteral("logActivity"));
  activity_ = new Row(QStringLiteral("Record activity on the workspace"),
                      QStringLiteral("Kinds and counts - bar opened, question asked, answer "
                                     "received, redaction, paste-back - never the text. The plan "
                                     "decides how long they are kept."),
                      false, activitySwitch_);
  activity_->setObjectName(QStringLiteral("activityRow"));
  leaves.layout->addWidget(activity_);
  // clicked, unlike toggled, is not emitted by setChecked(), so refresh() setting the box cannot
  // start another save.
  connect(activitySwitch_, &QCheckBox::clicked, this, [this](bool on) {
    // The whole settings are copied and one field is changed, so the other settings are saved as
    // they were.
    Settings copy = model_.settings();
    copy.logActivity = on;
    (void)model_.save(copy);
    // Shows what the model holds after the save, which need not be what was clicked.
    refresh();
  });

  auto* drafts = SettingsLook::symbolLabel("lock.fill", QStringLiteral("Always"),
                                           Colors::secondaryText(), nullptr);
  drafts->setObjectName(QStringLiteral("always"));
  auto* draftsRow = new Row(QStringLiteral("Drafts stay local"),
                            QStringLiteral("Personal data and keys are flagged on this computer "
                                           "before you send; Redact swaps them for placeholders. "
                                           "Nothing is posted until you press Return."),
                            false, drafts);
  draftsRow->setObjectName(QStringLiteral("draftsRow"));
  leaves.layout->addWidget(draftsRow);

  for (auto signal : {&AppModel::settingsChanged, &AppModel::managedKeysChanged,
                      &AppModel::accessibilityTrustedChanged}) {
    connect(&model_, signal, this, &PrivacySettings::refresh);
  }
  // Must come after all the rows and controls exist, since refresh() uses their pointers
  // unchecked.
  refresh();
}

void PrivacySettings::showEvent(QShowEvent* event) {
  // Asked here and on activation only: the answer is a blocking bus call, never made while
  // painting.
  model_.checkAccessibility();
  // A second show event without a hide between would otherwise add another connection, and each
  // activation would then make the blocking call twice.
  if (!activation_) {
    activation_ = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                          [this](Qt::ApplicationState state) {
                            if (state == Qt::ApplicationActive) model_.checkAccessibility();
                          });
  }
  SettingsPage::showEvent(event);
}

void PrivacySettings::hideEvent(QHideEvent* event) {
  // A hidden page does not need the grant, so activating the application no longer makes the bus
  // call for it.
  disconnect(activation_);
  // An empty handle tests as false, which lets the next showEvent() connect again.
  activation_ = {};
  SettingsPage::hideEvent(event);
}

void PrivacySettings::refresh() {
  const bool trusted = model_.accessibilityTrusted();
  accessibility_->setDetail(
      trusted ? QStringLiteral("Granted. The bar can read the selection and paste the answer back.")
              : QStringLiteral("Not granted. The bar still works; it cannot read the selection or "
                               "paste back until you allow it."));
  // Hiding the parent takes the icon and the text away together.
  allowed_->parentWidget()->setVisible(trusted);
  allow_->setVisible(!trusted);

  // A managed key also disables the switch, through the row that holds it.
  activity_->setManaged(managed(model_, "logActivity"));
  // Mutes the switch until the function returns, so setting it from the model is not announced as
  // a change.
  const QSignalBlocker blocker(activitySwitch_);
  activitySwitch_->setChecked(model_.settings().logActivity);
}

}  // namespace qvn::app
