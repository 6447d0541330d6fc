#pragma once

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

// The whole file, or none when it is missing or cannot be read.
std::optional<std::string> read(const std::filesystem::path& file);

// Replaces `file` with `bytes` so that the file is at every moment either its old or its new
// complete content, and never readable by others: a temporary file beside it (the name with
// ".tmp" appended) is created with mode 0600 before any byte goes in, flushed to disk, then renamed
// over `file`. Throws std::system_error; a failure leaves `file` as it was.
void writeAtomically(const std::filesystem::path& file, std::string_view bytes);

}  // namespace qvn::privatefile
