/*
 * Shows one chat session as a column of message rows with a header, an error banner, a remembered
 * line and the composer. Session signals about messages, streaming, target and feedback queue a
 * single refreshNow, which compares the rows with the session's messages by id, updates the rows
 * that still match, drops the rest and builds new ones in batches. Each row receives a State value
 * made by stateOf and redraws only the parts that differ from its last one. Errors, remembered
 * items and the preference menu have their own refresh paths beside that queue. All of them need
 * the widgets the constructor makes, so the first fill comes at its end.
 */
#include "app/main/ConversationView.h"

#include "app/core/AppModel.h"
#include "app/core/ChatSession.h"
#include "app/look/Colors.h"
#include "app/conversation/ConversationRules.h"
#include "app/look/DecisionChips.h"
#include "app/look/ErrorBanner.h"
#include "app/look/GlassButton.h"
#include "app/look/GlassSurface.h"
#include "app/look/MarkdownText.h"
#include "app/look/Symbols.h"
#include "app/look/WidgetKit.h"
#include "app/main/ConversationComposer.h"
#include "app/main/MainPage.h"
#include "app/main/MainRules.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace qvn::app {
namespace {

using namespace WidgetKit;

constexpr int bubbleMaxWidth = 720;
// Kept free on the side opposite a bubble, so that questions and answers stay visibly offset even
// in a narrow pane.
constexpr int sideSpace = 80;

const QString emptyText = QStringLiteral(
    "The router reads the request, picks the model that fits it best for the price, and says "
    "which one it chose. The workspace keeps the conversation, so the bar, the browser extension "
    "and this window all see it.");

QString fromStd(const std::string& text) {
  return QString::fromStdString(text);
}

// Used both as the margin around a bubble's content and in UserBubble's width sum. The two must
// agree, or the text would wrap although its bubble was sized for one line.
constexpr int bubbleInset = 14;

// The person's bubble: as wide as its text on one line, up to the widest a bubble gets; only a
// pane narrower than that narrows it, and then the text wraps.
class UserBubble : public RoundedFill {
 public:
  using RoundedFill::RoundedFill;

  // updateGeometry makes the parent layout ask for sizeHint again; without it the bubble would
  // keep the width of its earlier text. An unchanged width returns early and costs no new layout
  // pass.
  void setTextWidth(int width) {
    if (width == textWidth_) return;
    textWidth_ = width;
    updateGeometry();
  }

  // A text 100 wide gives 100 + 2 * 14 = 128; one 700 wide would give 728 and is held at 720. The
  // height is then asked for at that width, because capped text wraps onto more lines. A negative
  // answer means the height does not depend on the width, and the base hint's height serves
  // instead.
  QSize sizeHint() const override {
    const int width = std::min(textWidth_ + 2 * bubbleInset, bubbleMaxWidth);
    const int height = heightForWidth(width);
    return {width, height >= 0 ? height : RoundedFill::sizeHint().height()};
  }

 private:
  int textWidth_ = 0;
};

}  // namespace

// ---- one message ----

TurnRow::TurnRow(ChatSession& session, std::function<void(const QString&)> putOnClipboard,
                 QWidget* parent)
    : QWidget(parent), session_(session), putOnClipboard_(std::move(putOnClipboard)) {}

// Runs once, from the first update, so the role given there fixes the side, the bubble type and
// the spacers for the row's life. The content itself comes later: update puts the body at index 0
// of content_, and rebuildDecision appends below it.
void TurnRow::build(const std::string& role) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  const bool user = role == "user";
  const bool answer = role == "assistant";
  leading_ = user;
  trailing_ = answer;
  if (user) {
    row->addSpacing(sideSpace);
    row->addStretch(1);
  }

  auto* inner = new QWidget;
  content_ = new QVBoxLayout(inner);
  content_->setContentsMargins(bubbleInset, bubbleInset, bubbleInset, bubbleInset);
  content_->setSpacing(8);
  if (answer) {
    bubble_ = new GlassSurface(inner, 16, std::nullopt, false, this);
  } else {
    // The person's messages sit on a faint wash of the accent; other roles on nothing.
    const auto wash = [user](const QPalette& palette) {
      return user ? Colors::withOpacity(Colors::clay(palette), 0.1) : QColor(Qt::transparent);
    };
    auto* fill = user ? new UserBubble(16, wash, this) : new RoundedFill(16, wash, this);
    auto* holder = new QVBoxLayout(fill);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(inner);
    bubble_ = fill;
  }
  bubble_->setObjectName(user ? QStringLiteral("userBubble") : QStringLiteral("answerBubble"));
  bubble_->setMaximumWidth(bubbleMaxWidth);
  bubble_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  // User and assistant bubbles get stretch 0 and leave the spare width to the stretch beside them.
  // For another role there is no such stretch, so the bubble takes the row itself, up to its
  // maximum width.
  row->addWidget(bubble_, answer || user ? 0 : 1, Qt::AlignTop);
  if (answer) {
    row->addStretch(1);
    row->addSpacing(sideSpace);
  }
  built_ = true;
}

