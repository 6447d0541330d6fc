#pragma once

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "app/core/Clock.h"

namespace qvn::app::test {

// A clock that moves only when the test says so. Scheduled work runs from `advance`, in the
// order of its due time, on the calling thread.
class ManualClock final : public Clock {
 public:
  struct Pending {
    Instant due;
    std::chrono::milliseconds delay;
    QPointer<QObject> receiver;
    std::function<void()> work;
    long order;
  };

  // Starts at the real time, so expiry dates that the platform gives relative to now make sense.
  explicit ManualClock(Instant start = Instant(std::chrono::system_clock::now())) : now_(start) {}

  Instant now() const override { return now_; }

  void schedule(std::chrono::milliseconds delay, QObject* receiver,
                std::function<void()> work) override {
    if (delay.count() < 0) delay = std::chrono::milliseconds(0);
    // Added in seconds: a sum in milliseconds would round-trip the time through another scale
    // and could land a zero delay just after now, so advance(0) would not run it.
    pending_.push_back({now_ + std::chrono::duration<double>(delay), delay, receiver,
                        std::move(work), next_++});
  }

  // Moves time forward, running every piece of work that falls due on the way.
  void advance(std::chrono::duration<double> by) {
    const Instant end = now_ + by;
    for (;;) {
      auto due = std::min_element(pending_.begin(), pending_.end(), [](auto& a, auto& b) {
        return a.due < b.due || (a.due == b.due && a.order < b.order);
      });
      if (due == pending_.end() || due->due > end) break;
      Pending item = std::move(*due);
      pending_.erase(due);
      now_ = std::max(now_, item.due);
      if (item.receiver) item.work();
    }
    now_ = end;
  }

  void set(Instant to) { now_ = to; }

  // Work still waiting whose receiver exists.
  std::vector<std::chrono::milliseconds> pendingDelays() const {
    std::vector<std::chrono::milliseconds> delays;
    for (const auto& item : pending_) {
      if (item.receiver) delays.push_back(item.delay);
    }
    return delays;
  }

 private:
  Instant now_;
  std::vector<Pending> pending_;
  long next_ = 0;
};

}  // namespace qvn::app::test
