/*
 * Drives the Overview, Models and Usage pages through their real widgets, with a fixture supplying
 * a scripted platform server, a clock the test moves by hand and a backend with settable flags. A
 * typical test scripts answers with platform_.on, calls start() and showAndLoad(), picks a
 * section, then reads back page state, model state or the requests the server recorded. Answers
 * meant for the first load have to be scripted before that load begins. Between an asynchronous
 * action and its check stands drainEvents, settleBackground or waitUntil; a check with no such
 * wait asserts that the page reacted at once.
 */
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

#include <filesystem>

#include "MainFixture.h"
#include "app/look/ErrorBanner.h"
#include "app/look/GlassSurface.h"
#include "app/look/SortHeader.h"
#include "app/look/Typography.h"
#include "app/look/WidgetKit.h"
#include "app/main/MainSidebar.h"
#include "app/main/ModelsView.h"
#include "app/main/OverviewView.h"
#include "app/main/StatTile.h"
#include "app/main/UsageChart.h"
#include "app/main/UsageView.h"
#include "qvnkit/core/Format.h"
#include "support/FocusWalk.h"

namespace qvn::app::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using qvn::test::FakeResponse;
using qvn::test::RecordedRequest;

// Builds one activity entry as the server would send it. A failed entry carries status 429, which
// the Result column is later expected to show. The timestamp is a fixed moment, so tests that
// check ages overwrite "ts" with a time reckoned from the fake clock.
json logRow(int id, bool ok = true) {
  return {{"id", id},
          {"ts", 1'700'000'000.0},
          {"endpoint", "/v1/chat/completions"},
          {"target_id", "m"},
          {"ok", ok},
          {"status", ok ? 200 : 429},
          {"latency_ms", 120.0},
          {"cost_usd", 0.001}};
}

class PagesTest : public MainFixture {
 protected:
  // Joins value and caption into one string per tile, such as "0 | requests today", so a single
  // comparison covers the order, number and wording of the tiles.
  std::vector<QString> tileTexts(const std::vector<Tile*>& tiles) {
    std::vector<QString> texts;
    for (Tile* tile : tiles)
      texts.push_back(tile->valueLabel()->text() + " | " + tile->captionLabel()->text());
    return texts;
  }

  // Reads object names rather than button texts, so the tips are identified by the names the page
  // gives its buttons, in display order.
  std::vector<QString> tipTitles() {
    std::vector<QString> titles;
    for (QPushButton* tip : window_->overviewView()->tips()) titles.push_back(tip->objectName());
    return titles;
  }

  // Counts the recorded usage requests for one window. The parameter is compared as text, and a
  // request without a "days" parameter matches no number and is left out. Tests that care about
  // new requests take a count beforehand and compare the difference.
  std::size_t usageRequests(const std::string& days) {
    std::size_t count = 0;
    for (const auto& request : platform_.requestsTo("GET", "/api/v1/usage")) {
      if (request.queryParam("days") == days) ++count;
    }
    return count;
  }
};

TEST_F(PagesTest, OverviewSignedOutIsTheWelcomeCardOnly) {
  recordPosts();
  start(false);
  OverviewView* page = window_->overviewView();
  EXPECT_FALSE(page->welcomeCard()->isHidden());
  EXPECT_TRUE(page->dashboard()->isHidden());
  EXPECT_TRUE(page->welcomeText()->text().startsWith("Press Ctrl+Shift+Space in any app"));
  page->signInButton()->click();
  // The whole list is compared, so the click must post exactly one command; a second post would
  // fail here as well.
  EXPECT_EQ(postedCommands(), std::vector<QString>{"settings"});

  // A change of hotkey changes the text that names it.
  Settings settings = model_->settings();
  settings.shortcut = "cmd-option-space";
  // The result holds a value when saving fails, so an empty one is the precondition for the text
  // check below.
  ASSERT_FALSE(model_->save(settings).has_value());
  drainEvents();
  EXPECT_TRUE(page->welcomeText()->text().startsWith("Press Ctrl+Alt+Space"))
      << page->welcomeText()->text().toStdString();
}

TEST_F(PagesTest, OverviewTilesLogAndTips) {
  json rows = json::array();
  // Thirteen rows are one more than the twelve the page is expected to keep, and row 3 is the
  // single failure, so both the cap and the failed result can be checked from one answer.
  for (int i = 0; i < 13; ++i) rows.push_back(logRow(i, i != 3));
  platform_.on("GET", "/api/v1/activity", FakeResponse::json({{"items", rows}}));
  // Set before start() so that the first list of tips already includes the one for Accessibility.
  backend_.isTrusted = false;
  start();
  OverviewView* page = window_->overviewView();
  // Before anything loaded: zeros and the 30-day window.
  EXPECT_EQ(tileTexts(page->tiles()),
            (std::vector<QString>{"0 | requests today", "0 | requests in 30 days", "$0 | spent",
                                  "0 | models the router can pick"}));
  showAndLoad();
  drainEvents();
  EXPECT_EQ(page->tiles()[1]->captionLabel()->text(), "requests in 30 days");
  // The expected number is counted from the loaded models, so the check holds whatever catalogue
  // the fixture serves, as long as disabled models are left out.
  EXPECT_EQ(page->tiles()[3]->valueLabel()->text(),
            QString::number(std::count_if(model_->models().begin(), model_->models().end(),
                                          [](const ModelCard& m) { return m.enabled; })));
  EXPECT_EQ(page->recentRows()->rowCount(), 12);
  // A failed request shows its HTTP status in place of "ok"; index 3 is the row built with ok set
  // to false.
  EXPECT_EQ(page->recentRows()->index(3, ActivityTableModel::result).data().toString(), "429");
  EXPECT_EQ(page->recentRows()->index(0, ActivityTableModel::result).data().toString(), "ok");
  EXPECT_TRUE(page->emptyLog()->isHidden());
  EXPECT_EQ(page->recentTable()->selectionMode(), QAbstractItemView::NoSelection);

  EXPECT_EQ(tipTitles(), (std::vector<QString>{"Allow Accessibility", "Add the browser extension",
                                               "Open the dashboard"}));
  // Changing the backend flag is followed by an explicit check through the model, after which the
  // tip must be gone and the other two must keep their order.
  backend_.isTrusted = true;
  model_->checkAccessibility();
  drainEvents();
  EXPECT_EQ(tipTitles(), (std::vector<QString>{"Add the browser extension", "Open the dashboard"}));
  // The second tip is clicked before the first, so the expected addresses stand in click order,
  // dashboard then extension, and each button is shown to open its own address.
  page->tips()[1]->click();
  page->tips()[0]->click();
  EXPECT_EQ(openedUrls_, (std::vector<QString>{
                             QString::fromStdString(platform_.baseUrl()) + "/platform/dashboard",
                             "https://quorvane.example/extension"}));

  // A usage report for 7 days names its window.
  UsageReport week;
  // The report goes straight into the model without a request, which isolates the caption's
  // dependence on the report's own days from the loading path.
  week.days = 7;
  model_->setUsage(week);
  drainEvents();
  EXPECT_EQ(page->tiles()[1]->captionLabel()->text(), "requests in 7 days");
}

// The "When" column ages with the app's clock while the page is on screen, and not while hidden.
TEST_F(PagesTest, RequestAgesFollowTheClockWhileThePageIsShown) {
  json row = logRow(1);
  // Placed five seconds before the fake clock's present, so each expected age below is five
  // seconds plus however far the test has moved the clock.
  row["ts"] = unixSeconds(clock_.now()) - 5;
  platform_.on("GET", "/api/v1/activity", FakeResponse::json({{"items", json::array({row})}}));
  start();
  showAndLoad();
  drainEvents();
  OverviewView* page = window_->overviewView();
  const auto age = [page] {
    return page->recentRows()->index(0, ActivityTableModel::when).data().toString();
  };
  // Work waiting on the clock for the next second of the age.
  const auto ticks = [this] {
    // Counts pending delays of at most one second. Longer waits, such as the workspace refresh,
    // fall outside the limit, so one means the age timer is armed and zero means it is not.
    const auto delays = clock_.pendingDelays();
    return std::count_if(delays.begin(), delays.end(),
                         [](auto delay) { return delay <= std::chrono::milliseconds(1000); });
  };
  EXPECT_EQ(age(), "5 sec");
  EXPECT_EQ(ticks(), 1);
  // Ten minutes on top of the first five seconds give "10 min, 5 sec". The text must follow
  // without a reload or a call on the page.
  clock_.advance(std::chrono::minutes(10));
  EXPECT_EQ(age(), "10 min, 5 sec");

  // A refresh that brings the same rows back reads the ages anew too.
  clock_.set(clock_.now() + std::chrono::seconds(30));
  model_->refreshAll();
  settleBackground();
  drainEvents();
  // The age was 10 min 5 sec and the clock was set 30 seconds on. The rows themselves are
  // unchanged, so a refresh that skipped equal rows altogether would leave the old text standing.
  EXPECT_EQ(age(), "10 min, 35 sec");

  // Hidden behind another page, nothing ticks for it; shown again, it reads the clock at once.
  window_->setSection(MainSection::models());
  drainEvents();
  EXPECT_EQ(ticks(), 0);
  // Five minutes pass unseen: the text stays at 10 min 35 sec while the page is hidden and must
  // jump to 15 min 35 sec when it returns.
  clock_.advance(std::chrono::minutes(5));
  EXPECT_EQ(age(), "10 min, 35 sec");
  window_->setSection(MainSection::overview());
  // No events are drained between the section change and this check, so the age has to be read
  // during the change itself, and the one-second wait must be armed again by then.
  EXPECT_EQ(age(), "15 min, 35 sec");
  EXPECT_EQ(ticks(), 1);
}

// Counts the sizes asked of it: the width of its column is measured.
class MeasuredDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Counts the call and then answers as the base class does, so the table's layout is the same as
  // without the probe.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    ++asked;
    return QStyledItemDelegate::sizeHint(option, index);
  }
  // Mutable because sizeHint is const in Qt's interface and still has to count.
  mutable int asked = 0;
};

