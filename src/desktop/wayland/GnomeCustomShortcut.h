#pragma once

#include "desktop/KeyGrabber.h"

#include <QString>

namespace qvn::desktop {

// The shortcut held as a custom shortcut in GNOME's keyboard settings: GNOME's settings daemon
// hears the key whatever window is in front, native Wayland windows included, and runs our
// command, whose second launch hands the press to the running instance. The person sees and
// changes it in GNOME's keyboard settings under our name. A key another custom shortcut already
// runs is refused.
class GnomeCustomShortcut : public KeyGrabber {
 public:
  // `command` is run on each press, as GNOME's settings take a command line.
  explicit GnomeCustomShortcut(QString command);
  ~GnomeCustomShortcut() override;

  // GNOME's settings know custom shortcuts here.
  static bool available();
  // The command line that runs `program` with `argument`, quoted as a shell reads it.
  static QString commandLine(const QString& program, const QString& argument);
  // The settings path of our entry among GNOME's custom shortcuts.
  static const char* entryPath();

  bool grab(std::uint32_t keysym, std::uint16_t modifiers) override;
  void ungrab() override;
  HotkeyHolder holder() const override { return HotkeyHolder::gnomeShortcuts; }

 private:
  QString command_;
  bool grabbed_ = false;
};

}  // namespace qvn::desktop