// Compares the new state with the one shown and touches only what differs, which keeps a streamed
// chunk cheap. The old state is copied first because state_ must already hold the new one when
// rebuildDecision reads it. This overload hides QWidget::update, so a plain repaint of a row has
// to name the base class.
void TurnRow::update(const State& state) {
  if (built_ && state == state_) return;
  const State before = state_;
  const bool first = !built_;
  if (first) build(state.role);
  state_ = state;

  const bool bodyChanged = first || before.routing != state.routing ||
                           before.target != state.target || before.content != state.content;
  if (bodyChanged) {
    // While routing, the text widget is only hidden and can be used again; the status line is made
    // when first needed and then has just its label changed.
    if (state.routing) {
      if (text_ != nullptr) text_->hide();
      if (routing_ == nullptr) {
        routing_ = new QWidget(bubble_);
        auto* line = new QHBoxLayout(routing_);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* spinner = new QProgressBar(routing_);
        // An equal minimum and maximum turn the bar into a busy indicator without a percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(32, 6);
        line->addWidget(spinner, 0, Qt::AlignVCenter);
        routingLabel_ = label(QString(), caption(), routing_);
        setTextColor(routingLabel_, secondary(this));
        line->addWidget(routingLabel_, 0, Qt::AlignVCenter);
        line->addStretch(1);
        content_->insertWidget(0, routing_);
      }
      routingLabel_->setText(ConversationRules::progressText(state.target));
      routing_->show();
    } else {
      if (routing_ != nullptr) {
        // The label is a child of the status line and goes with it, so both pointers are cleared
        // together. A later routing state then builds a new line instead of touching the old one.
        discard(routing_);
        routing_ = nullptr;
        routingLabel_ = nullptr;
      }
      // The person's messages are read as markdown like the answers.
      if (text_ == nullptr) {
        text_ = new MarkdownText(QString(), bubble_);
        text_->setFont(systemSize(14));
        // Index 0 keeps the text above the decision row, whichever of the two was made first.
        content_->insertWidget(0, text_);
      }
      // Text that extends what is shown is appended: only the growing end is drawn again.
      text_->setText(fromStd(state.content));
      text_->show();
      // The width is read after setText because it depends on the new text. Only user rows have
      // this bubble type; for others the cast gives null and nothing happens. UserBubble has no
      // Q_OBJECT, so qobject_cast could not tell it apart.
      if (auto* own = dynamic_cast<UserBubble*>(bubble_)) own->setTextWidth(text_->naturalWidth());
    }
  }

  // The chips and the thumbs' handlers hold the decision and link they were built with, so a
  // change of either needs a new row. A change of content alone does not, and an answer can grow
  // without rebuilding its buttons.
  if (first || before.decision != state.decision || before.traceUrl != state.traceUrl) {
    rebuildDecision();
  } else if (before.rated != state.rated && thumbUp_ != nullptr) {
    // A rating changes the thumbs' pictures in place: the thumb pressed by keyboard keeps the focus.
    setSymbol(thumbUp_, ConversationRules::thumbSymbol(true, state.rated));
    setSymbol(thumbDown_, ConversationRules::thumbSymbol(false, state.rated));
  } else if (before.rated != state.rated) {
    rebuildDecision();
  }
  updateGeometry();
}

