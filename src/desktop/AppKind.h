#pragma once

#include <QString>

#include <optional>
#include <string_view>

namespace qvn::desktop {

// The kind of another application. The string forms leave the process (settings keys of the
// writing assistant, activity events), so they never change.
enum class AppKind { terminal, browser, office, chat, mail, notes, editor, ai, other };

const char* toString(AppKind kind);
std::optional<AppKind> appKindFromString(std::string_view text);

// Classifies an application by its identifier (desktop-file id, or window class when there is
// none), its name and its window class. Comparisons ignore case; the first matching row wins. A
// desktop-file id counts with or without Debian's "debian-" prefix.
AppKind classifyApp(const std::optional<QString>& appId, const QString& name,
                    const QString& windowClass = QString());

// True when the lower-cased identifier names a terminal emulator, compared whole.
bool isTerminalId(const QString& lowerId);

}  // namespace qvn::desktop
