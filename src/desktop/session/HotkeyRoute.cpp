/*
 * Settles the grabber by display server first and by desktop only under Wayland, where the
 * matching service must also be available, or the choice falls through to the grabber that
 * refuses.
 */
#include "desktop/session/HotkeyRoute.h"

#include "desktop/x11/X11KeyGrabber.h"
#include "desktop/wayland/GnomeCustomShortcut.h"
#include "desktop/wayland/KdeGlobalShortcut.h"

namespace qvn::desktop {

std::unique_ptr<KeyGrabber> makeKeyGrabber(const Session& session, const QString& program,
                                           const QString& pressArgument) {
  // A session with no display server detected lands here too, as wayland() is false for it.
  if (!session.wayland()) return std::make_unique<X11KeyGrabber>();
  if (session.desktop == DesktopKind::kde && KdeGlobalShortcut::available()) {
    return std::make_unique<KdeGlobalShortcut>();
  }
  if (session.desktop == DesktopKind::gnome && GnomeCustomShortcut::available()) {
    return std::make_unique<GnomeCustomShortcut>(
        GnomeCustomShortcut::commandLine(program, pressArgument));
  }
  return std::make_unique<NoKeyGrabber>();
}

}  // namespace qvn::desktop
