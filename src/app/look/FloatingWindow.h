#pragma once

#include <Qt>

class QWidget;

namespace qvn::app {

// What every floating window of ours (the command bar, the badge, the island) asks of the window
// manager, in one place so they all behave alike.
namespace FloatingWindow {

// Sticky on every workspace (both the sticky state and "all desktops", since some window managers
// honour only the second), out of the task bar and the pager, kept above other windows. Call it
// before the window is shown: the window manager reads the states when the window is mapped.
void applyDesktopHints(QWidget& window);

// Sends the requests made so far to the X server at once, rather than when the event loop next
// waits: a window just shown is mapped by the window manager while this process goes on.
void sendNow();

// A window that never takes the keyboard from the application in front: it refuses focus and is
// shown without activation. It stays a managed window (not override-redirect), so the window
// manager keeps it above the windows the person clicks.
void neverTakeFocus(QWidget& window);

// Without a compositor the corners around a rounded surface would show as opaque squares: the
// window is cut to its rounded shape instead: the window's rectangle less `inset` on every side,
// with corners of `radius`. Pass radius 0 to remove the cut.
void maskToRoundedShape(QWidget& window, double radius, double inset = 0);

// The pointer buttons held down anywhere on the display, also over other applications' windows. A
// window that grabs nothing learns of a press elsewhere only this way. No buttons off X11.
Qt::MouseButtons pointerButtons();

// The same for a shape that hangs from the top edge: square top corners, the bottom corners
// rounded by `bottomRadius` (0 removes the cut).
void maskToHangingShape(QWidget& window, double bottomRadius);

}  // namespace FloatingWindow
}  // namespace qvn::app
