/*
 * Shows a conversation as a column of entries in a scroll area, with actions on the last answer
 * below it. refresh() is the full pass: match entries to messages by id, update the actions,
 * measure, then scroll. refreshLatest() is the short path for a streamed chunk, and
 * onlyLatestGrew() tells when it is enough. stateFor() turns each message into a State, which the
 * entry compares with the one it holds so that it changes only the parts that differ. Measuring
 * comes before scrolling because the scroll range is worked out from the sizes fitHeight() sets.
 */
#include "app/bar/BarViewTranscript.h"

#include "app/bar/BarController.h"
#include "app/bar/BarViewRules.h"
#include "app/core/AppModel.h"
#include "app/conversation/ConversationRules.h"
#include "app/look/DecisionChips.h"
#include "app/look/GlassButton.h"
#include "app/look/MarkdownText.h"
#include "app/look/WidgetKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace qvn::app {
namespace {

using namespace WidgetKit;

// Left and right margin of the entry column. A request's text is cut by its line count, so
// update() takes this off the card width twice to wrap at the width the text will have.
constexpr int columnInset = 14;

// The text cut after `lines` lines at `width`, the way a label limited to those lines shows it.
QString firstLines(const QString& text, const QFont& font, int width, int lines) {
  // This layout only finds the line breaks and is never drawn: setLineWidth() decides how much
  // text each line takes, and the next createLine() goes on from there.
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int count = 0;
  int end = 0;
  bool cut = false;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    // Tested on the line after the last one allowed, so text that fits exactly is not cut. With a
    // limit of 4, a four-line text runs out of lines and is returned whole, while a five-line text
    // stops here with end at the close of its fourth line.
    if (count == lines) {
      cut = true;
      break;
    }
    end = line.textStart() + line.textLength();
    ++count;
  }
  layout.endLayout();
  if (!cut) return text;
  QString kept = text.left(end);
  while (!kept.isEmpty() && kept.back().isSpace()) kept.chop(1);
  return kept + QStringLiteral("\u2026");
}

QLabel* selectable(QLabel* label) {
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// ---- one message ----

BarViewEntry::BarViewEntry(BarController& bar, QWidget* parent) : QWidget(parent), bar_(bar) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);
}

