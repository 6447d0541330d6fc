#pragma once

#include <QProxyStyle>

namespace qvn::app {

// The desktop's own style, with states a person must tell apart at a glance drawn plainly in
// every palette: a chosen (checked) push button, such as the chosen segment of a choice, takes
// the palette's highlight; an unchecked check box has an outline in the text colour. Under dark
// themes the plain style told a chosen segment from the others only by two close greys, and drew
// unchecked boxes as dark squares without an outline.
class StateStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

  // Puts the style over the application's own; later calls do nothing.
  static void install();
};

}  // namespace qvn::app
