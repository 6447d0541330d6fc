#pragma once

namespace qvn::desktop {

// Whether the application starts when the person signs in to the desktop. The state is read from
// the desktop each time it is asked, never remembered here.
class LoginItem {
 public:
  virtual ~LoginItem() = default;

  // The application starts at login now.
  virtual bool enabled() const = 0;
  // Registers or unregisters the start at login; false when the desktop refused the change.
  virtual bool setEnabled(bool on) = 0;
};

}  // namespace qvn::desktop
