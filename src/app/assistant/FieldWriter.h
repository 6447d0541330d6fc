#pragma once

#include <deque>
#include <functional>
#include <memory>

namespace qvn::app {

// The one queue of the writing assistant's own writes into a field (fixes, fix all, redactions,
// undo, the autopilot). A write starts only when the one before it has finished, and reads its
// inputs when it starts, so two writes never work from the same stale text.
class FieldWriter {
 public:
  using Job = std::function<void(std::function<void()> finished)>;

  FieldWriter() : self_(std::make_shared<FieldWriter*>(this)) {}
  FieldWriter(const FieldWriter&) = delete;
  FieldWriter& operator=(const FieldWriter&) = delete;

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
    std::weak_ptr<FieldWriter*> weak = self_;
    job([weak] {
      if (auto self = weak.lock()) (*self)->runNext();
    });
  }

  std::shared_ptr<FieldWriter*> self_;
  std::deque<Job> queue_;
  bool running_ = false;
};

}  // namespace qvn::app