// Compares the new state with the one held and rebuilds only the parts that differ. The decision
// comes separately because State records only that there is one, while the chips and the feedback
// buttons need its contents.
bool BarViewEntry::update(const State& state, const std::optional<Decision>& decision) {
  if (built_ && state == state_) return false;
  // Copied before state_ is overwritten, as the tests below need both old and new values. On the
  // first build there is nothing to compare with, so first forces each part to be considered.
  const State before = state_;
  const bool first = !built_;
  built_ = true;
  state_ = state;

  if (state.role == "user") {
    // A request's look depends on its content alone, so a change in another field needs no new
    // label.
    if (!first && before.content == state.content) return false;
    clear(column_);
    body_ = nullptr;
    const int width = static_cast<int>(BarViewRules::cardWidth) - 2 * columnInset;
    const QString text = firstLines(QString::fromStdString(state.content), callout(), width, 4);
    QLabel* shown = selectable(label(text, callout(), this));
    setTextColor(shown, secondary(this));
    // The label holds at most four lines of the request, so the whole text is kept beside it as a
    // property.
    shown->setProperty("qvnFullText", QString::fromStdString(state.content));
    column_->addWidget(shown);
    body_ = shown;
    updateGeometry();
    return true;
  }

  bool made = false;
  // Reasoning: the toggle survives text updates so an opened disclosure stays open.
  if (!state.thinking.empty()) {
    if (reasoning_ == nullptr) {
      made = true;
      reasoning_ = new QWidget(this);
      auto* box = new QVBoxLayout(reasoning_);
      box->setContentsMargins(0, 0, 0, 0);
      box->setSpacing(4);
      reasoningToggle_ = new QToolButton(reasoning_);
      reasoningToggle_->setText(QStringLiteral("Reasoning"));
      reasoningToggle_->setCheckable(true);
      reasoningToggle_->setChecked(false);
      reasoningToggle_->setAutoRaise(true);
      reasoningToggle_->setArrowType(Qt::RightArrow);
      reasoningToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      reasoningToggle_->setFont(caption());
      takesTabFocus(reasoningToggle_);
      box->addWidget(reasoningToggle_, 0, Qt::AlignLeft);
      auto* text = selectable(label(QString(), caption(), reasoning_));
      setTextColor(text, secondary(this));
      // Set by hand to match the unchecked toggle, since no toggled signal has fired to do it.
      text->setVisible(false);
      box->addWidget(text);
      reasoningText_ = text;
      // Opening and closing happen outside update(), so the signal is what makes the transcript
      // measure its column again.
      connect(reasoningToggle_, &QToolButton::toggled, this, [this](bool open) {
        reasoningToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        reasoningText_->setVisible(open);
        emit heightChanged();
      });
      // Reasoning may arrive when a body already exists, and index 0 keeps it on top.
      column_->insertWidget(0, reasoning_);
    }
    static_cast<QLabel*>(reasoningText_)->setText(QString::fromStdString(state.thinking));
  } else if (reasoning_ != nullptr) {
    // stateFor() gives reasoning to the latest answer only, so an older answer comes here once a
    // newer one exists. The toggle and the text are children of reasoning_ and go with it, so
    // their pointers are cleared too.
    discard(reasoning_);
    reasoning_ = nullptr;
    reasoningToggle_ = nullptr;
    reasoningText_ = nullptr;
  }

  // The body goes straight after the reasoning, if there is one, and so stays above a decision row
  // that is already in the column.
  const int bodyIndex = reasoning_ != nullptr ? 1 : 0;
  const bool bodyChanged = first || before.progress != state.progress ||
                           before.target != state.target || before.content != state.content;
  // While the progress line is up body_ is null and the cast gives null as well, so the first text
  // of an answer takes the branch that builds a new widget.
  auto* shownText = qobject_cast<MarkdownText*>(body_);
  if (bodyChanged && !state.progress && shownText != nullptr) {
    // The text already laid out stays: a streamed chunk only extends the answer's last block.
    if (state.content.size() > before.content.size() &&
        state.content.compare(0, before.content.size(), before.content) == 0) {
      // Reached only when the old content is a prefix of the new: "Hel" growing to "Hello" appends
      // just "lo". Content that was replaced or shortened is set whole instead.
      shownText->append(QString::fromStdString(state.content.substr(before.content.size())));
    } else {
      shownText->setText(QString::fromStdString(state.content));
    }
  } else if (bodyChanged) {
    made = true;
    // An answer shows either the progress line or the body, never both, so both are dropped before
    // the one that fits the state is made.
    discard(progress_);
    discard(body_);
    progress_ = nullptr;
    body_ = nullptr;
    if (state.progress) {
      progress_ = new QWidget(this);
      auto* line = new QHBoxLayout(progress_);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(8);
      auto* spinner = new QProgressBar(progress_);
      // A range from 0 to 0 makes QProgressBar show a busy indicator instead of a share done.
      spinner->setRange(0, 0);
      spinner->setTextVisible(false);
      spinner->setFixedSize(32, 6);
      line->addWidget(spinner, 0, Qt::AlignVCenter);
      QLabel* text = label(ConversationRules::progressText(state.target), caption(), progress_);
      text->setObjectName(QStringLiteral("progressText"));
      setTextColor(text, secondary(this));
      line->addWidget(text, 0, Qt::AlignVCenter);
      line->addStretch(1);
      column_->insertWidget(bodyIndex, progress_);
    } else {
      auto* markdown = new MarkdownText(QString::fromStdString(state.content), this);
      markdown->setFont(systemSize(14));
      body_ = markdown;
      column_->insertWidget(bodyIndex, markdown);
    }
  }

  // State does not say which decision it has, so new content next to a decision also rebuilds the
  // row. Without a decision, a streamed chunk leaves this false and the row is not touched.
  const bool decisionChanged = first || before.hasDecision != state.hasDecision ||
                               before.traceUrl != state.traceUrl ||
                               (state.hasDecision && before.content != state.content);
  if (!decisionChanged && before.rated != state.rated && thumbUp_ != nullptr) {
    // A rating changes the thumbs' pictures in place: the thumb pressed by keyboard keeps the focus.
    setSymbol(thumbUp_, ConversationRules::thumbSymbol(true, state.rated));
    setSymbol(thumbDown_, ConversationRules::thumbSymbol(false, state.rated));
  } else if (decisionChanged || before.rated != state.rated) {
    // The thumbs are children of the row, so all three pointers are cleared together. When the
    // decision has gone, nothing takes the row's place.
    discard(decisionRow_);
    decisionRow_ = nullptr;
    thumbUp_ = nullptr;
    thumbDown_ = nullptr;
    if (decision) {
      made = true;
      decisionRow_ = new QWidget(this);
      auto* row = new QHBoxLayout(decisionRow_);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(8);
      std::optional<QUrl> trace;
      if (state.traceUrl) trace = QUrl(QString::fromStdString(*state.traceUrl));
      row->addWidget(new DecisionChips(*decision, trace, decisionRow_), 0, Qt::AlignVCenter);
      row->addStretch(1);

      auto* pair = new QWidget(decisionRow_);
      auto* buttons = new QHBoxLayout(pair);
      buttons->setContentsMargins(0, 0, 0, 0);
      buttons->setSpacing(2);
      // Ratings are looked up by request id in stateFor(), so a decision without one shows its
      // thumbs disabled.
      const bool rateable = !decision->requestId.empty();
      // The click handlers capture this copy, because the decision passed in belongs to the caller
      // and may be gone by the time of a click.
      const Decision rated = *decision;
      for (const bool up : {true, false}) {
        const QString help = up ? QStringLiteral("Good answer") : QStringLiteral("Poor answer");
        QToolButton* thumb =
            iconButton(ConversationRules::thumbSymbol(up, state.rated), help, help, pair);
        thumb->setFont(caption());
        thumb->setEnabled(rateable);
        setTextColor(thumb, secondary(this));
        connect(thumb, &QToolButton::clicked, this,
                [this, rated, up] { bar_.session().feedback(rated, up); });
        buttons->addWidget(thumb);
        (up ? thumbUp_ : thumbDown_) = thumb;
      }
      row->addWidget(pair, 0, Qt::AlignVCenter);
      column_->addWidget(decisionRow_);
    }
  }
  updateGeometry();
  return made;
}

