#pragma once

#include "app/settings/SettingsParts.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

namespace qvn::app {

class AppModel;

// The welcome window's content: the shortcut, the accessibility grant, the sign-in and start at
// login, then "Done". It holds no state of its own: every value it shows is read from the model,
// the hotkey centre and the login item when they change or when the window comes forward.
class WelcomeView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int fixedWidth = 560;
  static constexpr int leastHeight = 480;

  struct Parts {
    // Start at login; without one the switch is left out.
    desktop::LoginItem* loginItem = nullptr;
    // How the shortcut fared; none (or unset) while no hotkey centre exists.
    std::function<std::optional<ShortcutState>()> shortcutState;
    // Asks the desktop to allow this application the accessibility interface.
    std::function<void()> requestTrust;
  };

  WelcomeView(AppModel& model, Parts parts, std::function<void()> done, QWidget* parent = nullptr);

  // Reads everything again and redraws the steps.
  void refresh();

  // The first step's title for the chosen preset and how the shortcut fared.
  static QString shortcutTitle(const std::string& chosenPreset,
                               const std::optional<ShortcutState>& state);

  QPushButton* doneButton() const { return done_; }
  QCheckBox* loginSwitch() const { return loginSwitch_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Step {
    QLabel* title = nullptr;
    QLabel* detail = nullptr;
    QPushButton* button = nullptr;
    QWidget* confirmed = nullptr;
  };
  Step addStep(const QString& number, QPushButton* button, const QString& confirmedText);
  void finish();

  AppModel& model_;
  Parts parts_;
  std::function<void()> onDone_;
  Step shortcut_;
  Step trust_;
  Step signIn_;
  QCheckBox* loginSwitch_ = nullptr;
  QPushButton* done_ = nullptr;
};

}  // namespace qvn::app
