#pragma once

#include <QObject>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "qvnkit/settings/LocalThread.h"

namespace qvn::app {

// The local history as the model holds it: threads that never change once made, shared between
// the list the views read and the snapshots being written, so a snapshot costs no copy.
using SharedHistory = std::vector<std::shared_ptr<const LocalThread>>;

// Writes the local history off the interface thread, from a snapshot handed over whole: the
// interface never waits for the disk, however large the history has grown.
//  - One write runs at a time. Snapshots handed over meanwhile fold into one: only the newest
//    waits, and it is written once the running write has ended.
//  - finish() waits for the running write and writes the waiting snapshot on the calling thread,
//    so nothing handed over is lost when the process ends.
// Lives on the main thread; `failed` is called there with the failure of a write.
class HistorySaver : public QObject {
  Q_OBJECT

 public:
  // Writes one snapshot; called on a worker thread, may throw.
  using Write = std::function<void(const std::vector<const LocalThread*>&)>;
  using Failed = std::function<void(const std::exception_ptr&)>;

  HistorySaver(Write write, Failed failed, QObject* parent = nullptr);
  ~HistorySaver() override;

  // Hands over the history as it is now; returns at once.
  void save(SharedHistory snapshot);
  // Blocks until everything handed over is written (or has failed; `failed` is told).
  void finish();
  // A write runs or waits.
  bool busy() const { return job_ != nullptr || pending_.has_value(); }

 signals:
  // Everything handed over is written (or has failed).
  void settled();

 private:
  struct Job;
  void startNext();
  void ended(std::uint64_t id);

  Write write_;
  Failed failed_;
  std::shared_ptr<Job> job_;
  std::optional<SharedHistory> pending_;
  std::uint64_t nextId_ = 0;
};

}  // namespace qvn::app