// Ages of hours read in minutes: the page waits for the next minute rather than waking every
// second, and then draws and measures the "When" cells whose text changed and nothing else.
TEST_F(PagesTest, AnAgeIsReadAgainWhenItsTextChangesAndOnlyItsColumnIsMeasured) {
  // The first two ages, 2 h 5 min 30 s and 2 h 7 min 30 s, both reach a whole minute after 30
  // seconds, so one wake-up must update two cells. The third is exactly three days old and its
  // text does not change in that time, so it must not be announced.
  json young = logRow(1);
  young["ts"] = unixSeconds(clock_.now()) - (2 * 3600 + 5 * 60 + 30);
  json younger = logRow(2);
  younger["ts"] = unixSeconds(clock_.now()) - (2 * 3600 + 7 * 60 + 30);
  json old = logRow(3);
  old["ts"] = unixSeconds(clock_.now()) - 3 * 86400;
  platform_.on("GET", "/api/v1/activity",
               FakeResponse::json({{"items", json::array({young, younger, old})}}));
  start();
  showAndLoad();
  drainEvents();
  OverviewView* page = window_->overviewView();
  ActivityTableModel* rows = page->recentRows();
  ASSERT_EQ(rows->rowCount(), 3);
  const auto age = [rows](int row) {
    return rows->index(row, ActivityTableModel::when).data().toString();
  };
  // The probe sits on the latency column, whose text does not age, so one call to it would show
  // that more than the "When" column was measured. The table is its parent and deletes it, because
  // setItemDelegateForColumn takes no ownership.
  auto* measured = new MeasuredDelegate(page->recentTable());
  page->recentTable()->setItemDelegateForColumn(ActivityTableModel::latency, measured);
  std::vector<std::pair<int, int>> changed;
  // Records the row span of every change signal, and checks that both ends lie in the "When"
  // column, so a signal covering whole rows would fail.
  QObject::connect(rows, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex& to) {
                     EXPECT_EQ(from.column(), ActivityTableModel::when);
                     EXPECT_EQ(to.column(), ActivityTableModel::when);
                     changed.emplace_back(from.row(), to.row());
                   });
  // The soonest work waiting on the clock (the workspace's own refresh waits minutes).
  const auto soonest = [this] {
    // The empty case is answered first because min_element would return the end iterator, which
    // must not be dereferenced. Zero then stands for no pending work and matches neither of the
    // waits expected below.
    const auto delays = clock_.pendingDelays();
    return delays.empty() ? 0ms : *std::min_element(delays.begin(), delays.end());
  };
  EXPECT_EQ(age(0), "2 hr, 5 min");
  EXPECT_EQ(soonest(), 30s);

  // One second short of the minute nothing may be announced; the next second completes the 30 and
  // changes both texts at once.
  clock_.advance(29s);
  EXPECT_TRUE(changed.empty());
  clock_.advance(1s);
  EXPECT_EQ(age(0), "2 hr, 6 min");
  EXPECT_EQ(age(1), "2 hr, 8 min");
  EXPECT_EQ(age(2), "3 days");
  // A cell at a time: a view repaints a changed range whole.
  EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}}));
  EXPECT_EQ(measured->asked, 0);
  // Both changing ages now stand on a whole minute, so the next change is a full 60 seconds away.
  EXPECT_EQ(soonest(), 60s);
}

