#include "app/assistant/BadgeController.h"

#include "app/assistant/Assistant.h"
#include "app/assistant/BadgeWindow.h"
#include "app/core/AppModel.h"
#include "desktop/Bridge.h"
#include "desktop/X11KeyGrabber.h"
#include "qvnkit/settings/Hotkey.h"

#include <QMetaObject>

namespace qvn::app {

BadgeController::BadgeController(Assistant* assistant, PanelFactory makePanel,
                                 std::unique_ptr<desktop::KeyGrabber> keys)
    : assistant_(assistant), factory_(std::move(makePanel)), keys_(std::move(keys)) {
  if (!keys_ && !factory_) keys_ = std::make_unique<desktop::X11KeyGrabber>();
  if (keys_) {
    // The press arrives inside the event filter that saw it: act once that event is handled.
    keys_->onPress = [this] {
      QMetaObject::invokeMethod(
          &guard_, [this] { enterByKeyboard(); }, Qt::QueuedConnection);
    };
  }
  activate_ = [this] {
    Assistant* owner = assistant_.data();
    if (owner == nullptr || !owner->field()) return;
    owner->model().bridge().activate(owner->field()->app.pid);
  };
}

BadgeController::~BadgeController() {
  if (!keys_) return;
  keys_->onPress = nullptr;
  if (keyGrabbed_) keys_->ungrab();
}

void BadgeController::grabKey(bool on) {
  if (!keys_ || on == keyGrabbed_) return;
  if (on) {
    const Hotkey& key = Hotkey::badgeKey();
    keyGrabbed_ = keys_->grab(key.x11Keysym, key.x11Modifiers);
  } else {
    keys_->ungrab();
    keyGrabbed_ = false;
  }
}

void BadgeController::enterByKeyboard() {
  if (!panel_ || !panel_->isShown()) return;
  panel_->takeKeyboard();
}

void BadgeController::handBack() {
  if (!panel_ || !panel_->hasKeyboard()) return;
  panel_->releaseKeyboard();
  if (activate_) activate_();
  keyboardLeft();
}

void BadgeController::keyboardLeft() {
  if (panel_ && hidePending_) hide();
}

Assistant* BadgeController::assistant() const {
  return assistant_.data();
}

BadgePanel& BadgeController::makePanel() {
  if (factory_) {
    panel_ = factory_();
  } else {
    panel_ = std::make_unique<BadgeWindow>(assistant_.data(), *this);
  }
  return *panel_;
}

namespace {

bool covers(const ScreenRect& outer, const ScreenRect& inner) {
  return outer.x <= inner.x && outer.y <= inner.y &&
         outer.x + outer.width >= inner.x + inner.width &&
         outer.y + outer.height >= inner.y + inner.height;
}

}  // namespace

void BadgeController::place(BadgePanel& panel) {
  const auto target = BadgePlacement::frame(panel.screens(), anchor_, size_, panel.mainScreen());
  // Without any screen there is nowhere better to go: the window keeps its last frame.
  if (!target) return;
  if (!asked_ && panel.isShown() && panel.pointerInside() && !covers(*target, panel.frame())) {
    placePending_ = true;
    return;
  }
  placePending_ = false;
  panel.setFrame(*target);
}

void BadgeController::show(const ScreenRect& fieldFrame) {
  anchor_ = fieldFrame;
  hidePending_ = false;
  BadgePanel& panel = panel_ ? *panel_ : makePanel();
  place(panel);
  panel.orderFront();
  grabKey(true);
}

void BadgeController::hide() {
  if (!panel_) return;
  if (!asked_ && panel_->isShown() && (panel_->pointerInside() || panel_->hasKeyboard())) {
    hidePending_ = true;
    return;
  }
  hidePending_ = false;
  placePending_ = false;
  if (panel_->hasKeyboard()) panel_->releaseKeyboard();
  panel_->orderOut();
  grabKey(false);
}

void BadgeController::pointerLeft() {
  if (!panel_) return;
  if (hidePending_) {
    hide();
  } else if (placePending_) {
    place(*panel_);
  }
}

void BadgeController::asked(const std::function<void()>& change) {
  const bool before = asked_;
  asked_ = true;
  change();
  asked_ = before;
  if (panel_ && placePending_ && !hidePending_) {
    asked_ = true;
    place(*panel_);
    asked_ = before;
  }
}

void BadgeController::follow(const ScreenRect& fieldFrame) {
  if (fieldFrame == anchor_) return;
  anchor_ = fieldFrame;
  if (panel_ && panel_->isShown()) place(*panel_);
}

void BadgeController::resize(BadgePlacement::Size measured) {
  const auto next = BadgePlacement::resized(size_, measured);
  if (!next) return;
  size_ = *next;
  if (panel_) place(*panel_);
}

}  // namespace qvn::app
