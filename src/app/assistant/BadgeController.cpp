#include "app/assistant/BadgeController.h"

#include "app/assistant/Assistant.h"
#include "app/assistant/BadgeWindow.h"

namespace qvn::app {

BadgeController::BadgeController(Assistant* assistant, PanelFactory makePanel)
    : assistant_(assistant), factory_(std::move(makePanel)) {}

BadgeController::~BadgeController() = default;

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

void BadgeController::place(BadgePanel& panel) {
  const auto target = BadgePlacement::frame(panel.screens(), anchor_, size_, panel.mainScreen());
  // Without any screen there is nowhere better to go: the window keeps its last frame.
  if (target) panel.setFrame(*target);
}

void BadgeController::show(const ScreenRect& fieldFrame) {
  anchor_ = fieldFrame;
  BadgePanel& panel = panel_ ? *panel_ : makePanel();
  place(panel);
  panel.orderFront();
}

void BadgeController::hide() {
  if (panel_) panel_->orderOut();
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
