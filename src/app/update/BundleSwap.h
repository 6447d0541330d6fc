#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "app/update/UpdatePhase.h"

namespace qvn::app {

// The renames an in-place swap makes, as functions so that a test can make one fail. Each
// returns 0, or the errno of its failure.
struct FolderMoves {
  // Swaps the two names in one step.
  std::function<int(const std::filesystem::path& a, const std::filesystem::path& b)> exchange;
  std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)> rename;

  // renameat2 with RENAME_EXCHANGE, and rename.
  static FolderMoves system();
};

// A swap that took place: the new copy is at `installed`, and the old one waits at `setAside`
// until the new copy has started.
struct SwapDone {
  std::filesystem::path installed;
  std::filesystem::path setAside;
  bool operator==(const SwapDone&) const = default;
};

using SwapResult = std::variant<SwapDone, UpdateFailure>;

// Unpacks the gzip-compressed tar `archive` into a private staging folder beside `current` (the
// running copy's folder), checks that it holds exactly one folder carrying the marker and
// `executableName`, and puts that folder in the place of `current`. Blocks; any thread. Whatever
// happens, a runnable copy stays at `current` and the staging folder is removed.
SwapResult swapBundle(const std::filesystem::path& archive, const std::filesystem::path& current,
                      const std::string& executableName, const FolderMoves& moves);

// Removes a copy beside the running one (the old copy after a swap, a failed one, a staging
// folder), opening each of its folders to the owner first so that a folder without permissions
// does not stop the removal half-way. Blocks; any thread. True when nothing of it is left.
bool removeCopy(const std::filesystem::path& path);

// Puts the old copy back after the new one could not start, and removes the new one. None when
// the old copy is back in place, else the text that says where each copy lies.
std::optional<std::string> restoreBundle(const SwapDone& done, const FolderMoves& moves);

}  // namespace qvn::app
