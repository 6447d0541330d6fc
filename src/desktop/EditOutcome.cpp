/*
 * Turns outcomes and failure reasons into fixed words, and an outcome's word back into its value
 * by comparing against the forward table, so the two directions cannot drift apart.
 */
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
  // Reached only by a value outside the enum, such as one cast from an integer.
  return "failed";
}

std::optional<EditOutcome> editOutcomeFromString(std::string_view text) {
  for (EditOutcome o : {EditOutcome::written, EditOutcome::pasted, EditOutcome::failed}) {
    if (text == toString(o)) return o;
  }
  // The match is exact: "Written" gives none.
  return std::nullopt;
}

const char* toString(WriteFailure failure) {
  switch (failure) {
    case WriteFailure::none:
      return "none";
    case WriteFailure::keptTyping:
      return "keptTyping";
    case WriteFailure::fieldChanged:
      return "fieldChanged";
    case WriteFailure::ignoresEdits:
      return "ignoresEdits";
    case WriteFailure::lostFocus:
      return "lostFocus";
    case WriteFailure::editedSince:
      return "editedSince";
  }
  return "none";
}

}  // namespace qvn::desktop
