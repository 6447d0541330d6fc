#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <optional>

#include "app/settings/RouterForm.h"
#include "app/settings/SettingsPage.h"
#include "qvnkit/client/PlatformError.h"
#include "qvnkit/core/AuthState.h"

namespace qvn::app {

class AppModel;
class ErrorBanner;

// The Workspace tab: signing in with the browser's device code or a pasted key, whom the key
// belongs to, signing out, and the router the application talks to. It holds no sign-in logic:
// it shows what the model publishes and calls its operations.
class WorkspaceSettings : public SettingsPage {
  Q_OBJECT
 public:
  WorkspaceSettings(AppModel& model, std::function<void(const QUrl&)> openUrl,
                    QWidget* parent = nullptr);

  // The block the first section shows.
  enum class Block { signedIn, deviceFlow, signedOut };
  Block block() const;

  // The signed-in block's detail line: e-mail, plan and edition where present, joined by " · ".
  static QString detailLine(const AuthState& auth);
  // The letter on the avatar: the label's first character in capitals; empty for an empty label.
  static QString avatarLetter(const QString& label);

  // The key check runs; the use-key button reads "Checking…".
  bool checking() const { return checking_; }
  const std::optional<PlatformError>& tokenError() const { return tokenError_; }
  const std::optional<PlatformError>& routerError() const { return routerError_; }
  bool onPrem() const { return onPrem_; }

  // The actions of the section's buttons and of the on-premises switch turning off.
  void useKey();
  void saveRouter();
  void resetToHosted();
  // Fills the router fields from the saved settings; runs each time the tab is shown. Finding the
  // hosted router with the switch on turns the switch off, which resets like the person's click.
  void loadRouter();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildWorkspaceSection();
  void buildKeySection();
  void buildRouterSection();
  void refresh();
  void refreshRouter();
  void setBanner(QPointer<ErrorBanner>& banner, QVBoxLayout* layout, int index,
                 const std::optional<PlatformError>& error, const char* name);
  // Drops the last key check's failure and its banner once another router is in force.
  void forgetKeyCheck();

  AppModel& model_;
  std::function<void(const QUrl&)> openUrl_;

  // View-local state.
  bool checking_ = false;
  std::optional<PlatformError> tokenError_;
  std::optional<PlatformError> routerError_;
  bool onPrem_ = false;

  // Workspace section.
  QWidget* signedIn_ = nullptr;
  QLabel* avatar_ = nullptr;
  QLabel* authLabel_ = nullptr;
  QLabel* authDetail_ = nullptr;
  QLabel* keyPlace_ = nullptr;
  QPushButton* signOut_ = nullptr;
  QWidget* deviceFlow_ = nullptr;
  QLabel* userCode_ = nullptr;
  QLabel* verificationLink_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QWidget* signedOut_ = nullptr;
  QLabel* signInTitle_ = nullptr;
  QLabel* signInText_ = nullptr;
  QPushButton* signIn_ = nullptr;
  QLabel* flowStatus_ = nullptr;
  QVBoxLayout* workspaceLayout_ = nullptr;
  QPointer<ErrorBanner> signOutBanner_;

  // Key section.
  QGroupBox* keySection_ = nullptr;
  QLabel* keyFooter_ = nullptr;
  QVBoxLayout* keyLayout_ = nullptr;
  QLineEdit* token_ = nullptr;
  QPushButton* useKey_ = nullptr;
  QPointer<ErrorBanner> tokenBanner_;

  // Router section.
  QCheckBox* onPremSwitch_ = nullptr;
  QWidget* routerGroup_ = nullptr;
  QVBoxLayout* routerLayout_ = nullptr;
  QLineEdit* url_ = nullptr;
  QComboBox* kind_ = nullptr;
  QLineEdit* tenant_ = nullptr;
  QPushButton* saveRouter_ = nullptr;
  QPointer<ErrorBanner> routerBanner_;
  QWidget* insecureRow_ = nullptr;
  QLabel* insecure_ = nullptr;
  QLabel* routerFooter_ = nullptr;
  std::string prefix_;
};

}  // namespace qvn::app