// Takes the old row down and builds one from state_, which the caller must have set. The button
// pointers are cleared before the early return, so without a decision the accessors give null and
// update sees that there are no thumbs to repaint.
void TurnRow::rebuildDecision() {
  discard(decisionRow_);
  decisionRow_ = nullptr;
  thumbUp_ = thumbDown_ = copy_ = nullptr;
  if (!state_.decision) return;
  // A copy, captured by value in the thumbs' handlers: a click reports the decision this row was
  // built for and does not depend on state_ at that moment.
  const Decision decision = *state_.decision;
  decisionRow_ = new QWidget(bubble_);
  auto* row = new QHBoxLayout(decisionRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  std::optional<QUrl> trace;
  if (state_.traceUrl) trace = QUrl(fromStd(*state_.traceUrl));
  row->addWidget(new DecisionChips(decision, trace, decisionRow_), 0, Qt::AlignVCenter);
  // Feedback is looked up by request id, so a decision without one still shows its thumbs, but
  // disabled.
  const bool rateable = !decision.requestId.empty();
  for (const bool up : {true, false}) {
    const QString help = up ? QStringLiteral("Good answer") : QStringLiteral("Poor answer");
    QToolButton* thumb =
        iconButton(ConversationRules::thumbSymbol(up, state_.rated), help, help, decisionRow_);
    thumb->setEnabled(rateable);
    connect(thumb, &QToolButton::clicked, this,
            [this, decision, up] { session_.feedback(decision, up); });
    row->addWidget(thumb, 0, Qt::AlignVCenter);
    (up ? thumbUp_ : thumbDown_) = thumb;
  }
  copy_ = iconButton(Symbol("doc.on.doc"), QStringLiteral("Copy the answer"),
                     QStringLiteral("Copy the answer"), decisionRow_);
  // Reads state_ at the moment of the click, so the button copies the text as it has grown since
  // the row was built.
  connect(copy_, &QToolButton::clicked, this, [this] { putOnClipboard_(fromStd(state_.content)); });
  row->addWidget(copy_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  content_->addWidget(decisionRow_);
}

// ---- the pane ----

ConversationView::ConversationView(AppModel& model, ChatSession& session,
                                   std::function<void(const QString&)> putOnClipboard,
                                   QWidget* parent)
    : QWidget(parent),
      model_(model),
      session_(session),
      putOnClipboard_(std::move(putOnClipboard)) {
  // The parts are added from top to bottom: header, transcript, banner, remembered line, composer.
  // Only the transcript has a stretch, so it gives up the height when a banner or a remembered
  // line appears.
  auto* body = new QVBoxLayout(this);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);

  // Header row: the title, the preference menu and "New".
  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(20, 12, 20, 4);
  headerRow->setSpacing(8);
  titleLabel_ = new ElidedLabel(QString(), semibold(systemSize(15)), header);
  // Ignored lets the layout shrink the title below its text width, so a long one is elided instead
  // of widening the pane.
  titleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  headerRow->addWidget(titleLabel_, 1);
  // A push button draws its menu's arrow beside the text; a tool button drew it over the text.
  prefer_ = new QPushButton(header);
  prefer_->setToolTip(QStringLiteral("What the router should prefer"));
  prefer_->setAccessibleName(QStringLiteral("Prefer"));
  // setMenu does not take ownership; the menu is deleted with the button because the button is its
  // parent.
  prefer_->setMenu(new QMenu(prefer_));
  // One group for the menu's life: the actions leave it as the menu clears them at each rebuild.
  preferGroup_ = new QActionGroup(prefer_->menu());
  preferGroup_->setExclusive(true);
  headerRow->addWidget(prefer_);
  new_ = new QPushButton(QStringLiteral("New"), header);
  setSymbol(new_, Symbol("plus.bubble"));
  new_->setToolTip(QStringLiteral("New conversation"));
  glassButton(new_, false);
  connect(new_, &QPushButton::clicked, this, [this] { session_.reset(); });
  headerRow->addWidget(new_);
  body->addWidget(header);

  // Transcript.
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width, which is what makes messages wrap; with the
  // horizontal bar off, wider content could not be reached.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scrollsToFocus(scroll_);
  content_ = new QWidget;
  content_->setAutoFillBackground(false);
  column_ = new QVBoxLayout(content_);
  column_->setContentsMargins(20, 20, 20, 20);
  column_->setSpacing(16);
  scroll_->setWidget(content_);
  scroll_->viewport()->setAutoFillBackground(false);
  body->addWidget(scroll_, 1);

  auto* emptyContent = new QWidget;
  auto* emptyColumn = new QVBoxLayout(emptyContent);
  emptyColumn->setContentsMargins(20, 20, 20, 20);
  emptyColumn->setSpacing(10);
  emptyColumn->addWidget(
      label(QStringLiteral("Ask anything"), semibold(systemSize(22)), emptyContent));
  QLabel* explain = label(emptyText, systemSize(13), emptyContent);
  explain->setWordWrap(true);
  setTextColor(explain, secondary(this));
  emptyColumn->addWidget(explain);
  signInHint_ =
      label(QStringLiteral("Sign in first - Settings \u203A Workspace."), callout(), emptyContent);
  setTextColor(signInHint_, Colors::clay(palette()));
  emptyColumn->addWidget(signInHint_);
  empty_ = new GlassSurface(emptyContent, 18, std::nullopt, false, content_);
  empty_->setMaximumWidth(560);
  // The empty card takes index 0 of the column and the stretch below stays last. buildMore counts
  // on this: with two rows present the next goes in at index 3, after the card and both rows and
  // before the stretch.
  MainPage::addLeading(column_, empty_);
  column_->addStretch(1);

  // Keeps the last message in view while the rows build and their heights settle a turn later,
  // until the person scrolls away.
  QScrollBar* bar = scroll_->verticalScrollBar();
  connect(bar, &QScrollBar::rangeChanged, this, [this](int, int maximum) {
    if (following_) scroll_->verticalScrollBar()->setValue(maximum);
  });
  // Setting the value from code does not emit actionTriggered, so the jump to the end above leaves
  // following_ on; a scroll by the person does emit it.
  connect(bar, &QScrollBar::actionTriggered, this, [this] { following_ = false; });

  // The slot keeps the banner's place in the layout while refreshBanner replaces the banner inside
  // it. It is hidden when there is no error, so its margins take no room.
  bannerSlot_ = new QWidget(this);
  auto* bannerBox = new QVBoxLayout(bannerSlot_);
  bannerBox->setContentsMargins(20, 0, 20, 0);
  body->addWidget(bannerSlot_);

  remembered_ = new QWidget(this);
  auto* memoryRow = new QHBoxLayout(remembered_);
  memoryRow->setContentsMargins(20, 6, 20, 0);
  memoryRow->setSpacing(6);
  auto* brain = new QLabel(remembered_);
  brain->setPixmap(Symbols::icon(Symbol("brain"), Colors::brandViolet(palette())).pixmap(14, 14));
  memoryRow->addWidget(brain, 0, Qt::AlignVCenter);
  rememberedText_ = label(QString(), caption(), remembered_);
  rememberedText_->setTextFormat(Qt::PlainText);
  rememberedText_->setWordWrap(true);
  // Room for two lines, with 2 pixels to spare; longer text is clipped so that it cannot push the
  // composer down.
  rememberedText_->setMaximumHeight(2 * rememberedText_->fontMetrics().lineSpacing() + 2);
  setTextColor(rememberedText_, secondary(this));
  memoryRow->addWidget(rememberedText_, 1, Qt::AlignVCenter);
  body->addWidget(remembered_);

  composer_ = new ConversationComposer(model_, session_, this);
  body->addWidget(composer_);

  // These signals come in bursts during streaming and share one queued refresh. The loop compiles
  // only while they all have the same signature.
  for (auto signal : {&ChatSession::messagesChanged, &ChatSession::streamingChanged,
                      &ChatSession::targetChanged, &ChatSession::feedbackGivenChanged}) {
    connect(&session_, signal, this, &ConversationView::scheduleRefresh);
  }
  connect(&session_, &ChatSession::errorChanged, this, &ConversationView::refreshBanner);
  connect(&session_, &ChatSession::lastConversationChanged, this,
          &ConversationView::refreshRemembered);
  // The change may come from a save made inside a menu action's own handler. Rebuilding the menu
  // at once would delete that action while its signal is still running, so it waits for the event
  // loop. The rows are refreshed too, because their trace links are derived from the settings.
  connect(&model_, &AppModel::settingsChanged, this, [this] {
    QMetaObject::invokeMethod(
        this, [this] { refreshPreferMenu(); }, Qt::QueuedConnection);
    scheduleRefresh();
  });
  connect(&model_, &AppModel::authChanged, this,
          [this] { signInHint_->setVisible(!model_.auth()); });

  // The signals report only later changes, so the present state is read once here, after every
  // widget exists. titleChanged is emitted before a caller can connect to it; a new pane's title
  // has to be read from title().
  signInHint_->setVisible(!model_.auth());
  refreshPreferMenu();
  refreshBanner();
  refreshRemembered();
  refreshNow();
}

// The first signal sets the flag and queues a refresh; later ones find the flag set and return.
// Ten chunks arriving before the event loop turns lead to one refreshNow.
void ConversationView::scheduleRefresh() {
  if (pending_) return;
  pending_ = true;
  QMetaObject::invokeMethod(
      this, [this] { refreshNow(); }, Qt::QueuedConnection);
}

// The flag is cleared first, so a change signalled during the refresh queues another one and is
// not lost. After a direct call an already queued refresh still runs, and rows whose state is
// unchanged return early from it.
void ConversationView::refreshNow() {
  pending_ = false;
  ++refreshCount_;
  refreshRows();
  refreshHeader();
}

QString ConversationView::title() const {
  return title_;
}

TurnRow::State ConversationView::stateOf(const Message& message) const {
  TurnRow::State state;
  state.id = message.id;
  state.role = message.role;
  state.content = message.content;
  // The first characters of an answer make content non-empty, which ends the routing state and
  // makes the row swap its status line for text. An empty answer outside streaming shows as empty
  // text.
  if (message.role == "assistant" && message.content.empty() && session_.streaming()) {
    state.routing = true;
    state.target = session_.target();
  }
  if (message.decision) {
    state.decision = message.decision;
    // Without an entry rated stays unset, which is different from false, the value the second
    // thumb sends.
    const auto& given = session_.feedbackGiven();
    const auto found = given.find(message.decision->requestId);
    if (found != given.end()) state.rated = found->second;
    state.traceUrl = model_.settings().traceURL(message.decision->requestId);
  }
  return state;
}

// Keeps the longest run of leading rows whose ids match the messages. With rows a, b, c and
// messages a, b, d, keep is 2: row c is discarded and d is built. If nothing matches, the
// generation moves on, so a batch still waiting for the old transcript does no work.
void ConversationView::refreshRows() {
  const auto& messages = session_.messages();
  std::size_t keep = 0;
  while (keep < rows_.size() && keep < messages.size() &&
         rows_[keep]->state().id == messages[keep].id) {
    ++keep;
  }
  if (keep < rows_.size()) {
    for (std::size_t i = keep; i < rows_.size(); ++i) discard(rows_[i]);
    rows_.resize(keep);
    // Another transcript: rows still being built for the old one stop.
    if (keep == 0) ++buildGeneration_;
  }
  // keep never exceeds the number of messages, so the index is in range here. Each kept row gets
  // its state again, and those that did not change return at once.
  for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i]->update(stateOf(messages[i]));
  empty_->setVisible(messages.empty());
  if (rows_.size() < messages.size()) buildMore(buildGeneration_);

  // A change of the last message on screen (one added, an answer growing, a conversation loaded)
  // brings the last message into view; what the pane holds when it is first shown does not.
  const std::string id = messages.empty() ? std::string() : messages.back().id;
  // The length stands in for the text, so growth is noticed without keeping a copy of the answer.
  const std::size_t size = messages.empty() ? 0 : messages.back().content.size();
  const bool changed = id != lastId_ || size != lastSize_;
  lastId_ = id;
  lastSize_ = size;
  // The last id and size are stored above even while the pane is hidden, so changes made meanwhile
  // do not cause a jump when it is shown again.
  if (changed && !messages.empty() && isVisible()) {
    following_ = true;
    QScrollBar* bar = scroll_->verticalScrollBar();
    // Scrolls to the end of the range known now; new rows get their height later, and the
    // rangeChanged handler goes on from there while following_ is set.
    bar->setValue(bar->maximum());
  }
}

