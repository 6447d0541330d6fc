#pragma once

#include "app/assistant/BadgePlacement.h"
#include "app/look/ScreenSpace.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace qvn::app {

// The badge's window as its controller drives it. The controller's rules need only these few
// operations, so they run against a stand-in where no display exists.
class BadgePanel {
 public:
  virtual ~BadgePanel() = default;

  virtual bool isShown() const = 0;
  // In screen points, origin bottom-left (BadgePlacement's space).
  virtual ScreenRect frame() const = 0;
  // Moves and resizes in one geometry change, so the window never shows at a new size in its old
  // place or the other way round.
  virtual void setFrame(const ScreenRect& frame) = 0;
  // Shows the window in front of the other windows without taking the keyboard from the
  // application in front.
  virtual void orderFront() = 0;
  // Hides the window; it is never closed, so it is ready for the next show.
  virtual void orderOut() = 0;
  // The pointer is over the window. The window tells its controller when the pointer leaves.
  virtual bool pointerInside() const { return false; }

  // The keyboard's way in: the window takes the focus, on its first control, until Escape (which
  // asks the controller to hand the keyboard back) or until another window takes the focus. At
  // every other time the window refuses the focus.
  virtual void takeKeyboard() {}
  // Refuses the focus again, activating nothing.
  virtual void releaseKeyboard() {}
  virtual bool hasKeyboard() const { return false; }

  // The screens the window can go on, in the placement space, and which of them is the main one.
  virtual std::vector<ScreenSpace::Screen> screens() const = 0;
  virtual std::optional<std::size_t> mainScreen() const = 0;
};

}  // namespace qvn::app