TEST_F(PagesTest, TheDashboardTipOpensNothingForAnAddressThatIsNotAWebPage) {
  Settings settings = platformSettings();
  start();
  settings.platformUrl = "qvn://settings/";
  ASSERT_FALSE(model_->save(settings).has_value());
  drainEvents();
  // The dashboard tip is the last in the list, as the tip order in the earlier test shows, so
  // back() finds it whether or not the Accessibility tip is present.
  window_->overviewView()->tips().back()->click();
  EXPECT_TRUE(openedUrls_.empty());
}

TEST_F(PagesTest, OverviewEmptyLogAndErrorBanner) {
  platform_.on("GET", "/api/v1/activity", FakeResponse::json({{"items", json::array()}}));
  start();
  showAndLoad();
  drainEvents();
  OverviewView* page = window_->overviewView();
  EXPECT_FALSE(page->emptyLog()->isHidden());
  EXPECT_EQ(page->emptyLog()->text(),
            "Nothing routed yet. Open the bar with Ctrl+Shift+Space and ask something.");

  platform_.on("GET", "/api/v1/models", FakeResponse::json({{"detail", "down"}}, 503));
  // Counted after the failing answer is scripted and before the click, so the refresh and the
  // later "Try again" must add one request apiece to reach before + 2.
  const auto before = platform_.requestsTo("GET", "/api/v1/models").size();
  page->refreshButton()->click();
  ASSERT_TRUE(waitUntil([&] { return model_->loadError().has_value(); }));
  drainEvents();
  ASSERT_NE(page->errorBanner(), nullptr);
  ASSERT_NE(page->errorBanner()->recoveryButton(), nullptr);
  EXPECT_EQ(page->errorBanner()->recoveryButton()->text(), "Try again");
  page->errorBanner()->recoveryButton()->click();
  ASSERT_TRUE(waitUntil(
      [&] { return platform_.requestsTo("GET", "/api/v1/models").size() == before + 2; }));
  // The wait above ends when the server has recorded the request, which may be before its answer
  // has been handled; settling lets that work finish before the test ends.
  settleBackground();
}

