#pragma once

#include <QString>

#include "app/look/Symbol.h"

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace qvn::app {

// The frame every page of the main window shares: a header row with the page's title and its
// controls, and below it a scrolling column 20 points from every edge, at most 980 wide.
namespace MainPage {

struct Frame {
  QWidget* header = nullptr;
  QLabel* title = nullptr;
  QHBoxLayout* controls = nullptr;  // right of the title
  QScrollArea* scroll = nullptr;
  QWidget* columnWidget = nullptr;
  QVBoxLayout* column = nullptr;
};

Frame frame(QWidget* page, const QString& title);

// The stand-in for content that is not there: a symbol, a title and a description, centred.
QWidget* placeholder(const QString& title, Symbol symbol, const QString& description,
                     QWidget* parent);

// A section heading in the headline style.
QLabel* heading(const QString& text, QWidget* parent);

// Removes and discards everything in the layout.
void empty(QBoxLayout* layout);

// Adds a card to the column at its leading edge, no wider than its own most, and as tall as its
// wrapped text needs at the width it gets (a widget added with an alignment is given the height
// its text needs at the column's whole width, and wrapped lines are then cut).
void addLeading(QBoxLayout* column, QWidget* card);

}  // namespace MainPage
}  // namespace qvn::app