// ---- the transcript ----

void BarViewTranscript::releaseMemorySoon() {
#ifdef __GLIBC__
  // A long answer leaves its text layouts' memory in the allocator's free lists after its widgets
  // go; once they are gone (they are deleted when the loop next turns), it goes back to the system.
  if (trimPending_) return;
  // Further drops while the timer runs need no timer of their own. The flag is cleared when it
  // fires, so a later drop starts a new one.
  trimPending_ = true;
  QTimer::singleShot(250, this, [this] {
    trimPending_ = false;
    malloc_trim(0);
  });
#endif
}

// The actions row sits outside the scroll area, so its buttons stay in place while the text
// scrolls. refresh() comes last because it uses the scroll area, the column and the actions row.
BarViewTranscript::BarViewTranscript(BarController& bar,
                                     std::function<void(const QString&)> putOnClipboard,
                                     QWidget* parent)
    : QWidget(parent), bar_(bar), putOnClipboard_(std::move(putOnClipboard)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  const ScrollColumn list = scrollColumn(this, 12);
  scroll_ = list.area;
  content_ = list.content;
  column_ = list.column;
  column_->setContentsMargins(columnInset, 0, columnInset, 8);
  column->addWidget(scroll_);

  actions_ = new QWidget(this);
  auto* row = new QHBoxLayout(actions_);
  row->setContentsMargins(14, 0, 14, 10);
  row->setSpacing(8);
  column->addWidget(actions_);
  refresh();
}

