#pragma once

#include <cstdint>

namespace qvn::desktop {

// Sends keys to the window that has the keyboard focus, as a session allows it. Key codes and
// modifier flags are the bridge's (see Bridge).
class KeySender {
 public:
  virtual ~KeySender() = default;
  // Presses and releases one key with modifiers, after letting go of modifiers the person still
  // holds. The key reaches the focused window even while a KeyboardHold of the same session holds
  // the person's keys. A key that cannot be made is not sent; false when no key can be made at all.
  virtual bool press(int keyCode, std::uint64_t flags) = 0;
};

}  // namespace qvn::desktop
