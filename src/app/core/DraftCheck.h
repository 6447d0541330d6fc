#pragma once

#include "app/core/Background.h"

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace qvn::app {

// Checks a draft while it is typed without holding up the interface thread: a check waits for a
// pause in typing, a long draft is checked on a worker thread, and a result that newer typing or
// a newer check has overtaken is dropped. The owner keeps it as a member, so it lives exactly as
// long as the owner.
template <class Result>
class DraftCheck {
 public:
  // Drafts from this many bytes on are checked away from the interface thread.
  static constexpr std::size_t backgroundFrom = 2000;
  // How long typing must pause before the draft is checked again.
  static constexpr int idleMs = 150;

  // What to check, read on the interface thread: the size of the draft and a job that checks a
  // copy of it. The job may run on a worker thread, so it owns everything it reads.
  struct Job {
    std::size_t bytes = 0;
    std::function<Result()> run;
  };

  // `read` gives the job for the draft as it stands; `deferred` receives each result of a check
  // that waited for a pause, on the interface thread.
  DraftCheck(QObject* owner, std::function<Job()> read, std::function<void(Result)> deferred)
      : owner_(owner), read_(std::move(read)), deferred_(std::move(deferred)) {
    idle_.setSingleShot(true);
    idle_.setInterval(idleMs);
    QObject::connect(&idle_, &QTimer::timeout, owner_, [this] { checkDeferred(); });
  }
  DraftCheck(const DraftCheck&) = delete;
  DraftCheck& operator=(const DraftCheck&) = delete;

  // Checks now, on this thread, and drops any check still waiting.
  Result now() {
    drop();
    return read_().run();
  }

  // Checks once typing pauses; what is under way for an older draft no longer counts.
  void soon() {
    ++generation_;
    idle_.start();
  }

  // Forgets the check waiting for the pause and any result still to come.
  void drop() {
    idle_.stop();
    ++generation_;
    awaited_ = 0;
  }

  // Whether a check is waiting for the pause or for its worker.
  bool pending() const { return idle_.isActive() || awaited_ != 0; }
  // Whether the latest check is running on a worker thread.
  bool atWorker() const { return !idle_.isActive() && awaited_ != 0; }

 private:
  void checkDeferred() {
    Job job = read_();
    const std::uint64_t generation = ++generation_;
    if (job.bytes < backgroundFrom) {
      awaited_ = 0;
      deferred_(job.run());
      return;
    }
    awaited_ = generation;
    runInBackground(owner_, std::move(job.run), [this, generation](Result result) {
      if (generation != generation_) return;  // overtaken by newer typing or a newer check
      awaited_ = 0;
      deferred_(std::move(result));
    });
  }

  QObject* owner_;
  std::function<Job()> read_;
  std::function<void(Result)> deferred_;
  QTimer idle_;
  // The check each worker result belongs to; a result of an older one is dropped.
  std::uint64_t generation_ = 0;
  std::uint64_t awaited_ = 0;
};

}  // namespace qvn::app
