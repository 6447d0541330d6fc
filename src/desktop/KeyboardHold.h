#pragma once

#include <chrono>

namespace qvn::desktop {

// Holds the person's keys back from every application for the few milliseconds of one step of a
// write, so no key lands between the step's check of the text and its edit. Keys pressed
// meanwhile reach the focused window after `release`, in the order pressed.
class KeyboardHold {
 public:
  virtual ~KeyboardHold() = default;
  // False when the session refuses (another program holds the keyboard, a menu is open); nothing
  // is held then.
  virtual bool hold() = 0;
  virtual void release() = 0;
  // How long after `hold` a key the session delivered just before it may still reach the field:
  // the step reads the field only after this.
  virtual std::chrono::milliseconds settle() const = 0;
};

}  // namespace qvn::desktop
