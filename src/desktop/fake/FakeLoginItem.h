#pragma once

#include "desktop/LoginItem.h"

namespace qvn::desktop::fake {

// A login item whose state the test sets, and which can refuse changes.
class FakeLoginItem : public LoginItem {
 public:
  bool enabled() const override { return isEnabled; }
  bool setEnabled(bool on) override {
    ++writes;
    if (refuse) return false;
    isEnabled = on;
    return true;
  }

  bool isEnabled = false;
  bool refuse = false;
  int writes = 0;
};

}  // namespace qvn::desktop::fake
