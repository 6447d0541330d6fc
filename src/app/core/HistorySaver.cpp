#include "app/core/HistorySaver.h"

#include <QMetaObject>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace qvn::app {

struct HistorySaver::Job {
  std::uint64_t id = 0;
  SharedHistory snapshot;
  std::exception_ptr error;  // written by the worker before it reports back
  std::thread worker;
};

HistorySaver::HistorySaver(Write write, Failed failed, QObject* parent)
    : QObject(parent), write_(std::move(write)), failed_(std::move(failed)) {}

HistorySaver::~HistorySaver() {
  finish();
}

namespace {

// Niceness added to the worker's; 19 is the lowest priority there is.
constexpr int kWorkerNice = 10;
constexpr int kLowestPriority = 19;

std::vector<const LocalThread*> threadsOf(const SharedHistory& history) {
  std::vector<const LocalThread*> threads;
  threads.reserve(history.size());
  for (const auto& thread : history) threads.push_back(thread.get());
  return threads;
}

// The write is background work: a processor the interface thread wants goes to the interface
// thread first, so a long write never delays a frame. Only this thread is lowered.
void givePrecedenceToOtherThreads() {
  const auto self = static_cast<id_t>(gettid());
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, self);
  if (errno != 0) return;
  setpriority(PRIO_PROCESS, self, std::min(now + kWorkerNice, kLowestPriority));
}

}  // namespace

void HistorySaver::save(SharedHistory snapshot) {
  pending_ = std::move(snapshot);
  if (!job_) startNext();
}

void HistorySaver::startNext() {
  if (!pending_) {
    emit settled();
    return;
  }
  auto job = std::make_shared<Job>();
  job->id = ++nextId_;
  job->snapshot = std::move(*pending_);
  pending_.reset();
  job_ = job;
  // The worker holds the job (and so the snapshot) alone until it reports back; the saver is
  // alive until then, because finish() joins the worker before the saver goes.
  job->worker = std::thread([this, raw = job.get(), write = write_] {
    givePrecedenceToOtherThreads();
    try {
      write(threadsOf(raw->snapshot));
    } catch (...) {
      raw->error = std::current_exception();
    }
    // Let go here: the last hold of a thread that left the list frees it, which takes a while
    // for a long one.
    SharedHistory().swap(raw->snapshot);
    QMetaObject::invokeMethod(
        this, [this, id = raw->id] { ended(id); }, Qt::QueuedConnection);
  });
}

void HistorySaver::ended(std::uint64_t id) {
  // A job that finish() has already taken care of reports back late; nothing is left to do.
  if (!job_ || job_->id != id) return;
  const std::shared_ptr<Job> job = std::exchange(job_, nullptr);
  job->worker.join();
  if (job->error && failed_) failed_(job->error);
  startNext();
}

void HistorySaver::finish() {
  if (job_) {
    const std::shared_ptr<Job> job = std::exchange(job_, nullptr);
    job->worker.join();
    if (job->error && failed_) failed_(job->error);
  }
  if (pending_) {
    const SharedHistory last = std::move(*pending_);
    pending_.reset();
    try {
      write_(threadsOf(last));
    } catch (...) {
      if (failed_) failed_(std::current_exception());
    }
  }
}

}  // namespace qvn::app
