#pragma once

#include <optional>
#include <string_view>

namespace qvn::desktop {

// How a write into another application's field went.
enum class EditOutcome { written, pasted, failed };

const char* toString(EditOutcome outcome);
std::optional<EditOutcome> editOutcomeFromString(std::string_view text);

}  // namespace qvn::desktop
