#include "desktop/EditOutcome.h"

namespace qvn::desktop {

const char* toString(EditOutcome outcome) {
  switch (outcome) {
    case EditOutcome::written:
      return "written";
    case EditOutcome::pasted:
      return "pasted";
    case EditOutcome::failed:
      return "failed";
  }
  return "failed";
}

std::optional<EditOutcome> editOutcomeFromString(std::string_view text) {
  for (EditOutcome o : {EditOutcome::written, EditOutcome::pasted, EditOutcome::failed}) {
    if (text == toString(o)) return o;
  }
  return std::nullopt;
}

}  // namespace qvn::desktop
