#include "app/core/PanelKey.h"

#include <QMetaObject>

namespace qvn::app {

PanelKey::PanelKey(const Hotkey& key, std::unique_ptr<desktop::KeyGrabber> keys,
                   std::function<void()> pressed)
    : key_(key), keys_(std::move(keys)), pressed_(std::move(pressed)) {
  if (!keys_) return;
  keys_->onPress = [this] {
    // The press arrives inside the event filter that saw it: act once that event is handled.
    QMetaObject::invokeMethod(
        &guard_,
        [this] {
          if (pressed_) pressed_();
        },
        Qt::QueuedConnection);
  };
}

PanelKey::~PanelKey() {
  if (!keys_) return;
  keys_->onPress = nullptr;
  if (held_) keys_->ungrab();
}

void PanelKey::hold(bool on) {
  if (!keys_ || on == held_) return;
  if (on) {
    // A refused grab is tried again at the next showing.
    held_ = keys_->grab(key_.x11Keysym, key_.x11Modifiers);
  } else {
    keys_->ungrab();
    held_ = false;
  }
}

}  // namespace qvn::app
