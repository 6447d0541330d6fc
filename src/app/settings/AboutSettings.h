#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <chrono>
#include <functional>

#include "app/settings/Row.h"
#include "app/settings/SettingsPage.h"

namespace qvn::app {

class AppModel;
class UpdateCenter;

// The About tab: the running version, the update centre's status line, button and progress, the
// switch for automatic checks, the product's links and the diagnostic report for support. It holds
// no update logic: phase, line and button all come from the update centre.
class AboutSettings : public SettingsPage {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds copiedFor{2000};

  // Without an update centre the update row, progress and status line are left out.
  AboutSettings(AppModel& model, UpdateCenter* updates, std::function<void(const QUrl&)> openUrl,
                QWidget* parent = nullptr);

  bool copied() const { return copied_; }
  // Puts the diagnostic report on the clipboard and shows "Copied" for two seconds.
  void copyDiagnostics();

 private:
  void refresh();

  AppModel& model_;
  UpdateCenter* updates_;
  bool copied_ = false;

  Row* versionRow_ = nullptr;
  QPushButton* action_ = nullptr;
  QProgressBar* spinner_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* line_ = nullptr;
  Row* autoUpdate_ = nullptr;
  QCheckBox* autoUpdateSwitch_ = nullptr;
  QPushButton* copy_ = nullptr;
};

}  // namespace qvn::app
