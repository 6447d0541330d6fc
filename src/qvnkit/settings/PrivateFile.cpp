#include "qvnkit/settings/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace qvn::privatefile {

namespace fs = std::filesystem;

namespace {

std::system_error lastError(const std::string& what, const fs::path& path) {
  return std::system_error(errno, std::generic_category(), what + " " + path.string());
}

void syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // makes the rename durable; the file is already complete either way
  ::close(fd);
}

FileStamp stampFrom(const struct stat& st) {
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::int64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                       static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

}  // namespace

std::optional<FileStamp> stampOf(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return stampFrom(st);
}

std::error_code makeFolders(const fs::path& folder) {
  fs::path partial;
  for (const auto& part : folder.lexically_normal()) {
    partial /= part;
    if (part.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) == 0) {
      // The umask may have taken bits away; the folder is private whatever it says.
      ::chmod(partial.c_str(), 0700);
    } else if (errno != EEXIST) {
      return std::error_code(errno, std::generic_category());
    }
  }
  std::error_code ec;
  if (!fs::is_directory(folder, ec))
    return ec ? ec : std::make_error_code(std::errc::not_a_directory);
  return {};
}

ReadResult read(const fs::path& file, std::size_t limit) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    return {std::nullopt,
            errno == ENOENT || errno == ENOTDIR ? ReadFailure::missing : ReadFailure::unreadable};
  }
  const auto fail = [fd](ReadFailure failure) {
    ::close(fd);
    return ReadResult{std::nullopt, failure};
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(ReadFailure::unreadable);
  if (S_ISDIR(st.st_mode)) return fail(ReadFailure::unreadable);
  if (!S_ISREG(st.st_mode)) return fail(ReadFailure::notAFile);
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > limit) {
    return fail(ReadFailure::tooLarge);
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(ReadFailure::unreadable);
    }
    // The file may grow while it is read.
    if (static_cast<std::size_t>(n) > limit - bytes.size()) return fail(ReadFailure::tooLarge);
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  // A file that changed while it was read gets a stamp no look matches (no file has inode 0),
  // never the stamp of content other than the bytes read.
  const FileStamp before = stampFrom(st);
  if (::fstat(fd, &st) != 0) return fail(ReadFailure::unreadable);
  ::close(fd);
  const FileStamp after = stampFrom(st);
  return {std::move(bytes), ReadFailure::missing, after == before ? after : FileStamp{}};
}

FileStamp writeAtomically(const fs::path& file, std::string_view bytes) {
  fs::path temp = file;
  temp += ".tmp";
  // A leftover from a failed save is replaced, never written through: the new temporary file is
  // created fresh, so no earlier mode, owner or link carries over.
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) throw lastError("cannot replace", temp);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw lastError("cannot create", temp);
  const auto fail = [&](const char* what) {
    const std::system_error error = lastError(what, temp);
    ::close(fd);
    ::unlink(temp.c_str());
    throw error;
  };
  if (::fchmod(fd, 0600) != 0) fail("cannot protect");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) fail("cannot flush");
  // The renamed file keeps its device, inode, size and modification time.
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail("cannot look at");
  if (::close(fd) != 0) {
    const std::system_error error = lastError("cannot close", temp);
    ::unlink(temp.c_str());
    throw error;
  }
  // The temporary file stays beside on a failed rename; the next write replaces it.
  if (::rename(temp.c_str(), file.c_str()) != 0) throw lastError("cannot move into place", file);
  syncFolder(file.parent_path());
  return stampFrom(st);
}

}  // namespace qvn::privatefile
