#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <functional>

#include "app/settings/Row.h"
#include "app/settings/SettingsPage.h"

namespace qvn::app {

class AppModel;

// The Privacy tab: the accessibility grant the bar needs to read the selection and paste back,
// the switch for recording activity on the workspace, and the rule that drafts stay local.
class PrivacySettings : public SettingsPage {
  Q_OBJECT
 public:
  PrivacySettings(AppModel& model, std::function<void()> requestTrust, QWidget* parent = nullptr);

  Row* accessibilityRow() const { return accessibility_; }
  Row* activityRow() const { return activity_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();

  AppModel& model_;
  std::function<void()> requestTrust_;
  Row* accessibility_ = nullptr;
  QLabel* allowed_ = nullptr;
  QPushButton* allow_ = nullptr;
  Row* activity_ = nullptr;
  QCheckBox* activitySwitch_ = nullptr;
  QMetaObject::Connection activation_;
};

}  // namespace qvn::app