// The order matters: entries must be current before they are measured, and the area needs its new
// height before the scroll position can be worked out. The whole transcript is passed to
// fitHeight() because entries and action buttons may both be new.
void BarViewTranscript::refresh() {
  refreshEntries();
  refreshActions();
  fitHeight(this);
  followIfNew();
}

// Compares the session with what the entries last showed. The ids must match one for one, and the
// last message must be an answer with no decision, now or as shown. Its shown text must be a
// prefix of the new text: "cat" to "cats" passes, "cat" to "cart" does not, and equal text passes,
// as when only reasoning arrived.
bool BarViewTranscript::onlyLatestGrew() const {
  const ChatSession& session = bar_.session();
  const auto& messages = session.messages();
  if (messages.empty() || messages.size() != entries_.size()) return false;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (entries_[i]->id() != messages[i].id) return false;
  }
  const Message& last = messages.back();
  const BarViewEntry::State& shown = entries_.back()->state();
  if (last.role == "user" || last.decision.has_value() || shown.hasDecision) return false;
  return last.content.size() >= shown.content.size() &&
         last.content.compare(0, shown.content.size(), shown.content) == 0;
}

// The last entry must stand for the last message, so differing counts lead to a full refresh().
// The signal goes out only when the area's height changed, so text that merely scrolls does not
// make listeners lay out again.
void BarViewTranscript::refreshLatest() {
  const auto& messages = bar_.session().messages();
  if (messages.empty() || entries_.size() != messages.size()) {
    refresh();
    return;
  }
  BarViewEntry* latest = entries_.back();
  const bool made = latest->update(stateFor(messages.size() - 1), messages.back().decision);
  const int before = scroll_->height();
  // A chunk that only lengthens the text makes no part to reveal, and the walk over the answer's
  // widgets would cost more the longer it grows.
  fitHeight(made ? latest : nullptr);
  followIfNew();
  if (scroll_->height() != before) emit heightChanged();
}

// Compares the last message's id, length and decision with those of the previous call and scrolls
// if one differs. The first call only records them, as there is nothing yet to compare with.
void BarViewTranscript::followIfNew() {
  // A named string lets id refer to either arm without copying the message's own id.
  static const std::string none;
  const auto& messages = bar_.session().messages();
  const std::string& id = messages.empty() ? none : messages.back().id;
  // The text only grows while an answer streams: its length tells new text, without a copy of the
  // whole answer at every chunk.
  const std::size_t size = messages.empty() ? 0 : messages.back().content.size();
  const bool decided = !messages.empty() && messages.back().decision.has_value();
  const bool changed = seen_ && (id != lastId_ || size != lastSize_ || decided != lastDecided_);
  seen_ = true;
  lastId_ = id;
  lastSize_ = size;
  lastDecided_ = decided;
  // Only new text and the newest answer's decision row move the view; reasoning arriving alone
  // leaves it where it is.
  if (!changed) return;
  // The last message may be a request, in which case the view goes to the answer before it. With
  // no answer at all the view stays where it is.
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->role == "assistant") {
      follow(it->id);
      return;
    }
  }
}

// Joins one message with session-wide values and the settings. The index must lie within the
// message list, and a request returns early with the answer-only fields at their defaults.
BarViewEntry::State BarViewTranscript::stateFor(std::size_t index) const {
  const ChatSession& session = bar_.session();
  const Message& message = session.messages()[index];
  BarViewEntry::State state;
  state.id = message.id;
  state.role = message.role;
  state.content = message.content;
  state.hasDecision = message.decision.has_value();
  if (message.role == "user") return state;
  // The latest answer is the last message from the assistant.
  bool latest = true;
  // For user, assistant, user, assistant, index 1 meets the answer at 3 and ends false, while
  // index 3 has nothing after it and stays true.
  for (std::size_t i = index + 1; i < session.messages().size() && latest; ++i) {
    latest = session.messages()[i].role != "assistant";
  }
  if (latest) state.thinking = session.thinking();
  // An answer without text counts as in progress only while the session streams; one that ended
  // empty gets an empty body.
  state.progress = message.content.empty() && session.streaming();
  if (state.progress) state.target = session.target();
  if (message.decision) {
    const auto& given = session.feedbackGiven();
    const auto found = given.find(message.decision->requestId);
    // No stored rating leaves rated unset, which is a different state from a stored false.
    if (found != given.end()) state.rated = found->second;
    state.traceUrl = bar_.model().settings().traceURL(message.decision->requestId);
  }
  return state;
}

