/*
 * Checks what the assistant badge shows and which actions it triggers. The view pulls a BadgeState
 * through a callback, so the tests change that state, call refresh and then look up the built
 * widgets by object name. Clicks and keys end as strings in the list kept by RecordingActions,
 * which changes no state by itself, so a card stays open after its buttons are pressed unless a
 * test feeds the call back. The window tests go through BadgeController instead, which makes the
 * window on demand and decides when it shows, moves, hides and holds the keyboard.
 */
#include "app/assistant/BadgeController.h"
#include "app/assistant/BadgeMenu.h"
#include "app/assistant/BadgeParts.h"
#include "app/assistant/BadgeView.h"
#include "app/assistant/BadgeWindow.h"
#include "app/assistant/RecordingBadgeActions.h"
#include "app/look/BrandMark.h"
#include "app/look/Rendering.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include "app/look/WidgetKit.h"
#include "desktop/fake/FakeKeyGrabber.h"
#include "support/CutOff.h"
#include "support/FocusWalk.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qvn::app {
namespace {

using desktop::EditOutcome;
using Status = Assistant::Status;

using test::RecordingActions;

// Builds a finding with a text range of its own. A replacement of nullopt makes it plain advice
// with nothing to apply, while an empty string is still a fix: it deletes the original.
WritingFinding finding(std::string original, std::optional<std::string> replacement,
                       std::vector<std::string> choices = {}, std::string message = "Message",
                       WritingFinding::Kind kind = WritingFinding::Kind::spelling) {
  // Counts across the whole test program, so two findings with the same words still differ in
  // position. The first starts at 0, the second at 100; ranges stay apart while an original is at
  // most 100 bytes long.
  static std::int64_t next = 0;
  const std::int64_t start = next++ * 100;
  // The original is passed as a copy and not moved: its size is read in the same call, and C++
  // does not fix the order in which arguments are evaluated.
  return WritingFinding("rule", kind, start, start + static_cast<std::int64_t>(original.size()),
                        original, std::move(replacement), std::move(choices), std::move(message));
}

// With the default action, None, the row gets no action button, only its dismiss button.
Insight insight(Insight::Kind kind, std::string title, Insight::Action action = Insight::None{},
                std::string detail = "Detail") {
  Insight made;
  made.kind = kind;
  made.title = std::move(title);
  made.detail = std::move(detail);
  made.action = std::move(action);
  return made;
}

// Holds one view over a state the test can rewrite. The view is declared last and so destroyed
// first, which keeps the state its callback reads alive for as long as the view is.
class BadgeViewTest : public ::testing::Test {
 protected:
  BadgeViewTest() {
    // The callback returns the fixture's current state at each call, so assigning to state is
    // enough to change what the next refresh sees.
    view = std::make_unique<BadgeView>([this] { return state; }, actions);
  }

  // The state has to be stored before the refresh, because the view reads it from there. Handling
  // the pending events afterwards lets queued layout work finish before a test looks at sizes.
  void show(BadgeState next) {
    state = std::move(next);
    view->refresh();
    QApplication::processEvents();
  }

  // The card open over these items, in Mail.
  void openCard(std::vector<Insight> insights, std::vector<WritingFinding> findings,
                bool canUndo = false) {
    // Starts from a fresh state, so nothing of an earlier card, such as a failed fix or an undo,
    // carries over into this one.
    BadgeState next;
    next.status = Status::issues();
    next.insights = std::move(insights);
    next.findings = std::move(findings);
    // Asks for the card; without it the same items would show as a pill with a count.
    next.expanded = true;
    next.canUndo = canUndo;
    next.appName = QStringLiteral("Mail");
    show(std::move(next));
  }

  // Searches all levels below the shown pill or card and gives nullptr when no widget has both
  // that name and that type, which is how the tests check that something is absent. The shown
  // widget itself is not searched. A changed state rebuilds the content, so a pointer from here
  // has to be fetched again after show().
  template <typename T = QWidget>
  T* part(const QString& name) const {
    return view->shown()->findChild<T*>(name);
  }
  // Lists the rows from top to bottom, the divider included, by walking the direct children of the
  // list's column. It needs the open card, since the pill has no such column.
  std::vector<QWidget*> rows() const {
    std::vector<QWidget*> found;
    auto* column = part<QWidget>(QStringLiteral("rows"));
    for (QObject* child : column->children()) {
      // The children of a widget also include plain objects such as its layout; the cast gives
      // nullptr for those and they are left out.
      auto* widget = qobject_cast<QWidget*>(child);
      if (widget != nullptr) found.push_back(widget);
    }
    return found;
  }
  // Reads the symbol's name from a dynamic property, so a test can compare names instead of
  // pixels. A widget without the property gives an empty string.
  static QString symbolOf(const QWidget* widget) {
    return widget->property("qvnSymbol").toString();
  }
  // The color is likewise compared by its name, so the test does not depend on the actual shade in
  // a theme.
  static QString colorOf(const QWidget* widget) {
    return widget->property("qvnBadgeColor").toString();
  }

