#pragma once

#include <QTabWidget>

#include "app/settings/SettingsParts.h"

namespace qvn::app {

class AppModel;
class AboutSettings;
class BarSettings;
class PrivacySettings;
class WorkspaceSettings;
class WritingSettings;

// The settings window's content: the Workspace, Command bar, Writing, Privacy and About tabs, in
// that order. It is 560 wide; its height follows the shown tab, whose page scrolls when the
// screen is shorter. Which tab is shown is the tab widget's own state and is not stored.
class SettingsView : public QTabWidget {
  Q_OBJECT
 public:
  static constexpr int fixedWidth = 560;

  SettingsView(AppModel& model, SettingsParts parts = {}, QWidget* parent = nullptr);

  WorkspaceSettings* workspace() const { return workspace_; }
  BarSettings* bar() const { return bar_; }
  WritingSettings* writing() const { return writing_; }
  PrivacySettings* privacy() const { return privacy_; }
  AboutSettings* about() const { return about_; }

  // The shown tab's page decides; the tab widget's own hints take the largest page.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void followShownTab();
  void keepFocusOffTheNewPage();
  QSize aroundPage(QSize page) const;

  WorkspaceSettings* workspace_ = nullptr;
  BarSettings* bar_ = nullptr;
  WritingSettings* writing_ = nullptr;
  PrivacySettings* privacy_ = nullptr;
  AboutSettings* about_ = nullptr;
};

}  // namespace qvn::app
