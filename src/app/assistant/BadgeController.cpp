/*
 * Decides when the badge's window is made, framed, shown and hidden, and who has the keyboard.
 * Frames are computed from the stored anchor and size, so a new field frame or content size
 * updates those first and then places the window. A hide or frame that would disturb the person is
 * only flagged as pending, and pointerLeft, keyboardLeft or asked tries it again later.
 */
#include "app/assistant/BadgeController.h"

#include "app/assistant/Assistant.h"
#include "app/assistant/BadgeWindow.h"
#include "app/core/AppModel.h"
#include "desktop/Bridge.h"
#include "desktop/x11/X11KeyGrabber.h"
#include "qvnkit/settings/Hotkey.h"

namespace qvn::app {
namespace {

// The real badge (no panel factory) grabs its key on this X display when no grabber is given.
std::unique_ptr<desktop::KeyGrabber> grabberFor(std::unique_ptr<desktop::KeyGrabber> keys,
                                                bool ownPanel) {
  if (keys || ownPanel) return keys;
  return std::make_unique<desktop::X11KeyGrabber>();
}

}  // namespace

// The factory test reads the member because `makePanel` has already been moved from, so factory_
// must stay declared before key_.
BadgeController::BadgeController(Assistant* assistant, PanelFactory makePanel,
                                 std::unique_ptr<desktop::KeyGrabber> keys)
    : assistant_(assistant),
      factory_(std::move(makePanel)),
      key_(Hotkey::badgeKey(), grabberFor(std::move(keys), factory_ != nullptr),
           [this] { enterByKeyboard(); }) {
  activate_ = [this] {
    Assistant* owner = assistant_.data();
    if (owner == nullptr || !owner->field()) return;
    owner->model().bridge().activate(owner->field()->app.pid);
  };
}

BadgeController::~BadgeController() = default;

void BadgeController::enterByKeyboard() {
  if (!panel_ || !panel_->isShown()) return;
  panel_->takeKeyboard();
}

// The keyboard is released before the other application is activated, and keyboardLeft comes last
// because hide would still hold back while the panel has the keyboard.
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
  // A frame from x 100 to 140 may grow to 60 to 140 under the pointer, but a move to 110 to 150
  // uncovers 100 to 110 and waits. Only the flag is kept; the retry computes the target afresh.
  if (!asked_ && panel.isShown() && panel.pointerInside() && !covers(*target, panel.frame())) {
    placePending_ = true;
    return;
  }
  placePending_ = false;
  panel.setFrame(*target);
}

void BadgeController::show(const ScreenRect& fieldFrame) {
  anchor_ = fieldFrame;
  // A new show cancels a hide still waiting, which would otherwise take the badge away once the
  // pointer leaves.
  hidePending_ = false;
  BadgePanel& panel = panel_ ? *panel_ : makePanel();
  place(panel);
  panel.orderFront();
  key_.hold(true);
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
  key_.hold(false);
}

void BadgeController::pointerLeft() {
  if (!panel_) return;
  // The hide goes first, since once it succeeds it also drops the waiting frame.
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
  // Restoring the earlier value, not false, keeps an outer call in force when calls nest.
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
