#include "qvnkit/checks/WritingSurface.h"

#include <array>
#include <utility>

namespace qvn {

namespace {
constexpr std::array<std::pair<WritingSurface, std::string_view>, 6> kNames{{
    {WritingSurface::chat, "chat"},
    {WritingSurface::mail, "mail"},
    {WritingSurface::document, "document"},
    {WritingSurface::editor, "editor"},
    {WritingSurface::aiPrompt, "aiPrompt"},
    {WritingSurface::other, "other"},
}};
}  // namespace

std::string_view toString(WritingSurface surface) {
  for (const auto& [value, name] : kNames) {
    if (value == surface) return name;
  }
  return "other";
}

std::optional<WritingSurface> writingSurfaceFromString(std::string_view text) {
  for (const auto& [value, name] : kNames) {
    if (name == text) return value;
  }
  return std::nullopt;
}

}  // namespace qvn
