/*
 * Puts the overview page together: a welcome card while signed out, and otherwise a dashboard of
 * error banner, figures, recent requests and tips. Signals of the app model go through
 * scheduleRefresh(), which folds a burst of them into one queued refresh(); that call fills the
 * widgets the constructor built and replaces the banner and the tips. The table model holds the
 * rows and their age texts in two parallel vectors, and a delegate paints the columns that are not
 * plain text. Ages follow a path of their own: readAges() updates them and, while the page is
 * shown, schedules itself again for the moment the first text changes.
 */
#include "app/main/OverviewView.h"

#include "app/core/AppModel.h"
#include "app/look/Chip.h"
#include "app/look/Colors.h"
#include "app/conversation/ConversationRules.h"
#include "app/look/ErrorBanner.h"
#include "app/look/FocusRing.h"
#include "app/look/GlassButton.h"
#include "app/look/GlassSurface.h"
#include "app/look/Symbols.h"
#include "app/look/TableColumns.h"
#include "app/look/Typography.h"
#include "app/look/WidgetKit.h"
#include "app/main/MainPage.h"
#include "app/main/MainRules.h"
#include "app/main/StatTile.h"
#include "desktop/Bridge.h"
#include "qvnkit/core/Brand.h"
#include "qvnkit/settings/Hotkey.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace qvn::app {
namespace {

using namespace WidgetKit;

Symbol feedbackSymbol(bool helpful) {
  return helpful ? Symbol("hand.thumbsup") : Symbol("hand.thumbsdown");
}

// Converts by pointer and length, so no terminating zero is needed. refresh() asks for it on each
// pass, so a changed shortcut reaches both texts that name it.
QString hotkeyLabel(const AppModel& model) {
  const auto label = Hotkey::named(model.settings().shortcut).label;
  return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

// A tip: symbol, title and detail on an interactive glass card that is one button.
class TipButton : public QPushButton {
 public:
  TipButton(Symbol symbol, const QString& title, const QString& detail, QWidget* parent)
      : QPushButton(parent) {
    // The button has no text of its own. The title serves as its object name, by which a tip can
    // be told apart, and as the accessible name, which a screen reader announces.
    setObjectName(title);
    setAccessibleName(title);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* content = new QWidget;
    // The content and, further down, the card lie over the whole button. With this attribute they
    // are passed over for mouse events, so a press anywhere on the tip lands on the button itself.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(6);
    auto* icon = new QLabel(content);
    icon->setPixmap(Symbols::icon(symbol, Colors::clay(palette())).pixmap(18, 18));
    column->addWidget(icon);
    column->addWidget(label(title, semibold(callout()), content));
    QLabel* text = label(detail, caption(), content);
    text->setWordWrap(true);
    setTextColor(text, secondary(this));
    column->addWidget(text);
    auto* card = new GlassSurface(content, 14, std::nullopt, true, this);
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    // Tab reaches the card; the ring is drawn over its glass.
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::add(this, 14);
  }

  // QPushButton would derive its size from its own text and icon, which are both empty here, so
  // the layout that holds the card is asked instead.
  QSize sizeHint() const override { return layout()->sizeHint(); }
  QSize minimumSizeHint() const override { return layout()->minimumSize(); }

 protected:
  void paintEvent(QPaintEvent*) override {}  // the card is the whole look
};

}  // namespace

// ---- request log ----

void ActivityTableModel::setRows(std::vector<ActivityRow> rows, Instant now) {
  // The reset encloses the change of both vectors: data() looks up ages_ by row number, so
  // ages_[i] must belong to rows_[i] again before a view reads.
  beginResetModel();
  // Cuts off the tail, so the rows must come in the order in which they are to be shown. A shorter
  // log is kept whole.
  if (rows.size() > MainRules::recentRows) rows.resize(MainRules::recentRows);
  rows_ = std::move(rows);
  ages_.clear();
  // The finished text is kept so that setNow() can compare it and find the cells that read
  // differently.
  for (const ActivityRow& row : rows_) ages_.push_back(ConversationRules::relativeAge(row.ts, now));
  endResetModel();
}

void ActivityTableModel::setNow(Instant now) {
  // One change per cell whose text moved: a view repaints a single changed cell alone, but the
  // whole table for a range.
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    QString age = ConversationRules::relativeAge(rows_[i].ts, now);
    if (age == ages_[i]) continue;
    ages_[i] = std::move(age);
    const QModelIndex cell = index(static_cast<int>(i), when);
    // Both roles are named because data() answers them with the same text. Colour and alignment of
    // the cell do not depend on the age.
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::AccessibleTextRole});
  }
}

