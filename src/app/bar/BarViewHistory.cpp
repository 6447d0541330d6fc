/*
 * Shows the locally kept conversations as a column of buttons, each with a title and an age that
 * stays current while the view is visible. refresh() switches between the list and the empty text,
 * has rebuildRows() remake the rows if needed, then sets the ages and fits the height. rows_ and
 * ages_ follow the order of the model's history, so one index serves all three. A single-shot
 * timer leads back to refreshAges(), which arms it again. Clicking a row loads its thread into the
 * session and closes the history.
 */
#include "app/bar/BarViewHistory.h"

#include "app/bar/BarController.h"
#include "app/bar/BarViewRules.h"
#include "app/core/AppModel.h"
#include "app/conversation/ConversationRules.h"
#include "app/look/WidgetKit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace qvn::app {

using namespace WidgetKit;

BarViewHistory::BarViewHistory(BarController& bar, QWidget* parent) : QWidget(parent), bar_(bar) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 0, 14, 10);
  column->setSpacing(6);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  QLabel* recent = label(QStringLiteral("Recent"), semibold(caption()), this);
  setTextColor(recent, secondary(this));
  header->addWidget(recent, 0, Qt::AlignVCenter);
  header->addStretch(1);
  clear_ = new QPushButton(QStringLiteral("Clear"), this);
  clear_->setFlat(true);
  clear_->setFont(caption());
  takesTabFocus(clear_);
  clear_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 2px; }"));
  takeSurfacePalette(clear_, palette());
  // Only the model is emptied here; the rows follow when refresh() next runs.
  connect(clear_, &QPushButton::clicked, this, [this] { bar_.model().clearHistory(); });
  header->addWidget(clear_, 0, Qt::AlignVCenter);
  column->addLayout(header);

  empty_ = label(QStringLiteral("Nothing yet. Conversations you hold here stay on this computer; "
                                "the workspace keeps its own list in the main window."),
                 caption(), this);
  empty_->setWordWrap(true);
  setTextColor(empty_, secondary(this));
  column->addWidget(empty_);

  const ScrollColumn list = scrollColumn(this, 2);
  scroll_ = list.area;
  content_ = list.content;
  column_ = list.column;
  column->addWidget(scroll_);

  // The ages read as elapsed time and are kept current while the list shows: each is read again
  // when the first of them would read differently.
  ticker_ = new QTimer(this);
  // One shot is enough, because refreshAges() works out a new wait each time it runs.
  ticker_->setSingleShot(true);
  connect(ticker_, &QTimer::timeout, this, &BarViewHistory::refreshAges);
  refresh();
}

// The order matters: new rows start with blank age labels, so the ages are filled in after
// rebuildRows(), and the height is measured last, with the texts in place.
void BarViewHistory::refresh() {
  const bool empty = bar_.model().history().empty();
  clear_->setVisible(!empty);
  empty_->setVisible(empty);
  scroll_->setVisible(!empty);
  rebuildRows();
  refreshAges();
  fitHeight();
}

