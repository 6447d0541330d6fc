#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

#include "app/look/Symbol.h"

namespace qvn::app {

// Icons are named by symbol ("cpu", "exclamationmark.triangle.fill"), each a `Symbol` of the one
// list the application draws from. One table maps a symbol to freedesktop icon names tried in
// order; when the theme has none of them, our own picture of the symbol is drawn in the asked
// colour.
namespace Symbols {

// The theme names tried for a symbol, best first; empty for a symbol the table does not map.
QStringList themeNames(Symbol symbol);

// The theme's icon for the symbol, else our own picture in `color` (the palette's text colour
// when invalid). Never null.
QIcon icon(Symbol symbol, QColor color = {});

// Whether we ship a picture of the symbol.
bool hasOwn(Symbol symbol);
// Our own picture of the symbol in `color` (the palette's text colour when invalid); the drawn
// mark for a symbol we have no picture of.
QIcon own(Symbol symbol, QColor color = {});

// A mark drawn for the name's family (a dot for the rest); what own() falls back to last.
QIcon drawn(const QString& name, QColor color = {});

}  // namespace Symbols
}  // namespace qvn::app
