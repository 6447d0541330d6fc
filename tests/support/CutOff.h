#pragma once

// Finds the texts of a window that a person could not read in full: a line narrower or lower
// than its text without an ellipsis, wrapped text lower than its lines, a text or a button that a
// parent clips, and a table column narrower than its heading or one of its cells (a table too
// narrow for its columns scrolls sideways instead). Read after the window is shown and its
// layouts have settled, with the desktop's own fonts.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QTableView>
#include <QWidget>

#include <string>
#include <vector>

#include "app/look/TableColumns.h"
#include "app/look/WidgetKit.h"

namespace qvn::app::test {

namespace cutoff {

inline std::string describe(const QWidget* widget, const QString& text) {
  return std::string(widget->metaObject()->className()) + " \"" + text.toStdString() + "\"";
}

inline QRect inRoot(const QWidget* widget, const QWidget& root) {
  return {widget->mapTo(&root, QPoint(0, 0)), widget->size()};
}

// Whether a parent between the widget and the root, or the root itself, cuts part of it off; the
// content of a scrolling area may run past its view in a direction it scrolls, not in one whose
// scroll bar is always off.
inline bool clippedByParent(const QWidget* widget, const QWidget& root) {
  const QRect own = inRoot(widget, root);
  for (const QWidget* parent = widget->parentWidget(); parent != nullptr && parent != &root;
       parent = parent->parentWidget()) {
    const QRect view = inRoot(parent, root);
    const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
    if (area != nullptr && area->viewport() == parent) {
      const bool across = own.left() < view.left() || own.right() > view.right();
      const bool down = own.top() < view.top() || own.bottom() > view.bottom();
      return (across && area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) ||
             (down && area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff);
    }
    if (!view.contains(own)) return true;
  }
  return !root.rect().contains(own);
}

}  // namespace cutoff

inline std::vector<std::string> cutOffTexts(const QWidget& root) {
  std::vector<std::string> cut;
  for (const QLabel* label : root.findChildren<QLabel*>()) {
    if (!label->isVisibleTo(&root) || label->text().isEmpty()) continue;
    const QString text = label->text();
    if (const auto* elided = dynamic_cast<const WidgetKit::ElidedLabel*>(label)) {
      const QString shown = elided->shownText();
      if (shown != text && !shown.endsWith(QChar(0x2026))) {
        cut.push_back(cutoff::describe(label, text) + " cut without an ellipsis");
      }
      if (label->height() < label->fontMetrics().height()) {
        cut.push_back(cutoff::describe(label, text) + " lower than its line");
      }
    } else if (label->wordWrap()) {
      if (label->height() < label->heightForWidth(label->width())) {
        cut.push_back(cutoff::describe(label, text) + " lower than its lines");
      }
    } else {
      const QSize need = label->sizeHint();
      if (label->width() < need.width() || label->height() < need.height()) {
        cut.push_back(cutoff::describe(label, text) + " smaller than its text");
      }
    }
    if (cutoff::clippedByParent(label, root)) {
      cut.push_back(cutoff::describe(label, text) + " clipped by a parent");
    }
  }
  for (const QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
    if (!button->isVisibleTo(&root) || button->text().isEmpty()) continue;
    if (cutoff::clippedByParent(button, root)) {
      cut.push_back(cutoff::describe(button, button->text()) + " clipped by a parent");
    }
  }
  for (const QTableView* table : root.findChildren<QTableView*>()) {
    if (!table->isVisibleTo(&root) || table->model() == nullptr) continue;
    for (int column = 0; column < table->model()->columnCount(); ++column) {
      if (table->isColumnHidden(column)) continue;
      const int need = TableColumns::neededWidth(table, column);
      if (table->columnWidth(column) < need) {
        cut.push_back(
            cutoff::describe(table, table->model()->headerData(column, Qt::Horizontal).toString()) +
            " column narrower than its texts");
      }
    }
  }
  return cut;
}

}  // namespace qvn::app::test