TEST_F(PagesTest, ModelsPageStatesFilterAndSort) {
  start(false);
  window_->setSection(MainSection::models());
  ModelsView* page = window_->modelsView();
  EXPECT_EQ(page->shownState(), "signedOut");
  EXPECT_TRUE(page->filterField()->isHidden());
  EXPECT_TRUE(page->refreshButton()->isVisibleTo(window_.get()));

  // The state goes from "signedOut" to "empty" as soon as the credentials are accepted, and to
  // "table" once the catalogue has arrived. The middle check runs without a wait, before the load
  // has had its turn.
  ASSERT_FALSE(model_->useAuth(sampleAuth()).has_value());
  EXPECT_EQ(page->shownState(), "empty");
  ASSERT_TRUE(waitUntil([&] { return !model_->models().empty(); }));
  settleBackground();
  EXPECT_EQ(page->shownState(), "table");
  EXPECT_FALSE(page->filterField()->isHidden());
  EXPECT_EQ(page->filterField()->placeholderText(), "Filter models");

  // First display: most requests first.
  const auto& rows = page->rows()->rows();
  ASSERT_EQ(rows.size(), model_->models().size());
  // Neighbours may be equal, since models with the same number of requests are in order either way
  // round.
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i - 1].requests, rows[i].requests);

  page->filterField()->setText("  nothing-matches  ");
  // A filter that matches nothing leaves an empty table rather than the "empty" state, which
  // belongs to a workspace with no models loaded.
  EXPECT_EQ(page->shownState(), "table");
  EXPECT_EQ(page->rows()->rowCount(), 0);
  // The id is wrapped in a space and a tab, so a match proves that surrounding whitespace is
  // ignored. At least one row is asked for, not exactly one, because the same text may also occur
  // in other models.
  page->filterField()->setText(QString::fromStdString(" " + model_->models().front().id + "\t"));
  EXPECT_GE(page->rows()->rowCount(), 1);
  page->filterField()->clear();

  page->sortBy(ModelsTableModel::name);
  EXPECT_EQ(page->sortKeys().front(), (MainRules::SortKey{MainRules::SortKey::Column::name, true}));
  page->sortBy(ModelsTableModel::context);  // no sort value: nothing changes
  EXPECT_EQ(page->sortKeys().front().column, MainRules::SortKey::Column::name);
}

// Tab reaches the Models table's headings; the arrows move a ring along the sortable ones and Space
// or Return sorts by the ringed one, as a click on it does.
TEST_F(PagesTest, TheModelsTableSortsByKeyboard) {
  start();
  showAndLoad();
  window_->setSection(MainSection::models());
  settleBackground();
  ModelsView* page = window_->modelsView();
  ASSERT_EQ(page->shownState(), "table");
  qvn::test::activate(window_.get());
  // Focus starts in the filter field, so the headings do not already hold it when the walk along
  // the Tab stops looks for them.
  page->filterField()->setFocus(Qt::TabFocusReason);
  auto* headings = qobject_cast<SortHeader*>(page->table()->horizontalHeader());
  ASSERT_NE(headings, nullptr);
  const std::vector<QWidget*> stops = qvn::test::tabStops(window_.get());
  ASSERT_NE(std::find(stops.begin(), stops.end(), headings), stops.end()) << "Tab reaches them";
  EXPECT_TRUE(qvn::test::focusShows(headings));

  using Column = MainRules::SortKey::Column;
  headings->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(headings->currentSection(), ModelsTableModel::requests) << "the sorted column first";
  // One key press with the column that must be ringed after it. An empty first key means the press
  // moves the ring alone and the sort stays as the previous step left it.
  struct Step {
    int key;
    int ringed;
    std::optional<MainRules::SortKey> first;  // the first sort key after the step
  };
  // Starting from requests, the path covers three rules. Left and Right skip columns without a
  // sort and stop at the ends, as the repeated Left on name and the Right on spent show. Space,
  // Return and Enter all sort. A first press starts quality and spent at false but name at true,
  // and a second press on the same column flips the flag.
  const Step steps[] = {
      {Qt::Key_Left, ModelsTableModel::quality, std::nullopt},
      {Qt::Key_Space, ModelsTableModel::quality, MainRules::SortKey{Column::quality, false}},
      {Qt::Key_Space, ModelsTableModel::quality, MainRules::SortKey{Column::quality, true}},
      {Qt::Key_Left, ModelsTableModel::name, std::nullopt},
      {Qt::Key_Left, ModelsTableModel::name, std::nullopt},
      {Qt::Key_Return, ModelsTableModel::name, MainRules::SortKey{Column::name, true}},
      {Qt::Key_End, ModelsTableModel::spent, std::nullopt},
      {Qt::Key_Right, ModelsTableModel::spent, std::nullopt},
      {Qt::Key_Enter, ModelsTableModel::spent, MainRules::SortKey{Column::spent, false}},
      {Qt::Key_Home, ModelsTableModel::name, std::nullopt},
  };
  MainRules::SortKey first = page->sortKeys().front();
  for (const Step& step : steps) {
    SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
    qvn::test::typeKey(window_.get(), step.key);
    EXPECT_TRUE(headings->hasFocus());
    EXPECT_EQ(headings->currentSection(), step.ringed);
    // Carries the last expected sort forward, so steps that merely move the ring are checked
    // against it too.
    if (step.first) first = *step.first;
    EXPECT_EQ(page->sortKeys().front(), first);
  }
  // The sort shows in the heading's indicator.
  EXPECT_EQ(headings->sortIndicatorSection(), ModelsTableModel::spent);
  // Tab leaves the headings for the next stop.
  qvn::test::typeKey(window_.get(), Qt::Key_Tab);
  EXPECT_FALSE(headings->hasFocus())
      << qvn::test::describe(QApplication::focusWidget()).toStdString();
}