void BarViewTranscript::refreshEntries() {
  const auto& messages = bar_.session().messages();

  // Entries are kept while their message keeps its place, so an open disclosure stays open.
  std::size_t keep = 0;
  // Matching stops at the first difference. With entries a, b, c and messages a, x, c, keep ends
  // at 1, so c is dropped along with b and built again.
  while (keep < entries_.size() && keep < messages.size() &&
         entries_[keep]->id() == messages[keep].id) {
    ++keep;
  }
  if (keep < entries_.size()) {
    // entries_ holds plain pointers, so the widgets are discarded before resize() forgets them.
    for (std::size_t i = keep; i < entries_.size(); ++i) discard(entries_[i]);
    entries_.resize(keep);
    releaseMemorySoon();
  }

  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i >= entries_.size()) {
      auto* entry = new BarViewEntry(bar_, content_);
      connect(entry, &BarViewEntry::heightChanged, this, [this] {
        fitHeight(this);
        emit heightChanged();
      });
      column_->insertWidget(static_cast<int>(i), entry);
      entries_.push_back(entry);
    }
    // Kept entries are updated too: this is how a new rating appears and how an older answer loses
    // its reasoning. An entry whose state is equal returns at once.
    entries_[i]->update(stateFor(i), messages[i].decision);
  }
}

// Shows the actions only for an answer that has text while nothing is streaming. Hiding leaves the
// buttons and their key as they are, so the same row can come back without being rebuilt.
void BarViewTranscript::refreshActions() {
  const ChatSession& session = bar_.session();
  const std::optional<Message> last = session.lastAnswer();
  const bool shown = last && !last->content.empty() && !session.streaming();
  actions_->setVisible(shown);
  if (!shown) return;

  const auto& front = bar_.frontApp();
  const bool trusted = bar_.model().accessibilityTrusted();
  const std::optional<BarViewRules::PasteButton> paste = BarViewRules::pasteButton(front, trusted);
  const std::vector<BarViewRules::ChipSpec> chips =
      BarViewRules::memoryChips(session.lastConversation());
  // Holds the texts that vary: the paste button's label and help, then each chip's text. Invalid
  // values stand for no paste button, so gaining or losing it changes the key as well.
  QVariantList key{paste ? QVariant(paste->label) : QVariant(),
                   paste ? QVariant(paste->help) : QVariant()};
  for (const auto& look : chips) key << look.text;
  if (key == actionsKey_ && copy_ != nullptr) return;
  actionsKey_ = key;

  auto* row = static_cast<QHBoxLayout*>(actions_->layout());
  clear(row);
  copy_ = new QPushButton(QStringLiteral("Copy"), actions_);
  setSymbol(copy_, Symbol("doc.on.doc"));
  copy_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+C")));
  glassButton(copy_, false);
  takesTabFocus(copy_);
  connect(copy_, &QPushButton::clicked, this, [this] {
    // Read at the click, not captured: the button is kept from one answer to the next while the
    // key is the same, so captured text could belong to an earlier answer.
    if (const std::optional<Message> answer = bar_.session().lastAnswer()) {
      putOnClipboard_(QString::fromStdString(answer->content));
    }
  });
  row->addWidget(copy_, 0, Qt::AlignVCenter);

  // The old button went with the cleared row, and a new one is made only when paste has a value.
  paste_ = nullptr;
  if (paste) {
    paste_ = new QPushButton(paste->label, actions_);
    setSymbol(paste_, Symbol("arrow.uturn.backward"));
    paste_->setToolTip(paste->help);
    paste_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Return")));
    glassButton(paste_, true);
    takesTabFocus(paste_);
    connect(paste_, &QPushButton::clicked, this, [this] { bar_.pasteAnswer(); });
    row->addWidget(paste_, 0, Qt::AlignVCenter);
  }
  row->addStretch(1);
  for (const auto& look : chips) row->addWidget(chip(look, actions_), 0, Qt::AlignVCenter);
}

