#include "app/look/GlassButton.h"

#include "app/look/Colors.h"
#include "app/look/FocusRing.h"

#include <QPalette>
#include <QPushButton>
#include <QToolButton>

namespace qvn::app {

const char* toString(ButtonStyle style) {
  return style == ButtonStyle::borderedProminent ? "borderedProminent" : "bordered";
}

ButtonStyle glassButtonStyle(bool prominent) {
  return prominent ? ButtonStyle::borderedProminent : ButtonStyle::bordered;
}

void glassButton(QAbstractButton* button, bool prominent) {
  if (button == nullptr) return;
  const ButtonStyle style = glassButtonStyle(prominent);
  button->setProperty("qvnButtonStyle", QString::fromLatin1(toString(style)));
  if (auto* push = qobject_cast<QPushButton*>(button)) push->setFlat(false);
  if (auto* tool = qobject_cast<QToolButton*>(button)) tool->setAutoRaise(false);
  QPalette palette = button->palette();
  const QPalette base =
      button->parentWidget() ? button->parentWidget()->palette() : QPalette(button->palette());
  if (style == ButtonStyle::borderedProminent) {
    // The style's focus mark is drawn in the accent colour, unseen on the accent fill: the ring
    // inside takes the label's colour.
    FocusRing::addInside(button, 4, 3);
  }
  // The colours of a button that can be pressed; a disabled one keeps the desktop's disabled look,
  // so it never reads as one that can be pressed.
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    if (style == ButtonStyle::borderedProminent) {
      palette.setColor(group, QPalette::Button, Colors::clay(base));
      // The desktop's accent may be light: the label then turns dark rather than fading.
      palette.setColor(group, QPalette::ButtonText,
                       Colors::readable(base.color(QPalette::HighlightedText), Colors::clay(base)));
    } else {
      palette.setColor(group, QPalette::Button, base.color(group, QPalette::Button));
      palette.setColor(group, QPalette::ButtonText, base.color(group, QPalette::ButtonText));
    }
  }
  palette.setColor(QPalette::Disabled, QPalette::Button,
                   base.color(QPalette::Disabled, QPalette::Button));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText,
                   base.color(QPalette::Disabled, QPalette::ButtonText));
  button->setPalette(palette);
}

}  // namespace qvn::app
