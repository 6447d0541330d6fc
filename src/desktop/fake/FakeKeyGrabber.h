#pragma once

#include "desktop/KeyGrabber.h"

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qvn::desktop::fake {

// A shortcut service that refuses the combinations a test marks as taken and logs every call.
class FakeKeyGrabber : public KeyGrabber {
 public:
  bool grab(std::uint32_t keysym, std::uint16_t modifiers) override;
  void ungrab() override;
  HotkeyHolder holder() const override { return heldBy; }
  // What a press of the grabbed combination does.
  void press();

  std::set<std::pair<std::uint32_t, std::uint16_t>> taken;
  // "grab 32/5 ok", "grab 32/5 refused", "ungrab"; shared so it outlives the grabber.
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  bool holding = false;
  HotkeyHolder heldBy = HotkeyHolder::keyGrab;
};

}  // namespace qvn::desktop::fake