// Takes the smallest wait over the rows: of 40, 5 and 20 seconds it returns 5, the time until the
// first text changes. Without rows it returns nullopt, which readAges() takes as nothing to
// schedule.
std::optional<std::chrono::milliseconds> ActivityTableModel::untilAgesChange(Instant now) const {
  std::optional<std::chrono::milliseconds> soonest;
  for (const ActivityRow& row : rows_) {
    const auto wait = ConversationRules::untilAgeChanges(row.ts, now);
    if (!soonest || wait < *soonest) soonest = wait;
  }
  return soonest;
}

// A valid parent is a cell of the table, and cells have no children, so both counts are 0 there.
int ActivityTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ActivityTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Column::columnTotal;
}

// Cell texts are formed anew from the row on each call. The age is the exception: it depends on
// the clock as well, so it comes from ages_, as of the last setRows() or setNow().
QVariant ActivityTableModel::data(const QModelIndex& index, int role) const {
  // The row is checked here because the vector access below does not check it.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ActivityRow& row = rows_[static_cast<std::size_t>(index.row())];
  const MainRules::LogCells cells = MainRules::logCells(row);
  // The two roles for the delegate answer for the row, whichever column asks. FeedbackRole has
  // three outcomes: true, false, and an invalid QVariant for no verdict.
  if (role == OkRole) return cells.ok;
  if (role == FeedbackRole) return cells.feedback ? QVariant(*cells.feedback) : QVariant();
  if (role == Qt::FontRole) {
    if (index.column() == model) return Typography::monospaced(Typography::body());
    return {};
  }
  if (role == Qt::ForegroundRole && index.column() == when) {
    return Colors::secondaryText(QPalette());
  }
  if (role == Qt::TextAlignmentRole) {
    if (index.column() == latency || index.column() == cost) {
      return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  switch (index.column()) {
    case when:
      return ages_[static_cast<std::size_t>(index.row())];
    case model:
      return cells.model;
    case client:
      return cells.client;
    case result:
      return cells.result;
    case latency:
      return cells.latency;
    case cost:
      return cells.cost;
    case feedback:
      // The verdict is drawn as a thumb; in words it is what the thumbs that gave it are called.
      if (!cells.feedback) return QStringLiteral("\u2014");
      return *cells.feedback ? QStringLiteral("Good answer") : QStringLiteral("Poor answer");
    default:
      return {};
  }
}

QVariant ActivityTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // The titles stand in the order of the Column enum and are looked up by section number, so a
  // column added or moved there needs the same change here.
  static const char* titles[] = {"When",    "Model", "Client",  "Result",
                                 "Latency", "Cost",  "Feedback"};
  if (section < 0 || section >= Column::columnTotal) return {};
  return QString::fromLatin1(titles[section]);
}

void ActivityDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  // The result and feedback columns are painted here and return early; the others go to the base
  // class. Each branch saves and restores the painter, because the view goes on to use it for
  // further cells.
  if (index.column() == ActivityTableModel::result) {
    const bool ok = index.data(ActivityTableModel::OkRole).toBool();
    const QString text = index.data(Qt::DisplayRole).toString();
    const Chip::Tone tone = ok ? Chip::Tone::ok : Chip::Tone::danger;
    const QColor color = Chip::color(tone, option.palette);
    QFont font = Typography::caption2();
    const QFontMetrics metrics(font);
    // Seven pixels of padding on each side of the text: a text 40 wide gives a capsule 54 wide,
    // which starts 4 pixels inside the cell. sizeHint() counts with the same 14 and 4, so the
    // numbers must change together.
    const double width = metrics.horizontalAdvance(text) + 14;
    const QRectF capsule(option.rect.left() + 4, option.rect.center().y() - Chip::chipHeight / 2.0,
                         width, Chip::chipHeight);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter->fillPath(path, Colors::withOpacity(color, Chip::backgroundOpacity(tone)));
    painter->setPen(color);
    painter->setFont(font);
    painter->drawText(capsule, Qt::AlignCenter, text);
    painter->restore();
    return;
  }
  if (index.column() == ActivityTableModel::feedback) {
    // Validity is tested before the value: toBool() gives false for an invalid variant too, and a
    // request without a verdict would get the thumb down.
    const QVariant verdict = index.data(ActivityTableModel::FeedbackRole);
    painter->save();
    if (verdict.isValid()) {
      const bool up = verdict.toBool();
      const QColor color =
          up ? Colors::brandSuccess(option.palette) : Colors::brandDanger(option.palette);
      const QIcon icon = Symbols::icon(feedbackSymbol(up), color);
      const int side = 16;
      icon.paint(painter,
                 QRect(option.rect.left() + 6, option.rect.center().y() - side / 2, side, side));
    } else {
      // Without a verdict the model's display text, a dash, is drawn faintly from the same 6 pixel
      // inset as the thumb.
      painter->setPen(Colors::withOpacity(option.palette.color(QPalette::Text), 0.35));
      painter->drawText(option.rect.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        index.data(Qt::DisplayRole).toString());
    }
    painter->restore();
    return;
  }
  QStyledItemDelegate::paint(painter, option, index);
}