  std::shared_ptr<RecordingActions> actions = std::make_shared<RecordingActions>();
  BadgeState state;
  std::unique_ptr<BadgeView> view;
};

// Runs one table through the pill. An empty string in the last columns means that the label is
// missing, and the undo button is expected only when undo is possible and the status is an applied
// one.
TEST_F(BadgeViewTest, ThePillShowsEachStatus) {
  struct Case {
    std::string name;
    Status status;
    int items;
    bool canUndo;
    QString lead;  // a symbol, "progress" or "dot"
    QString color;
    QString outcome;
    QString count;
  };
  // The applied cases show how the outcome text is chosen: a failed write says so, three fixes
  // made on autopilot read "3 fixed", and a paste asked for by hand reads "Pasted" without its
  // count of 2.
  const std::vector<Case> cases = {
      {"checking", Status::checking(), 0, false, "progress", "", "", ""},
      {"clean", Status::clean(300), 0, false, "checkmark", "green", "", ""},
      {"failed", Status::applied(EditOutcome::failed, 0, false), 0, true,
       "exclamationmark.triangle", "red", "Could not write", ""},
      {"autopilot", Status::applied(EditOutcome::pasted, 3, true), 0, false, "checkmark", "green",
       "3 fixed", ""},
      {"pasted", Status::applied(EditOutcome::pasted, 2, false), 0, true, "checkmark", "green",
       "Pasted", ""},
      {"issues", Status::issues(), 12, false, "dot", "red", "", "12"},
      {"idle", Status::idle(), 0, false, "dot", "secondary", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BadgeState next;
    next.status = c.status;
    next.canUndo = c.canUndo;
    // The findings share their words but not their positions. Twelve of them give the count "12"
    // in the issues case.
    for (int i = 0; i < c.items; ++i) next.findings.push_back(finding("teh", "the"));
    show(next);
    ASSERT_EQ(view->shown()->objectName(), QStringLiteral("pill"));
    QWidget* lead = part(QStringLiteral("lead"));
    ASSERT_NE(lead, nullptr);
    if (c.lead == "progress") {
      // The spinner is a progress bar; Qt shows one as busy, without a percentage, when its
      // minimum and maximum are both 0.
      auto* busy = qobject_cast<QProgressBar*>(lead);
      ASSERT_NE(busy, nullptr);
      EXPECT_EQ(busy->maximum(), 0) << "indeterminate";
    } else if (c.lead == "dot") {
      EXPECT_NE(dynamic_cast<BadgeParts::Dot*>(lead), nullptr);
      EXPECT_EQ(colorOf(lead), c.color);
    } else {
      EXPECT_EQ(symbolOf(lead), c.lead);
      EXPECT_EQ(colorOf(lead), c.color);
    }
    auto* outcome = part<QLabel>(QStringLiteral("outcome"));
    // A missing label counts as empty text, so one comparison covers both the wording and the
    // absence.
    EXPECT_EQ(outcome ? outcome->text() : QString(), c.outcome);
    auto* count = part<QLabel>(QStringLiteral("count"));
    EXPECT_EQ(count ? count->text() : QString(), c.count);
    const bool undoShown = part(QStringLiteral("undo")) != nullptr;
    EXPECT_EQ(undoShown, c.canUndo && c.status.kind == Status::Kind::applied);
  }
}

// A click on the pill asks for the card only when there is something to list. The tooltip carries
// the headline if the state has one, and says where the check ran for a clean text without one.
TEST_F(BadgeViewTest, PillClicksOpenOnlyWithItemsAndUndoUndoes) {
  BadgeState quiet;
  quiet.status = Status::clean(10);
  show(quiet);
  auto* pill = qobject_cast<QAbstractButton*>(view->shown());
  ASSERT_NE(pill, nullptr);
  EXPECT_EQ(pill->toolTip(), QStringLiteral("Checked on this computer"));
  pill->click();
  EXPECT_TRUE(actions->calls.empty());

  BadgeState busy;
  busy.status = Status::issues();
  busy.findings = {finding("teh", "the")};
  busy.headline = QStringLiteral("1 spelling fix");
  show(busy);
  // The new state rebuilt the pill, so the earlier pointer must not be used any more.
  pill = qobject_cast<QAbstractButton*>(view->shown());
  EXPECT_EQ(pill->toolTip(), QStringLiteral("1 spelling fix"));
  pill->click();
  EXPECT_EQ(actions->calls, std::vector<std::string>{"expand"});

  BadgeState written;
  written.status = Status::applied(EditOutcome::written, 1, false);
  written.canUndo = true;
  show(written);
  // Drops the "expand" from before, so that the comparison below sees the undo click alone.
  actions->calls.clear();
  part<QPushButton>(QStringLiteral("undo"))->click();
  EXPECT_EQ(actions->calls, std::vector<std::string>{"undo"});
}

// The reported size is what the window is placed by, so it has to include the margin that
// surrounds the pill.
TEST_F(BadgeViewTest, ThePillReportsItsHeightWithTheOuterMargin) {
  std::vector<BadgePlacement::Size> reported;
  // Connected before the first show, because sizes reported earlier would be missed.
  QObject::connect(view.get(), &BadgeView::measured,
                   [&reported](BadgePlacement::Size size) { reported.push_back(size); });
  BadgeState next;
  next.status = Status::issues();
  next.findings = {finding("teh", "the"), finding("adn", "and")};
  show(next);
  ASSERT_FALSE(reported.empty());
  // 28 for the pill and 6 of margin above and below make 40. The last report counts, as a rebuild
  // may send more than one.
  EXPECT_EQ(reported.back().height, 40);
  // The margins alone take 12 of the width, so the content has to be wider than 20.
  EXPECT_GT(reported.back().width, 12 + 20);
}

TEST_F(BadgeViewTest, EnteringABadgeWithItemsOpensTheCardAndLeavingKeepsIt) {
  BadgeState empty;
  show(empty);
  // Sent to the view directly, so the test does not depend on where the real pointer is.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(view.get(), &enter);
  EXPECT_TRUE(view->hovering());
  EXPECT_TRUE(actions->calls.empty()) << "nothing to show: nothing opens";

  BadgeState busy;
  busy.status = Status::issues();
  busy.insights = {insight(Insight::Kind::tone, "Sounds curt")};
  show(busy);
  // The pointer has not left since the first enter, so the view is already hovering here; having
  // items is what makes the difference, and it leads to exactly one "expand".
  QApplication::sendEvent(view.get(), &enter);
  EXPECT_EQ(actions->calls, std::vector<std::string>{"expand"});
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(view.get(), &leave);
  EXPECT_FALSE(view->hovering());
  // The list is unchanged: leaving asks for no collapse, so the card stays open when the pointer
  // slips off it.
  EXPECT_EQ(actions->calls, std::vector<std::string>{"expand"});
}

// Being expanded is not enough for a card: with no items it also needs an undo to offer. The card
// then has an empty list, says "All fixed" and still offers to improve the text.
TEST_F(BadgeViewTest, ExpandedWithNothingToListKeepsThePillUnlessUndoIsPossible) {
  BadgeState next;
  next.status = Status::applied(EditOutcome::written, 2, false);
  next.expanded = true;
  show(next);
  EXPECT_EQ(view->shown()->objectName(), QStringLiteral("pill"));
  next.canUndo = true;
  show(next);
  ASSERT_EQ(view->shown()->objectName(), QStringLiteral("card"));
  EXPECT_EQ(part<QLabel>(QStringLiteral("count"))->text(), QStringLiteral("All fixed"));
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(part(QStringLiteral("fixAll")), nullptr);
  EXPECT_NE(part(QStringLiteral("improve")), nullptr);
  EXPECT_NE(part(QStringLiteral("undo")), nullptr);
  // 360 for the card and 6 of margin on each side give 372.
  EXPECT_EQ(view->measure().width, 360 + 12);
}

// Follows one card through a failed fix, a failed undo and a new check. The failure line and the
// header take their words from the status, the failed fix and the findings that are left.
TEST_F(BadgeViewTest, TheOpenCardSaysWhichWriteFailedAndWhy) {
  const WritingFinding recieve = finding("recieve", "receive");
  const WritingFinding teh = finding("teh", "the");
  openCard({}, {recieve, teh});
  EXPECT_EQ(part(QStringLiteral("failure")), nullptr) << "nothing failed yet";

  // Copies the open card's state, so the findings, the app name and the expanded flag stay and
  // only the failure is new.
  BadgeState failed = state;
  failed.status = Status::applied(EditOutcome::failed, 0, false, desktop::WriteFailure::keptTyping);
  // Names the fix that did not land. With it the line reads "Could not fix ..."; once it is reset
  // below, the same failed status reads "Could not undo".
  failed.failedFix = recieve;
  show(failed);
  ASSERT_EQ(view->shown()->objectName(), QStringLiteral("card")) << "the card stays open";
  auto* text = part<QLabel>(QStringLiteral("failureText"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("Could not fix recieve \u2192 receive: you kept typing"));
  // The line quotes words from another application, so they must not be read as markup.
  EXPECT_EQ(text->textFormat(), Qt::PlainText);
  // A failed fix leaves its finding in the list, so both still count.
  EXPECT_EQ(part<QLabel>(QStringLiteral("count"))->text(), QStringLiteral("2 suggestions"));
  EXPECT_EQ(part(QStringLiteral("undo")), nullptr) << "nothing landed: nothing to undo";

  // Every finding gone after a failure: the header never claims the field is fixed.
  BadgeState empty = failed;
  empty.findings.clear();
  empty.failedFix.reset();
  empty.status.failure = desktop::WriteFailure::editedSince;
  // Keeps the card open although its list is empty now; without a possible undo the view would
  // fall back to the pill.
  empty.canUndo = true;
  show(empty);
  EXPECT_EQ(part<QLabel>(QStringLiteral("count"))->text(), QStringLiteral("Could not undo"));
  EXPECT_EQ(part<QLabel>(QStringLiteral("failureText"))->text(),
            QStringLiteral("Could not undo: you changed it since"));

  // The next check's findings replace the line.
  BadgeState fresh = state;
  fresh.status = Status::issues();
  fresh.findings = {teh};
  // The state being copied had undo switched on, so it is switched off here to check that the
  // button goes too.
  fresh.canUndo = false;
  show(fresh);
  EXPECT_EQ(part(QStringLiteral("failure")), nullptr);
  EXPECT_EQ(part(QStringLiteral("undo")), nullptr);
}

// Assistive tools, and the focus after a rebuild, tell controls apart by name alone, so two
// buttons on a card may not share one. Both insights here have a button labelled "Ask", which
// makes the visible text insufficient.
TEST_F(BadgeViewTest, EveryControlOfACardWithSeveralFindingsHasANameOfItsOwn) {
  openCard(
      {insight(Insight::Kind::tone, "Sounds curt", Insight::Ask{"Soften it"}),
       insight(Insight::Kind::length, "Long", Insight::Ask{"Shorten it"})},
      {finding("recieve", "receive"), finding("teh", "the"), finding("adn", "and", {"and", "add"}),
       finding("A long sentence.", std::nullopt), finding("Another long one.", std::nullopt)});
  std::map<QString, int> names;
  for (QAbstractButton* button : view->shown()->findChildren<QAbstractButton*>()) {
    // Takes the name a screen reader would get: the accessible name if one is set, otherwise the
    // button's text. A name used twice ends with a count of 2 and fails below.
    ++names[button->accessibleName().isEmpty() ? button->text() : button->accessibleName()];
  }
  for (const auto& [name, count] : names) EXPECT_EQ(count, 1) << name.toStdString();
  EXPECT_EQ(names.count(QStringLiteral("Fix recieve \u2192 receive")), 1U);
  EXPECT_EQ(names.count(QStringLiteral("Fix adn \u2192 and")), 1U);
  EXPECT_EQ(names.count(QStringLiteral("More fixes for adn")), 1U);
  EXPECT_EQ(names.count(QStringLiteral("Dismiss A long sentence.")), 1U);
  EXPECT_EQ(names.count(QStringLiteral("Dismiss Sounds curt")), 1U);
}

// Fixes the order of the rows and what each footer and header button calls. Two insights and two
// findings give "4 suggestions" and five rows, because the divider is a row but not a suggestion.
TEST_F(BadgeViewTest, TheCardListsInsightsThenADividerThenFindings) {
  const Insight tone = insight(Insight::Kind::tone, "Sounds curt");
  const Insight length = insight(Insight::Kind::length, "Long");
  const WritingFinding first = finding("teh", "the");
  const WritingFinding second = finding("adn", "and");
  openCard({tone, length}, {first, second}, true);

  EXPECT_EQ(part<QLabel>(QStringLiteral("count"))->text(), QStringLiteral("4 suggestions"));
  EXPECT_EQ(part<QLabel>(QStringLiteral("app"))->text(), QStringLiteral("· Mail"));
  EXPECT_EQ(colorOf(part(QStringLiteral("tint"))), QStringLiteral("red"));
  std::vector<QString> order;
  for (QWidget* row : rows()) {
    if (row->objectName() == QStringLiteral("insight")) {
      // Rows carry the id of their item as a property, so the order can be checked against the
      // items themselves and not against their texts.
      order.push_back(row->property("qvnInsightId").toString());
    } else if (row->objectName() == QStringLiteral("finding")) {
      order.push_back(row->property("qvnFindingId").toString());
    } else {
      order.push_back(row->objectName());
    }
  }
  const std::vector<QString> expected = {
      QString::fromStdString(tone.id()), QString::fromStdString(length.id()),
      QStringLiteral("divider"), QString::fromStdString(first.id()),
      QString::fromStdString(second.id())};
  EXPECT_EQ(order, expected);

  // The recorder leaves the state alone, so the card is not rebuilt between these clicks and even
  // after "collapse" its widgets remain valid.
  part<QPushButton>(QStringLiteral("fixAll"))->click();
  part<QPushButton>(QStringLiteral("improve"))->click();
  part<QPushButton>(QStringLiteral("undo"))->click();
  part<QToolButton>(QStringLiteral("collapse"))->click();
  EXPECT_EQ(actions->calls, (std::vector<std::string>{"applyAll", "improve", "undo", "collapse"}));
  EXPECT_EQ(part(QStringLiteral("improve"))->toolTip(),
            QStringLiteral("Send the text to the router and put the answer back into the field"));
}

// The divider needs insights and findings at the same time, and the button that fixes all needs at
// least one finding with a replacement.
TEST_F(BadgeViewTest, CardFooterAndDividerFollowTheItems) {
  openCard({insight(Insight::Kind::tone, "Sounds curt")}, {});
  EXPECT_EQ(part<QLabel>(QStringLiteral("count"))->text(), QStringLiteral("1 suggestion"));
  EXPECT_EQ(part(QStringLiteral("divider")), nullptr);
  EXPECT_EQ(part(QStringLiteral("fixAll")), nullptr);
  EXPECT_EQ(part(QStringLiteral("undo")), nullptr);

  openCard({}, {finding("A long sentence.", std::nullopt)});
  EXPECT_EQ(part(QStringLiteral("fixAll")), nullptr) << "advice alone has nothing to fix";
  EXPECT_EQ(part(QStringLiteral("divider")), nullptr);
}

// All rows are built at once, also those out of sight. The list grows with its content up to a
// height of 260 and scrolls beyond that.
TEST_F(BadgeViewTest, FortyFindingsAreAllListedInAScrollingList) {
  std::vector<WritingFinding> many;
  for (int i = 0; i < 40; ++i) many.push_back(finding("word" + std::to_string(i), "w"));
  openCard({}, many);
  EXPECT_EQ(rows().size(), 40u);
  auto* list = part<QScrollArea>(QStringLiteral("list"));
  EXPECT_EQ(list->height(), 260);
  // A scroll bar has a range above 0 only if the content is taller than the visible part.
  EXPECT_GT(list->verticalScrollBar()->maximum(), 0);

  openCard({}, {finding("teh", "the")});
  EXPECT_LT(part<QScrollArea>(QStringLiteral("list"))->height(), 260)
      << "one row: the list is as tall as its row";
  EXPECT_GT(part<QScrollArea>(QStringLiteral("list"))->height(), 0);
}

// Puts a wrapping insight above forty findings, so the list is at its greatest height and the long
// text competes with it for room.
TEST_F(BadgeViewTest, NothingOnTheCardIsCutOffWhenTheListIsLong) {
  std::vector<WritingFinding> many;
  for (int i = 0; i < 40; ++i) many.push_back(finding("word" + std::to_string(i), "w"));
  openCard({insight(Insight::Kind::secret, "An API key", Insight::Redact{{PiiType::secret}},
                    "A key pasted here is a key leaked. Redact it before this goes anywhere.")},
           many);
  // This is the widget's own show, not the fixture's: the view has to be on screen and its layouts
  // settled before the measured sizes mean anything.
  view->show();
  WidgetKit::settleLayouts();
  QApplication::processEvents();
  // Compared with an empty list, so that a failure prints the texts that were cut.
  EXPECT_EQ(test::cutOffTexts(*view), std::vector<std::string>{});
}

// The first entry names the application, and it disappears together with the header's app label
// when no application is known.
TEST_F(BadgeViewTest, TheMoreMenu) {
  openCard({}, {finding("teh", "the")});
  auto* menu = part<QToolButton>(QStringLiteral("more"))->findChild<BadgeMenu*>();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(part(QStringLiteral("more"))->accessibleName(), QStringLiteral("More"));
  EXPECT_EQ(menu->titles(), (QStringList{QStringLiteral("Never check Mail"),
                                         QStringLiteral("Writing settings\u2026"),
                                         QStringLiteral("Turn the assistant off")}));
  part<QToolButton>(QStringLiteral("more"))->click();
  // The click has already returned while the menu is open, so the menu does not block in a loop of
  // its own.
  EXPECT_TRUE(menu->isVisible());
  menu->item(0)->click();
  EXPECT_FALSE(menu->isVisible());
  // An item does its work even while the menu is closed, so the menu need not be opened again for
  // each one.
  menu->item(1)->click();
  menu->item(2)->click();
  EXPECT_EQ(actions->calls, (std::vector<std::string>{"never Mail", "settings", "off"}));

  BadgeState noField = state;
  noField.appName.reset();
  show(noField);
  EXPECT_EQ(part(QStringLiteral("app")), nullptr);
  // Fetched again, since the card was rebuilt for the state without an application.
  menu = part<QToolButton>(QStringLiteral("more"))->findChild<BadgeMenu*>();
  EXPECT_EQ(menu->titles(), (QStringList{QStringLiteral("Writing settings\u2026"),
                                         QStringLiteral("Turn the assistant off")}));
}

// Each case focuses a button, opens its menu with a key, moves down and picks with Return. The
// menu starts on its first item, so one step down in the "more" menu goes from "Never check Mail"
// to the settings.
TEST_F(BadgeViewTest, TheMoreMenusOpenAndAreUsedByKeyboard) {
  openCard({}, {finding("adn", "and", {"and", "an"})});
  qvn::test::activate(view.get());
  // Needed before any key is sent: the buttons ignore keys until the badge has been given the
  // keyboard, as the end of this test shows.
  view->setKeyboard(true);
  struct Case {
    const char* button;
    int opens;
    int downs;
    std::string picked;
  };
  // The fix menu for adn holds "and", "an", a separator and the ignore item. Two steps down reach
  // the ignore item, because moving by key skips the separator.
  const std::vector<Case> cases{
      {"more", Qt::Key_Down, 1, "settings"},      {"more", Qt::Key_Space, 0, "never Mail"},
      {"more", Qt::Key_Return, 2, "off"},         {"fixMenu", Qt::Key_Enter, 1, "apply adn -> an"},
      {"fixMenu", Qt::Key_Down, 2, "ignore adn"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(std::string(each.button) + " " + std::to_string(each.opens));
    auto* button = part<QToolButton>(QString::fromLatin1(each.button));
    ASSERT_NE(button, nullptr);
    button->setFocus(Qt::TabFocusReason);
    qvn::test::typeKey(view.get(), each.opens);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "the key opens the menu";
    ASSERT_EQ(menu->activeAction(), menu->actions().front()) << "on its first item";
    EXPECT_TRUE(view->isActiveWindow()) << "the badge keeps the keyboard";
    for (int i = 0; i < each.downs; ++i) QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // Asserted first, because taking the last element of an empty list is undefined.
    ASSERT_FALSE(actions->calls.empty());
    EXPECT_EQ(actions->calls.back(), each.picked);
  }

  // Escape closes the menu alone: the focus is back on its button, nothing was picked.
  const std::size_t picked = actions->calls.size();
  auto* more = part<QToolButton>(QStringLiteral("more"));
  more->setFocus(Qt::TabFocusReason);
  qvn::test::typeKey(view.get(), Qt::Key_Down);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  QTest::keyClick(menu, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), more);
  EXPECT_EQ(actions->calls.size(), picked);
  EXPECT_TRUE(view->keyboard());

  // Without the keyboard in the badge its buttons take no keys.
  view->setKeyboard(false);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  // Sent straight to the button instead of through the focus, so the button's own refusal is what
  // gets tested.
  QApplication::sendEvent(more, &down);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// Each of the four rows stands for one kind of finding: whitespace, an empty replacement, several
// choices, and advice without a fix.
TEST_F(BadgeViewTest, FindingRowsShowTheChangeAndTheFittingControl) {
  // The visible box sign that stands in for text that could not be seen. Two spaces, one space and
  // an empty string each show as a single box.
  const QString box(QChar(0x2423));
  const WritingFinding space = finding("  ", " ", {}, "Double space");
  const WritingFinding emptied = finding("really", "", {}, "Filler");
  const WritingFinding choices = finding("teh", "the", {"the", "ten"}, "Possible typo");
  const WritingFinding advice =
      finding("This sentence goes on and on well past forty characters of text.", std::nullopt, {},
              "Long sentence", WritingFinding::Kind::style);
  openCard({}, {space, emptied, choices, advice});
  const std::vector<QWidget*> found = rows();
  // Asserted and not just expected, because the rows are indexed below.
  ASSERT_EQ(found.size(), 4u);

  auto text = [](QWidget* row, const char* name) {
    auto* shown = row->findChild<QLabel*>(QString::fromLatin1(name));
    // The marker keeps a missing label distinct from one with empty text.
    return shown ? shown->text() : QStringLiteral("<none>");
  };
  EXPECT_EQ(text(found[0], "original"), box);
  EXPECT_TRUE(found[0]->findChild<QLabel*>(QStringLiteral("original"))->font().strikeOut());
  EXPECT_EQ(text(found[0], "replacement"), box);
  EXPECT_GE(found[0]->findChild<QLabel*>(QStringLiteral("replacement"))->font().weight(),
            QFont::DemiBold);
  EXPECT_EQ(symbolOf(found[0]->findChild<QLabel*>(QStringLiteral("arrow"))),
            QStringLiteral("arrow.right"));
  EXPECT_EQ(text(found[0], "message"), QStringLiteral("Double space"));
  EXPECT_EQ(text(found[1], "replacement"), box);
  EXPECT_EQ(found[1]->accessibleName(), QStringLiteral("Filler Fix: "));

  // Advice shows the first 40 characters of the original, here up to the "f" of "forty", and
  // without a strike-through because nothing replaces it.
  EXPECT_EQ(text(found[3], "original"), QStringLiteral("This sentence goes on and on well past f"));
  EXPECT_FALSE(found[3]->findChild<QLabel*>(QStringLiteral("original"))->font().strikeOut());
  EXPECT_EQ(text(found[3], "replacement"), QStringLiteral("<none>"));
  EXPECT_EQ(found[3]->findChild<QLabel*>(QStringLiteral("arrow")), nullptr);
  EXPECT_EQ(colorOf(found[3]->findChild<QWidget*>(QStringLiteral("dot"))), QStringLiteral("blue"));

  // Controls: the plain Fix, the menu, Dismiss.
  EXPECT_EQ(found[0]->findChild<QWidget*>(QStringLiteral("fixMenu")), nullptr);
  found[0]->findChild<QPushButton*>(QStringLiteral("fix"))->click();
  auto* menu =
      found[2]->findChild<QToolButton*>(QStringLiteral("fixMenu"))->findChild<BadgeMenu*>();
  ASSERT_NE(menu, nullptr);
  // The separator appears as an empty title at position 2, which puts the ignore item at 3.
  EXPECT_EQ(menu->titles(), (QStringList{QStringLiteral("the"), QStringLiteral("ten"), QString(),
                                         QStringLiteral("Ignore \"teh\"")}));
  found[2]->findChild<QPushButton*>(QStringLiteral("fix"))->click();
  menu->item(1)->click();
  menu->item(3)->click();
  EXPECT_EQ(found[3]->findChild<QPushButton*>(QStringLiteral("fix")), nullptr);
  found[3]->findChild<QPushButton*>(QStringLiteral("dismiss"))->click();
  // The first entry has four spaces before the arrow, one after "apply", the two of the original
  // and one before the arrow, then two after it. The real spaces are applied, not the box shown in
  // the row. Likewise the long advice is ignored by its whole text, not by its first 40
  // characters.
  EXPECT_EQ(actions->calls,
            (std::vector<std::string>{"apply    ->  ", "apply teh -> the", "apply teh -> ten",
                                      "ignore teh", "ignore " + advice.original}));
}

TEST_F(BadgeViewTest, TheIgnoreItemKeepsALongOriginalWhole) {
  // Round brackets matter here: with braces the string would consist of two characters instead of
  // sixty.
  const std::string original(60, 'x');
  openCard({}, {finding(original, "y", {"y", "z"})});
  auto* menu =
      rows()[0]->findChild<QToolButton*>(QStringLiteral("fixMenu"))->findChild<BadgeMenu*>();
  EXPECT_EQ(menu->titles().last(),
            QStringLiteral("Ignore \"") + QString::fromStdString(original) + QStringLiteral("\""));
}

// Walks five insights beside a table in the same order. An empty symbol stands for the product
// mark and an empty action for a row without an action button.
TEST_F(BadgeViewTest, InsightRowsShowTheirKindAndAction) {
  const Insight secret = insight(Insight::Kind::secret, "An API key",
                                 Insight::Redact{{PiiType::secret}}, "Redact it before sending");
  const Insight privacy =
      insight(Insight::Kind::privacy, "An e-mail address", Insight::Redact{{PiiType::email}});
  const Insight intent =
      insight(Insight::Kind::intent, "An open question", Insight::Ask{"Answer it"});
  const Insight cost = insight(Insight::Kind::cost, "A long prompt", Insight::Route{});
  const Insight tone = insight(Insight::Kind::tone, "Sounds curt");
  openCard({secret, privacy, intent, cost, tone}, {});
  const std::vector<QWidget*> found = rows();
  // The table is read with the same index as the rows, so a surplus row has to stop the test here.
  ASSERT_EQ(found.size(), 5u);

  struct Expect {
    QString symbol;
    QString iconColor;
    QString action;
    QString actionColor;
  };
  const std::vector<Expect> expected = {
      {"key.fill", "red", "Redact", "purple"},
      {"eye.slash", "purple", "Redact", "purple"},
      {"questionmark.bubble", "teal", "Ask", "accent"},
      {"", "", "Route it", "accent"},
      {"waveform", "orange", "", ""},
  };
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(i);
    QWidget* icon = found[i]->findChild<QWidget*>(QStringLiteral("icon"));
    ASSERT_NE(icon, nullptr);
    if (expected[i].symbol.isEmpty()) {
      auto* mark = dynamic_cast<BrandMark*>(icon);
      ASSERT_NE(mark, nullptr) << "the cost insight shows the product mark";
      EXPECT_EQ(mark->size(), 14);
      EXPECT_FALSE(mark->mono());
    } else {
      EXPECT_EQ(symbolOf(icon), expected[i].symbol);
      EXPECT_EQ(colorOf(icon), expected[i].iconColor);
    }
    auto* action = found[i]->findChild<QPushButton*>(QStringLiteral("action"));
    if (expected[i].action.isEmpty()) {
      EXPECT_EQ(action, nullptr);
    } else {
      ASSERT_NE(action, nullptr);
      EXPECT_EQ(action->text(), expected[i].action);
      EXPECT_EQ(colorOf(action), expected[i].actionColor);
      // Clicked inside the loop, so the recorded calls follow the order of the rows; the tone
      // insight has no action and adds only its dismissal at the end.
      action->click();
    }
    // Named after its insight, so the rows' dismiss buttons are told apart.
    EXPECT_EQ(
        found[i]->findChild<QToolButton*>(QStringLiteral("dismiss"))->accessibleName(),
        QStringLiteral("Dismiss ") + found[i]->findChild<QLabel*>(QStringLiteral("title"))->text());
  }
  EXPECT_EQ(found[0]->accessibleName(), QStringLiteral("An API key. Redact it before sending"));
  found[4]->findChild<QToolButton*>(QStringLiteral("dismiss"))->click();
  EXPECT_EQ(actions->calls,
            (std::vector<std::string>{"redact secret for " + secret.id(),
                                      "redact email for " + privacy.id(), "ask Answer it", "route",
                                      "dismiss " + tone.id()}));
}

// The text is 240 characters long, far more than two lines on a card 360 wide. The title is
// limited in height while the detail takes as many lines as it needs.
TEST_F(BadgeViewTest, ALongTitleStopsAtTwoLinesAndTheDetailIsWhole) {
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "words ";
  openCard({insight(Insight::Kind::length, longText, Insight::None{}, longText)}, {});
  auto* title = rows()[0]->findChild<QLabel*>(QStringLiteral("title"));
  auto* detail = rows()[0]->findChild<QLabel*>(QStringLiteral("detail"));
  EXPECT_LE(title->height(), 2 * title->fontMetrics().lineSpacing());
  EXPECT_GT(detail->height(), 2 * detail->fontMetrics().lineSpacing());
  EXPECT_EQ(detail->text(), QString::fromStdString(longText));
}

// Titles, originals and app names can contain tags and ampersands. Labels must show them
// literally, menu titles must escape them, and the action must still receive the text unchanged.
TEST_F(BadgeViewTest, TextsFromTheOtherApplicationShowAsTheyAre) {
  const WritingFinding marked =
      finding("<b>bold</b>", "A&B", {"A&B", "<i>x</i>"}, "Use <em>this</em> & that");
  const Insight remark = insight(Insight::Kind::tone, "<h1>Loud</h1>", Insight::Ask{"Go & see"},
                                 "<a href='x'>link</a>");
  openCard({remark}, {marked});
  BadgeState named = state;
  named.appName = QStringLiteral("R&D <Tools>");
  show(named);

  for (QLabel* label : view->shown()->findChildren<QLabel*>()) {
    // Labels that hold a picture have no text to format and are passed over. For the rest plain
    // text must be set explicitly, as a Qt label by default guesses whether its text is markup.
    if (label->pixmap().isNull()) {
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
  }
  const std::vector<QWidget*> found = rows();
  EXPECT_EQ(found[0]->findChild<QLabel*>(QStringLiteral("title"))->text(),
            QStringLiteral("<h1>Loud</h1>"));
  // Row 2 is the finding, since the insight comes first and the divider takes row 1.
  EXPECT_EQ(found[2]->findChild<QLabel*>(QStringLiteral("original"))->text(),
            QStringLiteral("<b>bold</b>"));
  EXPECT_EQ(part<QLabel>(QStringLiteral("app"))->text(), QStringLiteral("· R&D <Tools>"));

  // Ampersands in titles are doubled so they show instead of marking a shortcut.
  auto* menu =
      found[2]->findChild<QToolButton*>(QStringLiteral("fixMenu"))->findChild<BadgeMenu*>();
  EXPECT_EQ(menu->item(0)->text(), QStringLiteral("A&&B"));
  EXPECT_TRUE(QKeySequence::mnemonic(menu->item(0)->text()).isEmpty());
  auto* more = part<QToolButton>(QStringLiteral("more"))->findChild<BadgeMenu*>();
  EXPECT_EQ(more->item(0)->text(), QStringLiteral("Never check R&&D <Tools>"));
  menu->item(0)->click();
  // The doubled ampersand exists only in the menu's title; what gets applied has a single one.
  EXPECT_EQ(actions->calls, std::vector<std::string>{"apply <b>bold</b> -> A&B"});
}

// A refresh with an equal state must not rebuild, or the widgets under the pointer and the focus
// would be replaced for nothing. Any pointer into the content stays valid until the state really
// changes.
TEST_F(BadgeViewTest, AnUnchangedStateKeepsTheBuiltContent) {
  openCard({}, {finding("teh", "the")});
  QWidget* before = view->shown();
  view->refresh();
  EXPECT_EQ(view->shown(), before);
  BadgeState changed = state;
  changed.canUndo = true;
  show(changed);
  EXPECT_NE(view->shown(), before);
}

// The window must float above the field without taking the focus from it, yet remain under the
// window manager's control. The controller keeps one window and shows, hides and reuses it.
TEST(BadgeWindowTest, AManagedToolWindowThatNeverTakesTheKeyboardMadeOnce) {
  BadgeController controller(nullptr);
  controller.show({200, 400, 300, 30});
  auto* window = dynamic_cast<BadgeWindow*>(controller.panel());
  ASSERT_NE(window, nullptr);
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::Tool));
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_FALSE(flags.testFlag(Qt::X11BypassWindowManagerHint));
  // The flag above refuses the focus in general; this attribute keeps the act of showing from
  // activating the window.
  EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(window->isShown());
  EXPECT_FALSE(window->isActiveWindow());
  // The idle pill measured itself: 28 points and the margin on both sides.
  EXPECT_EQ(controller.size().height, 40);
  EXPECT_EQ(window->height(), 40);

  controller.hide();
  EXPECT_FALSE(window->isVisible());
  controller.show({200, 500, 300, 30});
  // The same pointer comes back, so hiding neither destroys the window nor makes the next show
  // build another.
  EXPECT_EQ(controller.panel(), window);
  EXPECT_TRUE(window->isVisible());

  // The offscreen platform draws flat: the window is cut to the glass inside its margin.
  ASSERT_TRUE(Rendering::flat());
  // Taking 6 off each side of a window 40 high leaves the 28 of the pill itself.
  EXPECT_EQ(window->mask().boundingRect(), window->rect().adjusted(6, 6, -6, -6));
  EXPECT_FALSE(window->mask().contains(QPoint(6, 6))) << "the corner is rounded off";

  window->close();
  EXPECT_FALSE(window->isVisible()) << "closing only hides";
  EXPECT_EQ(controller.panel(), window);
}

// Changes of size, position and visibility that arrive while the pointer is inside are held back,
// so a click cannot land on something that has just moved.
TEST(BadgeWindowTest, UnderThePointerTheCardStaysWhereItIsUntilThePointerLeaves) {
  BadgeState state;
  state.status = Status::issues();
  state.expanded = true;
  state.findings = {finding("recieve", "receive"), finding("teh", "the")};
  auto actions = std::make_shared<RecordingActions>();
  BadgeView* view = nullptr;
  // Declared empty and after the state and the actions. The factory refers to it, and it is
  // destroyed first, while everything its window reads still exists.
  std::unique_ptr<BadgeController> owner;
  // The factory uses the controller that is being made here, so it may run only once the
  // assignment is done; the window is therefore built at the first show.
  owner = std::make_unique<BadgeController>(nullptr, [&] {
    view = new BadgeView([&state] { return state; }, actions);
    return std::make_unique<BadgeWindow>(view, *owner);
  });
  BadgeController& controller = *owner;
  controller.show({200, 400, 300, 30});
  auto* window = dynamic_cast<BadgeWindow*>(controller.panel());
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  const QRect card = window->geometry();
  // Makes sure that the card and not the pill is up, as the rest compares against its geometry.
  ASSERT_EQ(card.width(), 360 + 12);

  QEnterEvent enter(QPointF(30, 30), QPointF(30, 30), card.topLeft() + QPointF(30, 30));
  QApplication::sendEvent(window, &enter);
  ASSERT_TRUE(window->pointerInside());

  // The person resumes typing: the check runs, the card closes, the field moves, the badge hides.
  state.findings.clear();
  state.status = Status::checking();
  state.expanded = false;
  // The refresh would shrink the card to a pill, follow would move it up by 100 and hide would
  // remove it. None of the three may take effect yet.
  view->refresh();
  controller.follow({200, 300, 300, 30});
  controller.hide();
  QApplication::processEvents();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->geometry(), card) << "nothing under the pointer moves or shrinks";

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(window, &leave);
  QApplication::processEvents();
  EXPECT_FALSE(window->isVisible()) << "the hide happens once the pointer has left";

  // Shown again, the window takes the latest field and size.
  controller.show({200, 300, 300, 30});
  QApplication::processEvents();
  // The state is no longer expanded, so the window returns as a pill with the height that was held
  // back before.
  EXPECT_EQ(window->height(), 40);
  EXPECT_NE(window->geometry(), card);
}

// Runs the whole keyboard path: the badge key opens the card and focuses the first fix, Tab and
// Space work the controls, and Escape gives the keyboard back and makes the window refuse focus
// again.
TEST(BadgeWindowTest, TheBadgeKeyLeadsOntoTheFirstFixAndEscapeHandsTheKeyboardBack) {
  BadgeState state;
  state.status = Status::issues();
  state.findings = {finding("recieve", "receive"), finding("teh", "the")};
  auto actions = std::make_shared<RecordingActions>();
  BadgeView* view = nullptr;
  // Closes the loop that the other tests leave open: the request to expand changes the state, and
  // the refresh then builds the card. The view is captured by reference because it does not exist
  // until the factory has run.
  actions->onExpanded = [&](bool expanded) {
    state.expanded = expanded;
    view->refresh();
  };
  auto keys = std::make_unique<desktop::fake::FakeKeyGrabber>();
  // Taken before the pointer is moved into the controller. Moving it changes the owner but not the
  // object's address, so the test can still press the key.
  desktop::fake::FakeKeyGrabber& grabber = *keys;
  std::unique_ptr<BadgeController> owner;
  owner = std::make_unique<BadgeController>(
      nullptr,
      [&] {
        view = new BadgeView([&state] { return state; }, actions);
        return std::make_unique<BadgeWindow>(view, *owner);
      },
      std::move(keys));
  BadgeController& controller = *owner;
  int handedBack = 0;
  // Counts the calls, so the test can tell one hand-back from none or several.
  controller.setHandBack([&handedBack] { ++handedBack; });
  controller.show({200, 400, 300, 30});
  auto* window = dynamic_cast<BadgeWindow*>(controller.panel());
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  for (QAbstractButton* control : window->findChildren<QAbstractButton*>()) {
    EXPECT_EQ(control->focusPolicy(), Qt::NoFocus) << "never the focus while typing goes on";
  }

  grabber.press();
  QApplication::processEvents();
  ASSERT_TRUE(window->hasKeyboard());
  // Asks the native window, since its flags are what the window system acts on.
  EXPECT_FALSE(window->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  ASSERT_EQ(view->shown()->objectName(), QStringLiteral("card")) << "the card opens";
  EXPECT_EQ(window->focusWidget() ? window->focusWidget()->accessibleName() : QString(),
            QStringLiteral("Fix recieve \u2192 receive"));

  // Tab walks the card's controls; Space presses the one with the focus.
  const std::vector<QWidget*> stops = qvn::test::tabStops(window);
  std::vector<QString> names;
  for (QWidget* stop : stops) names.push_back(stop->accessibleName());
  EXPECT_NE(std::find(names.begin(), names.end(), QStringLiteral("Fix teh \u2192 the")),
            names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), QStringLiteral("Collapse")), names.end());
  window->focusWidget()->clearFocus();
  // Switching the keyboard off and on again starts the focus afresh on the first fix, so Space is
  // expected to apply "receive" whatever the walk above left focused.
  view->setKeyboard(false);
  view->setKeyboard(true);
  qvn::test::typeKey(window, Qt::Key_Space);
  EXPECT_EQ(actions->calls.back(), "apply recieve -> receive");

  // A rebuild keeps the focus on the control of the same name.
  qvn::test::typeKey(window, Qt::Key_Tab);
  const QString held = window->focusWidget()->accessibleName();
  // Any difference in the state forces a rebuild. The focused button is replaced by a new one, so
  // the focus can be carried over only by name, which is why names must be unique on a card.
  state.headline = QStringLiteral("changed");
  view->refresh();
  QApplication::processEvents();
  EXPECT_EQ(window->focusWidget() ? window->focusWidget()->accessibleName() : QString(), held);

  qvn::test::typeKey(window, Qt::Key_Escape);
  EXPECT_EQ(handedBack, 1);
  EXPECT_FALSE(window->hasKeyboard());
  EXPECT_TRUE(window->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  for (QAbstractButton* control : window->findChildren<QAbstractButton*>()) {
    // Passes over controls that are hidden inside the window. The question is relative to the
    // window, so the answer does not depend on whether the window itself is on screen.
    if (!control->isVisibleTo(window)) continue;
    EXPECT_EQ(control->focusPolicy(), Qt::NoFocus);
  }
}

}  // namespace
}  // namespace qvn::app
