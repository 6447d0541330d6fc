/*
 * Wraps the application's style and changes two things on the way through: checked push buttons
 * are drawn by the base style with a recoloured palette, and empty check boxes get an outline
 * painted over what the base style drew. Everything else passes on unchanged.
 */
#include "app/look/StateStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace qvn::app {

void StateStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  if (element == CE_PushButton && button != nullptr && (button->state & State_On) &&
      !(button->features & QStyleOptionButton::Flat)) {
    // The option is const and belongs to the caller, so the colours go into a copy. All three
    // groups are set, which keeps a chosen button marked in an inactive window or when disabled.
    QStyleOptionButton chosen = *button;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      chosen.palette.setColor(group, QPalette::Button,
                              button->palette.color(group, QPalette::Highlight));
      chosen.palette.setColor(group, QPalette::ButtonText,
                              button->palette.color(group, QPalette::HighlightedText));
    }
    QProxyStyle::drawControl(element, &chosen, painter, widget);
    return;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void StateStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
  QProxyStyle::drawPrimitive(element, option, painter, widget);
  // Checked and partly checked boxes already carry a mark, so they get no outline.
  if (element != PE_IndicatorCheckBox || (option->state & (State_On | State_NoChange))) return;
  QColor edge = option->palette.color(QPalette::Text);
  edge.setAlphaF(option->state & State_Enabled ? 0.6f : 0.3f);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QPen(edge, 1));
  painter->setBrush(Qt::NoBrush);
  // The half-pixel inset keeps the one-pixel pen inside the box: for a width of 16 the path runs
  // from 0.5 to 15.5 and the stroke covers 0 to 16.
  painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
  painter->restore();
}

void StateStyle::install() {
  if (dynamic_cast<StateStyle*>(QApplication::style()) != nullptr) return;
  // The proxy draws with the style the desktop chose, which it takes over.
  QApplication::setStyle(new StateStyle(QApplication::style()->name()));
}

}  // namespace qvn::app