QSize ActivityDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  // The base class supplies the height, and the width where nothing is replaced below. A feedback
  // cell without a verdict keeps that width, as its dash is ordinary text.
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // The chip and the verdict are drawn, not written: their width is that of the drawing.
  if (index.column() == ActivityTableModel::result) {
    const QString text = index.data(Qt::DisplayRole).toString();
    // The inset of 4, the padding of 14 and another 4 behind the capsule: a text 40 wide asks for
    // 62.
    size.setWidth(4 + QFontMetrics(Typography::caption2()).horizontalAdvance(text) + 14 + 4);
  } else if (index.column() == ActivityTableModel::feedback &&
             index.data(ActivityTableModel::FeedbackRole).isValid()) {
    size.setWidth(6 + 16 + 6);
  }
  return size;
}

// ---- the page ----

OverviewView::OverviewView(AppModel& model, std::function<void(const QUrl&)> openUrl,
                           QWidget* parent)
    : QWidget(parent), model_(model), openUrl_(std::move(openUrl)) {
  // What is built here stays for the life of the page and is only filled, shown or hidden later.
  // The banner and the tips differ: refresh() makes them anew and puts them into the layouts
  // prepared here.
  const MainPage::Frame frame = MainPage::frame(this, QStringLiteral("Overview"));
  refresh_ = new QPushButton(QStringLiteral("Refresh"), frame.header);
  setSymbol(refresh_, Symbol("arrow.clockwise"));
  glassButton(refresh_, false);
  connect(refresh_, &QPushButton::clicked, this, [this] { model_.refreshAll(); });
  frame.controls->addWidget(refresh_);

  // Welcome card.
  auto* welcomeContent = new QWidget;
  auto* welcomeColumn = new QVBoxLayout(welcomeContent);
  welcomeColumn->setContentsMargins(20, 20, 20, 20);
  welcomeColumn->setSpacing(12);
  welcomeColumn->addWidget(
      label(QStringLiteral("Welcome to ") +
                QString::fromUtf8(Brand::name.data(), static_cast<qsizetype>(Brand::name.size())),
            semibold(systemSize(22)), welcomeContent));
  // Left empty because the sentence names the shortcut, which the settings can change; refresh()
  // writes it.
  welcomeText_ = label(QString(), systemSize(13), welcomeContent);
  welcomeText_->setWordWrap(true);
  setTextColor(welcomeText_, secondary(this));
  welcomeColumn->addWidget(welcomeText_);
  auto* actions = new QHBoxLayout;
  signIn_ = new QPushButton(QStringLiteral("Sign in"), welcomeContent);
  glassButton(signIn_, true);
  connect(signIn_, &QPushButton::clicked, this, &OverviewView::signIn);
  actions->addWidget(signIn_);
  auto* docs = new QPushButton(QStringLiteral("What the app does"), welcomeContent);
  glassButton(docs, false);
  connect(docs, &QPushButton::clicked, this, [this] {
    openUrl_(QUrl(
        QString::fromUtf8(Brand::docsPage.data(), static_cast<qsizetype>(Brand::docsPage.size()))));
  });
  actions->addWidget(docs);
  actions->addStretch(1);
  welcomeColumn->addLayout(actions);
  welcome_ = new GlassSurface(welcomeContent, 18, std::nullopt, false, frame.columnWidget);
  welcome_->setMaximumWidth(620);
  MainPage::addLeading(frame.column, welcome_);

  // Dashboard.
  dashboard_ = new QWidget(frame.columnWidget);
  auto* board = new QVBoxLayout(dashboard_);
  board->setContentsMargins(0, 0, 0, 0);
  board->setSpacing(20);
  // A slot of its own above the tiles, so a banner can come and go without a position in the
  // board's layout having to be worked out.
  bannerSlot_ = new QVBoxLayout;
  bannerSlot_->setContentsMargins(0, 0, 0, 0);
  board->addLayout(bannerSlot_);

  auto* tilesRow = new QHBoxLayout;
  tilesRow->setSpacing(12);
  // refresh() fills the tiles by index: today, total, spent, models. Number and order must match
  // there. The equal stretch gives the four the same share of the row.
  for (int i = 0; i < 4; ++i) {
    auto* tile = new Tile(QString(), QString(), dashboard_);
    tiles_.push_back(tile);
    tilesRow->addWidget(tile, 1, Qt::AlignVCenter);
  }
  board->addLayout(tilesRow);

  auto* recent = new QVBoxLayout;
  recent->setSpacing(8);
  recent->addWidget(MainPage::heading(QStringLiteral("Recent requests"), dashboard_));
  // This text and the table take turns: refresh() shows the one or the other, by whether the log
  // is empty.
  emptyLog_ = label(QString(), callout(), dashboard_);
  emptyLog_->setWordWrap(true);
  setTextColor(emptyLog_, secondary(this));
  recent->addWidget(emptyLog_);
  rows_ = new ActivityTableModel(this);
  table_ = new QTableView;
  table_->setAccessibleName(QStringLiteral("Recent requests"));
  // A view owns neither its model nor its delegate, so each has a parent that deletes it: the page
  // for the model, the table for the delegate.
  table_->setModel(rows_);
  table_->setItemDelegate(new ActivityDelegate(table_));
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setSortingEnabled(false);
  table_->setShowGrid(false);
  table_->setWordWrap(false);
  table_->setTextElideMode(Qt::ElideRight);
  table_->setFrameShape(QFrame::NoFrame);
  table_->verticalHeader()->hide();
  // Nothing in the table can be selected, so Tab passes it by.
  table_->setFocusPolicy(Qt::NoFocus);
  // The model names get the room first: a window too narrow for every column scrolls sideways.
  TableColumns::fit(table_, {90, 0, 80, 60, 70, 70, 70}, ActivityTableModel::model);
  // Without this the viewport would paint its base colour over the glass behind the cells.
  table_->viewport()->setAutoFillBackground(false);
  auto* tableCard = new GlassSurface(table_, 14, std::nullopt, false, dashboard_);
  tableCard->setMinimumHeight(200);
  tableCard->setMaximumHeight(360);
  recent->addWidget(tableCard);
  board->addLayout(recent);

  auto* next = new QVBoxLayout;
  next->setSpacing(8);
  next->addWidget(MainPage::heading(QStringLiteral("Next"), dashboard_));
  tipsRow_ = new QHBoxLayout;
  tipsRow_->setSpacing(12);
  next->addLayout(tipsRow_);
  board->addLayout(next);
  frame.column->addWidget(dashboard_);
  frame.column->addStretch(1);

  // These signals stand for the model values that refresh() reads; a further value read there
  // needs its signal here, or the page goes stale. The list deduces a single pointer type, so a
  // signal added to it must have the same signature as the others.
  for (auto signal : {&AppModel::authChanged, &AppModel::loadErrorChanged, &AppModel::usageChanged,
                      &AppModel::modelsChanged, &AppModel::activityRowsChanged,
                      &AppModel::settingsChanged, &AppModel::accessibilityTrustedChanged}) {
    connect(&model_, signal, this, &OverviewView::scheduleRefresh);
  }
  // Called directly and not queued, so the page is filled when the constructor returns.
  refresh();
}

