#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// Files that only their owner may read (settings, history, the key's fallback file).
namespace qvn::privatefile {

// Creates `folder` and every missing parent, each new folder with mode 0700; existing folders
// keep their mode.
std::error_code makeFolders(const std::filesystem::path& folder);

// Which file, at which content: two looks at a name give the same stamp when nothing replaced or
// changed the file between them.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;

  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file a name stands for (a link is followed); none when there is nothing there
// or it cannot be looked at.
std::optional<FileStamp> stampOf(const std::filesystem::path& file);

// Why a file gave no content.
enum class ReadFailure {
  missing,     // nothing by that name, or a link to nothing
  notAFile,    // a FIFO, a device or a socket: never waited on, never read
  tooLarge,    // more bytes than the reader takes
  unreadable,  // anything else (a folder, no permission, a read error)
};

struct ReadResult {
  std::optional<std::string> bytes;            // the whole file
  ReadFailure failure = ReadFailure::missing;  // without bytes: why
  FileStamp stamp{};                           // with bytes: of the file they were read from
};

// The whole of a regular file of at most `limit` bytes; a link is followed. Never blocks: the
// file is opened without waiting (a FIFO with no writer would hold the caller for ever) and
// anything but a regular file is refused before a byte is read.
ReadResult read(const std::filesystem::path& file, std::size_t limit);

// Replaces `file` with `bytes` so that the file is at every moment either its old or its new
// complete content, and never readable by others: a temporary file beside it (the name with
// ".tmp" appended) is created with mode 0600 before any byte goes in, flushed to disk, then renamed
// over `file`. Gives the stamp of the file written. Throws std::system_error; a failure leaves
// `file` as it was.
FileStamp writeAtomically(const std::filesystem::path& file, std::string_view bytes);

}  // namespace qvn::privatefile
