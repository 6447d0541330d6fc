#pragma once

#include <chrono>
#include <functional>

namespace qvn::desktop {

// Runs work after a delay on the thread that owns the scheduler. The bridge's waits go through it
// so that they never block a thread and tests can drive time by hand.
class Scheduler {
 public:
  virtual ~Scheduler() = default;
  virtual void after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

}  // namespace qvn::desktop
