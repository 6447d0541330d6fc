#pragma once

#include <optional>
#include <string_view>

namespace qvn::desktop {

// How a write into another application's field went.
enum class EditOutcome { written, pasted, failed };

// Why a write left the field as it was, in the words the card says it.
enum class WriteFailure {
  none,          // nothing failed, or no reason is known
  keptTyping,    // the field never went quiet long enough to write
  fieldChanged,  // the text the write touches changed before it could land
  ignoresEdits,  // the field reports edits done and changes nothing, and no paste may stand in
  lostFocus,     // the field was no longer focused when the write's turn came
  editedSince,   // undo: the person edited the written range since
};

const char* toString(EditOutcome outcome);
std::optional<EditOutcome> editOutcomeFromString(std::string_view text);
const char* toString(WriteFailure failure);

}  // namespace qvn::desktop
