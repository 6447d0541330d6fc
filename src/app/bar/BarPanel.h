#pragma once

#include "app/bar/BarPlacement.h"

namespace qvn::app {

// The window of the command bar as its controller drives it. The controller's rules only need
// these few operations, so they run against a stand-in where no display exists.
class BarPanel {
 public:
  virtual ~BarPanel() = default;

  virtual bool isShown() const = 0;
  // Holds the keyboard focus.
  virtual bool isKey() const = 0;
  // In screen points, origin bottom-left (BarPlacement's space).
  virtual ScreenRect frame() const = 0;
  virtual void setFrame(const ScreenRect& frame) = 0;
  // Shows the panel in front of every window and gives it the keyboard.
  virtual void present() = 0;
  virtual void takeFocus() = 0;
  // Hides the panel; it is never closed, so its content survives.
  virtual void orderOut() = 0;
  // Gets everything ready for the first showing without showing anything.
  virtual void prepare() {}
};

}  // namespace qvn::app