TEST_F(PagesTest, ModelCells) {
  // The first model fills the fields with values that need formatting: 8192 becomes "8k", 0.874
  // becomes "87" and 0.975 rounds up to "98%". The second has just an id and a name, so its other
  // cells must show a dash rather than a zero.
  json catalogue = json::array({{{"id", "m1"},
                                 {"name", "Reasoner"},
                                 {"enabled", false},
                                 {"model", {{"reasoning", true}}},
                                 {"capabilities", {{"context_window", 8192}}},
                                 {"quality_prior", 0.874},
                                 {"stats", {{"success_rate", 0.975}}}},
                                {{"id", "m2"}, {"name", "Bare"}}});
  platform_.on("GET", "/api/v1/models", FakeResponse::json({{"items", catalogue}}));
  start();
  showAndLoad();
  window_->setSection(MainSection::models());
  ModelsTableModel* rows = window_->modelsView()->rows();
  ASSERT_EQ(rows->rowCount(), 2);
  const auto cell = [&](int row, int column) { return rows->index(row, column).data().toString(); };
  // Neither model has request figures, so their order in the table is not assumed and the rows are
  // found by id.
  int reasoner = rows->rows()[0].id == "m1" ? 0 : 1;
  int bare = 1 - reasoner;
  EXPECT_EQ(cell(reasoner, ModelsTableModel::context), "8k");
  EXPECT_EQ(cell(reasoner, ModelsTableModel::quality), "87");
  EXPECT_EQ(cell(reasoner, ModelsTableModel::success), "98%");
  EXPECT_EQ(cell(bare, ModelsTableModel::context), "\u2014");
  EXPECT_EQ(cell(bare, ModelsTableModel::quality), "\u2014");
  EXPECT_EQ(cell(bare, ModelsTableModel::success), "\u2014");
  EXPECT_EQ(cell(bare, ModelsTableModel::input), "\u2014");
  // The fill drawn for a missing quality is zero, even though the text beside it is a dash.
  EXPECT_DOUBLE_EQ(
      rows->index(bare, ModelsTableModel::quality).data(ModelsTableModel::FillRole).toDouble(),
      0.0);
}

// A name of thousands of characters is elided in a column no wider than the names' limit, so the
// table stays within the window; the whole name stays in the cell's tooltip.
TEST_F(PagesTest, AVeryLongModelNameIsElidedAndWholeInItsTooltip) {
  // The loop stops at the first length of 5000 or more: 6 characters plus 999 times 5 make 5001.
  std::string longName = "model-";
  while (longName.size() < 5000) longName += "long-";
  json catalogue = json::array({{{"id", "m1"}, {"name", longName}, {"model", {{"reasoning", true}}}},
                                {{"id", "m2"}, {"name", "Bare"}}});
  platform_.on("GET", "/api/v1/models", FakeResponse::json({{"items", catalogue}}));
  start();
  showAndLoad();
  window_->setSection(MainSection::models());
  ModelsView* page = window_->modelsView();
  ASSERT_EQ(page->rows()->rowCount(), 2);
  QTableView* table = page->table();
  QCoreApplication::processEvents();
  // The widths are summed over all columns because one column within its limit does not yet prove
  // that the table fits the window.
  int total = 0;
  for (int column = 0; column < ModelsTableModel::columnTotal; ++column) {
    total += table->columnWidth(column);
  }
  EXPECT_LE(table->columnWidth(ModelsTableModel::name), ModelsDelegate::nameWidthLimit);
  EXPECT_LE(total, window_->width());

  const int row = page->rows()->rows()[0].id == "m1" ? 0 : 1;
  const QModelIndex cell = page->rows()->index(row, ModelsTableModel::name);
  EXPECT_TRUE(cell.data(Qt::ToolTipRole).toString().contains(QString::fromStdString(longName)));
  // Lays out the same card directly, in 12 less than the column's width, to see the elided text
  // and the chip positions that the item model does not expose. The chip must still end within the
  // full column.
  const auto line = ModelsDelegate::nameLine(page->rows()->rows()[static_cast<std::size_t>(row)],
                                             table->columnWidth(ModelsTableModel::name) - 12);
  EXPECT_TRUE(line.name.endsWith(QChar(0x2026))) << "elided";
  // The entry sets reasoning and says nothing of enabled, and the single chip shows that a model
  // counts as enabled unless told otherwise.
  ASSERT_EQ(line.chips.size(), 1u);
  EXPECT_LE(line.chips[0].x + line.chips[0].width, table->columnWidth(ModelsTableModel::name));
}

