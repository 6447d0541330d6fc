/*
 * Keeps at most one key grab and turns its presses into queued callbacks. The constructor installs
 * onPress, and pressedElsewhere calls that same function, so both kinds of press take one path;
 * the destructor ungrabs before clearing it.
 */
#include "desktop/HotkeyCenter.h"

#include "desktop/x11/X11KeyGrabber.h"

#include <QMetaObject>
#include <QPointer>

namespace qvn::desktop {

HotkeyCenter::HotkeyCenter(std::function<void()> onFire, std::unique_ptr<KeyGrabber> grabber,
                           QObject* parent)
    : QObject(parent), onFire_(std::move(onFire)), grabber_(std::move(grabber)) {
  if (!grabber_) grabber_ = std::make_unique<X11KeyGrabber>();
  QPointer<HotkeyCenter> self(this);
  // The press is handled later on the main thread, never inside the event filter that saw it.
  grabber_->onPress = [self] {
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(),
        [self] {
          if (self && self->onFire_) self->onFire_();
        },
        Qt::QueuedConnection);
  };
}

void HotkeyCenter::pressedElsewhere() {
  if (grabber_->onPress) grabber_->onPress();
}

HotkeyCenter::~HotkeyCenter() {
  unregister();
  grabber_->onPress = nullptr;
}

void HotkeyCenter::unregister() {
  if (active_) grabber_->ungrab();
  active_.reset();
  fellBack_ = false;
}

bool HotkeyCenter::attempt(const Hotkey& hotkey) {
  if (!grabber_->grab(hotkey.x11Keysym, hotkey.x11Modifiers)) return false;
  active_ = hotkey;
  return true;
}

std::optional<Hotkey> HotkeyCenter::registerPreset(std::string_view preset) {
  // The grabber holds one combination at a time, so the old one goes first; if both attempts below
  // fail, it is not restored.
  unregister();
  registered_ = true;
  const Hotkey& asked = Hotkey::named(preset);
  if (attempt(asked)) return active_;
  const Hotkey& fallback = Hotkey::named(Hotkey::fallbackPreset);
  // The fallback is the very key that was just refused, so it is not tried twice.
  if (fallback == asked) return std::nullopt;
  if (!attempt(fallback)) return std::nullopt;
  fellBack_ = true;
  return active_;
}

}  // namespace qvn::desktop