// Finds a width and height that agree: a scroll bar narrows the content, and narrower text may
// wrap to a greater height. New parts are revealed first because Qt layouts leave hidden widgets
// out of their sizes.
void BarViewTranscript::fitHeight(QWidget* added) {
  const int full = static_cast<int>(BarViewRules::cardWidth);
  if (added != nullptr) revealNew(added);
  settleLayouts();
  // Summed from the entries themselves: the column's own record of their sizes may still be the
  // one from before this update.
  const auto measure = [this](int width) {
    // At a width of 400, side margins of 14 leave each entry 372. Spacing is added between entries
    // only, so three entries count it twice.
    const QMargins margins = column_->contentsMargins();
    const int inner = width - margins.left() - margins.right();
    int height = margins.top() + margins.bottom();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      BarViewEntry* entry = entries_[i];
      height +=
          entry->hasHeightForWidth() ? entry->heightForWidth(inner) : entry->sizeHint().height();
      if (i > 0) height += column_->spacing();
    }
    return height;
  };
  // The scroll bar takes its room from the content.
  const int narrow = full - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
  int width = full;
  int height = 0;
  // A column far taller than the area keeps its scroll bar whatever a few points of width change:
  // measured at the narrow width alone, the growing answer is laid out once per frame, not twice.
  const int narrowHeight = contentWidth_ == narrow ? measure(narrow) : -1;
  // With a limit of 420 this threshold is 630: a narrow height of 700 is taken as it is, while 500
  // is measured at full width too, as it might fit there without a scroll bar. The -1 for "not
  // measured" never passes.
  if (narrowHeight > BarViewRules::transcriptMax * 3 / 2) {
    width = narrow;
    height = narrowHeight;
  } else {
    height = measure(full);
    if (height > BarViewRules::transcriptMax) {
      width = narrow;
      height = narrowHeight >= 0 ? narrowHeight : measure(narrow);
    }
  }
  // Kept for the next call, which starts with the narrow measurement only if this one ended
  // narrow.
  contentWidth_ = width;
  contentHeight_ = height;
  const double area = BarViewRules::scrollHeight(height, BarViewRules::transcriptMax);
  scroll_->setFixedHeight(static_cast<int>(std::ceil(area)));
  // The content takes the very width that was measured; at another width its text could wrap to a
  // different height.
  content_->resize(width, std::max(height, 0));
  content_->layout()->activate();
}

void BarViewTranscript::follow(const std::string& answerId) {
  for (BarViewEntry* entry : entries_) {
    if (entry->id() != answerId) continue;
    // The bottom of the answer at the bottom of the visible area, without animation.
    content_->layout()->setGeometry(content_->rect());
    // QRect::bottom() is one less than top plus height: an entry at 100 with height 50 gives 149,
    // and its edge is at 150.
    const int bottom = entry->geometry().bottom() + 1;
    QScrollBar* bar = scroll_->verticalScrollBar();
    // setValue() is limited to the bar's range, which may still be the one from before the content
    // grew, so the range is set first. Content of 1000 in an area of 420 gives 0 to 580.
    bar->setRange(0, std::max(0, content_->height() - scroll_->height()));
    // An answer ending at 300 in an area of 420 would give -120, which the clamp turns into 0.
    bar->setValue(std::clamp(bottom - scroll_->height(), bar->minimum(), bar->maximum()));
    return;
  }
}

}  // namespace qvn::app
