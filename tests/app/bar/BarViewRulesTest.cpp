/*
 * Checks the free functions that turn the bar's state into what it shows: which sections appear,
 * how high the panel and scroll areas get, and which chips, prompts, labels and error actions are
 * offered. Nothing here builds a widget or a session; each function gets plain values and its
 * result is compared with a table or a literal. Most tests loop over a local table of cases and
 * name the failing row through a trace or message. The expected strings are exact, so a changed
 * wording, separator or ellipsis fails here before it shows up in the widget tests.
 */
#include "app/bar/BarViewRules.h"

#include "qvnkit/core/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qvn::app {
namespace {

using namespace BarViewRules;
using desktop::AppKind;
using desktop::FrontApp;

// Builds a front application from the two values that the placeholder and paste-button cases vary.
// The pid is fixed because no expectation in these tests depends on it.
FrontApp app(QString name, AppKind kind) {
  FrontApp front;
  front.name = std::move(name);
  front.pid = 7;
  front.kind = kind;
  return front;
}

// The five booleans of the expected value stand in the order history, verdict, error, starters,
// transcript. Starters need an empty draft, no messages and no context; any one of those swaps
// them for the transcript, and a single space already counts as a draft. An open history switches
// the other four off, even with an error pending. The verdict is true even for the empty bar,
// because here it only means the row may appear.
TEST(BarViewRulesTest, SectionsFollowHistoryMessagesDraftAndContext) {
  struct Case {
    const char* name;
    bool showHistory, hasMessages;
    std::string draft;
    bool hasContext, hasError;
    Sections expected;
  };
  // history, verdict, error, starters, transcript
  const Case cases[] = {
      {"empty bar", false, false, "", false, false, {false, true, false, true, false}},
      {"a draft of one space", false, false, " ", false, false, {false, true, false, false, true}},
      {"context only", false, false, "", true, false, {false, true, false, false, true}},
      {"messages", false, true, "", false, false, {false, true, false, false, true}},
      {"error with messages", false, true, "", false, true, {false, true, true, false, true}},
      {"history hides the rest",
       true,
       true,
       "draft",
       true,
       true,
       {true, false, false, false, false}},
      {"history over an empty bar",
       true,
       false,
       "",
       false,
       false,
       {true, false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sections(c.showHistory, c.hasMessages, c.draft, c.hasContext, c.hasError),
              c.expected);
  }
}

// The measured height is rounded up and capped at 760 before it is compared with the current one,
// and a result within half a point of the current height gives nothing. So 300.2 over 140 gives
// 301, 760.4 rounds to 761 and is cut to 760, 300 over 300.5 is skipped, and 300 over 300.6 gives
// 300.
TEST(BarViewRulesTest, PanelHeightRoundsUpCapsAndSkipsSmallChanges) {
  // NaN compares false with every number, so a plain test for zero or less would let it through;
  // its own row proves that it gives no height.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double measured, current;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {300.2, 140, 301},
      {900, 140, 760},
      {760.4, 140, 760},
      {0, 140, std::nullopt},
      {-5, 140, std::nullopt},
      {nan, 140, std::nullopt},
      {300.6, 301, std::nullopt},  // the target 301 is what the panel already has
      {300.0, 300.5, std::nullopt},
      {300.0, 300.6, 300},
      {90, 140, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.measured << " over " << c.current);
    EXPECT_EQ(panelHeight(c.measured, c.current), c.expected);
  }
}

// The setting is matched without trimming or folding case, so " dark" and "LIGHT" fall back to the
// system theme, just as an empty setting does.
TEST(BarViewRulesTest, ThemeNeedsTheExactWord) {
  const std::pair<std::string, Theme> cases[] = {
      {"light", Theme::light},  {"dark", Theme::dark},    {"system", Theme::system},
      {"Dark", Theme::system},  {"LIGHT", Theme::system}, {"", Theme::system},
      {" dark", Theme::system},
  };
  for (const auto& [setting, theme] : cases) {
    EXPECT_EQ(themeFor(setting), theme) << setting;
  }
}

// Failures that may pass by themselves offer another try, a failed sign-in leads to the settings,
// and the remaining codes offer nothing. The footer turns the stored shortcut id into key names:
// "cmd-shift-space" reads as Ctrl+Shift+Space.
TEST(BarViewRulesTest, ErrorActionsAndFooterHints) {
  using Code = PlatformError::Code;
  const std::pair<Code, ErrorAction> cases[] = {
      {Code::network, ErrorAction::tryAgain},
      {Code::rateLimit, ErrorAction::tryAgain},
      {Code::upstream, ErrorAction::tryAgain},
      {Code::server, ErrorAction::tryAgain},
      {Code::authentication, ErrorAction::openSettings},
      {Code::permission, ErrorAction::none},
      {Code::notFound, ErrorAction::none},
      {Code::validation, ErrorAction::none},
      {Code::api, ErrorAction::none},
      {Code::cancelled, ErrorAction::none},
  };
  for (const auto& [code, action] : cases) {
    EXPECT_EQ(errorActionFor(code), action) << static_cast<int>(code);
  }
  EXPECT_EQ(footerHints("cmd-shift-space"),
            QStringLiteral("Return to send \u00B7 Esc to step back \u00B7 Ctrl+Shift+Space"));
  EXPECT_EQ(footerHints("no-such-preset"), footerHints("cmd-shift-space"))
      << "an unknown id names the default preset";
}

// The nine kinds share six sets of three prompts: terminal with editor, browser with other, office
// with notes, while chat, mail and ai have one each. The order matters, because callers pick a
// prompt by its index.
TEST(BarViewRulesTest, QuickPromptsPerKindOfApplication) {
  struct Case {
    AppKind kind;
    std::array<const char*, 3> labels;
  };
  const Case cases[] = {
      {AppKind::terminal, {"Explain", "Fix", "Tests"}},
      {AppKind::editor, {"Explain", "Fix", "Tests"}},
      {AppKind::browser, {"Explain", "Summarise", "Translate"}},
      {AppKind::other, {"Explain", "Summarise", "Translate"}},
      {AppKind::office, {"Improve", "Shorten", "Summarise"}},
      {AppKind::notes, {"Improve", "Shorten", "Summarise"}},
      {AppKind::chat, {"Answer", "Summarise", "Polish"}},
      {AppKind::mail, {"Reply", "Summarise", "Fix writing"}},
      {AppKind::ai, {"Tighten", "Shorten", "Explain"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(desktop::toString(c.kind));
    const auto prompts = quickPrompts(c.kind);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_STREQ(prompts[i].label, c.labels[i]);
      // The context is appended after the prompt when it is sent, so the colon has to be its last
      // character. back() needs a non-empty string, which makes a non-empty prompt a precondition
      // of this check.
      EXPECT_EQ(std::string(prompts[i].prompt).back(), ':') << "the context follows the prompt";
    }
  }
  EXPECT_STREQ(quickPrompts(AppKind::chat)[1].prompt, "Summarise this thread:");
  EXPECT_STREQ(quickPrompts(AppKind::mail)[2].prompt,
               "Fix spelling and grammar, keep the meaning and tone:");
}

// The chip joins the source and a character count. The expected count comes from the same
// formatter, so the test does not depend on how 1234 is grouped.
TEST(BarViewRulesTest, ContextChipTextIconAndHelp) {
  const QString count = QString::fromStdString(Format::count(1234));
  EXPECT_EQ(contextChipText(QStringLiteral("Clipboard"), QString(1234, QLatin1Char('x'))),
            QStringLiteral("Clipboard \u00B7 ") + count + QStringLiteral(" characters"));
  // Characters as the person sees them: a flag and an accented letter count once each.
  EXPECT_EQ(contextChipText(QStringLiteral("Selection from Mail"),
                            QStringLiteral("\U0001F1E9\U0001F1EA e\u0301")),
            QStringLiteral("Selection from Mail \u00B7 3 characters"));
  // The clipboard symbol needs the exact source "Clipboard"; a lower-case spelling or a source
  // naming an application gets the text cursor.
  EXPECT_EQ(contextChipIcon(QStringLiteral("Clipboard")), Symbol("doc.on.clipboard"));
  EXPECT_EQ(contextChipIcon(QStringLiteral("clipboard")), Symbol("text.cursor"));
  EXPECT_EQ(contextChipIcon(QStringLiteral("Text in Notes")), Symbol("text.cursor"));
  // The help text is cut after 400 characters. The emoji takes two UTF-16 units, so 400 of them
  // are 800 units; a cut by units would keep 200 and could split a pair in other texts.
  EXPECT_EQ(contextHelp(QString(500, QLatin1Char('a'))), QString(400, QLatin1Char('a')));
  const QString emoji = QStringLiteral("\U0001F600");
  EXPECT_EQ(contextHelp(emoji.repeated(401)), emoji.repeated(400)) << "characters, not units";
}

// The verdict reads the draft and the context as one text joined by a line break. Without a
// context the draft stays as it is; with an empty draft the break still comes first, giving
// "\ncontext".
TEST(BarViewRulesTest, ComposerPlaceholderAndVerdictText) {
  EXPECT_EQ(composerPlaceholder(std::nullopt), QStringLiteral("Ask the router\u2026"));
  EXPECT_EQ(composerPlaceholder(app(QStringLiteral("Firefox"), AppKind::browser)),
            QStringLiteral("Ask about Firefox, or anything\u2026"));
  EXPECT_EQ(verdictText("ask", std::nullopt), "ask");
  EXPECT_EQ(verdictText("", QStringLiteral("context")), "\ncontext");
  EXPECT_EQ(verdictText("ask", QStringLiteral("context")), "ask\ncontext");
}

// A token estimate needs text, the sign-in chip needs text while signed out, and the target chip
// needs a stream whose model is known. The row counts as occupied during a stream even when it has
// no chip yet, so it keeps its room until the model is named.
TEST(BarViewRulesTest, VerdictRowItems) {
  // Holds a key-like string and an e-mail address together, so the row has findings of both sorts
  // to choose from and must show the danger tone.
  const std::string secret = "key sk-live-" + std::string(32, 'a') + " and ada@example.com";
  struct Case {
    const char* name;
    std::string text;
    bool signedIn, streaming;
    std::optional<std::string> target;
    bool tokens, findings, signIn;
    std::optional<Chip::Tone> findingsTone;
    bool targetChip, occupied;
  };
  const Case cases[] = {
      {"nothing at all", "", true, false, std::nullopt, false, false, false, std::nullopt, false,
       false},
      {"plain draft", "Summarise the meeting", true, false, std::nullopt, true, false, false,
       std::nullopt, false, true},
      {"signed out", "Summarise the meeting", false, false, std::nullopt, true, false, true,
       std::nullopt, false, true},
      {"signed out, nothing typed", "", false, false, std::nullopt, false, false, false,
       std::nullopt, false, false},
      {"personal data", "mail ada@example.com please", true, false, std::nullopt, true, true, false,
       Chip::Tone::warn, false, true},
      {"a secret wins", secret, true, false, std::nullopt, true, true, false, Chip::Tone::danger,
       false, true},
      {"streaming, target known, empty draft", "", true, true, "lumen", false, false, false,
       std::nullopt, true, true},
      {"streaming, target unknown", "", true, true, std::nullopt, false, false, false, std::nullopt,
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VerdictRow row = verdictRow(c.text, c.signedIn, c.streaming, c.target);
    EXPECT_EQ(row.tokens.has_value(), c.tokens);
    EXPECT_EQ(row.findings.has_value(), c.findings);
    EXPECT_EQ(row.signIn.has_value(), c.signIn);
    EXPECT_EQ(row.target.has_value(), c.targetChip);
    EXPECT_EQ(row.occupied, c.occupied);
    if (row.tokens) {
      EXPECT_TRUE(row.tokens->text.startsWith(QLatin1Char('~')));
      EXPECT_TRUE(row.tokens->text.endsWith(QStringLiteral(" tokens")));
      EXPECT_EQ(row.tokens->tone, Chip::Tone::plain);
      EXPECT_TRUE(row.tokens->mono);
    }
    // A case that expects findings has to give a tone too, since the optional is dereferenced
    // here. The icon follows the tone: the key for danger, the struck-out eye otherwise.
    if (row.findings) {
      EXPECT_EQ(row.findings->tone, *c.findingsTone);
      EXPECT_EQ(row.findings->icon,
                c.findingsTone == Chip::Tone::danger ? Symbol("key.fill") : Symbol("eye.slash"));
    }
    if (row.signIn) {
      EXPECT_EQ(*row.signIn, (ChipSpec{QStringLiteral("Checked here \u00B7 sign in to send"),
                                       Symbol("lock"), Chip::Tone::plain, false}));
    }
    if (row.target) {
      EXPECT_EQ(*row.target, (ChipSpec{QStringLiteral("Answering with lumen"), Symbol("cpu"),
                                       Chip::Tone::balanced, true}));
    }
  }
}

// The first three starters work on the clipboard and the last two only begin a sentence, so their
// prompts end in a space for the person to type on. Text with an address or a token is held for
// review, while ordinary notes are not.
TEST(BarViewRulesTest, StartersAndTheirReviewHold) {
  const auto table = starters();
  const char* labels[] = {"Summarise the clipboard", "Fix the writing", "Explain the clipboard",
                          "Draft an e-mail", "Write code"};
  const bool clipboard[] = {true, true, true, false, false};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_STREQ(table[i].label, labels[i]);
    EXPECT_EQ(table[i].usesClipboard, clipboard[i]);
  }
  EXPECT_STREQ(table[3].prompt, "Draft a short, polite e-mail that ") << "trailing space kept";
  EXPECT_STREQ(table[4].prompt, "Write a function that ");

  EXPECT_FALSE(holdForReview(table[0].prompt, QStringLiteral("Notes from Tuesday's call")));
  EXPECT_TRUE(holdForReview(table[0].prompt, QStringLiteral("write to ada@example.com")));
  EXPECT_TRUE(
      holdForReview(table[1].prompt, QStringLiteral("token ghp_") + QString(36, QLatin1Char('A'))));
}

// The height is the content's, kept between 24 and the limit: 10 gives 24, 200 stays 200, and 900
// gives 420 or 260 depending on the limit. NaN, a height not yet known, gives the lower bound.
TEST(BarViewRulesTest, ScrollHeightsAndProgressLine) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double content, limit, expected;
  };
  const Case cases[] = {{0, 420, 24},    {nan, 420, 24},  {10, 420, 24},
                        {24, 420, 24},   {200, 420, 200}, {420, 420, 420},
                        {900, 420, 420}, {900, 260, 260}, {130, 260, 130}};
  for (const Case& c : cases) {
    EXPECT_EQ(scrollHeight(c.content, c.limit), c.expected) << c.content << " " << c.limit;
  }
}

