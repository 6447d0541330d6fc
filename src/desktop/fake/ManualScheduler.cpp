/*
 * Keeps pending work in a map ordered by due time, then by order of scheduling, and runs it on the
 * caller's thread with the clock set to each piece's due time.
 */
#include "desktop/fake/ManualScheduler.h"

namespace qvn::desktop::fake {

void ManualScheduler::after(std::chrono::milliseconds delay, std::function<void()> work) {
  pending_.emplace(std::make_pair(now_ + delay, sequence_++), std::move(work));
}

void ManualScheduler::advance(std::chrono::milliseconds by) {
  const auto until = now_ + by;
  while (!pending_.empty() && pending_.begin()->first.first <= until) {
    // Taken out of the map before it runs, since the work may call after() and so change the map.
    auto node = pending_.extract(pending_.begin());
    now_ = node.key().first;
    node.mapped()();
  }
  now_ = until;
}

void ManualScheduler::runAll() {
  while (!pending_.empty()) {
    auto node = pending_.extract(pending_.begin());
    now_ = node.key().first;
    node.mapped()();
  }
}

}  // namespace qvn::desktop::fake