void ConversationView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Shown again, the pane keeps the place it was left at.
  following_ = false;
}

// Builds up to batchSize rows and leaves the rest to a timer: 60 messages come as 24, 24 and 12.
// The messages are read anew in each batch, since the session may have changed in between. A call
// with an outdated generation does nothing.
void ConversationView::buildMore(std::uint64_t generation) {
  if (generation != buildGeneration_) return;
  const auto& messages = session_.messages();
  std::size_t built = 0;
  while (rows_.size() < messages.size() && built < batchSize) {
    auto* row = new TurnRow(session_, putOnClipboard_, content_);
    // After the empty state and the rows before it.
    column_->insertWidget(static_cast<int>(rows_.size()) + 1, row);
    // rows_.size() is the index of the message being built only until push_back, so the insertion
    // and this update must come before it.
    row->update(stateOf(messages[rows_.size()]));
    if (isVisible()) row->show();
    rows_.push_back(row);
    ++built;
  }
  // building_ allows one waiting timer at a time; refreshes that arrive meanwhile build their own
  // batch but start no second chain.
  if (rows_.size() < messages.size() && !building_) {
    // The rest at later turns of the event loop, so a long conversation never blocks input.
    building_ = true;
    QTimer::singleShot(0, this, [this, generation] {
      building_ = false;
      buildMore(generation);
      // When the transcript was replaced during the wait, its first batch could not start a timer
      // because building_ was still set. With generation 3 captured and 4 current, the call above
      // returns at once and this one carries on for 4.
      if (generation != buildGeneration_ && rows_.size() < session_.messages().size()) {
        buildMore(buildGeneration_);
      }
    });
  }
}