// The first signal sets pending_ and queues the call; those that follow before it runs return at
// once. Three changes in a row thus cost one refresh(), which sees all three.
void OverviewView::scheduleRefresh() {
  if (pending_) return;
  pending_ = true;
  // Waiting for the event loop lets a click on the banner or on a tip finish before refresh()
  // replaces that widget. With the page as context, the queued call is dropped if the page is
  // destroyed first.
  QMetaObject::invokeMethod(
      this, [this] { refresh(); }, Qt::QueuedConnection);
}

// Does not sign in by itself: it posts the "settings" command through the model's notifications.
// The welcome card and the banner of an authentication error share it.
void OverviewView::signIn() {
  model_.notifications().post(QString::fromLatin1(qvnCommand), QStringLiteral("settings"));
}

void OverviewView::refresh() {
  // Cleared before anything is read, so a signal raised during this pass queues another one and is
  // not lost.
  pending_ = false;
  const bool signedIn = model_.auth().has_value();
  welcome_->setVisible(!signedIn);
  dashboard_->setVisible(signedIn);
  const QString hotkey = hotkeyLabel(model_);
  welcomeText_->setText(
      QStringLiteral("Press ") + hotkey +
      QStringLiteral(" in any app to open the bar. Sign in to a workspace and the router answers, "
                     "says which model it picked and what it cost, and the workspace keeps the "
                     "conversation."));
  // Signed out, the dashboard is hidden, so its figures, rows and tips stay as they were until the
  // next signed-in pass.
  if (!signedIn) return;

  // A banner is built for one error and one action, so it is replaced and not updated. The null
  // keeps errorBanner() from handing out the discarded one when no error follows.
  if (banner_ != nullptr) discard(banner_);
  banner_ = nullptr;
  if (const auto& error = model_.loadError()) {
    std::function<void()> action;
    // Loading again with a rejected sign-in would fail the same way, so this error leads to the
    // settings; other errors offer a new load.
    if (error->code == PlatformError::Code::authentication) {
      action = [this] { signIn(); };
    } else {
      action = [this] { model_.refreshAll(); };
    }
    banner_ = new ErrorBanner(*error, std::move(action), dashboard_);
    bannerSlot_->addWidget(banner_);
    // A child made after its parent became visible does not appear at once by itself.
    banner_->show();
  }

  const MainRules::OverviewTiles figures =
      MainRules::overviewTiles(model_.usage(), model_.models());
  tiles_[0]->setTexts(figures.today, QStringLiteral("requests today"));
  tiles_[1]->setTexts(figures.total, figures.totalLabel);
  tiles_[2]->setTexts(figures.spent, QStringLiteral("spent"));
  tiles_[3]->setTexts(figures.models, QStringLiteral("models the router can pick"));

  const auto& log = model_.activityRows();
  emptyLog_->setVisible(log.empty());
  emptyLog_->setText(QStringLiteral("Nothing routed yet. Open the bar with ") + hotkey +
                     QStringLiteral(" and ask something."));
  // The widget around the table is shown or hidden, and the table goes with it.
  table_->parentWidget()->setVisible(!log.empty());
  // Compares with the part of the log that setRows() would keep, since a longer log could never
  // equal the shortened rows. When both agree the model is not reset, so a refresh for another
  // reason, such as changed settings, leaves the table alone.
  if (rows_->rows() != std::vector<ActivityRow>(
                           log.begin(), log.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                          log.size(), MainRules::recentRows)))) {
    rows_->setRows(log, model_.clock().now());
  }
  // Needed even when the rows are unchanged: time has passed since the last read, and new rows
  // call for a new waiting time.
  readAges();
  rebuildTips();
}

