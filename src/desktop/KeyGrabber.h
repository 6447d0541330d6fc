#pragma once

#include <cstdint>
#include <functional>

namespace qvn::desktop {

// Which of the desktop's services holds the shortcut, so the person can be told where it lives.
enum class HotkeyHolder {
  keyGrab,         // an X11 key grab of our own
  kdeShortcuts,    // KDE's global shortcuts service
  gnomeShortcuts,  // a custom shortcut in GNOME's keyboard settings that runs our command
  none,            // the session gives applications no global shortcut
};

// The desktop's global-shortcut service: one key combination grabbed at a time.
class KeyGrabber {
 public:
  virtual ~KeyGrabber() = default;
  // Grabs the key (X11 keysym and core modifier mask); false when the desktop refuses, for
  // example because another program holds the combination. Nothing stays grabbed on failure.
  virtual bool grab(std::uint32_t keysym, std::uint16_t modifiers) = 0;
  virtual void ungrab() = 0;
  virtual HotkeyHolder holder() const { return HotkeyHolder::keyGrab; }

  // Called on the main thread for every press of the grabbed combination.
  std::function<void()> onPress;
};

}  // namespace qvn::desktop
