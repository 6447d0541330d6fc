#pragma once

class QWidget;

namespace qvn::app {

// While one lives, the children of `window` send no accessibility notice of their own when they
// are shown or hidden with it: the window's own notice says it all, and assistive technologies
// read its contents from there. Without it, showing a window of a few dozen widgets sends a
// message over the accessibility bus for each of them before the window even appears. Make one
// around a window's show() or hide(), on the main thread; they do not nest.
class QuietShow {
 public:
  explicit QuietShow(QWidget& window);
  ~QuietShow();
  QuietShow(const QuietShow&) = delete;
  QuietShow& operator=(const QuietShow&) = delete;

 private:
  bool active_ = false;
};

}  // namespace qvn::app
