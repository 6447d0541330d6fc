#pragma once

#include "desktop/FieldWriter.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace qvn::desktop {

class AccessThread;
class QtScheduler;

// The field writer as the main thread uses it. Over an accessibility thread, the writer lives on
// that thread, with its waits on that thread's timers: each write runs there whole, every step of
// its protocol and its keyboard hold included, and its report comes back on the main thread in a
// later turn of its event loop. The main thread never waits for the application written into;
// only the clipboard, which is the main thread's, is asked of it. A report that comes after this
// object is gone is dropped. Without an accessibility thread the writer runs here, as it is.
class ThreadedWriter {
 public:
  ThreadedWriter(AccessBackend& backend, Scheduler& scheduler);
  explicit ThreadedWriter(AccessThread& thread);
  ~ThreadedWriter();
  ThreadedWriter(const ThreadedWriter&) = delete;
  ThreadedWriter& operator=(const ThreadedWriter&) = delete;

  // As FieldWriter's.
  void paste(const QString& text, std::int32_t pid, std::function<void(bool)> done);
  void pasteBack(const QString& text, const FrontApp& app, std::function<void(bool)> done);
  void pasteOverSelection(const QString& text, std::int32_t pid, std::function<void(bool)> done);
  void setText(const QString& text, const FocusedField& field, bool allowPaste,
               std::function<void(EditOutcome)> done);
  void replaceRange(const FocusedField& field, std::int64_t start, std::int64_t end,
                    const QString& original, const QString& replacement, bool allowPaste,
                    std::function<void(EditOutcome)> done);
  void write(WriteRequest request, std::function<void(WriteReport)> done);
  void undo(const WriteRecord& record, bool allowPaste, bool allowWhole,
            std::function<void(WriteReport)> done);

  // A write was asked for and its report has not come back yet.
  bool busy() const;

 private:
  // Runs `work` with the writer where it lives; returns at once over an accessibility thread.
  void there(std::function<void(FieldWriter&)> work);
  // The report of a write, called where the writer lives, handed to `done` on the main thread.
  template <class Report>
  std::function<void(Report)> back(std::function<void(Report)> done);

  AccessThread* thread_ = nullptr;
  // Made, used and dropped on the writer's thread.
  std::unique_ptr<QtScheduler> scheduler_;
  std::unique_ptr<FieldWriter> writer_;
  // Writes asked for whose report has not come back; main thread only.
  int pending_ = 0;
  std::shared_ptr<ThreadedWriter*> self_;
};

}  // namespace qvn::desktop
