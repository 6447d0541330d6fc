#pragma once

#include "desktop/KeyGrabber.h"
#include "desktop/session/Session.h"

#include <QString>

#include <memory>

namespace qvn::desktop {

// The global-shortcut service of the session, chosen once at start: an X11 key grab in an X11
// session; in a Wayland session, KDE's global shortcuts service or a custom shortcut in GNOME's
// settings that runs `program pressArgument`; elsewhere a grabber that refuses every key and says
// the session offers none, since an X11 grab would hear keys only while one of our own windows is
// in front.
std::unique_ptr<KeyGrabber> makeKeyGrabber(const Session& session, const QString& program,
                                           const QString& pressArgument);

// A session without a global-shortcut service for applications: every grab is refused.
class NoKeyGrabber : public KeyGrabber {
 public:
  bool grab(std::uint32_t, std::uint16_t) override { return false; }
  void ungrab() override {}
  HotkeyHolder holder() const override { return HotkeyHolder::none; }
};

}  // namespace qvn::desktop
