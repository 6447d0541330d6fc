/*
 * Builds the widgets that pages have in common: the frame with its header and scrolling column,
 * the placeholder, section headings and rows that hold a card. A page calls frame once on a widget
 * that has no layout yet, then puts its buttons into controls and its content into column. The
 * functions keep no state; what they create belongs to the parent or layout passed in.
 */
#include "app/main/MainPage.h"

#include "app/look/Colors.h"
#include "app/look/Symbols.h"
#include "app/look/WidgetKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qvn::app::MainPage {

using namespace WidgetKit;

Frame frame(QWidget* page, const QString& title) {
  Frame frame;
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  frame.header = new QWidget(page);
  auto* row = new QHBoxLayout(frame.header);
  row->setContentsMargins(20, 12, 20, 4);
  row->setSpacing(8);
  frame.title = label(title, semibold(systemSize(15)), frame.header);
  row->addWidget(frame.title);
  row->addStretch(1);
  // Left empty for the page to fill; the stretch before it pushes what is added to the right edge.
  frame.controls = new QHBoxLayout;
  frame.controls->setSpacing(8);
  row->addLayout(frame.controls);
  outer->addWidget(frame.header);

  frame.scroll = new QScrollArea(page);
  frame.scroll->setFrameShape(QFrame::NoFrame);
  frame.scroll->setWidgetResizable(true);
  frame.scroll->viewport()->setAutoFillBackground(false);
  scrollsToFocus(frame.scroll);
  // Created without a parent because setWidget below hands it to the scroll area.
  auto* holder = new QWidget;
  auto* holderRow = new QHBoxLayout(holder);
  holderRow->setContentsMargins(0, 0, 0, 0);
  frame.columnWidget = new QWidget(holder);
  frame.columnWidget->setMaximumWidth(980);
  frame.column = new QVBoxLayout(frame.columnWidget);
  frame.column->setContentsMargins(20, 20, 20, 20);
  frame.column->setSpacing(20);
  // The column takes the width first and stops at its maximum; the spacer gets what is left. A
  // viewport of 1200 gives 980 and 220, one of 700 gives the column everything.
  holderRow->addWidget(frame.columnWidget, 1, Qt::AlignTop);
  holderRow->addStretch(0);
  frame.scroll->setWidget(holder);
  outer->addWidget(frame.scroll, 1);
  return frame;
}

QWidget* placeholder(const QString& title, Symbol symbol, const QString& description,
                     QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("placeholder"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(20, 60, 20, 20);
  column->setSpacing(8);
  auto* icon = new QLabel(box);
  icon->setPixmap(Symbols::icon(symbol, Colors::secondaryText(box->palette())).pixmap(40, 40));
  icon->setAlignment(Qt::AlignHCenter);
  column->addWidget(icon);
  QLabel* head = label(title, semibold(systemSize(17)), box);
  head->setObjectName(QStringLiteral("placeholderTitle"));
  head->setAlignment(Qt::AlignHCenter);
  column->addWidget(head);
  QLabel* text = label(description, systemSize(13), box);
  // Wrapping lets a long description follow the page's width instead of setting a minimum for it.
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignHCenter);
  setTextColor(text, secondary(box));
  column->addWidget(text);
  column->addStretch(1);
  return box;
}

QLabel* heading(const QString& text, QWidget* parent) {
  return label(text, semibold(systemSize(13)), parent);
}

void empty(QBoxLayout* layout) {
  clear(layout);
}

void addLeading(QBoxLayout* column, QWidget* card) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Takes the width beyond the card's maximum: a card of at most 560 in a row of 900 leaves 340
  // here, which keeps it at the leading edge.
  row->addWidget(card, 1);
  row->addStretch(0);
  column->addLayout(row);
}

}  // namespace qvn::app::MainPage
