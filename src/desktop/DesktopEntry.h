#pragma once

#include <QString>

#include <map>
#include <optional>

namespace qvn::desktop {

// The few pieces of the desktop-entry format our own entries need (the URL handler and the start
// at login): one program written into an Exec line, and the keys of an entry read back.
namespace DesktopEntry {

// The program as the first argument of an Exec value, exactly as written in the file: plain when
// it holds nothing the Exec rules reserve, else in double quotes with the characters the quotes
// reserve escaped (and every backslash doubled once more, since the value is an escaped string);
// a per cent sign is doubled so it is not read as a field code. Some URL openers cannot run a
// quoted program at all, which is why the plain form is kept wherever it is allowed. None for a
// path that no entry can hold safely: not absolute, or holding a line break or NUL.
std::optional<QString> execProgram(const QString& path);

// The program an Exec value starts (its first argument, unquoted and unescaped); none when the
// value is empty or its quotes do not close.
std::optional<QString> programOf(const QString& execValue);

// The keys of the "[Desktop Entry]" group of the text, values as written.
std::map<QString, QString> keys(const QString& text);

}  // namespace DesktopEntry
}  // namespace qvn::desktop