void OverviewView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Must be set before readAges(), which schedules a next read only for a shown page. The call
  // also catches up on the time the page was hidden.
  shown_ = true;
  readAges();
}

void OverviewView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // With the flag down, a refresh() of the hidden page still updates the ages but starts no new
  // wait.
  shown_ = false;
  delete ageTicks_;
  ageTicks_ = nullptr;
}

// Reached from refresh(), from showEvent() and from its own scheduled call. Each pass brings the
// texts up to date and sets at most one next read; a hidden page or an empty table ends the chain.
void OverviewView::readAges() {
  rows_->setNow(model_.clock().now());
  // The waiting read, if any, is replaced: the rows may be others now.
  delete ageTicks_;
  ageTicks_ = nullptr;
  if (!shown_) return;
  const auto wait = rows_->untilAgesChange(model_.clock().now());
  if (!wait) return;
  // Each wait gets a fresh receiver, because deleting the receiver is how a waiting read is
  // cancelled. Reads therefore do not pile up when several refreshes come close together.
  ageTicks_ = new QObject(this);
  model_.clock().schedule(*wait, ageTicks_, [this] { readAges(); });
}

// Empties the row and fills it again, so tips that no longer apply need no search. The layout is
// the one record of what is shown, and tips() reads it back from there.
void OverviewView::rebuildTips() {
  MainPage::empty(tipsRow_);
  // Title and detail are read as Latin-1, so characters outside it would come out wrong.
  const auto add = [this](Symbol symbol, const char* title, const char* detail,
                          std::function<void()> action) {
    auto* tip =
        new TipButton(symbol, QString::fromLatin1(title), QString::fromLatin1(detail), dashboard_);
    connect(tip, &QPushButton::clicked, this, std::move(action));
    tipsRow_->addWidget(tip, 1);
    tip->show();
  };
  // This tip leads the row while the permission is missing. Its click only asks for trust; the tip
  // goes when accessibilityTrustedChanged brings the next refresh.
  if (!model_.accessibilityTrusted()) {
    add("hand.raised", "Allow Accessibility",
        "So the bar can read what you selected and paste the answer straight back.",
        [this] { model_.bridge().requestTrust(); });
  }
  add("puzzlepiece.extension", "Add the browser extension",
      "The same router on ChatGPT, Claude, Gemini and Copilot in the browser.",
      [this] { openUrl_(QUrl(MainRules::extensionAddress())); });
  // The address is worked out at the click and not when the tip is built, so it follows the
  // settings of that moment.
  add("rectangle.3.group", "Open the dashboard",
      "Traces, savings and the request log for the whole workspace.", [this] {
        // A router address that makes no web address opens nothing.
        if (const auto address = MainRules::dashboardAddress(model_.settings().platformUrl)) {
          openUrl_(QUrl(*address));
        }
      });
}

// Returns the buttons in layout order. Items without a widget give null, which qobject_cast passes
// on as null, so they are skipped.
std::vector<QPushButton*> OverviewView::tips() const {
  std::vector<QPushButton*> shown;
  for (int i = 0; i < tipsRow_->count(); ++i) {
    if (auto* button = qobject_cast<QPushButton*>(tipsRow_->itemAt(i)->widget())) {
      shown.push_back(button);
    }
  }
  return shown;
}

}  // namespace qvn::app
