#pragma once

#include <cstdint>
#include <functional>

namespace qvn::desktop {

// The desktop's global-shortcut service: one key combination grabbed at a time.
class KeyGrabber {
 public:
  virtual ~KeyGrabber() = default;
  // Grabs the key (X11 keysym and core modifier mask); false when the desktop refuses, for
  // example because another program holds the combination. Nothing stays grabbed on failure.
  virtual bool grab(std::uint32_t keysym, std::uint16_t modifiers) = 0;
  virtual void ungrab() = 0;

  // Called on the main thread for every press of the grabbed combination.
  std::function<void()> onPress;
};

}  // namespace qvn::desktop
