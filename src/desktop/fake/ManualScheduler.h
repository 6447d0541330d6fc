#pragma once

#include "desktop/Scheduler.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace qvn::desktop::fake {

// A scheduler whose time moves only when a test says so.
class ManualScheduler : public Scheduler {
 public:
  void after(std::chrono::milliseconds delay, std::function<void()> work) override;

  std::chrono::milliseconds now() const { return now_; }
  // Moves time forward, running every piece of work that falls due, in order.
  void advance(std::chrono::milliseconds by);
  // Runs everything pending (and what it schedules), however far away.
  void runAll();
  bool idle() const { return pending_.empty(); }

 private:
  std::chrono::milliseconds now_{0};
  std::uint64_t sequence_ = 0;
  std::map<std::pair<std::chrono::milliseconds, std::uint64_t>, std::function<void()>> pending_;
};

}  // namespace qvn::desktop::fake