// A long model name gives way to its chips: elided first, so "reasoning" and "off" stay whole and
// inside the cell, in that order; a name with room is shown whole.
TEST(ModelsDelegateTest, TheNameIsElidedBeforeTheChipsLeaveTheCell) {
  // The elided flag does double duty: it picks the long or the short name for the card and says
  // whether the laid-out name must differ from it.
  struct Case {
    const char* name;
    bool reasoning;
    bool enabled;
    double width;
    bool elided;
    std::vector<QString> chips;
  };
  const std::string longName = "an-extremely-long-model-name-from-a-vendor-catalogue-2025-06-01";
  // At 220 the long name must shrink to leave room for two, one or no chips. At 400 the short name
  // fits whole beside both. At 60 the chips are still both returned, in the same order, even
  // though the name has next to no room.
  const Case cases[] = {
      {"long name, both chips, narrow", true, false, 220, true, {"reasoning", "off"}},
      {"long name, reasoning only", true, true, 220, true, {"reasoning"}},
      {"long name, no chips", false, true, 220, true, {}},
      {"short name, both chips", true, false, 400, false, {"reasoning", "off"}},
      {"too narrow for any name", true, false, 60, true, {"reasoning", "off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelCard card;
    card.name = c.elided ? longName : "gpt-4o";
    card.reasoning = c.reasoning;
    card.enabled = c.enabled;
    const ModelsDelegate::NameLine line = ModelsDelegate::nameLine(card, c.width);
    std::vector<QString> texts;
    for (const auto& chip : line.chips) texts.push_back(chip.text);
    EXPECT_EQ(texts, c.chips);
    if (c.elided) {
      // Asks for a different text rather than a trailing ellipsis, so a name cut away completely
      // passes as well.
      EXPECT_NE(line.name, QString::fromStdString(card.name));
    } else {
      EXPECT_EQ(line.name, QString::fromStdString(card.name));
    }
    // Measured in the body font from the left edge at zero, which gives the point the first chip
    // may not start before. In the loop x then moves to the end of each chip, so overlaps between
    // chips are caught too.
    const double nameEnd = QFontMetricsF(Typography::body()).horizontalAdvance(line.name);
    double x = nameEnd;
    for (const auto& chip : line.chips) {
      EXPECT_GE(chip.x, x);  // after the name and the chip before it, not over them
      x = chip.x + chip.width;
    }
    // Whole chips inside the cell wherever there is room for them at all.
    if (c.width >= 100) {
      EXPECT_LE(x, c.width);
      EXPECT_LE(nameEnd, c.width);
    }
  }
}

// The Usage page is taller than a short window: its area is a Tab stop that shows its focus, and
// the page keys take it down to its foot, below the last control.
TEST_F(PagesTest, TheUsagePageScrollsByKeyboard) {
  start();
  showAndLoad();
  window_->setSection(MainSection::usage());
  settleBackground();
  // As on a small screen, or with the desktop's larger fonts: shorter than the page.
  window_->setMinimumSize(0, 0);
  // Qt holds a resize to the widget's minimum size, so without clearing that minimum first the
  // window could stay too tall for the page to need scrolling.
  window_->resize(MainRules::minimumWidth, 360);
  settleBackground();
  WidgetKit::settleLayouts();
  drainEvents();
  UsageView* page = window_->usageView();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->shownState(), "report");
  auto* area = page->findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  QScrollBar* bar = area->verticalScrollBar();
  // A precondition for the rest: with nothing to scroll, the bar would already be at its maximum
  // and the key presses would prove nothing.
  ASSERT_GT(bar->maximum(), 0) << "the page is taller than the window: " << area->widget()->height()
                               << " in " << area->viewport()->height() << ", " << area->isVisible();
  qvn::test::activate(window_.get());
  // Starts the focus outside the page, so that the scroll area has to be reached by Tab and its
  // focus mark has an unfocused state to differ from.
  window_->sidebar()->list()->setFocus(Qt::TabFocusReason);
  const std::vector<QWidget*> stops = qvn::test::tabStops(window_.get());
  ASSERT_NE(std::find(stops.begin(), stops.end(), area), stops.end()) << "Tab reaches the page";
  EXPECT_TRUE(qvn::test::focusShows(area));
  area->setFocus(Qt::TabFocusReason);
  // The limit of 40 presses ends the loop when the keys have no effect, so that case fails at the
  // check below instead of hanging.
  for (int i = 0; i < 40 && bar->value() < bar->maximum(); ++i) {
    qvn::test::typeKey(window_.get(), Qt::Key_PageDown);
  }
  EXPECT_EQ(bar->value(), bar->maximum()) << "the foot of the page is reached";
  // One step back up proves that the arrow keys scroll as well, and that reaching the foot did not
  // hand the focus to another widget.
  qvn::test::typeKey(window_.get(), Qt::Key_Up);
  EXPECT_LT(bar->value(), bar->maximum());
  EXPECT_TRUE(area->hasFocus());
}

TEST_F(PagesTest, UsagePageFiguresChartAndSlices) {
  // The requests tile takes the report's total of 1234, not the 40 found by adding up the days.
  // Tokens are summed to 2000 and costs to 0.75. The latency of 200 fits the plain mean over three
  // days, (200 + 0 + 400) / 3; weighting by requests would give 350. One app and an explicitly
  // empty list of targets exercise both forms of the slice lists.
  json report = {{"total", 1234},
                 {"today", 5},
                 {"daily",
                  {{{"day", "2025-06-01"},
                    {"requests", 10},
                    {"tokens", 500},
                    {"cost_usd", 0.5},
                    {"mean_latency_ms", 200}},
                   {{"day", "2025-06-02"},
                    {"requests", 0},
                    {"tokens", 0},
                    {"cost_usd", 0},
                    {"mean_latency_ms", 0}},
                   {{"day", "2025-06-03"},
                    {"requests", 30},
                    {"tokens", 1500},
                    {"cost_usd", 0.25},
                    {"mean_latency_ms", 400}}}},
                 {"by_app", {{{"app", "desktop-mac"}, {"requests", 3}, {"cost_usd", 0.1}}}},
                 {"by_target", json::array()}};
  platform_.on("GET", "/api/v1/usage", FakeResponse::json(report));
  start();
  showAndLoad();
  window_->setSection(MainSection::usage());
  UsageView* page = window_->usageView();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->shownState(), "report");
  EXPECT_EQ(tileTexts(page->tiles()),
            (std::vector<QString>{QString::fromStdString(Format::count(1234)) + " | requests",
                                  QString::fromStdString(Format::count(2000)) + " | tokens",
                                  "$0.750 | spent", "200 ms | mean latency"}));
  // True selects the list by app and false the list by target. The raw name "desktop-mac" is
  // replaced with a label for the reader, and the empty list shows a sentence in place of rows.
  EXPECT_EQ(page->sliceLabels(true), QStringList{"This app"});
  EXPECT_EQ(page->sliceLabels(false), QStringList{"Nothing in this window."});
  // The empty list is only as wide as its text, centred in its half; the other fills its half.
  for (int i = 0; i < 3; ++i) drainEvents();
  QWidget* listed = page->sliceGroup(true);
  QWidget* empty = page->sliceGroup(false);
  EXPECT_LT(empty->width(), listed->width() / 2);
  const int emptyCentre = empty->geometry().center().x();
  // The halves are equally wide with a gap of 12, so the second centre lies one width plus the gap
  // to the right of the first. With a half of 400 starting at 0, the centre is 199 and the other
  // 199 + 400 + 12 = 611. Both geometries must be in the same parent's coordinates for this to
  // hold.
  const int halfCentre = listed->geometry().center().x() + listed->width() + 12;
  EXPECT_NEAR(emptyCentre, halfCentre, 8);
  // Three bars for three days: the day without requests keeps its place in the chart.
  EXPECT_EQ(page->chart()->geometryNow().bars.size(), 3u);
  EXPECT_TRUE(page->chart()->flat());  // offscreen draws flat
  // The chart itself is 180 high; its 14-point margin lies around it.
  EXPECT_EQ(page->chart()->height(), 180);
  // Every divider of a list, the last one on the card's lower edge included, stays inside the
  // card's rounded corners.
  auto* card = listed->findChild<GlassSurface*>();
  ASSERT_NE(card, nullptr);
  QPainterPath rounded;
  // The same outline as the card's, with corners of radius 14, against which the ends of the
  // dividers are tested.
  rounded.addRoundedRect(QRectF(card->rect()), 14, 14);
  int dividers = 0;
  for (const QFrame* divider : listed->findChildren<QFrame*>()) {
    // QLabel and other widgets derive from QFrame and are found by the same search, so the frame
    // shape is what singles out the dividers.
    if (divider->frameShape() != QFrame::HLine) continue;
    ++dividers;
    // The divider may be nested in other widgets, so its origin is mapped into the card's
    // coordinates, in which the outline is drawn.
    const QRect at(divider->mapTo(card, QPoint(0, 0)), divider->size());
    // Half a pixel is added to test the centres of the outermost pixels; QRect's right and bottom
    // already name the last pixel inside, not the edge after it.
    for (const QPointF end : {QPointF(at.left() + 0.5, at.bottom() + 0.5),
                              QPointF(at.right() + 0.5, at.bottom() + 0.5)}) {
      EXPECT_TRUE(rounded.contains(end)) << "divider end at " << end.x() << "," << end.y()
                                         << " of a card " << card->width() << "x" << card->height();
    }
  }
  // Also guards the loop above, which would pass without checking anything if no divider were
  // found.
  EXPECT_EQ(dividers, 1) << "one under each row";
}

