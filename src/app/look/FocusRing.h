#pragma once

class QWidget;

namespace qvn::app {

// The mark every focus stop of the application shows while it holds the keyboard's focus: a ring
// in the desktop's accent colour around the widget, drawn above the widget and its children (a
// card's glass would cover anything drawn by the card itself). The styles of this desktop draw
// such a mark only on some of their own controls, and nothing on a widget that paints itself.
namespace FocusRing {

// Rings `widget` while it has focus; `radius` rounds the ring's corners. Adding it twice changes
// nothing.
void add(QWidget* widget, double radius = 6);
bool has(const QWidget* widget);

}  // namespace FocusRing
}  // namespace qvn::app