// The signal goes out only when the title really differs, so a refresh for each streamed chunk
// does not keep resetting the window title.
void ConversationView::refreshHeader() {
  const QString title = MainRules::paneTitle(session_.messages());
  titleLabel_->setText(title);
  new_->setEnabled(!session_.messages().empty());
  if (title != title_) {
    title_ = title;
    emit titleChanged(title_);
  }
}

// Replaces the banner on each error change. Only an authentication error gets an action, which
// posts the command that asks for the settings; for other codes the function passed on is empty.
void ConversationView::refreshBanner() {
  if (banner_ != nullptr) discard(banner_);
  banner_ = nullptr;
  const auto& error = session_.error();
  bannerSlot_->setVisible(error.has_value());
  if (!error) return;
  std::function<void()> action;
  if (error->code == PlatformError::Code::authentication) {
    action = [this] {
      model_.notifications().post(QString::fromLatin1(qvnCommand), QStringLiteral("settings"));
    };
  }
  banner_ = new ErrorBanner(*error, std::move(action), bannerSlot_);
  bannerSlot_->layout()->addWidget(banner_);
  banner_->show();
}

// Without a last conversation the list stays empty, rememberedLine gives no value, and the whole
// row is hidden.
void ConversationView::refreshRemembered() {
  std::vector<std::string> items;
  if (const auto& info = session_.lastConversation()) {
    for (const auto& item : info->remembered) items.push_back(item.content);
  }
  const auto line = MainRules::rememberedLine(items);
  remembered_->setVisible(line.has_value());
  rememberedText_->setText(line.value_or(QString()));
}

