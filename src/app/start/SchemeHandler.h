#pragma once

#include <QString>

#include <optional>

#include "qvnkit/settings/Environment.h"

namespace qvn::app {

// Registers the application as the handler of its URL scheme: a desktop entry in the person's
// applications folder that starts this program with the URL. The desktop's own URL opener finds
// it there; the person's choice of default handler, if any, is left alone.
namespace SchemeHandler {

// The entry's file name, after the bundle identifier.
QString fileName();

// "$XDG_DATA_HOME/applications", else "~/.local/share/applications"; none without a home.
std::optional<QString> applicationsFolder(const Environment& environment);

// The entry's text for the program at `executable`; none for a path that an entry cannot hold
// (a line break, or not absolute). The program is quoted only where it must be, since the
// desktop's URL opener on a plain window manager cannot start a quoted program.
std::optional<QString> entry(const QString& executable);

// True when a system-wide entry of the same name (in $XDG_DATA_DIRS, else /usr/local/share and
// /usr/share) already starts `executable` for the scheme, as a package installs it. The
// person's own entry would hide that one from the desktop's menus, so none is written then.
bool installedBySystem(const Environment& environment, const QString& executable);

// Writes the entry into `folder` (made when missing) unless it already holds this text. False
// when it could not be written.
bool install(const QString& folder, const QString& executable);

}  // namespace SchemeHandler
}  // namespace qvn::app
