#pragma once

#include "desktop/KeySender.h"

#include <functional>
#include <utility>

namespace qvn::desktop {

// Keys in a Wayland session. An X key (XTest through Xwayland) reaches X windows only, so it goes
// out only while the window in front is one. A native window gets no key: the press answers
// false, so the caller leaves the text on the clipboard and tells the person to paste it. (KWin's
// fake input would carry the key, but KWin hands our X clipboard on to native windows only when
// it was taken while an X window was active, so such a paste would insert the session's older
// clipboard.)
class WaylandKeySender : public KeySender {
 public:
  WaylandKeySender(KeySender& x11, std::function<bool()> frontIsX11)
      : x11_(x11), frontIsX11_(std::move(frontIsX11)) {}

  bool press(int keyCode, std::uint64_t flags) override {
    return frontIsX11_() && x11_.press(keyCode, flags);
  }

 private:
  KeySender& x11_;
  std::function<bool()> frontIsX11_;
};

}  // namespace qvn::desktop