// Compares ids and titles in list order, so a new, removed, renamed or moved thread remakes all
// the rows. The age is not part of the comparison, as refreshAges() writes it separately.
void BarViewHistory::rebuildRows() {
  const auto& history = bar_.model().history();
  std::vector<std::string> ids;
  ids.reserve(history.size());
  // The line break keeps id "a" with title "bc" apart from id "ab" with title "c", which would
  // read the same if simply joined.
  for (const auto& thread : history) ids.push_back(thread->id + '\n' + thread->title);
  if (ids == shownIds_ && rows_.size() == history.size()) return;
  shownIds_ = std::move(ids);
  clear(column_);
  // Both lists are emptied along with the column, so that no pointer to an old row or label stays
  // behind.
  rows_.clear();
  ages_.clear();

  // The card's 640 less the column's margins of 14 on either side leaves 612.
  const int width = static_cast<int>(BarViewRules::cardWidth) - 28;
  for (const auto& shared : history) {
    const LocalThread& thread = *shared;
    auto* row = new QPushButton(content_);
    row->setFlat(true);
    takesTabFocus(row);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"));
    // The row's sheet keeps the bar's palette from it and from the labels it holds.
    takeSurfacePalette(row, palette());
    row->setProperty("qvnThreadId", QString::fromStdString(thread.id));
    const QString title = QString::fromStdString(thread.title);
    row->setAccessibleName(title);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 6, 8, 6);
    line->setSpacing(8);
    QLabel* age = label(QString(), caption2(), row);
    takeSurfacePalette(age, palette());
    setTextColor(age, secondary(this));
    // The label lets the mouse through, so a click on it reaches the row button beneath; the title
    // does the same.
    age->setAttribute(Qt::WA_TransparentForMouseEvents);
    // One line: a longer title is cut with an ellipsis to the room left beside the age.
    const QFont font = row->font();
    // From 612 go the row's side margins (16), one spacing (8) and the width of a long sample age.
    // If that sample measures 80 pixels, the title gets 508.
    const int room = width - 16 - 8 -
                     QFontMetrics(caption2()).horizontalAdvance(QStringLiteral("99 days, 23 hr"));
    QLabel* name = label(QFontMetrics(font).elidedText(title, Qt::ElideRight, room), font, row);
    name->setObjectName(QStringLiteral("title"));
    takeSurfacePalette(name, palette());
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(name, 0, Qt::AlignVCenter);
    line->addStretch(1);
    line->addWidget(age, 0, Qt::AlignVCenter);
    // A push button takes its size from its own text, which is empty here, so the height has to
    // come from the layout inside it.
    row->setMinimumHeight(line->sizeHint().height());

    // The handler keeps a copy of the pointer instead of an index, so it does not depend on the
    // thread's place in the history.
    connect(row, &QPushButton::clicked, this, [this, opened = shared] {
      ChatSession& session = bar_.session();
      // The session keeps the list set after its reset, also when a stopped answer ends later.
      session.reset();
      session.setMessages(opened->messages);
      session.setConversationId(opened->conversationId);
      bar_.setShowHistory(false);
    });
    row->installEventFilter(this);
    column_->addWidget(row);
    rows_.push_back(row);
    ages_.push_back(age);
  }
  // The threads come before the button that clears them all.
  if (!rows_.empty()) QWidget::setTabOrder(rows_.back(), clear_);
}

bool BarViewHistory::focusFirst() {
  if (rows_.empty() || !isVisible()) return false;
  rows_.front()->setFocus(Qt::TabFocusReason);
  return true;
}

// Returning true keeps the key from the button. Down on the last row, Up on the first and any
// other key return false and reach the row as usual.
bool BarViewHistory::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto at = std::find(rows_.begin(), rows_.end(), watched);
  if (at == rows_.end()) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  // Arrows walk the list and Return opens the thread, as in a list of the desktop's own.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    (*at)->click();
    return true;
  }
  if (key == Qt::Key_Down && std::next(at) != rows_.end()) {
    (*std::next(at))->setFocus(Qt::TabFocusReason);
    return true;
  }
  if (key == Qt::Key_Up && at != rows_.begin()) {
    (*std::prev(at))->setFocus(Qt::BacktabFocusReason);
    return true;
  }
  return false;
}

// Writes each age and keeps the shortest wait until one of them would change: with waits of 40 and
// 15 seconds the timer is set to 15. The loop ends with the shorter list, since the timer may fire
// after the history changed but before the rows did.
void BarViewHistory::refreshAges() {
  const auto& history = bar_.model().history();
  const Instant now = bar_.model().clock().now();
  std::optional<std::chrono::milliseconds> soonest;
  for (std::size_t i = 0; i < ages_.size() && i < history.size(); ++i) {
    ages_[i]->setText(ConversationRules::relativeAge(history[i]->updatedAt, now));
    const auto wait = ConversationRules::untilAgeChanges(history[i]->updatedAt, now);
    if (!soonest || wait < *soonest) soonest = wait;
  }
  ticker_->stop();
  // A hidden view or an empty list leaves the timer stopped; showEvent() starts the round again.
  if (shown_ && soonest) ticker_->start(*soonest);
}

// Sizes the scroll area by the rule in scrollHeight() but gives the content its full height, so
// the rest can be scrolled to. Rows adding up to 500 give an area of 260 over content of 500; rows
// of 100 give 100 for both.
void BarViewHistory::fitHeight() {
  const int width = static_cast<int>(BarViewRules::cardWidth) - 28;
  revealNew(this);
  settleLayouts();
  QLayout* layout = content_->layout();
  layout->invalidate();
  const int height = rows_.empty() ? 0 : layout->totalSizeHint().height();
  contentHeight_ = height;
  scroll_->setFixedHeight(
      static_cast<int>(std::ceil(BarViewRules::scrollHeight(height, BarViewRules::historyMax))));
  content_->resize(width, std::max(height, 0));
  layout->activate();
}

void BarViewHistory::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Must be set before refreshAges(), which arms the timer only while it is true.
  shown_ = true;
  refreshAges();
}

void BarViewHistory::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  shown_ = false;
  ticker_->stop();
}

}  // namespace qvn::app
