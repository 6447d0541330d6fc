/*
 * Fetches the offered file into the cache folder and moves the updater on to the next phase.
 * `download` makes its checks in the caller's thread and sends `fetchInto` to the pool with copies
 * of what it needs, so the transfer touches no member of the object. Its `DownloadResult` comes
 * back to the main thread, where the phase, progress and file are set. Bytes collect under a
 * ".part" name, and the final name is given only after verification.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPointer>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "app/core/Background.h"
#include "app/update/UpdateCenter.h"
#include "qvnkit/client/HttpTransport.h"
#include "qvnkit/core/Brand.h"
#include "qvnkit/release/Updates.h"

namespace qvn::app {

namespace fs = std::filesystem;

namespace {

// How one transfer ended, handed from the pool back to the main thread.
struct DownloadResult {
  // `status` counts only for `notStarted`, `failure` only for `transport` and the text only for
  // `fileError`; the other kinds carry nothing more.
  enum class Kind { done, cancelled, notStarted, transport, tooLong, fileError, mismatch };
  Kind kind = Kind::done;
  int status = 0;
  std::optional<TransportFailure> failure = std::nullopt;
  std::string fileError = {};
};

// In bytes. Each report costs a hop to the main thread, so small pieces must not cause one apiece.
constexpr std::int64_t kProgressStep = 65536;

std::string describe(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// Makes every missing folder down to `folder`, each private to the person.
int makeFolders(const fs::path& folder) {
  // For "/a/b" this tries "/", "/a" and "/a/b" in turn. Folders that already exist keep their
  // permissions.
  fs::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  // EEXIST is also what a plain file of that name gives, so the last step is checked to be a
  // folder.
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return errno;
  return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

// These fragments finish a sentence that the caller begins with "The download did not complete: ".
std::string transportText(TransportFailure failure) {
  switch (failure) {
    case TransportFailure::timedOut:
      return "the server stopped sending data.";
    case TransportFailure::noResponse:
    case TransportFailure::notHttp:
      return "the server closed the connection without an answer.";
    case TransportFailure::cancelled:
      return "the transfer was stopped.";
    case TransportFailure::tooLarge:
      return "the server sent more than the file's size.";
    case TransportFailure::unreachable:
      break;
  }
  return "the connection to the server failed.";
}

// The transfer on the pool: the body goes to the partial file as it arrives, never past the
// announced size, and the verified file is renamed over the target.
DownloadResult fetchInto(const HttpRequest& request, std::stop_token stop, const fs::path& folder,
                         const fs::path& target, const ReleaseFile& entry,
                         const std::function<void(double)>& onProgress) {
  using Result = DownloadResult;
  if (const int error = makeFolders(folder); error != 0) {
    return {Result::Kind::fileError, 0, std::nullopt, describe(error)};
  }
  const fs::path part = fs::path(target) += ".part";
  int fd = -1;
  int status = 0;
  int writeError = 0;
  bool tooLong = false;
  std::int64_t count = 0;
  const auto failure = HttpTransport::stream(
      request, stop, [&](const HttpHead& head) { status = head.status; },
      [&](std::string_view piece) {
        // Refusing the body of an error answer keeps an error page out of the partial file, which
        // is opened only on the first accepted piece.
        if (status < 200 || status > 299) return false;
        if (fd < 0) {
          fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
          if (fd < 0) {
            writeError = errno;
            return false;
          }
        }
        // With a size of 100, 90 bytes written and a piece of 25, `room` is 10: ten bytes are
        // written, then the transfer ends as `tooLong`.
        const std::int64_t room = entry.size - count;
        const bool over = static_cast<std::int64_t>(piece.size()) > room;
        if (over) piece = piece.substr(0, static_cast<size_t>(std::max<std::int64_t>(room, 0)));
        while (!piece.empty()) {
          const ssize_t wrote = ::write(fd, piece.data(), piece.size());
          if (wrote < 0 && errno == EINTR) continue;
          if (wrote <= 0) {
            // A write of zero bytes sets no errno, so EIO stands in; otherwise the loop would not
            // see a failure.
            writeError = wrote < 0 ? errno : EIO;
            return false;
          }
          const std::int64_t before = count;
          count += wrote;
          piece.remove_prefix(static_cast<size_t>(wrote));
          // Reports only when a multiple of the step is crossed: going from 60000 to 140000 of
          // 200000 bytes shows 131072, about 0.66. The last bytes may cross none, so the main
          // thread sets 1.0 itself.
          if (count / kProgressStep > before / kProgressStep) {
            const std::int64_t shown = (count / kProgressStep) * kProgressStep;
            onProgress(std::min(1.0, static_cast<double>(shown) / static_cast<double>(entry.size)));
          }
        }
        if (over) {
          tooLong = true;
          return false;
        }
        return true;
      });
  // The data is flushed before the rename, so that the final name does not reach the disk ahead of
  // its content. Closing can report a late write error as well; the first error is the one kept.
  if (fd >= 0) {
    if (!writeError && ::fsync(fd) != 0) writeError = errno;
    if (::close(fd) != 0 && !writeError) writeError = errno;
  }
  const auto discard = [&] {
    std::error_code ignored;
    fs::remove(part, ignored);
  };

  // These two come before `failure`, because the handler ended the stream itself and knows the
  // more exact reason.
  if (tooLong) {
    discard();
    return {Result::Kind::tooLong};
  }
  if (writeError) {
    discard();
    return {Result::Kind::fileError, 0, std::nullopt, describe(writeError)};
  }
  if (failure) {
    // A stop the caller asked for is a cancel; the transport says so for its own stops too.
    discard();
    if (*failure == TransportFailure::cancelled && stop.stop_requested()) {
      return {Result::Kind::cancelled};
    }
    // A status of 0 means that no answer arrived. A 404 becomes `notStarted`, while a connection
    // lost after a 200 stays `transport`.
    if (status != 0 && (status < 200 || status > 299)) return {Result::Kind::notStarted, status};
    return {Result::Kind::transport, 0, failure};
  }
  // An error answer without a body never reaches the piece handler, so the status is checked here
  // again.
  if (status < 200 || status > 299) {
    discard();
    return {Result::Kind::notStarted, status};
  }
  if (fd < 0) {
    // An empty body: the partial file is made so that the check below sees what arrived.
    const int made = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (made >= 0) ::close(made);
  }
  if (!Updates::verify(part, entry)) {
    discard();
    return {Result::Kind::mismatch};
  }
  // Both names lie in the same folder, so the rename replaces an older target in one step.
  if (::rename(part.c_str(), target.c_str()) != 0) {
    return {Result::Kind::fileError, 0, std::nullopt, describe(errno)};
  }
  return {Result::Kind::done};
}

}  // namespace

// Runs under a fresh task; `act` calls the other overload with the task it keeps for Cancel.
void UpdateCenter::download(std::function<void()> done) {
  download(newTask(), std::move(done));
}

void UpdateCenter::download(std::shared_ptr<Task> task, std::function<void()> done) {
  // Each early return calls this itself; a started transfer calls it after its result has been
  // handled, so `done` finds the new phase already set.
  auto finish = [done] {
    if (done) done();
  };
  if (!update_ || phase_ != UpdatePhase::available) {
    finish();
    return;
  }
  if (auto refused = refusedAddress(update_->downloadURL)) {
    fail(*refused);
    finish();
    return;
  }
  const auto folder = cacheFolder(environment_);
  if (!folder) {
    fail("The download did not complete: there is no home folder to keep it in.");
    finish();
    return;
  }
  // Copied, because the transfer runs on after this call returns and must keep checking against
  // the same entry.
  const ReleaseFile entry = update_->file;
  const fs::path target = *folder / entry.name;
  // A file left by an earlier download that still verifies is used without asking the server.
  if (Updates::verify(target, entry)) {
    file_ = target;
    setPhase(UpdatePhase::ready);
    finish();
    return;
  }
  setPhase(UpdatePhase::downloading);
  setProgress(0);

  HttpRequest request;
  request.url = update_->downloadURL;
  request.headers = {{"User-Agent", std::string(Brand::clientApp) + "/" + version_}};
  request.idleTimeout = services_.downloadTimeout;
  // Progress is called on the pool's thread, perhaps after this object is gone; the guard turns
  // null when it is destroyed.
  QPointer<QObject> guard(this);
  auto onProgress = [this, guard](double value) {
    onMainThread(guard, [this, value] {
      // A value that arrives after the phase has moved on is dropped, or it could overwrite the
      // final 1.0.
      if (phase_ == UpdatePhase::downloading) setProgress(value);
    });
  };
  runInBackground(
      this,
      [request, stop = task->stop.get_token(), folder = *folder, target, entry, onProgress] {
        return fetchInto(request, stop, folder, target, entry, onProgress);
      },
      [this, target, entry, finish](DownloadResult result) {
        using Kind = DownloadResult::Kind;
        switch (result.kind) {
          case Kind::done:
            // The file is set before the phase, since `install` needs both.
            file_ = target;
            setProgress(1.0);
            setPhase(UpdatePhase::ready);
            log("update: downloaded " + target.string());
            break;
          case Kind::cancelled:
            // The offer still stands after a cancel, so the next press downloads again, from the
            // first byte.
            setPhase(UpdatePhase::available);
            break;
          case Kind::notStarted:
            fail("The download did not start (" + std::to_string(result.status) + ").");
            break;
          case Kind::transport:
            fail("The download did not complete: " +
                 transportText(result.failure.value_or(TransportFailure::unreachable)));
            break;
          case Kind::tooLong:
            fail("The download did not complete: the server sent more than the announced " +
                 std::to_string(entry.size) + " bytes.");
            break;
          case Kind::fileError:
            fail("The download did not complete: " + result.fileError + ".");
            break;
          case Kind::mismatch:
            fail(
                "The downloaded file did not match the published checksum, so it was discarded. "
                "Try again later.");
            break;
        }
        finish();
      });
}

}  // namespace qvn::app
