#pragma once

#include "desktop/KeySender.h"

#include <functional>

namespace qvn::desktop {

// Keys in a Wayland session. An X key (XTest through Xwayland) reaches X windows only, so it goes
// out only while the window in front is one; a native window gets its key from the compositor's
// own key route when the session grants one, and from nothing else. Without a route the press
// answers false, so the caller tells the person to paste themself.
class WaylandKeySender : public KeySender {
 public:
  WaylandKeySender(KeySender& x11, std::function<bool()> frontIsX11, KeySender* native = nullptr)
      : x11_(x11), frontIsX11_(std::move(frontIsX11)), native_(native) {}

  bool press(int keyCode, std::uint64_t flags) override {
    if (frontIsX11_()) return x11_.press(keyCode, flags);
    return native_ != nullptr && native_->press(keyCode, flags);
  }

  void setNative(KeySender* native) { native_ = native; }

 private:
  KeySender& x11_;
  std::function<bool()> frontIsX11_;
  KeySender* native_;
};

}  // namespace qvn::desktop
