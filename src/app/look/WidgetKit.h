#pragma once

#include "app/look/DecisionChips.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QBoxLayout;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace qvn::app {

class Chip;

// The widgets and looks every window of the application is built from: the command bar, the
// main window, the badge and the island.
namespace WidgetKit {

QFont caption();
QFont caption2();
QFont callout();
QFont semibold(QFont font);
QFont medium(QFont font);
QFont systemSize(double points);

// What text on a glass card is read against at worst, with the palette the widget draws with.
QColor backdrop(const QWidget* widget);
// The secondary and tertiary foreground colours of the palette the widget draws with, each made
// just dark (or light) enough to read on the card.
QColor secondary(const QWidget* widget);
QColor tertiary(const QWidget* widget);
// Text drawn in a colour of its own (kept when the palette changes, since it is set again at
// every rebuild).
void setTextColor(QWidget* widget, const QColor& color);

QLabel* label(const QString& text, const QFont& font, QWidget* parent = nullptr);

// One line of plain text that asks for the width its text needs (rounded up, so no letter is
// clipped) and, given less, ends in an ellipsis instead of being cut. Allowed more lines, it wraps
// at word boundaries and the last line it may take ends in the ellipsis.
class ElidedLabel : public QLabel {
 public:
  ElidedLabel(const QString& text, const QFont& font, QWidget* parent = nullptr);

  void setMaximumLines(int lines);
  int maximumLines() const { return maximumLines_; }

  // The text as drawn at the present width, its lines run together.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The lines drawn at that width, each with the spaces it ends in.
  QStringList linesAt(int width) const;
  int lineHeight() const;

  int maximumLines_ = 1;
};

// A focus stop for the keyboard that a click does not take: Tab reaches the widget (Space presses
// a button) and a ring shows it holds the focus.
void takesTabFocus(QWidget* widget, double radius = 6);

// A scroll area around controls: Tab goes from control to control inside it, and it scrolls the
// one that takes the focus into view. While its content is larger than the area, the area is a
// stop of its own too (reached by Tab, not by a click), shows a ring and scrolls by the arrow and
// page keys, so what lies below the last control is reached as well.
void scrollsToFocus(QScrollArea* area);

// Gives a widget that has a style sheet, or sits inside one that has, the palette of the surface it
// stands on. Such a widget takes the application's palette when it is polished, whatever its
// parent's: a surface with a look of its own (the bar in a light or dark Appearance unlike the
// desktop's) would show it in the desktop's colours. Call it once the sheet is set.
void takeSurfacePalette(QWidget* widget, const QPalette& palette);

// Shows the symbol on the button and remembers its name (property "qvnSymbol").
void setSymbol(QAbstractButton* button, Symbol symbol);
QString symbolOf(const QAbstractButton* button);

// A borderless button that shows only a symbol, with its hover help and accessible name; a focus
// stop for Tab.
QToolButton* iconButton(Symbol symbol, const QString& help, const QString& accessible,
                        QWidget* parent = nullptr);
// A borderless text button in the caption font at semibold weight, in the accent colour; a focus
// stop for Tab.
QPushButton* linkButton(const QString& text, QWidget* parent = nullptr);

Chip* chip(const DecisionChipItem& look, QWidget* parent = nullptr);

// A rounded shape filled with a colour taken from the palette at every paint, behind a row of
// items.
class RoundedFill : public QWidget {
 public:
  // `radius` below 0 rounds the ends fully (a capsule).
  RoundedFill(double radius, std::function<QColor(const QPalette&)> fill,
              QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double radius_;
  std::function<QColor(const QPalette&)> fill_;
};

// A vertical scroll area without a frame or background of its own, whose column the owner sizes
// itself: it sets the area's height from the column's measured height.
struct ScrollColumn {
  QScrollArea* area = nullptr;
  QWidget* content = nullptr;
  QVBoxLayout* column = nullptr;
};
ScrollColumn scrollColumn(QWidget* parent, int spacing);

// Takes a widget out of its layout and its parent at once and deletes it once control is back in
// the event loop, so a button may drop itself from its own click.
void discard(QWidget* widget);
// Shows the widgets added under `root` since it came on screen: a child added to a visible
// widget stays hidden (and takes no room in its layout) until it is shown. Widgets hidden on
// purpose stay hidden.
void revealNew(QWidget* root);

// Lets the layouts that wait for their turn in the event loop settle now, so that sizes read next
// are those of what was just built.
void settleLayouts();

// Discards every widget of the layout and removes its spacers.
void clear(QBoxLayout* layout);

}  // namespace WidgetKit
}  // namespace qvn::app