TEST_F(PagesTest, OneUsageRequestPerPickerChange) {
  start();
  showAndLoad();
  window_->setSection(MainSection::usage());
  UsageView* page = window_->usageView();
  EXPECT_TRUE(page->segment(30)->isChecked());
  // The first load has already asked for 30 days, so the later count is compared with this one and
  // not with zero.
  const auto monthBefore = usageRequests("30");
  page->segment(30)->click();  // already chosen
  page->segment(7)->click();
  // Each change is waited for before the next click, so neither answer is overtaken and the counts
  // at the end belong to one click apiece.
  ASSERT_TRUE(waitUntil([&] { return model_->usage() && model_->usage()->days == 7; }));
  page->segment(30)->click();
  ASSERT_TRUE(waitUntil([&] { return model_->usage() && model_->usage()->days == 30; }));
  settleBackground();
  EXPECT_EQ(usageRequests("7"), 1u);
  // Just one more than before: the click on the segment already chosen sent nothing, and the
  // return from 7 to 30 sent a single request.
  EXPECT_EQ(usageRequests("30"), monthBefore + 1);
  EXPECT_TRUE(page->segment(30)->isChecked());
}

TEST_F(PagesTest, APickerChangeWhoseAnswerIsOvertakenKeepsTheNewerReportAndItsDays) {
  start();
  showAndLoad();
  // The answer's total repeats the days asked for, so the report that ends up in the model shows
  // which request it came from. The 7-day answer is held back 400 ms and the 30-day one is not,
  // which makes them arrive in the opposite order to the clicks.
  platform_.on("GET", "/api/v1/usage", [](const RecordedRequest& request) {
    const long days = std::stol(request.queryParam("days").value_or("30"));
    return FakeResponse::json({{"total", days}, {"daily", json::array()}})
        .after(days == 7 ? 400ms : 0ms);
  });
  window_->setSection(MainSection::usage());
  UsageView* page = window_->usageView();
  // Both clicks come without a wait between them, so the second request is made while the first is
  // still unanswered.
  page->segment(7)->click();
  page->segment(30)->click();
  // Makes sure that the slow request really reached the server; settling then gives its late
  // answer the chance to do harm before the report is checked.
  ASSERT_TRUE(waitUntil([&] { return usageRequests("7") == 1; }));
  settleBackground();
  ASSERT_TRUE(model_->usage().has_value());
  EXPECT_EQ(model_->usage()->days, 30);
  EXPECT_EQ(model_->usage()->total, 30);
  EXPECT_TRUE(page->segment(30)->isChecked());
}

