/*
 * Assembles the bar's sections into one column and keeps them in step with the controller, the
 * chat session and the application model. Most change signals end in a full refresh, which works
 * out the visible sections, updates them and then fits the panel to the measured height. Two
 * frequent changes take shorter paths: streamed text is paced by a timer and redraws just the
 * latest message, and typing updates just the composer and the verdict while the set of sections
 * stays the same. Both fall back to the full refresh when their conditions no longer hold.
 */
#include "app/bar/BarView.h"

#include "app/bar/BarController.h"
#include "app/bar/BarViewComposer.h"
#include "app/bar/BarViewFooter.h"
#include "app/bar/BarViewHeader.h"
#include "app/bar/BarViewHistory.h"
#include "app/bar/BarViewStarters.h"
#include "app/bar/BarViewTranscript.h"
#include "app/bar/BarViewVerdict.h"
#include "app/core/AppModel.h"
#include "app/core/Notifications.h"
#include "app/look/ComposerEdit.h"
#include "app/look/ErrorBanner.h"
#include "app/look/GlassSurface.h"
#include "app/look/WidgetKit.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QGuiApplication>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qvn::app {
namespace {

using BarViewRules::Theme;

// Starts from the application's palette, so roles not set here keep the desktop's values. Any
// theme other than dark gets the light colours; applyTheme does not call this for the system
// theme.
QPalette themed(Theme theme) {
  QPalette palette = QGuiApplication::palette();
  struct Roles {
    QRgb window, text, base, alternate, button, placeholder, tip, highlight;
  };
  // Muted text and the accent are chosen to read at 4.5:1 or better on the card (the contrast
  // table in the view's tests holds them to it).
  const Roles roles = theme == Theme::dark ? Roles{0xff262628, 0xffececec, 0xff1e1e20, 0xff2c2c2e,
                                                   0xff3a3a3c, 0xff9c9ca1, 0xff3a3a3c, 0xff1c71d8}
                                           : Roles{0xfff5f5f7, 0xff1d1d1f, 0xffffffff, 0xfff2f2f4,
                                                   0xffe8e8ea, 0xff67676c, 0xffffffe0, 0xff1c71d8};
  // Active and inactive get the same colours, so the card looks the same when another window takes
  // the keyboard.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Window, QColor::fromRgb(roles.window));
    palette.setColor(group, QPalette::WindowText, QColor::fromRgb(roles.text));
    palette.setColor(group, QPalette::Base, QColor::fromRgb(roles.base));
    palette.setColor(group, QPalette::AlternateBase, QColor::fromRgb(roles.alternate));
    palette.setColor(group, QPalette::Text, QColor::fromRgb(roles.text));
    palette.setColor(group, QPalette::Button, QColor::fromRgb(roles.button));
    palette.setColor(group, QPalette::ButtonText, QColor::fromRgb(roles.text));
    palette.setColor(group, QPalette::PlaceholderText, QColor::fromRgb(roles.placeholder));
    palette.setColor(group, QPalette::ToolTipBase, QColor::fromRgb(roles.tip));
    palette.setColor(group, QPalette::ToolTipText, QColor::fromRgb(roles.text));
    palette.setColor(group, QPalette::Highlight, QColor::fromRgb(roles.highlight));
    palette.setColor(group, QPalette::HighlightedText, QColor(Qt::white));
  }
  // Disabled text is the normal text colour at 35 % opacity, which lets it fade into whichever
  // background the theme has.
  QColor disabled = QColor::fromRgb(roles.text);
  disabled.setAlphaF(0.35f);
  palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
  palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
  palette.setColor(QPalette::Disabled, QPalette::Window, QColor::fromRgb(roles.window));
  palette.setColor(QPalette::Disabled, QPalette::Base, QColor::fromRgb(roles.base));
  palette.setColor(QPalette::Disabled, QPalette::Button, QColor::fromRgb(roles.button));
  return palette;
}

}  // namespace

