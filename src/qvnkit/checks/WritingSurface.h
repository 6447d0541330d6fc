#pragma once

#include <optional>
#include <string_view>

namespace qvn {

// The kind of field a draft is written in; the caller decides it, the checks only read it.
enum class WritingSurface { chat, mail, document, editor, aiPrompt, other };

std::string_view toString(WritingSurface surface);
// Exact, case-sensitive: any other text names no surface.
std::optional<WritingSurface> writingSurfaceFromString(std::string_view text);

}  // namespace qvn