TEST_F(PagesTest, ThePickerShowsTheDaysOfTheReportOnScreen) {
  start();
  showAndLoad();
  window_->setSection(MainSection::usage());
  UsageView* page = window_->usageView();
  page->segment(7)->click();
  ASSERT_TRUE(waitUntil([&] { return model_->usage() && model_->usage()->days == 7; }));
  // A refresh of all the workspace data brings the 30-day report back.
  model_->refreshAll();
  // Nobody clicks the 30-day segment here. The picker must follow the report that arrived, or it
  // would label 30-day figures as seven days.
  ASSERT_TRUE(waitUntil([&] { return model_->usage() && model_->usage()->days == 30; }));
  settleBackground();
  EXPECT_TRUE(page->segment(30)->isChecked());
  EXPECT_FALSE(page->segment(7)->isChecked());
}

TEST_F(PagesTest, AFailedUsageLoadShowsTryAgainInsteadOfLoadingForever) {
  start();
  showAndLoad();
  window_->setSection(MainSection::usage());
  UsageView* page = window_->usageView();
  for (const int status : {503, 404}) {
    SCOPED_TRACE(status);
    platform_.on("GET", "/api/v1/usage", FakeResponse::json({{"detail", "no"}}, status));
    // Picks the segment not chosen at present, because a click on the chosen one sends no request.
    // The first round goes from 30 to 7 and the second from 7 back to 30.
    page->segment(page->days() == 30 ? 7 : 30)->click();
    ASSERT_TRUE(waitUntil([&] { return page->shownState() == "failed"; }));
    // The earlier report is dropped on failure, so figures for the old window cannot stand under
    // the newly chosen one.
    EXPECT_FALSE(model_->usage().has_value());
    ASSERT_NE(page->errorBanner(), nullptr);
    ASSERT_NE(page->retryButton(), nullptr);
    EXPECT_EQ(page->retryButton()->text(), "Try again");

    // The working answer is scripted before the retry, and the next round replaces it with its own
    // failure again.
    platform_.on("GET", "/api/v1/usage",
                 FakeResponse::json({{"total", 9}, {"daily", json::array()}}));
    page->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return page->shownState() == "report"; }));
    settleBackground();
  }
}

// The first refresh fails before any report arrives: the page shows the refresh's failure, not
// "Loading usage…" for ever, and "Try again" loads the page's own window.
TEST_F(PagesTest, AFailedFirstRefreshShowsTryAgainOnTheUsagePage) {
  platform_.on("GET", "/api/v1/usage", FakeResponse::json({{"detail", "no"}}, 503));
  start();
  // The page is opened before the window is shown, so it has neither a report nor a failed load
  // yet and must say that it is loading.
  window_->setSection(MainSection::usage());
  UsageView* page = window_->usageView();
  EXPECT_EQ(page->shownState(), "loading");
  // A problem with this computer's own files is no failed load: the page still waits. (A folder
  // standing where the history file goes makes its write fail.)
  std::filesystem::create_directories(folder_ / "support" / "threads.json" / "occupied");
  // The inner folder keeps the one in the file's place from being empty, so it cannot simply be
  // removed to make room. finishSaving then completes the write, so that its error is already in
  // the model when it is checked.
  model_->clearHistory();
  model_->finishSaving();
  ASSERT_TRUE(model_->loadError().has_value());
  EXPECT_EQ(page->shownState(), "loading");

  window_->show();
  // Waits for the model's error to stop being the local one, which is the point where the
  // refresh's own failure can decide what the page shows.
  ASSERT_TRUE(waitUntil([&] { return !model_->loadErrorIsLocal(); }));
  settleBackground();
  EXPECT_FALSE(model_->usage().has_value());
  EXPECT_EQ(page->shownState(), "failed");
  ASSERT_NE(page->errorBanner(), nullptr);
  EXPECT_TRUE(page->errorBanner()->isVisibleTo(window_.get()));
  ASSERT_NE(page->retryButton(), nullptr);
  EXPECT_EQ(page->retryButton()->text(), "Try again");

  platform_.on("GET", "/api/v1/usage",
               FakeResponse::json({{"total", 9}, {"daily", json::array()}}));
  // The failed refresh has already asked for 30 days, so the retry is measured as a difference
  // from here.
  const std::size_t before = usageRequests("30");
  page->retryButton()->click();
  // Checked without a wait: the click itself must take the failure off the page and show that a
  // new load is under way.
  EXPECT_EQ(page->shownState(), "loading");
  ASSERT_TRUE(waitUntil([&] { return page->shownState() == "report"; }));
  EXPECT_EQ(usageRequests("30"), before + 1);
  settleBackground();
}

TEST_F(PagesTest, UsageSignedOutAndLoading) {
  start(false);
  window_->setSection(MainSection::usage());
  // The page is fetched from the window for each check rather than kept in a pointer, because
  // leaving the section and returning makes a new one.
  EXPECT_EQ(window_->usageView()->shownState(), "signedOut");
  ASSERT_FALSE(model_->useAuth(sampleAuth()).has_value());
  EXPECT_EQ(window_->usageView()->shownState(), "loading");
  ASSERT_TRUE(waitUntil([&] { return window_->usageView()->shownState() == "report"; }));
  settleBackground();
  // A page made anew starts at 30 days.
  window_->setSection(MainSection::models());
  window_->setSection(MainSection::usage());
  EXPECT_EQ(window_->usageView()->days(), 30);
}

}  // namespace
}  // namespace qvn::app::test
