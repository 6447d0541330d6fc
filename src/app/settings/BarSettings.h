#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <functional>
#include <optional>

#include "app/settings/Row.h"
#include "app/settings/SettingsPage.h"
#include "app/settings/SettingsParts.h"
#include "qvnkit/settings/Settings.h"

namespace qvn::app {

class AppModel;

// The Command bar tab: the global shortcut with a note when another program holds it, what the
// router optimises for, the bar's look and behaviour, the island, the context the bar offers and
// starting at login.
class BarSettings : public SettingsPage {
  Q_OBJECT
 public:
  BarSettings(AppModel& model, desktop::LoginItem* loginItem,
              std::function<std::optional<ShortcutState>()> shortcutState,
              QWidget* parent = nullptr);

  // The shortcut row's explanation for a registration outcome and the chosen preset.
  // It names the desktop service that holds the shortcut where that is not our own key grab.
  static QString shortcutDetail(const ShortcutState& state, const std::string& chosenPreset);

  const ShortcutState& shortcutState() const { return state_; }
  Row* shortcutRow() const { return shortcut_; }
  // None without a login item.
  Row* loginRow() const { return login_; }

  // Reads how the shortcut fared from the hotkey centre.
  void readShortcutState();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  static QString shortcutOutcome(const ShortcutState& state, const std::string& chosenPreset);
  Row* addSwitch(QVBoxLayout* section, const QString& title, const QString& detail,
                 const char* name, std::function<void(Settings&, bool)> write);
  void save(const std::function<void(Settings&)>& change);
  void refresh();

  AppModel& model_;
  desktop::LoginItem* loginItem_;
  std::function<std::optional<ShortcutState>()> readState_;
  ShortcutState state_;

  Row* shortcut_ = nullptr;
  QComboBox* shortcutPicker_ = nullptr;
  QComboBox* prefer_ = nullptr;
  QButtonGroup* appearance_ = nullptr;
  QCheckBox* keepOpen_ = nullptr;
  QCheckBox* island_ = nullptr;
  Row* readSelection_ = nullptr;
  Row* attachClipboard_ = nullptr;
  Row* login_ = nullptr;
};

}  // namespace qvn::app
