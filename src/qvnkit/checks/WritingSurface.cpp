/*
 * Maps writing surfaces to text and back through one table, so both directions share a spelling.
 */
#include "qvnkit/checks/WritingSurface.h"

#include "qvnkit/checks/EnumNames.h"

namespace qvn {

namespace {
// The count is part of the table's type, so a further row needs it raised as well.
constexpr EnumNames<WritingSurface, 6> kNames{{
    {WritingSurface::chat, "chat"},
    {WritingSurface::mail, "mail"},
    {WritingSurface::document, "document"},
    {WritingSurface::editor, "editor"},
    {WritingSurface::aiPrompt, "aiPrompt"},
    {WritingSurface::other, "other"},
}};
}  // namespace

std::string_view toString(WritingSurface surface) {
  return nameOf(kNames, surface);
}

std::optional<WritingSurface> writingSurfaceFromString(std::string_view text) {
  return valueNamed(kNames, text);
}

}  // namespace qvn
