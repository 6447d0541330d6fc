/*
 * Drives what a person can do on the badge: hand the field's text to the bar, ignore a word,
 * dismiss an insight or set a rule for an application. Each test starts the assistant, focuses a
 * scripted field and moves the test clock until the field is published or its check is in. It then
 * calls one action and reads the outcome from the bar, the stored settings, the queued events and
 * the badge. Words must be declared misspelled before the check runs, because the engine gets a
 * copy of the list when it is made.
 */
#include "AssistantFixture.h"

namespace qvn::app::test {
namespace {

class AssistantHandOverTest : public AssistantFixture {
 protected:
  // Call after startAssistant, since assistant_ is null before that. One tick is enough here: the
  // hand-over needs the published field, not a finished check.
  void watchIn(const QString& app, const QString& appId, const QString& text,
               std::int32_t pid = 70) {
    backend_.running.insert(pid);
    // Switches on the kinds that have an entry, so that a kind left off in the settings can't
    // refuse the field. The change is saved and delivered before the tick that judges the field.
    changeSettings([](AssistSettings& a) {
      for (auto& [kind, on] : a.apps) on = true;
    });
    focusField(text, 31, pid, app, appId);
    ticks();
    ASSERT_TRUE(assistant_->field());
  }
};

// The kind is compared with the event's site and the prompt with the bar's draft; app and appId
// describe the window in front.
struct PromptCase {
  const char* app;
  const char* appId;
  const char* kind;
  const char* prompt;
};

class ImprovePromptTest : public AssistantHandOverTest,
                          public ::testing::WithParamInterface<PromptCase> {};

TEST_P(ImprovePromptTest, ImproveHandsTheTextOverWithThePromptOfTheApplicationKind) {
  startAssistant();
  watchIn(QString::fromLatin1(GetParam().app), QString::fromLatin1(GetParam().appId),
          QStringLiteral("Some text to make better."));
  assistant_->improve();
  // The draft holds the prompt alone. The person's text travels separately as the context,
  // labelled with the application it came from.
  EXPECT_EQ(bar_->session().draft(), GetParam().prompt);
  EXPECT_EQ(bar_->context(), "Some text to make better.");
  EXPECT_EQ(bar_->contextSource(),
            QStringLiteral("Text in ") + QString::fromLatin1(GetParam().app));
  ASSERT_TRUE(bar_->target());
  EXPECT_EQ(bar_->target()->text, "Some text to make better.");
  ASSERT_TRUE(bar_->frontApp());
  // 70 is the pid watchIn uses by default, so the bar remembers the application the text came
  // from, not its own window.
  EXPECT_EQ(bar_->frontApp()->pid, 70);
  EXPECT_TRUE(panel_ && panel_->shown);
  EXPECT_FALSE(assistant_->visible());
  const auto improve = events("assist_improve");
  ASSERT_EQ(improve.size(), 1u);
  EXPECT_EQ(improve[0]["site"], GetParam().kind);
  // The bar's own record comes first.
  const auto all = model_->activity().queued();
  // The queue keeps the order of recording, so comparing the two iterators compares positions. If
  // bar_opened were absent, opened would be end() and the comparison below would fail.
  const auto opened =
      std::find_if(all.begin(), all.end(), [](const auto& e) { return e["kind"] == "bar_opened"; });
  const auto improved = std::find_if(all.begin(), all.end(),
                                     [](const auto& e) { return e["kind"] == "assist_improve"; });
  EXPECT_LT(opened, improved);
}

// Firefox and ChatGPT expect the same general prompt; only the recorded site, browser or ai, tells
// the two cases apart.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ImprovePromptTest,
    ::testing::Values(
        PromptCase{"Mailer", "mailer-mail", "mail",
                   "Improve this e-mail: fix spelling and grammar, keep the meaning and tone, keep "
                   "it about as long:"},
        PromptCase{"Slack", "slack", "chat",
                   "Rewrite this message so it reads clearly and politely, keep the meaning and "
                   "the tone:"},
        PromptCase{"Coder", "vscode", "editor",
                   "Fix the spelling and grammar in the comments and prose below, leave the code "
                   "untouched:"},
        PromptCase{"Firefox", "firefox", "browser",
                   "Fix spelling and grammar, keep the meaning and tone:"},
        PromptCase{"ChatGPT", "chatgpt", "ai",
                   "Fix spelling and grammar, keep the meaning and tone:"}));

// The two blanks on either side show that nothing is trimmed. Unlike improve, the text itself
// becomes the draft, so context and source stay empty.
TEST_F(AssistantHandOverTest, RouteHandsTheTextOverUnchangedAsTheDraft) {
  startAssistant();
  watchIn(QStringLiteral("Scribe"), QStringLiteral("scribe"),
          QStringLiteral("  padded text here  "));
  assistant_->route();
  EXPECT_EQ(bar_->session().draft(), "  padded text here  ");
  EXPECT_FALSE(bar_->context());
  EXPECT_FALSE(bar_->contextSource());
  ASSERT_EQ(events("assist_route").size(), 1u);
  EXPECT_EQ(events("assist_route")[0]["site"], "other");
}

TEST_F(AssistantHandOverTest, WithoutTheBarNothingHappens) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  startAssistant();
  focusField(QStringLiteral("I saw teh cat today."));
  tickUntilChecked();
  ASSERT_TRUE(assistant_->visible());
  // startAssistant attached the bar, so it is detached here, once the badge is up. Asking must
  // then leave the badge showing and record no event.
  assistant_->setBar(nullptr);
  assistant_->ask(QStringLiteral("Summarise:"));
  EXPECT_TRUE(assistant_->visible());
  EXPECT_TRUE(events("assist_improve").empty());
}

