#pragma once

#include <QColor>
#include <QPalette>

namespace qvn::app {

// The application's colour roles. Each follows the light or dark appearance of the palette it is
// asked with (the application's palette by default), so a theme change shows at the next paint.
namespace Colors {

bool isDark(const QPalette& palette);

QColor clay(const QPalette& palette);  // the desktop's accent (highlight) colour
QColor brandBlue(const QPalette& palette);
QColor brandCyan(const QPalette& palette);
QColor brandViolet(const QPalette& palette);
QColor brandSuccess(const QPalette& palette);
QColor brandWarning(const QPalette& palette);
QColor brandDanger(const QPalette& palette);
QColor secondaryText(const QPalette& palette);

QColor clay();
QColor brandBlue();
QColor brandCyan();
QColor brandViolet();
QColor brandSuccess();
QColor brandWarning();
QColor brandDanger();
QColor secondaryText();

// The colour with its alpha set to `opacity` (0 to 1) of full.
QColor withOpacity(QColor color, double opacity);

// `over` painted on the opaque colour `under`, as one opaque colour.
QColor composite(const QColor& over, const QColor& under);
// The contrast ratio of two opaque colours as the web's accessibility guidelines define it, from
// 1 (same luminance) to 21 (black on white).
double contrast(const QColor& a, const QColor& b);
// The text colour itself when it reads on `background` (opaque) at `ratio`; else the same hue made
// darker on a light background or lighter on a dark one, just enough to.
QColor readable(const QColor& text, const QColor& background, double ratio = 4.5);

}  // namespace Colors
}  // namespace qvn::app
