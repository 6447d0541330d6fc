#pragma once

#include "desktop/KeyGrabber.h"
#include "qvnkit/settings/Hotkey.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace qvn::desktop {

// Owns the application's one global shortcut: registers the preset the settings name, falls back
// to the fallback preset when that key is taken, and runs the callback on the main thread, after
// the event that carried the press has been handled, once per press.
class HotkeyCenter : public QObject {
  Q_OBJECT
 public:
  // Without a grabber the X11 key grab of this display is used.
  explicit HotkeyCenter(std::function<void()> onFire, std::unique_ptr<KeyGrabber> grabber = nullptr,
                        QObject* parent = nullptr);
  ~HotkeyCenter() override;

  // Releases what is registered, then registers the named preset (an unknown id names the
  // default preset), or the fallback preset when that fails. Gives what is registered now.
  std::optional<Hotkey> registerPreset(std::string_view preset);

  const std::optional<Hotkey>& active() const { return active_; }
  // The last registration registered the fallback instead of the preset asked for.
  bool fellBack() const { return fellBack_; }
  // The last registration grabbed nothing: another program holds both the preset asked for and
  // the fallback, so only the tray menu opens the bar.
  bool nothingGrabbed() const { return registered_ && !active_; }
  // Which of the desktop's services holds the shortcut.
  HotkeyHolder holder() const { return grabber_->holder(); }

  // A press that reached us another way than the grabber (a desktop shortcut running our
  // command): handled exactly as a press the grabber heard.
  void pressedElsewhere();

 private:
  bool attempt(const Hotkey& hotkey);
  void unregister();

  std::function<void()> onFire_;
  std::unique_ptr<KeyGrabber> grabber_;
  std::optional<Hotkey> active_;
  bool fellBack_ = false;
  bool registered_ = false;
};

}  // namespace qvn::desktop