// ---- ignore, dismiss, application rules ------------------------------------------------------

TEST_F(AssistantHandOverTest, IgnoringAWordStoresItSortedOnceAndRemovesItInAnyCase) {
  // The spellings are listed one by one so that the engine flags the word however the text writes
  // it.
  misspell(QStringLiteral("Teh"), {QStringLiteral("The")});
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  misspell(QStringLiteral("TEH"), {QStringLiteral("THE")});
  Settings settings = platformSettings();
  settings.assist.ignore = {"apple"};
  startAssistant(settings);
  focusField(QStringLiteral("Teh cat saw teh dog."));
  tickUntilChecked();
  ASSERT_EQ(assistant_->findings().size(), 2u);
  // The list meanwhile holds the word in another case, before the next check has run.
  settings = model_->settings();
  // Saved directly, not through changeSettings, so no events are drained and both findings are
  // still listed when ignore is called.
  settings.assist.ignore = {"apple", "teh"};
  model_->save(settings);

  // A copy, because ignore empties the published list and the same finding is passed again below.
  const WritingFinding teh = assistant_->findings()[0];
  ASSERT_EQ(teh.original, "Teh");
  assistant_->ignore(teh);
  // The order is by character code: 'T' (84) sorts before 'a' (97), so "Teh" comes first. "Teh"
  // and "teh" both stay, since stored words count as duplicates only when their case matches too.
  EXPECT_EQ(model_->settings().assist.ignore, (std::vector<std::string>{"Teh", "apple", "teh"}));
  // Both findings go, whatever their case.
  EXPECT_TRUE(assistant_->findings().empty());
  assistant_->ignore(teh);
  EXPECT_EQ(model_->settings().assist.ignore, (std::vector<std::string>{"Teh", "apple", "teh"}));
  // 20 is the length of the text in characters; a field whose last finding is ignored reports the
  // same status as one checked without findings.
  EXPECT_EQ(assistant_->status(), Assistant::Status::clean(20));
}

TEST_F(AssistantHandOverTest, IgnoringTheLastFindingLeavesTheFieldClean) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  startAssistant();
  focusField(QStringLiteral("I saw teh cat today."));
  tickUntilChecked();
  ASSERT_EQ(assistant_->findings().size(), 1u);
  assistant_->ignore(assistant_->findings()[0]);
  EXPECT_TRUE(assistant_->findings().empty());
  EXPECT_EQ(assistant_->status(), Assistant::Status::clean(20));
  // Four ticks make 2.4 s, just inside the 2.5 s a clean badge stays up; the fifth makes 3.0 s and
  // hides it.
  ticks(4);
  EXPECT_TRUE(assistant_->visible());
  ticks();
  EXPECT_FALSE(assistant_->visible());
}

TEST_F(AssistantHandOverTest, DismissingRemovesEveryInsightWithItsIdentityForThisCheckOnly) {
  startAssistant();
  focusField(QStringLiteral("Pay with card 4111 1111 1111 1111 today."));
  tickUntilChecked();
  ASSERT_FALSE(assistant_->insights().empty());
  const Settings stored = model_->settings();
  // Copied because dismiss replaces the published list; the old size is needed for both
  // comparisons below.
  std::vector<Insight> twice = assistant_->insights();
  const Insight first = twice[0];
  assistant_->dismiss(first);
  for (const Insight& left : assistant_->insights()) EXPECT_NE(left.id(), first.id());
  // Exactly one goes, so the dismissed identity occurs once in this text. The settings stay equal,
  // which shows that a dismissal isn't stored.
  EXPECT_EQ(assistant_->insights().size(), twice.size() - 1);
  EXPECT_EQ(model_->settings(), stored);
  // The same insight comes back with the next check that finds it.
  changeSettings([](AssistSettings& a) { a.style = !a.style; });
  // Flipping the style switch makes the loop check the unchanged text again, and the dismissed
  // insight is back in the count.
  tickUntilChecked();
  EXPECT_EQ(assistant_->insights().size(), twice.size());
}

TEST_F(AssistantHandOverTest, AnApplicationRuleIsKeyedInLowerCaseAndOffHidesTheBadge) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  startAssistant();
  focusField(QStringLiteral("I saw teh cat today."));
  tickUntilChecked();
  ASSERT_TRUE(assistant_->visible());
  // The card is opened first so that the rule has something to close; both card and badge must go
  // at once, before a tick runs.
  assistant_->setExpanded(true);
  assistant_->setAppRule(QStringLiteral("Scribe"), false);
  EXPECT_EQ(model_->settings().assist.appRules, (std::map<std::string, bool>{{"scribe", false}}));
  EXPECT_FALSE(assistant_->visible());
  EXPECT_FALSE(assistant_->expanded());
  // The diagnostic changes when the loop next looks at the field, hence the drain and the tick. It
  // shows the name as the application gives it, though the key is in lower case.
  drainEvents();
  ticks();
  EXPECT_EQ(assistant_->diagnostic(), "Scribe is off");
  // No value means no rule: the entry is erased, not set to true. "SCRIBE" reaches the entry
  // stored for "Scribe" because both become "scribe".
  assistant_->setAppRule(QStringLiteral("SCRIBE"), std::nullopt);
  EXPECT_TRUE(model_->settings().assist.appRules.empty());
}

}  // namespace
}  // namespace qvn::app::test
