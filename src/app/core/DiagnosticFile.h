#pragma once

#include <string>

#include "qvnkit/core/Instant.h"

namespace qvn::app {

// The one-line state file that several parts of the application write (QVN_MAC_DIAG_FILE). Lines
// are appended, never rewritten: other parts write the same file, and a file that exists keeps
// its owner and mode. A new one is private to the person (0600).
namespace DiagnosticFile {

// The time as the file's lines start: ISO 8601 in UTC without fractional seconds; empty for a
// time that cannot be written.
std::string isoTime(Instant instant);

// Appends "<time> <line>\n" to the file at `path`; false when it could not be written. Failures
// change nothing for the person, so callers may drop the result.
bool appendLine(const std::string& path, Instant now, const std::string& line);

}  // namespace DiagnosticFile

}  // namespace qvn::app
