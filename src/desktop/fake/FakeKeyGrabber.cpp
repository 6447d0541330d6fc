/*
 * Tracks whether the last grab went through: press() calls onPress only while it is held, a
 * refused grab also ends an earlier hold, and grabs and ungrabs are logged.
 */
#include "desktop/fake/FakeKeyGrabber.h"

namespace qvn::desktop::fake {

bool FakeKeyGrabber::grab(std::uint32_t keysym, std::uint16_t modifiers) {
  const bool refused = taken.count({keysym, modifiers}) > 0;
  log->push_back("grab " + std::to_string(keysym) + "/" + std::to_string(modifiers) +
                 (refused ? " refused" : " ok"));
  holding = !refused;
  return !refused;
}

void FakeKeyGrabber::ungrab() {
  log->push_back("ungrab");
  holding = false;
}

void FakeKeyGrabber::press() {
  if (holding && onPress) onPress();
}

}  // namespace qvn::desktop::fake
