#pragma once

#include <QAbstractButton>

namespace qvn::app {

// The one button style of the application. Glass buttons do not exist on this desktop, so every
// button is bordered; the prominent form is filled with the accent colour.
enum class ButtonStyle { bordered, borderedProminent };

const char* toString(ButtonStyle style);
ButtonStyle glassButtonStyle(bool prominent);

// Applies the style to a button (a text, label or icon button, or a link button); changes nothing
// else (size and tint stay the caller's). The style is kept in the property "qvnButtonStyle".
void glassButton(QAbstractButton* button, bool prominent);

}  // namespace qvn::app
