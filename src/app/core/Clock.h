#pragma once

#include <chrono>
#include <functional>

#include "qvnkit/core/Instant.h"

class QObject;

namespace qvn::app {

// Wall-clock time and delayed work on the main thread. Everything in the application core that
// waits or stamps a time goes through one of these, so tests can drive time by hand.
class Clock {
 public:
  virtual ~Clock() = default;

  // The current wall-clock time.
  virtual Instant now() const = 0;

  // Calls `work` once on `receiver`'s thread after `delay`; nothing happens when the receiver is
  // destroyed first. A negative delay counts as zero.
  virtual void schedule(std::chrono::milliseconds delay, QObject* receiver,
                        std::function<void()> work) = 0;

  // The system's clock with precise Qt timers; lives as long as the process.
  static Clock& system();
};

}  // namespace qvn::app
