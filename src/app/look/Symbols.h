#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace qvn::app {

// Icons are named by symbol ("cpu", "exclamationmark.triangle.fill"). One table maps each name to
// freedesktop icon names tried in order; when the theme has none of them, our own picture of the
// symbol is drawn in the asked colour, and only a name we have no picture for gets a drawn mark.
namespace Symbols {

// The theme names tried for a symbol, best first; empty for a name the table does not know.
QStringList themeNames(const QString& symbol);

// The theme's icon for the symbol, else a drawn one in `color` (the palette's text colour when
// invalid). Never null, whatever the name.
QIcon icon(const QString& symbol, QColor color = {});

// The drawn icon alone, also for names with a theme icon; what icon() falls back to last.
QIcon drawn(const QString& symbol, QColor color = {});

// Whether we ship a picture of the symbol.
bool hasOwn(const QString& symbol);
// Our own picture of the symbol in `color` (the palette's text colour when invalid); the drawn
// icon for a name we have no picture of.
QIcon own(const QString& symbol, QColor color = {});

}  // namespace Symbols
}  // namespace qvn::app
