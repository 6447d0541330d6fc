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
// Rings `widget` inside its edge, `inset` in, in the colour of its own text: the mark of a button
// filled with the accent colour, on which a ring in that colour would not show.
void addInside(QWidget* widget, double radius, double inset);
bool has(const QWidget* widget);

// From now on every window of the application marks whatever holds its focus from the moment it
// opens: the desktop's styles otherwise draw their own focus marks only after the first Tab in a
// window, so the focus a window gives on opening goes unseen. Later calls do nothing; adding a
// ring calls it.
void markFromTheStart();

}  // namespace FocusRing
}  // namespace qvn::app
