#pragma once

#include <QCoreApplication>

namespace qvn::app {

// Ends the application: its event loops return, nested ones included, and aboutToQuit runs on
// the way out as after any end. Not QCoreApplication::quit(), which first asks every window to
// close and gives up while one stays on screen: the tray icon's own window does, and so do the
// panels, which only hide.
inline void exitApplication() {
  QCoreApplication::exit(0);
}

}  // namespace qvn::app
