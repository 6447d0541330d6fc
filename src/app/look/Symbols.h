#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

#include "app/look/Symbol.h"

namespace qvn::app {

// Icons are named by symbol ("cpu", "exclamationmark.triangle.fill"), each a `Symbol` of the one
// list the application draws from, and drawn in the colour asked for so that they read on light
// and dark grounds alike: our own picture of the symbol; for a symbol we have none of, the
// freedesktop icon a table names, recoloured; else a drawn mark.
namespace Symbols {

// The theme names tried for a symbol, best first; empty for a symbol the table does not map.
QStringList themeNames(Symbol symbol);

// The symbol in `color` (the palette's text colour when invalid): our own picture, else the
// theme's icon recoloured, else the drawn mark. Never null.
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
