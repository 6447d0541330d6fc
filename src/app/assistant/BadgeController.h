#pragma once

#include "app/assistant/BadgePanel.h"
#include "app/assistant/BadgePlacement.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace qvn::app {

class Assistant;

// Owns the badge's window: makes it at the first show, places it beside the watched field, moves
// it when the field moves, re-places it when its content changes size, and shows and hides it.
// The window is made once and only hidden afterwards. Nothing here ever activates this
// application, so the person keeps typing in their own.
class BadgeController {
 public:
  using PanelFactory = std::function<std::unique_ptr<BadgePanel>()>;

  // `assistant` is held weakly and may be null (tests); the real badge window is made when no
  // factory is given.
  explicit BadgeController(Assistant* assistant, PanelFactory makePanel = {});
  ~BadgeController();

  BadgeController(const BadgeController&) = delete;
  BadgeController& operator=(const BadgeController&) = delete;

  Assistant* assistant() const;
  // None until the badge is first shown.
  BadgePanel* panel() const { return panel_.get(); }
  // The watched field's frame in the placement space; all zero at start.
  const ScreenRect& anchor() const { return anchor_; }
  // The badge's size: the bare pill at start, then the content's measured size.
  BadgePlacement::Size size() const { return size_; }

  // Makes the window (replacing any earlier one) and keeps it.
  BadgePanel& makePanel();
  // Frames the window from the anchor and the size; leaves it where it is without screens.
  void place(BadgePanel& panel);

  // The anchor becomes the field's frame; the window is made on first use, placed beside the
  // field and shown without activating this application.
  void show(const ScreenRect& fieldFrame);
  // Hides the window when there is one.
  void hide();
  // The anchor becomes the field's frame; a window on screen is placed again when it moved.
  void follow(const ScreenRect& fieldFrame);
  // The content reports its laid-out size; see BadgePlacement::resized for what is ignored.
  void resize(BadgePlacement::Size measured);

 private:
  QPointer<Assistant> assistant_;
  PanelFactory factory_;
  std::unique_ptr<BadgePanel> panel_;
  ScreenRect anchor_;
  BadgePlacement::Size size_ = BadgePlacement::initialSize;
};

}  // namespace qvn::app