BarView::BarView(BarController& bar, BarViewOptions options, QWidget* parent)
    : QWidget(parent), bar_(bar), options_(std::move(options)) {
  if (!options_.putOnClipboard) {
    options_.putOnClipboard = [](const QString& text) {
      if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    };
  }
  // The panel's height follows the card, never the other way round: the view asks for no size.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

  auto* outer = new QVBoxLayout(this);
  const int margin = static_cast<int>(BarViewRules::cardMargin);
  outer->setContentsMargins(margin, margin, margin, margin);
  outer->setSpacing(0);
  card_ = new GlassSurface(nullptr, BarViewRules::cardRadius, std::nullopt, false, this);
  card_->setFixedWidth(static_cast<int>(BarViewRules::cardWidth));
  card_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
  outer->addWidget(card_, 0, Qt::AlignTop | Qt::AlignHCenter);
  outer->addStretch(1);

  // Builds the sections before any signal is connected, because the handlers below use them
  // without a null check.
  applyTheme();

  const auto redraw = [this] { refresh(); };
  connect(&bar_, &BarController::frontAppChanged, this, redraw);
  connect(&bar_, &BarController::contextChanged, this, redraw);
  connect(&bar_, &BarController::pinnedChanged, this, redraw);
  connect(&bar_, &BarController::showHistoryChanged, this, redraw);
  connect(&bar_, &BarController::coachedChanged, this, redraw);
  ChatSession* session = &bar_.session();
  connect(session, &ChatSession::draftChanged, this, &BarView::draftChanged);
  for (auto signal :
       {&ChatSession::streamingChanged, &ChatSession::targetChanged, &ChatSession::errorChanged,
        &ChatSession::lastConversationChanged, &ChatSession::feedbackGivenChanged}) {
    connect(session, signal, this, redraw);
  }
  // These two fire while an answer streams in, so they go through the pacing in
  // conversationChanged instead of straight to a refresh.
  for (auto signal : {&ChatSession::messagesChanged, &ChatSession::thinkingChanged}) {
    connect(session, signal, this, &BarView::conversationChanged);
  }
  // One shot per waiting batch of chunks; the precise type matters because a coarse timer may
  // drift by a share of an already short interval.
  frame_.setSingleShot(true);
  frame_.setTimerType(Qt::PreciseTimer);
  connect(&frame_, &QTimer::timeout, this, &BarView::showFrame);
  AppModel* model = &bar_.model();
  // applyTheme returns early when the theme is unchanged, so the refresh is still needed for the
  // other settings.
  connect(model, &AppModel::settingsChanged, this, [this] {
    applyTheme();
    refresh();
  });
  for (auto signal : {&AppModel::authChanged, &AppModel::accessibilityTrustedChanged,
                      &AppModel::historyChanged}) {
    connect(model, signal, this, redraw);
  }
  connect(&model->notifications(), &NotificationCenter::posted, this,
          [this](const QString& name, const QVariant&) {
            // The notification centre posts every name through this one signal, so all others are
            // filtered out here.
            if (name != QLatin1String(qvnBarFocus)) return;
            refresh();
            composer_->focusField();
          });
}

BarView::~BarView() = default;

