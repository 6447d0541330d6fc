/*
 * Builds the usage page once and then only switches it between four stacked widgets: signed out,
 * loading, failed and report. The window picker leads through choose() to load(), which asks the
 * model for a report; the answer, like the model's own change signals, ends in refresh().
 * refresh() works out the state afresh from the model together with failure_, pending_ and days_,
 * so it may be called at any time once the constructor has made the widgets.
 */
#include "app/main/UsageView.h"

#include "app/core/AppModel.h"
#include "app/look/ErrorBanner.h"
#include "app/look/GlassButton.h"
#include "app/look/GlassSurface.h"
#include "app/look/Typography.h"
#include "app/look/WidgetKit.h"
#include "app/main/MainPage.h"
#include "app/main/MainRules.h"
#include "app/main/StatTile.h"
#include "app/main/UsageChart.h"
#include "qvnkit/core/Format.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvn::app {
namespace {

using namespace WidgetKit;

QString fromStd(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

UsageView::UsageView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  const MainPage::Frame frame = MainPage::frame(this, QStringLiteral("Usage"));
  // The window picker: two segments, one of them always chosen.
  auto* picker = new QWidget(frame.header);
  picker->setAccessibleName(QStringLiteral("Window"));
  auto* segments = new QHBoxLayout(picker);
  segments->setContentsMargins(0, 0, 0, 0);
  segments->setSpacing(0);
  auto* group = new QButtonGroup(picker);
  group->setExclusive(true);
  week_ = new QPushButton(QStringLiteral("7 days"), picker);
  month_ = new QPushButton(QStringLiteral("30 days"), picker);
  for (QPushButton* button : {week_, month_}) {
    button->setCheckable(true);
    group->addButton(button);
    segments->addWidget(button);
  }
  // Matches the initial days_ of 30. setChecked() does not emit clicked(), so neither this call
  // nor those in choose() and refresh() start a load.
  month_->setChecked(true);
  connect(week_, &QPushButton::clicked, this, [this] { choose(7); });
  connect(month_, &QPushButton::clicked, this, [this] { choose(30); });
  frame.controls->addWidget(picker);
  column_ = frame.column;

  signedOut_ = MainPage::placeholder(
      QStringLiteral("Sign in to see usage"), Symbol("chart.bar"),
      QStringLiteral("Requests, tokens and spend per day, per client and per model."),
      frame.columnWidget);
  column_->addWidget(signedOut_);

  loading_ = new QWidget(frame.columnWidget);
  auto* loadingRow = new QHBoxLayout(loading_);
  auto* spinner = new QProgressBar(loading_);
  // A range of 0 to 0 turns the progress bar into a busy indicator without a value.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(48, 6);
  loadingRow->addStretch(1);
  loadingRow->addWidget(spinner, 0, Qt::AlignVCenter);
  loadingRow->addWidget(label(QStringLiteral("Loading usage\u2026"), callout(), loading_));
  loadingRow->addStretch(1);
  column_->addWidget(loading_);

  failed_ = new QWidget(frame.columnWidget);
  failedBox_ = new QVBoxLayout(failed_);
  failedBox_->setContentsMargins(0, 0, 0, 0);
  failedBox_->setSpacing(8);
  column_->addWidget(failed_);

  report_ = new QWidget(frame.columnWidget);
  auto* report = new QVBoxLayout(report_);
  report->setContentsMargins(0, 0, 0, 0);
  report->setSpacing(20);
  auto* tilesRow = new QHBoxLayout;
  tilesRow->setSpacing(12);
  // The tiles start without text; refresh() fills them by index, so their number and order must
  // agree with the four setTexts() calls there.
  for (int i = 0; i < 4; ++i) {
    auto* tile = new Tile(QString(), QString(), report_);
    tiles_.push_back(tile);
    tilesRow->addWidget(tile, 1, Qt::AlignVCenter);
  }
  report->addLayout(tilesRow);

  auto* chartSection = new QVBoxLayout;
  chartSection->setSpacing(8);
  chartSection->addWidget(MainPage::heading(QStringLiteral("Requests per day"), report_));
  auto* chartBox = new QWidget;
  auto* chartMargin = new QVBoxLayout(chartBox);
  chartMargin->setContentsMargins(14, 14, 14, 14);
  chart_ = new UsageChartView(chartBox);
  chart_->setFixedHeight(180);
  chartMargin->addWidget(chart_);
  chartSection->addWidget(new GlassSurface(chartBox, 14, std::nullopt, false, report_));
  report->addLayout(chartSection);

  auto* slicesRow = new QHBoxLayout;
  slicesRow->setSpacing(12);
  for (const bool byClient : {true, false}) {
    // The title and its card, leading-aligned to each other; the pair is centred in its half
    // when it is narrower than the half.
    auto* half = new QVBoxLayout;
    auto* group = new QWidget(report_);
    auto* pair = new QVBoxLayout(group);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(8);
    pair->addWidget(MainPage::heading(
        byClient ? QStringLiteral("By client") : QStringLiteral("By model"), group));
    auto* cardContent = new QWidget;
    auto* card = new QVBoxLayout(cardContent);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(0);
    pair->addWidget(new GlassSurface(cardContent, 14, std::nullopt, false, group));
    // The group must stay the first item of its half: fillSlices() and sliceGroup() fetch it with
    // itemAt(0). The stretch below keeps the shorter list at the top when the other has more rows.
    half->addWidget(group);
    half->addStretch(1);
    (byClient ? clients_ : models_) = card;
    (byClient ? clientsHalf_ : modelsHalf_) = half;
    slicesRow->addLayout(half, 1);
  }
  report->addLayout(slicesRow);
  column_->addWidget(report_);
  column_->addStretch(1);

  connect(&model_, &AppModel::authChanged, this, &UsageView::refresh);
  connect(&model_, &AppModel::usageChanged, this, &UsageView::refresh);
  connect(&model_, &AppModel::loadErrorChanged, this, &UsageView::refresh);
  // Comes last because refresh() uses every widget made above without a null check.
  refresh();
}

// Changes days_ before loading, since load() reads the window from there. The segment is checked
// here as well because a caller in code, unlike a click, has not checked it. segment() maps every
// number other than 7 to the 30-day button.
void UsageView::choose(std::int64_t days) {
  if (days == days_) {
    segment(days)->setChecked(true);
    return;
  }
  days_ = days;
  segment(days)->setChecked(true);
  load();
}

// Starts a load of days_, from the picker or from a retry. The old failure is dropped and pending_
// set before the model is called, so the closing refresh() shows the loading state when there is
// no report yet, and leaves a report already held on screen.
void UsageView::load() {
  failure_.reset();
  pending_ = days_;
  // Only the latest load may report back. Choosing 7 and then 30 days numbers the loads 1 and 2;
  // when load 1 answers, loads_ is 2, so it returns without clearing the pending_ that belongs to
  // load 2.
  const std::uint64_t number = ++loads_;
  // The callback is not tied to this object's lifetime as a connection would be, so it holds a
  // QPointer, which turns null when the page is destroyed.
  QPointer<UsageView> self(this);
  model_.loadUsage(days_, [self, number](std::optional<PlatformError> failure) {
    // The page was closed meanwhile, or a later choice of its own is under way.
    if (!self || number != self->loads_) return;
    self->pending_.reset();
    // A load overtaken by another (a refresh of all the data) leaves no error behind.
    if (failure && failure->code != PlatformError::Code::cancelled) {
      self->failure_ = std::move(failure);
    }
    self->refresh();
  });
  refresh();
}

// Derives the whole page from the current data, keeping no memory of the previous state. The
// failed box and both slice lists are rebuilt on each call that shows them.
void UsageView::refresh() {
  const auto& usage = model_.usage();
  // Waits until no own load is pending, or the old report would undo the choice just made. If a
  // 7-day load fails while the model still holds a 30-day report, days_ goes back to 30, and
  // choosing 7 again starts a new load instead of counting as already chosen.
  if (usage && !pending_ && (usage->days == 7 || usage->days == 30)) {
    // The picker names the window of the report on screen, whichever load brought it.
    days_ = usage->days;
    segment(days_)->setChecked(true);
  }
  // A refresh of all the data that failed brings no report either (it stops at its first
  // failure), and nothing else will load one until the person asks.
  const std::optional<PlatformError>& modelFailure = model_.loadError();
  // The page's own failure comes first. The model's counts only when there is none, no own load is
  // pending and the model does not mark it as local.
  const PlatformError* failure = failure_ ? &*failure_ : nullptr;
  if (!failure && !pending_ && modelFailure && !model_.loadErrorIsLocal()) {
    failure = &*modelFailure;
  }
  // The order decides: being signed out hides even a report still held, and a report on hand is
  // shown in preference to a failure. Loading is what remains, so it also appears when nothing has
  // been requested.
  if (!model_.auth()) {
    state_ = QStringLiteral("signedOut");
  } else if (usage) {
    state_ = QStringLiteral("report");
  } else if (failure) {
    state_ = QStringLiteral("failed");
  } else {
    state_ = QStringLiteral("loading");
  }
  signedOut_->setVisible(state_ == QLatin1String("signedOut"));
  loading_->setVisible(state_ == QLatin1String("loading"));
  failed_->setVisible(state_ == QLatin1String("failed"));
  report_->setVisible(state_ == QLatin1String("report"));

  MainPage::empty(failedBox_);
  // Both point into the box just emptied, so errorBanner() and retryButton() return null outside
  // the failed state.
  banner_ = nullptr;
  retry_ = nullptr;
  if (state_ == QLatin1String("failed")) {
    // failure is not null here, because the failed state is chosen only when one was found above.
    const bool signIn = failure->code == PlatformError::Code::authentication;
    std::function<void()> action = [this] { load(); };
    if (signIn) {
      // Loading again cannot help without a valid sign-in, so the action asks for the settings
      // instead, and retry_ stays null.
      action = [this] {
        model_.notifications().post(QString::fromLatin1(qvnCommand), QStringLiteral("settings"));
      };
    }
    banner_ = new ErrorBanner(*failure, action, failed_);
    failedBox_->addWidget(banner_);
    // Every failure offers another try, also those whose code names no recovery of its own.
    if (!signIn && !ErrorBanner::recoveryLabel(failure->code)) {
      retry_ = new QPushButton(QStringLiteral("Try again"), failed_);
      glassButton(retry_, false);
      connect(retry_, &QPushButton::clicked, this, [this] { load(); });
      failedBox_->addWidget(retry_, 0, Qt::AlignLeft);
    } else if (!signIn) {
      // The banner already has a button that runs load(), so retry_ refers to that one and no
      // second button is added.
      retry_ = banner_->recoveryButton();
    }
    revealNew(failed_);
  }
  // Everything below dereferences the usage, which is certain to exist only in the report state.
  if (state_ != QLatin1String("report")) return;

  const MainRules::UsageFigures figures = MainRules::usageFigures(*usage);
  tiles_[0]->setTexts(figures.requests, QStringLiteral("requests"));
  tiles_[1]->setTexts(figures.tokens, QStringLiteral("tokens"));
  tiles_[2]->setTexts(figures.spent, QStringLiteral("spent"));
  tiles_[3]->setTexts(figures.latency, QStringLiteral("mean latency"));
  chart_->setDays(usage->daily);
  fillSlices(clients_, true);
  fillSlices(models_, false);
}

// Rebuilds one list from the model's current report, so it may be called only while there is one.
// Each slice adds two widgets to the card, a row and its divider; an empty list adds a single
// label.
void UsageView::fillSlices(QVBoxLayout* card, bool byClient) {
  MainPage::empty(card);
  const auto& list = byClient ? model_.usage()->byApp : model_.usage()->byTarget;
  QWidget* parent = card->parentWidget();
  QVBoxLayout* half = byClient ? clientsHalf_ : modelsHalf_;
  QWidget* group = half->itemAt(0)->widget();
  // A list with rows takes the whole half; an empty one is only as wide as its text.
  half->setAlignment(group, list.empty() ? Qt::AlignHCenter : Qt::Alignment());
  group->setSizePolicy(list.empty() ? QSizePolicy::Maximum : QSizePolicy::Preferred,
                       QSizePolicy::Preferred);
  if (list.empty()) {
    QLabel* nothing = label(QStringLiteral("Nothing in this window."), caption(), parent);
    // Shares the rows' object name so that sliceLabels() returns this text too.
    nothing->setObjectName(QStringLiteral("sliceRow"));
    setTextColor(nothing, secondary(parent));
    nothing->setContentsMargins(12, 12, 12, 12);
    card->addWidget(nothing);
    revealNew(parent);
    return;
  }
  for (const auto& slice : list) {
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("sliceRow"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(12, 8, 12, 8);
    QLabel* name = label(MainRules::sliceLabel(slice, byClient),
                         Typography::monospaced(Typography::body()), line);
    name->setObjectName(QStringLiteral("sliceLabel"));
    // Keeps a name that looks like markup from being read as rich text, which QLabel would
    // otherwise detect by itself.
    name->setTextFormat(Qt::PlainText);
    row->addWidget(name);
    row->addStretch(1);
    QLabel* count = label(fromStd(Format::count(slice.requests)), Typography::body(), line);
    setTextColor(count, secondary(line));
    row->addWidget(count);
    QLabel* cost = label(fromStd(Format::usd(slice.costUsd)), Typography::body(), line);
    // A fixed width puts the costs in one column and makes the counts before them end at the same
    // place in every row.
    cost->setFixedWidth(70);
    cost->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(cost);
    card->addWidget(line);
    // Inset like the row's texts: the last divider lies on the card's lower edge, where the
    // rounded corners would leave its ends standing outside the card.
    auto* rule = new QWidget(parent);
    auto* ruleRow = new QHBoxLayout(rule);
    ruleRow->setContentsMargins(12, 0, 12, 0);
    auto* divider = new QFrame(rule);
    divider->setObjectName(QStringLiteral("sliceDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,40%);"));
    ruleRow->addWidget(divider);
    card->addWidget(rule);
  }
  revealNew(parent);
}

// Reads the texts back from the card's widgets by object name. Dividers carry another name and are
// skipped; a match that is itself a QLabel is the empty text, while a row holds its label as a
// child.
QStringList UsageView::sliceLabels(bool byClient) const {
  QStringList labels;
  QVBoxLayout* card = byClient ? clients_ : models_;
  for (int i = 0; i < card->count(); ++i) {
    QWidget* widget = card->itemAt(i)->widget();
    if (widget == nullptr || widget->objectName() != QLatin1String("sliceRow")) continue;
    if (auto* text = qobject_cast<QLabel*>(widget)) {
      labels << text->text();
    } else if (auto* name = widget->findChild<QLabel*>(QStringLiteral("sliceLabel"))) {
      labels << name->text();
    }
  }
  return labels;
}

QWidget* UsageView::sliceGroup(bool byClient) const {
  return (byClient ? clientsHalf_ : modelsHalf_)->itemAt(0)->widget();
}

}  // namespace qvn::app
