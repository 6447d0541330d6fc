#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qvnkit/settings/LocalThread.h"

namespace qvn {

// The values a JSON document holds as readJson() counts them: every object, array, string (member
// names included), number and literal.
std::size_t jsonValueCount(const nlohmann::json& value);

// The history file's text for the first `keep` threads (newest first), at most `byteLimit` bytes
// holding at most `valueLimit` values, so that whatever is saved reads back whole. Only the saved
// copy is trimmed, and only as far as it must be:
//  - older threads are left out while the threads hold too many values, or too many bytes besides
//    their messages' texts; a newest thread that alone holds too many values keeps its latest
//    messages that fit;
//  - then the longest messages' texts are cut, all to the same written length, each ending in "…",
//    so that short ones stay whole.
std::string historyFileText(const std::vector<LocalThread>& threads, std::size_t keep,
                            std::size_t byteLimit, std::size_t valueLimit);
// The same for threads held elsewhere; none of the pointers is null.
std::string historyFileText(const std::vector<const LocalThread*>& threads, std::size_t keep,
                            std::size_t byteLimit, std::size_t valueLimit);

}  // namespace qvn
