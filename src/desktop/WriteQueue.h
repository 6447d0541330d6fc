#pragma once

#include <deque>
#include <functional>
#include <memory>

namespace qvn::desktop {

// Writes into other applications, one at a time: a write starts only when the one before it has
// finished (and so reads its inputs when it starts, never from a stale text), and a queue that
// is gone ends its chain quietly. The bridge keeps one for its pastes and text writes, and the
// writing assistant one for its own fixes, redactions and undo, which in turn use the bridge's:
// one queue per owner, never shared, or a write waiting on the bridge would wait on itself.
class WriteQueue {
 public:
  using Job = std::function<void(std::function<void()> finished)>;

  WriteQueue() : self_(std::make_shared<WriteQueue*>(this)) {}
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

  void enqueue(Job job) {
    queue_.push_back(std::move(job));
    if (!running_) runNext();
  }

  // A write is running or waiting.
  bool busy() const { return running_ || !queue_.empty(); }

 private:
  void runNext() {
    if (queue_.empty()) {
      running_ = false;
      return;
    }
    running_ = true;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    std::weak_ptr<WriteQueue*> weak = self_;
    job([weak] {
      if (auto self = weak.lock()) (*self)->runNext();
    });
  }

  std::shared_ptr<WriteQueue*> self_;
  std::deque<Job> queue_;
  bool running_ = false;
};

}  // namespace qvn::desktop
