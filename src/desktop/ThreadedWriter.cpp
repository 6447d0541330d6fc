/*
 * Passes each write on to a FieldWriter, either directly or as work posted to an accessibility
 * thread, and brings its report back to the main thread. A public write method wraps its callback
 * with back(), then hands a lambda to there(), which picks the thread. back() counts the write in
 * pending_ and the returning report uncounts it, so busy() can answer without asking the other
 * thread. self_ tells a late report whether this object still exists.
 */
#include "desktop/ThreadedWriter.h"

#include "desktop/QtScheduler.h"
#include "desktop/atspi/AccessThread.h"

#include <utility>

namespace qvn::desktop {

ThreadedWriter::ThreadedWriter(AccessBackend& backend, Scheduler& scheduler)
    : writer_(std::make_unique<FieldWriter>(backend, scheduler)),
      self_(std::make_shared<ThreadedWriter*>(this)) {}

ThreadedWriter::ThreadedWriter(AccessThread& thread)
    : thread_(&thread), self_(std::make_shared<ThreadedWriter*>(this)) {
  // Its timers fire on the accessibility thread, and the backend it writes through is that
  // thread's own.
  thread.call([this, &thread](AccessBackend&) {
    scheduler_ = std::make_unique<QtScheduler>();
    writer_ = std::make_unique<FieldWriter>(thread.local(), *scheduler_);
  });
}

ThreadedWriter::~ThreadedWriter() {
  if (!thread_) return;
  // A write still running ends where it stands, its keys let go; its report goes to nobody.
  thread_->call([this](AccessBackend&) {
    // The writer goes first, since it was built on a reference to the scheduler. call() waits and
    // queued work runs in order, so writes posted earlier have had their turn before this and no
    // queued lambda is left holding `this`.
    writer_.reset();
    scheduler_.reset();
  });
}

bool ThreadedWriter::busy() const {
  return thread_ ? pending_ > 0 : writer_->busy();
}

void ThreadedWriter::there(std::function<void(FieldWriter&)> work) {
  if (!thread_) return work(*writer_);
  thread_->post([this, work = std::move(work)](AccessBackend&) {
    if (writer_) work(*writer_);
  });
}

template <class Report>
std::function<void(Report)> ThreadedWriter::back(std::function<void(Report)> done) {
  // Without a thread the callback is handed back unwrapped, and pending_ stays 0.
  if (!thread_) return done;
  // Two writes asked in a row make 2, and the first report leaves 1, so busy() still holds.
  ++pending_;
  AccessThread* thread = thread_;
  return [thread, self = std::weak_ptr<ThreadedWriter*>(self_),
          done = std::move(done)](Report report) {
    thread->toMain([self, done, report = std::move(report)] {
      const auto alive = self.lock();
      if (!alive) return;
      // Uncounted before `done` runs, so a callback that asks busy() does not find its own write,
      // and one that destroys this object leaves nothing here to touch afterwards.
      --(*alive)->pending_;
      if (done) done(report);
    });
  };
}

// back() runs here, while the lambda is being built, so the write is counted before there() posts
// it.
void ThreadedWriter::paste(const QString& text, std::int32_t pid, std::function<void(bool)> done) {
  there([text, pid, done = back(std::move(done))](FieldWriter& writer) {
    writer.paste(text, pid, done);
  });
}

void ThreadedWriter::pasteBack(const QString& text, const FrontApp& app,
                               std::function<void(bool)> done) {
  there([text, app, done = back(std::move(done))](FieldWriter& writer) {
    writer.pasteBack(text, app, done);
  });
}

void ThreadedWriter::pasteOverSelection(const QString& text, std::int32_t pid,
                                        std::function<void(bool)> done) {
  there([text, pid, done = back(std::move(done))](FieldWriter& writer) {
    writer.pasteOverSelection(text, pid, done);
  });
}

void ThreadedWriter::setText(const QString& text, const FocusedField& field, bool allowPaste,
                             std::function<void(EditOutcome)> done) {
  there([text, field, allowPaste, done = back(std::move(done))](FieldWriter& writer) {
    writer.setText(text, field, allowPaste, done);
  });
}

void ThreadedWriter::replaceRange(const FocusedField& field, std::int64_t start, std::int64_t end,
                                  const QString& original, const QString& replacement,
                                  bool allowPaste, std::function<void(EditOutcome)> done) {
  there([field, start, end, original, replacement, allowPaste,
         done = back(std::move(done))](FieldWriter& writer) {
    writer.replaceRange(field, start, end, original, replacement, allowPaste, done);
  });
}

void ThreadedWriter::write(WriteRequest request, std::function<void(WriteReport)> done) {
  there([request = std::move(request), done = back(std::move(done))](FieldWriter& writer) {
    writer.write(request, done);
  });
}

void ThreadedWriter::undo(const WriteRecord& record, bool allowPaste, bool allowWhole,
                          std::function<void(WriteReport)> done) {
  there([record, allowPaste, allowWhole, done = back(std::move(done))](FieldWriter& writer) {
    writer.undo(record, allowPaste, allowWhole, done);
  });
}

}  // namespace qvn::desktop
