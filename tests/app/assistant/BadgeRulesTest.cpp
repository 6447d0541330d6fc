/*
 * Checks the rules that turn a BadgeState into what the badge shows: colours, the short pill, the
 * expanded card and the texts of its rows and controls. Small builders make findings, insights and
 * states, and table-driven tests pass them to the BadgeRules functions, which are called without
 * any object to set up. Most rules look at the status first and at the listed items second, but
 * the card's header does the reverse, so several tests combine a status with items that would lead
 * to another answer.
 */
#include "app/assistant/BadgeRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvn::app {
namespace {

using desktop::EditOutcome;
using Status = Assistant::Status;
using Lead = BadgeRules::PillContent::Lead;

// Builds a finding that starts at 0 and covers the whole original, counted in bytes. The
// replacement decides whether it is a fix or mere advice: nullopt means advice, while an empty
// string is still a fix.
WritingFinding finding(WritingFinding::Kind kind, std::string original,
                       std::optional<std::string> replacement,
                       std::vector<std::string> choices = {}, std::string message = "Message") {
  // The original is copied, not moved, because the same call also reads its size and the order in
  // which arguments are evaluated is not fixed.
  return WritingFinding("rule", kind, 0, static_cast<std::int64_t>(original.size()), original,
                        std::move(replacement), std::move(choices), std::move(message));
}

Insight insight(Insight::Kind kind, std::string title = "Title",
                Insight::Action action = Insight::None{}) {
  Insight made;
  made.kind = kind;
  made.title = std::move(title);
  made.detail = "Detail";
  made.action = std::move(action);
  return made;
}

// Tests that need another status on top of listed items start from this state and overwrite the
// status afterwards.
BadgeState issues(std::vector<Insight> insights, std::vector<WritingFinding> findings) {
  BadgeState state;
  state.status = Status::issues();
  state.insights = std::move(insights);
  state.findings = std::move(findings);
  return state;
}

// Clean, applied, idle and checking each settle the tint by themselves. With the issues status the
// items decide, strongest first: a secret or personal data gives purple, then spelling red,
// grammar orange, and blue for whatever is left, including an empty list. The rows add one item at
// a time, so each step shows the new item overruling the earlier ones.
TEST(BadgeRules, TintFollowsTheStatusThenTheItems) {
  const auto spelling = finding(WritingFinding::Kind::spelling, "teh", "the");
  const auto grammar = finding(WritingFinding::Kind::grammar, "a apple", "an apple");
  const auto style = finding(WritingFinding::Kind::style, "very unique", std::nullopt);
  const auto tone = insight(Insight::Kind::tone);
  const auto secret = insight(Insight::Kind::secret);
  const auto privacy = insight(Insight::Kind::privacy);

  struct Case {
    std::string name;
    BadgeState state;
    BadgeColor expected;
  };
  // The tone insight stays in the list while the status says clean, so green can come from the
  // status alone.
  BadgeState cleanWithInsights = issues({tone}, {});
  cleanWithInsights.status = Status::clean(120);
  BadgeState failedWithFindings = issues({}, {spelling});
  failedWithFindings.status = Status::applied(EditOutcome::failed, 0, false);
  BadgeState pasted;
  pasted.status = Status::applied(EditOutcome::pasted, 2, false);
  BadgeState written;
  written.status = Status::applied(EditOutcome::written, 3, true);
  BadgeState idle;
  BadgeState checking;
  checking.status = Status::checking();

  const std::vector<Case> cases = {
      {"clean, even while insights are listed", cleanWithInsights, BadgeColor::green},
      {"applied and failed, even with findings left", failedWithFindings, BadgeColor::red},
      {"applied by pasting", pasted, BadgeColor::green},
      {"applied by writing", written, BadgeColor::green},
      {"idle", idle, BadgeColor::secondary},
      {"checking", checking, BadgeColor::secondary},
      {"a tone insight and style findings only", issues({tone}, {style}), BadgeColor::blue},
      {"plus a grammar finding", issues({tone}, {style, grammar}), BadgeColor::orange},
      {"plus a spelling finding", issues({tone}, {style, grammar, spelling}), BadgeColor::red},
      {"plus a secret, whatever the findings", issues({tone, secret}, {style, grammar, spelling}),
       BadgeColor::purple},
      {"personal data", issues({privacy}, {spelling}), BadgeColor::purple},
      {"issues with nothing listed", issues({}, {}), BadgeColor::blue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing the names by content makes a failure print the two colours as words.
    EXPECT_STREQ(toString(BadgeRules::tint(c.state)), toString(c.expected));
  }
}

// These are the colours of single items and differ from the tint of the whole badge: a secret is
// red here but tints the badge purple, and a tone insight is orange here while it leaves the badge
// blue. The finding colours do agree with the tint.
TEST(BadgeRules, KindColours) {
  const std::vector<std::pair<Insight::Kind, BadgeColor>> insights = {
      {Insight::Kind::secret, BadgeColor::red},  {Insight::Kind::privacy, BadgeColor::purple},
      {Insight::Kind::tone, BadgeColor::orange}, {Insight::Kind::length, BadgeColor::blue},
      {Insight::Kind::intent, BadgeColor::teal}, {Insight::Kind::cost, BadgeColor::accent},
  };
  for (const auto& [kind, expected] : insights) {
    SCOPED_TRACE(std::string(toString(kind)));
    EXPECT_STREQ(toString(BadgeRules::color(kind)), toString(expected));
  }
  EXPECT_EQ(BadgeRules::findingColor(WritingFinding::Kind::spelling), BadgeColor::red);
  EXPECT_EQ(BadgeRules::findingColor(WritingFinding::Kind::grammar), BadgeColor::orange);
  EXPECT_EQ(BadgeRules::findingColor(WritingFinding::Kind::style), BadgeColor::blue);
}

// The two palettes are given different Highlight colours and are otherwise alike, so accent has to
// resolve differently with them while red stays the same. A fixed value for accent would fail the
// first check.
TEST(BadgeRules, TheAccentIsTheDesktopsAndNotAFixedColour) {
  QPalette warm;
  warm.setColor(QPalette::Highlight, QColor(200, 90, 40));
  QPalette cool;
  cool.setColor(QPalette::Highlight, QColor(40, 90, 200));
  EXPECT_NE(resolve(BadgeColor::accent, warm), resolve(BadgeColor::accent, cool));
  EXPECT_EQ(resolve(BadgeColor::red, warm), resolve(BadgeColor::red, cool));
}

// The expected values are the leading mark, the label, the item count as text, and whether undo is
// offered. Failure is looked at before the autopilot flag, so a failed autopilot write with a
// count of 3 still reads "Could not write". After that the autopilot gives "3 fixed", a count of 0
// means "Undone", and other writes read "Pasted" or "Fixed" without a number. The last row has
// canUndo set and still offers no undo, since idle shows just the dot and the count.
TEST(BadgeRules, PillContentForEveryStatus) {
  struct Case {
    std::string name;
    Status status;
    int items;
    bool canUndo;
    BadgeRules::PillContent expected;
  };
  using PC = BadgeRules::PillContent;
  const std::vector<Case> cases = {
      {"checking", Status::checking(), 0, false, PC{Lead::progress, {}, {}, false}},
      {"clean: the mark alone", Status::clean(4812), 0, false, PC{Lead::check, {}, {}, false}},
      {"failed write", Status::applied(EditOutcome::failed, 0, false), 0, true,
       PC{Lead::warning, QStringLiteral("Could not write"), {}, true}},
      {"failed write by the autopilot", Status::applied(EditOutcome::failed, 3, true), 0, false,
       PC{Lead::warning, QStringLiteral("Could not write"), {}, false}},
      {"autopilot, pasted", Status::applied(EditOutcome::pasted, 3, true), 0, true,
       PC{Lead::check, QStringLiteral("3 fixed"), {}, true}},
      {"autopilot, written", Status::applied(EditOutcome::written, 3, true), 0, false,
       PC{Lead::check, QStringLiteral("3 fixed"), {}, false}},
      {"after an undo", Status::applied(EditOutcome::written, 0, false), 0, false,
       PC{Lead::check, QStringLiteral("Undone"), {}, false}},
      {"pasted", Status::applied(EditOutcome::pasted, 2, false), 0, true,
       PC{Lead::check, QStringLiteral("Pasted"), {}, true}},
      {"written", Status::applied(EditOutcome::written, 2, false), 0, true,
       PC{Lead::check, QStringLiteral("Fixed"), {}, true}},
      {"issues with twelve items", Status::issues(), 12, false,
       PC{Lead::dot, {}, QStringLiteral("12"), false}},
      {"idle without items: the dot alone", Status::idle(), 0, false, PC{Lead::dot, {}, {}, false}},
      {"idle with items", Status::idle(), 2, true, PC{Lead::dot, {}, QStringLiteral("2"), false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BadgeState state;
    state.status = c.status;
    state.canUndo = c.canUndo;
    for (int i = 0; i < c.items; ++i) {
      // Advice is enough here because the pill counts findings whether or not they can be fixed.
      state.findings.push_back(finding(WritingFinding::Kind::style, "x" + std::to_string(i), {}));
    }
    EXPECT_EQ(BadgeRules::pillContent(state), c.expected);
  }
}

// The help text depends on the items before the headline: without items the fixed sentence wins
// even though a headline is set, and with items but no headline the text is empty. The card needs
// expanded to be true plus something to show, which is either a listed item or an undo.
TEST(BadgeRules, PillHelpAndWhenTheCardShows) {
  BadgeState state;
  state.headline = QStringLiteral("2 spelling fixes");
  EXPECT_EQ(BadgeRules::pillHelp(state), QStringLiteral("Checked on this computer"));
  state.findings = {finding(WritingFinding::Kind::spelling, "teh", "the")};
  EXPECT_EQ(BadgeRules::pillHelp(state), QStringLiteral("2 spelling fixes"));
  state.headline.reset();
  EXPECT_EQ(BadgeRules::pillHelp(state), QString());

  // A fresh state without items, so that expanded and canUndo can be tried without the finding
  // added above.
  BadgeState empty;
  empty.expanded = true;
  EXPECT_FALSE(BadgeRules::showsCard(empty)) << "nothing to list or undo keeps the pill";
  empty.canUndo = true;
  EXPECT_TRUE(BadgeRules::showsCard(empty));
  state.expanded = false;
  EXPECT_FALSE(BadgeRules::showsCard(state));
  state.expanded = true;
  EXPECT_TRUE(BadgeRules::showsCard(state));
}

// "Fix all" needs at least one finding with a replacement, so advice alone does not bring it up
// but advice next to a fix does. The divider separates insights from findings and therefore
// appears when both lists have entries.
TEST(BadgeRules, CardTexts) {
  EXPECT_EQ(BadgeRules::countText(0), QStringLiteral("All fixed"));
  EXPECT_EQ(BadgeRules::countText(1), QStringLiteral("1 suggestion"));
  EXPECT_EQ(BadgeRules::countText(2), QStringLiteral("2 suggestions"));
  EXPECT_EQ(BadgeRules::countText(40), QStringLiteral("40 suggestions"));

  const auto advice = finding(WritingFinding::Kind::style, "A long sentence.", std::nullopt);
  const auto fix = finding(WritingFinding::Kind::spelling, "teh", "the");
  EXPECT_FALSE(BadgeRules::offersFixAll({}));
  EXPECT_FALSE(BadgeRules::offersFixAll({advice}));
  EXPECT_TRUE(BadgeRules::offersFixAll({advice, fix}));

  EXPECT_FALSE(BadgeRules::showsDivider(issues({insight(Insight::Kind::tone)}, {})));
  EXPECT_FALSE(BadgeRules::showsDivider(issues({}, {fix})));
  EXPECT_TRUE(BadgeRules::showsDivider(issues({insight(Insight::Kind::tone)}, {fix})));
}

// One failure is worded three ways. The line, also used as the pill's help, names the fix when
// failedFix is set and otherwise starts with "Could not write", or "Could not undo" for
// editedSince. The pill's label leaves out the fix and keeps the reason, and the header leaves out
// both. With WriteFailure::none the colon and the reason disappear.
TEST(BadgeRules, AFailedWriteSaysWhichOneAndWhy) {
  using desktop::WriteFailure;
  const auto fix = finding(WritingFinding::Kind::spelling, "recieve", "receive");
  struct Case {
    std::string name;
    WriteFailure failure;
    std::optional<WritingFinding> failedFix;
    QString line;
    QString pill;
    QString header;
  };
  const std::vector<Case> cases = {
      {"kept typing", WriteFailure::keptTyping, fix,
       QStringLiteral("Could not fix recieve \u2192 receive: you kept typing"),
       QStringLiteral("Could not write: you kept typing"), QStringLiteral("Could not write")},
      {"field changed", WriteFailure::fieldChanged, fix,
       QStringLiteral("Could not fix recieve \u2192 receive: the field changed"),
       QStringLiteral("Could not write: the field changed"), QStringLiteral("Could not write")},
      {"ignores edits, fix all", WriteFailure::ignoresEdits, std::nullopt,
       QStringLiteral("Could not write: this field ignores edits"),
       QStringLiteral("Could not write: this field ignores edits"),
       QStringLiteral("Could not write")},
      {"lost focus", WriteFailure::lostFocus, std::nullopt,
       QStringLiteral("Could not write: you left the field"),
       QStringLiteral("Could not write: you left the field"), QStringLiteral("Could not write")},
      {"undo after an edit", WriteFailure::editedSince, std::nullopt,
       QStringLiteral("Could not undo: you changed it since"),
       QStringLiteral("Could not write: you changed it since"), QStringLiteral("Could not undo")},
      {"no reason known", WriteFailure::none, std::nullopt, QStringLiteral("Could not write"),
       QStringLiteral("Could not write"), QStringLiteral("Could not write")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BadgeState state;
    state.status = Status::applied(EditOutcome::failed, 0, false, c.failure);
    state.failedFix = c.failedFix;
    // With nothing listed, an undo is what lets the expanded card appear, so this is the state in
    // which the header would be seen.
    state.canUndo = true;
    EXPECT_EQ(BadgeRules::failureLine(state), c.line);
    EXPECT_EQ(BadgeRules::pillContent(state).label, c.pill);
    EXPECT_EQ(BadgeRules::pillHelp(state), c.line);
    EXPECT_EQ(BadgeRules::headerText(state), c.header) << "never \"All fixed\" after a failure";
  }
  // A failedFix left in the state must not produce a line once the status reports success, so the
  // outcome has to be checked before the fix.
  BadgeState written;
  written.status = Status::applied(EditOutcome::written, 1, false);
  written.failedFix = fix;
  EXPECT_EQ(BadgeRules::failureLine(written), std::nullopt) << "only a failure is said";
  EXPECT_EQ(BadgeRules::failureLine(issues({}, {fix})), std::nullopt);
}

// An empty list alone does not earn "All fixed"; the status must be clean, or applied with a
// written or pasted outcome. Checking, idle and failed each get their own header. Listed items
// come before all of this: the last row has a failed status and still reads "1 suggestion".
TEST(BadgeRules, AllFixedOnlyWhenTheAssistantSaysTheFieldHoldsNoFinding) {
  const auto fix = finding(WritingFinding::Kind::spelling, "teh", "the");
  struct Case {
    std::string name;
    Status status;
    std::vector<WritingFinding> findings;
    QString header;
  };
  const std::vector<Case> cases = {
      {"written, nothing left",
       Status::applied(EditOutcome::written, 2, false),
       {},
       QStringLiteral("All fixed")},
      {"pasted, nothing left",
       Status::applied(EditOutcome::pasted, 1, false),
       {},
       QStringLiteral("All fixed")},
      {"clean", Status::clean(20), {}, QStringLiteral("All fixed")},
      {"failed",
       Status::applied(EditOutcome::failed, 0, false),
       {},
       QStringLiteral("Could not write")},
      {"checking the new text", Status::checking(), {}, QStringLiteral("Checking\u2026")},
      {"idle", Status::idle(), {}, QStringLiteral("No suggestions")},
      {"items listed",
       Status::applied(EditOutcome::failed, 0, false),
       {fix},
       QStringLiteral("1 suggestion")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BadgeState state;
    state.status = c.status;
    state.findings = c.findings;
    // Set for every row to show that a pending undo does not change the header.
    state.canUndo = true;
    EXPECT_EQ(BadgeRules::headerText(state), c.header);
  }
}

// Every name carries the text of its own row, so that the controls of two rows can be told apart.
// Finding texts made of blanks appear as the open box U+2423: the two blanks of the original and
// the single blank of the replacement both become one box.
TEST(BadgeRules, EachControlOfARowIsNamedAfterItsFinding) {
  const auto fix = finding(WritingFinding::Kind::spelling, "recieve", "receive");
  const auto blank = finding(WritingFinding::Kind::style, "  ", " ");
  const auto advice = finding(WritingFinding::Kind::style, "A long sentence.", std::nullopt);
  EXPECT_EQ(BadgeRules::fixName(fix), QStringLiteral("Fix recieve \u2192 receive"));
  EXPECT_EQ(BadgeRules::fixName(blank), QStringLiteral("Fix \u2423 \u2192 \u2423"));
  EXPECT_EQ(BadgeRules::moreFixesName(fix), QStringLiteral("More fixes for recieve"));
  EXPECT_EQ(BadgeRules::dismissFindingName(advice), QStringLiteral("Dismiss A long sentence."));
  // The name is built from the insight's title; the "Soften it" held by the action does not appear
  // in it.
  const Insight tone = insight(Insight::Kind::tone, "Sounds curt", Insight::Ask{"Soften it"});
  EXPECT_EQ(BadgeRules::insightActionName(tone), QStringLiteral("Ask: Sounds curt"));
  EXPECT_EQ(BadgeRules::dismissInsightName(tone), QStringLiteral("Dismiss Sounds curt"));
}

// Text that is empty or holds just spaces or tabs becomes a single open box, so there is something
// to see. Other text keeps its outer blanks and is cut after forty graphemes, not after forty
// QChars.
TEST(BadgeRules, DisplayForm) {
  const QString box(QChar(0x2423));
  const QString emoji =
      QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");  // thumbs up, skin tone
  const QString flag =
      QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");  // two regional letters
  // 38 letters, two emoji and a "z" make 41 graphemes but 38 + 4 + 4 + 1 = 47 QChars. Dropping the
  // last QChar therefore leaves exactly forty graphemes, whereas a cut at forty QChars would strip
  // the skin tone from the thumb and lose the flag.
  QString fortyOne;
  for (int i = 0; i < 38; ++i) fortyOne += QLatin1Char('a');
  fortyOne += emoji + flag + QStringLiteral("z");
  struct Case {
    std::string name;
    QString text;
    QString expected;
  };
  const std::vector<Case> cases = {
      {"two blanks", QStringLiteral("  "), box},
      {"a tab", QStringLiteral("\t"), box},
      {"empty", QString(), box},
      {"a line break is not a blank", QStringLiteral("\n"), QStringLiteral("\n")},
      {"kept untrimmed", QStringLiteral(" teh "), QStringLiteral(" teh ")},
      {"forty-one graphemes, two of them emoji: the first forty whole", fortyOne,
       fortyOne.left(fortyOne.size() - 1)},
      {"exactly forty", QString(40, QLatin1Char('b')), QString(40, QLatin1Char('b'))},
      {"forty-one letters", QString(41, QLatin1Char('c')), QString(40, QLatin1Char('c'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BadgeRules::displayForm(c.text), c.expected);
  }
  // The cut never splits an emoji: 38 letters and the toned thumb are 39 graphemes.
  QString cutInside(39, QLatin1Char('a'));
  // With 39 letters the first emoji is the fortieth grapheme and stays, and the second is dropped
  // whole. Counting QChars instead would end the text on half of a surrogate pair.
  cutInside += emoji;
  cutInside += emoji;
  EXPECT_EQ(BadgeRules::displayForm(cutInside), QString(39, QLatin1Char('a')) + emoji);
}

// A finding without a replacement gets Dismiss, even if it has choices. With a replacement, two
// choices bring the menu, while one or none leave the plain Fix. The label is the message, a blank
// and then "Fix: " with the replacement as it is: a replacement of one blank stays a blank here
// and is not turned into the open box. For advice the label stops after the first blank.
TEST(BadgeRules, FindingControlsAndLabels) {
  struct Case {
    std::string name;
    WritingFinding finding;
    BadgeRules::FindingControl control;
    QString label;
  };
  using C = BadgeRules::FindingControl;
  const std::vector<Case> cases = {
      {"two choices: the menu",
       finding(WritingFinding::Kind::spelling, "teh", "the", {"the", "ten"}, "Possible typo"),
       C::menu, QStringLiteral("Possible typo Fix: the")},
      {"one choice: the plain Fix",
       finding(WritingFinding::Kind::spelling, "teh", "the", {"the"}, "Possible typo"), C::fix,
       QStringLiteral("Possible typo Fix: the")},
      {"a replacement without choices", finding(WritingFinding::Kind::grammar, "  ", " "), C::fix,
       QStringLiteral("Message Fix:  ")},
      {"an empty replacement: the label ends after Fix:",
       finding(WritingFinding::Kind::style, "really", "", {}, "Filler"), C::fix,
       QStringLiteral("Filler Fix: ")},
      {"advice only: Dismiss, the label ends with the blank",
       finding(WritingFinding::Kind::style, "A long sentence.", std::nullopt, {}, "Long"),
       C::dismiss, QStringLiteral("Long ")},
      {"choices without a replacement are advice",
       finding(WritingFinding::Kind::style, "x", std::nullopt, {"a", "b"}, "Hm"), C::dismiss,
       QStringLiteral("Hm ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(toString(BadgeRules::findingControl(c.finding)), toString(c.control));
    EXPECT_EQ(BadgeRules::findingLabel(c.finding), c.label);
  }
  // Sixty letters exceed the forty graphemes that displayForm keeps, so a title passed through it
  // would come out shortened and fail here.
  QString longOriginal(60, QLatin1Char('w'));
  EXPECT_EQ(BadgeRules::ignoreTitle(
                finding(WritingFinding::Kind::spelling, longOriginal.toStdString(), "w")),
            QStringLiteral("Ignore \"") + longOriginal + QStringLiteral("\""))
      << "the ignore item keeps the original whole";
}

// The action's colour is a separate rule from the insight's own colour: secret and privacy share
// purple and the others use the accent, so a tone insight is orange but its action is not. Cost
// has no symbol, which callers must expect as nullopt.
TEST(BadgeRules, InsightRowRules) {
  struct Case {
    Insight::Kind kind;
    std::optional<Symbol> symbol;
    BadgeColor action;
  };
  const std::vector<Case> cases = {
      {Insight::Kind::secret, Symbol("key.fill"), BadgeColor::purple},
      {Insight::Kind::privacy, Symbol("eye.slash"), BadgeColor::purple},
      {Insight::Kind::tone, Symbol("waveform"), BadgeColor::accent},
      {Insight::Kind::length, Symbol("text.alignleft"), BadgeColor::accent},
      {Insight::Kind::intent, Symbol("questionmark.bubble"), BadgeColor::accent},
      {Insight::Kind::cost, std::nullopt, BadgeColor::accent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(toString(c.kind)));
    EXPECT_EQ(BadgeRules::insightSymbol(c.kind), c.symbol);
    EXPECT_EQ(BadgeRules::insightActionColor(c.kind), c.action);
  }
  // The label joins title and detail with a full stop and a blank, so the title itself is given
  // without a closing stop.
  Insight remark = insight(Insight::Kind::tone, "Sounds curt");
  remark.detail = "Add a greeting";
  EXPECT_EQ(BadgeRules::insightLabel(remark), QStringLiteral("Sounds curt. Add a greeting"));
}

// Qt reads a single & in button and menu texts as the mark of a shortcut key and shows && as one
// ampersand. Each ampersand is doubled, including those already in pairs, so "&&" becomes four and
// is displayed as the two that were typed. Applying the function twice to one title would
// therefore show too many.
TEST(BadgeRules, AmpersandsInTitlesStayLiteral) {
  EXPECT_EQ(BadgeRules::literalTitle(QStringLiteral("R&D")), QStringLiteral("R&&D"));
  EXPECT_EQ(BadgeRules::literalTitle(QStringLiteral("&&")), QStringLiteral("&&&&"));
  EXPECT_EQ(BadgeRules::literalTitle(QStringLiteral("plain")), QStringLiteral("plain"));
}

}  // namespace
}  // namespace qvn::app
