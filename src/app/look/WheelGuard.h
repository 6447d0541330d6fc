#pragma once

namespace qvn::app::WheelGuard {

// From now on, in every window of the application, a combo box, spin box or slider takes the
// mouse wheel only while it has keyboard focus; otherwise the wheel scrolls the page under it. A
// page turned by the wheel would else stop with a control under the pointer and change a setting
// nobody chose. One filter on the application does it for every window; later calls do nothing.
void install();

}  // namespace qvn::app::WheelGuard