// Rebuilds the menu from the stored settings, which decide the checked entry. After a click it
// runs again whether or not the save succeeded, so the check mark a click has moved returns to the
// stored value if need be.
void ConversationView::refreshPreferMenu() {
  const QString current = QString::fromStdString(model_.settings().objective.presetLabel());
  prefer_->setText(current);
  prefer_->setAccessibleName(QStringLiteral("Prefer ") + current);
  QMenu* menu = prefer_->menu();
  menu->clear();
  const auto add = [&](const QString& label) {
    QAction* action = menu->addAction(label);
    action->setCheckable(true);
    action->setChecked(label == current);
    preferGroup_->addAction(action);
    connect(action, &QAction::triggered, this, [this, label] {
      // The preset is looked up by its label at click time; a label that matches none saves
      // nothing.
      for (const auto& preset : Objective::presets()) {
        if (QString::fromUtf8(preset.label.data(), static_cast<qsizetype>(preset.label.size())) !=
            label) {
          continue;
        }
        // Starts from a copy of the current settings, so saving changes the objective and keeps
        // everything else.
        Settings settings = model_.settings();
        settings.objective = preset.value;
        (void)model_.save(settings);  // a failed save keeps the menu on the stored value
        break;
      }
      // The menu is rebuilt once this action's signal is over.
      QMetaObject::invokeMethod(
          this, [this] { refreshPreferMenu(); }, Qt::QueuedConnection);
    });
  };
  for (const auto& preset : Objective::presets()) {
    add(QString::fromUtf8(preset.label.data(), static_cast<qsizetype>(preset.label.size())));
  }
  // A stored objective labelled Custom gets an entry of its own, so the menu has a checked item to
  // match the button's text.
  if (current == QLatin1String("Custom")) add(current);
}

}  // namespace qvn::app
