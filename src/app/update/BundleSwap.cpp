#include "app/update/BundleSwap.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QUuid>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "app/update/BundleArchive.h"
#include "qvnkit/core/Brand.h"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;

// A hidden name beside the running copy, unique to this attempt.
fs::path besideName(const fs::path& folder, std::string_view role) {
  const auto uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
  return folder /
         ("." + std::string(Brand::bundleIdentifier) + "." + std::string(role) + "-" + uuid);
}

std::string describe(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// Opens every folder under `folder` to its owner first: a folder without permissions (from an
// archive, or left by an earlier build) would otherwise stop the removal half-way.
void openToOwner(const fs::path& folder) {
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return;
  if ((status.st_mode & 0700) != 0700) ::chmod(folder.c_str(), (status.st_mode & 07777) | 0700);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) openToOwner(entry.path());
}

void removeQuietly(const fs::path& path) {
  (void)removeCopy(path);
}

// Removes the staging folder on every way out of the swap.
struct StagingGuard {
  fs::path path;
  bool keep = false;
  ~StagingGuard() {
    if (!keep) removeQuietly(path);
  }
};

}  // namespace

bool removeCopy(const fs::path& path) {
  openToOwner(path);
  std::error_code error;
  fs::remove_all(path, error);
  return !error;
}

FolderMoves FolderMoves::system() {
  FolderMoves moves;
  moves.exchange = [](const fs::path& a, const fs::path& b) {
    const long done = ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(),
                                static_cast<unsigned>(RENAME_EXCHANGE));
    return done == 0 ? 0 : errno;
  };
  moves.rename = [](const fs::path& from, const fs::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  };
  return moves;
}

SwapResult swapBundle(const fs::path& archive, const fs::path& current,
                      const std::string& executableName, const FolderMoves& moves) {
  const fs::path parent = current.parent_path();
  StagingGuard staging{besideName(parent, "update")};
  // Private until the swap: nobody else may put anything into what becomes the new copy.
  if (::mkdir(staging.path.c_str(), 0700) != 0) {
    const int error = errno;
    staging.keep = error == EEXIST;  // not ours to remove
    return UpdateFailure{"Could not write next to the app: " + describe(error)};
  }
  if (auto failed = unpackArchive(archive, staging.path)) {
    return UpdateFailure{"Could not unpack the update: " + *failed};
  }
  const auto bundle = bundleIn(staging.path, executableName);
  if (!bundle) return UpdateFailure{"The update did not contain an app."};

  const fs::path aside = besideName(parent, "previous");
  if (moves.exchange(*bundle, current) == 0) {
    // The old copy now sits in the staging folder; give it its own name before that goes.
    const int error = moves.rename(*bundle, aside);
    if (error == 0) return SwapDone{current, aside};
    // Removing the staging folder now would take the old copy with it: swap back instead.
    if (moves.exchange(*bundle, current) == 0) {
      return UpdateFailure{"Could not move the current app aside: " + describe(error)};
    }
    staging.keep = true;
    return UpdateFailure{"Could not move the current app aside: " + describe(error) +
                         ". The new version is in place; the previous version lies at " +
                         bundle->string() + "."};
  }
  // Without an exchange (older kernels, some file systems): two renames, undone on failure.
  if (const int error = moves.rename(current, aside); error != 0) {
    return UpdateFailure{"Could not move the current app aside: " + describe(error)};
  }
  if (const int error = moves.rename(*bundle, current); error != 0) {
    if (moves.rename(aside, current) != 0) {
      return UpdateFailure{"Could not put the new app in place: " + describe(error) +
                           ". The current app was left at " + aside.string() + "."};
    }
    return UpdateFailure{"Could not put the new app in place: " + describe(error)};
  }
  return SwapDone{current, aside};
}

std::optional<std::string> restoreBundle(const SwapDone& done, const FolderMoves& moves) {
  if (moves.exchange(done.setAside, done.installed) == 0) {
    removeQuietly(done.setAside);
    return std::nullopt;
  }
  const fs::path failed = besideName(done.installed.parent_path(), "failed");
  if (moves.rename(done.installed, failed) != 0) {
    return "The previous version lies at " + done.setAside.string() + ".";
  }
  if (moves.rename(done.setAside, done.installed) != 0) {
    if (moves.rename(failed, done.installed) != 0) {
      return "The new version lies at " + failed.string() + " and the previous version at " +
             done.setAside.string() + ".";
    }
    return "The previous version lies at " + done.setAside.string() + ".";
  }
  removeQuietly(failed);
  return std::nullopt;
}

}  // namespace qvn::app