void BarView::applyTheme() {
  const Theme theme = BarViewRules::themeFor(bar_.model().settings().theme);
  // theme_ starts out as system, so without the flag a first call with the system theme would
  // return here and leave the sections unbuilt.
  if (themeApplied_ && theme == theme_) return;
  // Read before the composer is replaced: the new field starts without the keyboard, and it is
  // handed back at the end only if the old one held it.
  const bool hadFocus = composer_ != nullptr && composer_->field()->hasFocus();
  themeApplied_ = true;
  theme_ = theme;
  // No preference leaves the desktop's own appearance in force.
  setPalette(theme == Theme::system ? QPalette() : themed(theme));

  // The sections take their colours when they are built, so a new scheme builds them again.
  // What they show lives in the models; nothing is lost.
  if (column_ != nullptr) column_->hide();
  // Built inside the card, so that the sections take the bar's colours, not the application's.
  column_ = new QWidget(card_);
  auto* column = new QVBoxLayout(column_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new BarViewHeader(bar_, options_.mark, column_);
  column->addWidget(header_);
  composer_ = new BarViewComposer(bar_, column_);
  // The filter belongs to this one field, so each rebuild has to install it again.
  composer_->field()->installEventFilter(this);
  column->addWidget(composer_);
  history_ = new BarViewHistory(bar_, column_);
  column->addWidget(history_);
  verdict_ = new BarViewVerdict(bar_, column_);
  connect(verdict_, &BarViewVerdict::deferredChange, this, &BarView::verdictChanged);
  column->addWidget(verdict_);
  bannerSlot_ = new QWidget(column_);
  auto* slot = new QVBoxLayout(bannerSlot_);
  slot->setContentsMargins(14, 0, 14, 10);
  // The previous banner sat in the old column. Forgetting it makes rebuildBanner create one in the
  // new slot, even for an unchanged error.
  banner_ = nullptr;
  column->addWidget(bannerSlot_);
  starters_ = new BarViewStarters(bar_, column_);
  column->addWidget(starters_);
  transcript_ = new BarViewTranscript(bar_, options_.putOnClipboard, column_);
  connect(transcript_, &BarViewTranscript::heightChanged, this, &BarView::fitPanel);
  column->addWidget(transcript_);
  footer_ = new BarViewFooter(bar_.model(), column_);
  column->addWidget(footer_);
  card_->setContent(column_);
  refresh();
  if (hadFocus) composer_->focusField();
}

// The key is swallowed only when the history list actually took the focus; otherwise the field
// handles Down as usual.
bool BarView::eventFilter(QObject* watched, QEvent* event) {
  // Down from the request's last line goes on into the history list when it is open.
  if (event->type() == QEvent::KeyPress && watched == composer_->field() &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier && sections_.history) {
    const QTextCursor cursor = composer_->field()->textCursor();
    if (cursor.block() == composer_->field()->document()->lastBlock() &&
        history_->focusFirst()) {
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Paces streamed text. With the last frame drawn 5 ms ago the timer gets 16 - 5 = 11 ms; after 40
// ms the difference is negative and becomes 0, as it does before the first frame, when the elapsed
// time counts as a full 16 ms.
void BarView::conversationChanged() {
  if (refreshing_ || !bar_.session().streaming() || !transcript_->onlyLatestGrew()) {
    refresh();
    return;
  }
  // The frame already waiting reads the conversation when it fires, so it will show this chunk
  // too. Restarting the timer here would let a fast stream postpone drawing again and again.
  if (frame_.isActive()) return;
  // The first chunk after a pause shows on the next turn of the loop (with whatever else arrived
  // in the same read); later ones wait for the rest of the frame.
  constexpr qint64 frameMs = 16;
  const qint64 since = sinceFrame_.isValid() ? sinceFrame_.elapsed() : frameMs;
  frame_.start(static_cast<int>(std::max<qint64>(0, frameMs - since)));
}

// The check is repeated because the conversation may have changed in other ways since the timer
// was started. The clock restarts first, so the next chunk is measured from this drawing.
void BarView::showFrame() {
  sinceFrame_.start();
  if (!transcript_->onlyLatestGrew()) {
    refresh();
    return;
  }
  transcript_->refreshLatest();
}

// A change counts as typing only while the composer itself is writing the draft to the session. A
// draft set from elsewhere needs the full refresh, since the field does not hold that text yet.
void BarView::draftChanged() {
  const ChatSession& session = bar_.session();
  if (refreshing_ || !composer_->typing() ||
      BarViewRules::sections(bar_.showHistory(), !session.messages().empty(), session.draft(),
                             bar_.context().has_value(),
                             session.error().has_value()) != sections_) {
    refresh();
    return;
  }
  composer_->refreshTyped();
  verdict_->refreshSoon();
}

// Handles a verdict that settles after the typing has paused: it may appear, vanish or change its
// height, so the panel is fitted again without refreshing the other sections.
void BarView::verdictChanged() {
  const bool shown = sections_.verdict && verdict_->shown().occupied;
  verdict_->setVisible(shown);
  verdict_->updateGeometry();
  fitPanel();
}

void BarView::refresh() {
  if (refreshing_) return;  // the outer pass reads everything anyway
  // This pass shows the latest text as well, so a waiting frame would only repeat the work.
  frame_.stop();
  refreshing_ = true;
  const ChatSession& session = bar_.session();
  // Stored before the sections are updated: draftChanged compares against this value, and the
  // event filter and verdictChanged read it between refreshes.
  sections_ =
      BarViewRules::sections(bar_.showHistory(), !session.messages().empty(), session.draft(),
                             bar_.context().has_value(), session.error().has_value());
  header_->refresh();
  composer_->refresh();
  if (sections_.history) history_->refresh();
  history_->setVisible(sections_.history);
  // Refreshed before its visibility is set, because whether it is occupied is known only
  // afterwards.
  verdict_->refresh();
  verdict_->setVisible(sections_.verdict && verdict_->shown().occupied);
  rebuildBanner();
  bannerSlot_->setVisible(sections_.error && banner_ != nullptr);
  if (sections_.starters) starters_->refresh();
  starters_->setVisible(sections_.starters);
  transcript_->refresh();
  transcript_->setVisible(sections_.transcript);
  footer_->refresh();
  // Tells the layouts to ask these sections for their size again, as their content may have
  // changed without a change of visibility.
  for (QWidget* section : {static_cast<QWidget*>(header_), static_cast<QWidget*>(composer_),
                           static_cast<QWidget*>(verdict_), static_cast<QWidget*>(footer_)}) {
    section->updateGeometry();
  }
  WidgetKit::revealNew(this);
  refreshing_ = false;
  // Comes last, when content and visibility are settled; measuring earlier would size the panel
  // for the old column.
  fitPanel();
}

// Keeps the existing banner while the error is the same, so unrelated refreshes do not replace it.
// The identity is the message followed by the code's number: "Offline" with code 3 gives
// "Offline3".
void BarView::rebuildBanner() {
  const std::optional<PlatformError>& error = bar_.session().error();
  if (banner_ != nullptr && error &&
      banner_->property("qvnError").toString() ==
          QString::fromStdString(error->message) + QString::number(static_cast<int>(error->code))) {
    return;
  }
  if (banner_ != nullptr) WidgetKit::discard(banner_);
  banner_ = nullptr;
  if (!error) return;

  std::function<void()> action;
  switch (BarViewRules::errorActionFor(error->code)) {
    case BarViewRules::ErrorAction::tryAgain:
      // Puts the latest question back into the composer; sending stays the person's choice.
      action = [this] {
        const auto& messages = bar_.session().messages();
        // Searches from the newest message backwards; without a question from the user the draft
        // stays as it is.
        for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
          if (it->role == "user") {
            bar_.session().setDraft(it->content);
            return;
          }
        }
      };
      break;
    case BarViewRules::ErrorAction::openSettings:
      action = [this] {
        // Hidden first, so the bar is already out of the way when the settings command is handled.
        bar_.hide();
        bar_.model().notifications().post(QString::fromLatin1(qvnCommand),
                                          QStringLiteral("settings"));
      };
      break;
    case BarViewRules::ErrorAction::none:
      break;
  }
  banner_ = new ErrorBanner(*error, action, bannerSlot_);
  banner_->setProperty("qvnError", QString::fromStdString(error->message) +
                                       QString::number(static_cast<int>(error->code)));
  bannerSlot_->layout()->addWidget(banner_);
}

// Measures the column rather than the widget's current size, which follows the panel and would
// only return the height set last.
double BarView::measuredHeight() const {
  WidgetKit::settleLayouts();
  // The card adds nothing around the column; the column is measured at the card's width.
  QLayout* column = column_->layout();
  // Drops cached sizes. Wrapped text makes the height depend on the width, so the fixed card width
  // is used where the layout supports it; the margin is then added above and below.
  column->invalidate();
  const int width = static_cast<int>(BarViewRules::cardWidth);
  const int height = column->hasHeightForWidth() ? column->totalHeightForWidth(width)
                                                 : column->totalSizeHint().height();
  return height + 2 * BarViewRules::cardMargin;
}

void BarView::fitPanel() {
  BarPanel* panel = bar_.panel();
  // The view can refresh before the controller holds a panel, for instance while it is being
  // constructed.
  if (panel == nullptr) return;
  const ScreenRect frame = panel->frame();
  const std::optional<double> height = BarViewRules::panelHeight(measuredHeight(), frame.height);
  if (!height) return;
  // Screen coordinates grow upwards: the top edge stays where it is.
  const double top = frame.y + frame.height;
  // A panel at y 580 and 200 high has its top at 780; growing to 300 moves y down to 480. The left
  // edge is kept and the width is always the bar's.
  panel->setFrame(ScreenRect{frame.x, top - *height, BarPlacement::barWidth, *height});
}

void BarView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The panel is hidden rather than closed between presentations, so the field has to ask for the
  // keyboard at each showing.
  composer_->focusField();
}

}  // namespace qvn::app
