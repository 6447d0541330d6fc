#include "app/look/SortHeader.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>

namespace qvn::app {

SortHeader::SortHeader(std::function<bool(int)> sortable, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), sortable_(std::move(sortable)) {
  setSectionsClickable(true);
  // Reached by Tab, and left by Tab; a click sorts and leaves the focus where it was.
  setFocusPolicy(Qt::TabFocus);
  setTabKeyNavigation(false);
}

bool SortHeader::focusNextPrevChild(bool next) {
  // Tab goes on to the next stop of the window past the table, never from heading to heading or
  // back into the headings through the table's own parts.
  QWidget* table = parentWidget() != nullptr ? parentWidget() : this;
  QWidget* at = this;
  for (int step = 0; step < 10000; ++step) {
    at = next ? at->nextInFocusChain() : at->previousInFocusChain();
    if (at == nullptr || at == this) return false;
    if (at == table || table->isAncestorOf(at) || at->window() != window()) continue;
    if ((at->focusPolicy() & Qt::TabFocus) && at->isVisible() && at->isEnabled()) {
      at->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  return false;
}

std::vector<int> SortHeader::sortableSections() const {
  std::vector<int> sections;
  for (int visual = 0; visual < count(); ++visual) {
    const int section = logicalIndex(visual);
    if (!isSectionHidden(section) && sortable_ && sortable_(section)) sections.push_back(section);
  }
  return sections;
}

void SortHeader::moveTo(int section) {
  current_ = section;
  if (section >= 0) {
    // A table wider than its view shows the ringed heading.
    const int left = sectionViewportPosition(section);
    const int right = left + sectionSize(section);
    if (auto* table = qobject_cast<QAbstractItemView*>(parentWidget())) {
      QScrollBar* sideways = table->horizontalScrollBar();
      if (left < 0) {
        sideways->setValue(sideways->value() + left);
      } else if (right > viewport()->width()) {
        sideways->setValue(sideways->value() + right - viewport()->width());
      }
    }
  }
  viewport()->update();
}

void SortHeader::focusInEvent(QFocusEvent* event) {
  QHeaderView::focusInEvent(event);
  const std::vector<int> sections = sortableSections();
  // The ring starts on the column the table is sorted by.
  const int sorted = sortIndicatorSection();
  if (std::find(sections.begin(), sections.end(), current_) == sections.end()) {
    const bool sortedIsSortable =
        std::find(sections.begin(), sections.end(), sorted) != sections.end();
    current_ = sortedIsSortable ? sorted : (sections.empty() ? -1 : sections.front());
  }
  moveTo(current_);
}

void SortHeader::focusOutEvent(QFocusEvent* event) {
  QHeaderView::focusOutEvent(event);
  viewport()->update();
}

void SortHeader::keyPressEvent(QKeyEvent* event) {
  const std::vector<int> sections = sortableSections();
  if (sections.empty() || event->modifiers() & ~Qt::KeypadModifier) {
    QHeaderView::keyPressEvent(event);
    return;
  }
  const auto at = std::find(sections.begin(), sections.end(), current_);
  const std::ptrdiff_t index = at == sections.end() ? 0 : at - sections.begin();
  const auto last = static_cast<std::ptrdiff_t>(sections.size()) - 1;
  switch (event->key()) {
    case Qt::Key_Left:
      moveTo(sections[static_cast<std::size_t>(std::max<std::ptrdiff_t>(index - 1, 0))]);
      break;
    case Qt::Key_Right:
      moveTo(sections[static_cast<std::size_t>(std::min(index + 1, last))]);
      break;
    case Qt::Key_Home:
      moveTo(sections.front());
      break;
    case Qt::Key_End:
      moveTo(sections.back());
      break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (current_ >= 0) emit sectionClicked(current_);
      break;
    default:
      QHeaderView::keyPressEvent(event);
      return;
  }
  event->accept();
}

void SortHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  QHeaderView::paintSection(painter, rect, logicalIndex);
  if (!hasFocus() || logicalIndex != current_) return;
  // The same ring as every other focus stop, around the heading that Space would sort by.
  painter->save();
  // The heading's own painting leaves a clip behind that may cover nothing.
  painter->setClipRect(rect);
  painter->setRenderHint(QPainter::Antialiasing);
  constexpr double width = 2;
  const QRectF box = QRectF(rect).adjusted(width / 2 + 1, width / 2 + 1, -width / 2 - 1,
                                           -width / 2 - 1);
  QPainterPath ring;
  ring.addRoundedRect(box, 4, 4);
  painter->strokePath(ring, QPen(palette().color(QPalette::Active, QPalette::Highlight), width));
  painter->restore();
}

}  // namespace qvn::app
