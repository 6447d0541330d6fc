#pragma once

#include "desktop/KeyGrabber.h"
#include "qvnkit/settings/Hotkey.h"

#include <QObject>

#include <functional>
#include <memory>

namespace qvn::app {

// A key of the whole desktop that belongs to one of our floating panels (the writing badge, the
// island) and is held only while the panel shows: a passive grab, so holding it moves no focus.
// Each press runs `pressed` on a later turn of the event loop, once the event that carried the
// press has been handled. Without a grabber nothing is ever held.
class PanelKey {
 public:
  PanelKey(const Hotkey& key, std::unique_ptr<desktop::KeyGrabber> keys,
           std::function<void()> pressed);
  ~PanelKey();

  PanelKey(const PanelKey&) = delete;
  PanelKey& operator=(const PanelKey&) = delete;

  // Grabs the key (on) or lets it go (off); asking for what is already so does nothing, and a grab
  // the desktop refused is asked for again.
  void hold(bool on);
  // The desktop granted the grab and it is held now.
  bool held() const { return held_; }

 private:
  Hotkey key_;
  std::unique_ptr<desktop::KeyGrabber> keys_;
  std::function<void()> pressed_;
  // Drops a press still queued when the key goes.
  QObject guard_;
  bool held_ = false;
};

}  // namespace qvn::app