// No button appears without an application in front or over a terminal, even with the grant.
// Without the grant the button stays but changes its promise from pasting to copying, and its help
// says what to allow.
TEST(BarViewRulesTest, PasteButtonLabelAndVisibility) {
  struct Case {
    const char* name;
    std::optional<FrontApp> front;
    bool trusted;
    std::optional<PasteButton> expected;
  };
  const Case cases[] = {
      {"no application", std::nullopt, true, std::nullopt},
      {"a terminal", app(QStringLiteral("Terminal"), AppKind::terminal), true, std::nullopt},
      {"with the grant", app(QStringLiteral("Gedit"), AppKind::editor), true,
       PasteButton{QStringLiteral("Paste into Gedit"),
                   QStringLiteral("Put the answer where the cursor was")}},
      {"without the grant", app(QStringLiteral("Gedit"), AppKind::editor), false,
       PasteButton{QStringLiteral("Copy for Gedit"),
                   QStringLiteral("Allow Accessibility in Settings to paste straight back")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pasteButton(c.front, c.trusted), c.expected);
  }
}

// Remembered facts are counted in one chip, and a topic shift adds a second one after it.
// Forgotten items and the number of memories used add nothing, so a conversation carrying just
// those would show no chip.
TEST(BarViewRulesTest, MemoryChips) {
  ConversationInfo three;
  three.remembered = {{"fact", "a"}, {"fact", "b"}, {"fact", "c"}};
  ConversationInfo shift;
  shift.topicShift = true;
  shift.forgot = {"old"};
  shift.memoriesUsed = 4;
  ConversationInfo both = three;
  both.topicShift = true;
  const ChipSpec remembered{QStringLiteral("Remembered 3"), Symbol("brain"), Chip::Tone::reasoning,
                            false};
  const ChipSpec subject{QStringLiteral("New subject"), Symbol("arrow.triangle.branch"),
                         Chip::Tone::warn, false};
  EXPECT_TRUE(memoryChips(std::nullopt).empty());
  EXPECT_TRUE(memoryChips(ConversationInfo{}).empty());
  EXPECT_EQ(memoryChips(three), std::vector<ChipSpec>{remembered});
  EXPECT_EQ(memoryChips(shift), std::vector<ChipSpec>{subject})
      << "other memory fields show nothing";
  EXPECT_EQ(memoryChips(both), (std::vector<ChipSpec>{remembered, subject}));
}

}  // namespace
}  // namespace qvn::app
