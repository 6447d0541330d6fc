#pragma once

#include "desktop/KeyGrabber.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace qvn::desktop {

// A passive key grab on the root window over Qt's own X connection. Lock keys are modifiers to
// X, so the combination is grabbed four times: alone, with Caps Lock, with Num Lock and with both.
// Without an X display every grab is refused.
class X11KeyGrabber : public KeyGrabber, public QAbstractNativeEventFilter {
 public:
  X11KeyGrabber();
  ~X11KeyGrabber() override;

  bool grab(std::uint32_t keysym, std::uint16_t modifiers) override;
  void ungrab() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  void askForDetectableAutoRepeat();
  std::uint16_t numLockMask();
  std::vector<std::uint16_t> lockVariants(std::uint16_t modifiers);

  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
  std::vector<std::uint8_t> keycodes_;
  std::uint16_t modifiers_ = 0;
  std::uint16_t numLock_ = 0;
  bool grabbed_ = false;
  // A held key repeats: as presses alone (the server's detectable auto-repeat, asked for), or as
  // release-press pairs stamped with one time. Either way it is one press of the shortcut.
  bool down_ = false;
  std::uint32_t releasedAt_ = 0;
};

}  // namespace qvn::desktop
