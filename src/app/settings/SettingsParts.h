#pragma once

#include "desktop/KeyGrabber.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace qvn::desktop {
class LoginItem;
}

namespace qvn::app {

class UpdateCenter;
class WritingStatus;

// How the global shortcut fared at its last registration.
struct ShortcutState {
  bool fellBack = false;        // the fallback answers instead of the chosen shortcut
  bool nothingGrabbed = false;  // neither could be grabbed
  desktop::HotkeyHolder holder = desktop::HotkeyHolder::keyGrab;  // who holds it
  bool operator==(const ShortcutState&) const = default;
};

// What the settings window reaches beyond the model. Every member may be left empty: the window
// then leaves out what depends on it (the update row, the status line, start at login, the
// shortcut note) or uses the desktop's own service (opening addresses, the dictionaries, the
// accessibility request).
struct SettingsParts {
  UpdateCenter* updates = nullptr;
  WritingStatus* writing = nullptr;
  desktop::LoginItem* loginItem = nullptr;
  // Read from the hotkey centre each time the Command bar tab is shown and after each
  // registration; none while no hotkey centre exists.
  std::function<std::optional<ShortcutState>()> shortcutState;
  std::function<void(const QUrl&)> openUrl;
  // The installed spelling dictionaries' language codes.
  std::function<QStringList()> spellLanguages;
  // Asks the desktop to allow this application the accessibility interface.
  std::function<void()> requestTrust;
};

}  // namespace qvn::app
