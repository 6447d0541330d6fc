#include "AssistantFixture.h"

#include "app/assistant/BadgeRules.h"

namespace qvn::app::test {
namespace {

using desktop::EditOutcome;
using Status = Assistant::Status;

WritingFinding finding(std::string rule, std::int64_t start, std::int64_t end, std::string original,
                       std::optional<std::string> replacement,
                       WritingFinding::Kind kind = WritingFinding::Kind::grammar) {
  return WritingFinding(std::move(rule), kind, start, end, std::move(original),
                        std::move(replacement), {}, {});
}

// The written text of a field and the steps the desktop saw.
class AssistantWriteTest : public AssistantFixture {
 protected:
  // A field the assistant has accepted, with these findings published by a check.
  std::shared_ptr<desktop::fake::FakeElement> watched(const QString& text, int id = 11) {
    auto field = focusField(text, id);
    ticks();
    return field;
  }

  bool applyNow(std::vector<WritingFinding> findings, bool automatic = false) {
    bool done = false;
    assistant_->apply(std::move(findings), automatic, [&] { done = true; });
    settleWrites();
    // On the accessibility thread a write waits on that thread's own clock, which the test's
    // scheduler does not drive: wait for its report.
    if (access_) waitUntil([&] { return done; }, 5000);
    return done;
  }

  std::vector<std::string> edits() const {
    std::vector<std::string> out;
    for (const std::string& line : backend_.log()) {
      if (line.rfind("replace", 0) == 0 || line.rfind("setValue", 0) == 0 ||
          line.rfind("key", 0) == 0 || line.rfind("delete", 0) == 0 ||
          line.rfind("insert", 0) == 0) {
        out.push_back(line);
      }
    }
    return out;
  }

  // The steps after the first `count` ones.
  std::vector<std::string> editsSince(std::size_t count) const {
    const std::vector<std::string> all = edits();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(count), all.end());
  }

  QString value(const std::shared_ptr<desktop::fake::FakeElement>& field) const {
    return field->attributes[desktop::Attribute::value];
  }
};

TEST_F(AssistantWriteTest, FixesAreWrittenFromTheEndWithEqualStartsInTheirListedOrder) {
  startAssistant();
  recordIsland();
  //                              0123456789012345678901
  auto field = watched(QStringLiteral("An cat sat on teh mat."));
  // Two fixes start at 14: the first listed is written first; the second no longer finds its
  // word there and is left out, and the rest go on in place.
  ASSERT_TRUE(
      applyNow({finding("article", 0, 2, "An", "A"), finding("spelling", 14, 17, "teh", "the"),
                finding("other", 14, 17, "teh", "thy")}));
  EXPECT_EQ(edits(), (std::vector<std::string>{"replace 11 14 17 the", "replace 11 0 2 A"}));
  EXPECT_EQ(value(field), "A cat sat on the mat.");
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::written, 2, false));
}

TEST_F(AssistantWriteTest, EveryFixWrittenReportsItsCountEventIslandAndUndo) {
  startAssistant();
  recordIsland();
  auto field = watched(QStringLiteral("An cat sat on teh mat."));
  ASSERT_TRUE(
      applyNow({finding("article", 0, 2, "An", "A"), finding("spelling", 14, 17, "teh", "the")}));
  EXPECT_EQ(edits(), (std::vector<std::string>{"replace 11 14 17 the", "replace 11 0 2 A"}));
  EXPECT_EQ(value(field), "A cat sat on the mat.");
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::written, 2, false));
  EXPECT_TRUE(assistant_->canUndo());
  EXPECT_EQ(assistant_->field()->text, "A cat sat on the mat.");
  EXPECT_EQ(assistant_->diagnostic(), "applied 2 (written) in Scribe");
  const auto fixes = events("assist_fix");
  ASSERT_EQ(fixes.size(), 1u);
  EXPECT_EQ(fixes[0]["n"], 2);
  EXPECT_EQ(fixes[0]["auto"], 0);
  EXPECT_EQ(fixes[0]["site"], "other");
  ASSERT_EQ(islandEvents().size(), 1u);
  EXPECT_EQ(islandEvents()[0], IslandEvent::fixed(2, false, "Scribe", EditOutcome::written));
  // The caret, at the end before, is at the end after.
  EXPECT_EQ(field->selected, (desktop::TextSpan{21, 21}));
  // The write is the assistant's own: the next ticks take no typing from it.
  ticks();
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::written, 2, false));
}

TEST_F(AssistantWriteTest, TheCaretAndSelectionMoveWithTheFixesBeforeThem) {
  startAssistant();
  auto field = watched(QStringLiteral("An cat sat on teh mat."));
  field->selected = desktop::TextSpan{7, 10};  // "sat"
  ASSERT_TRUE(
      applyNow({finding("article", 0, 2, "An", "A"), finding("spelling", 14, 17, "teh", "the")}));
  EXPECT_EQ(field->selected, (desktop::TextSpan{6, 9}));
  EXPECT_EQ(value(field).mid(6, 3), "sat");
}

TEST_F(AssistantWriteTest, AWholeRewriteAndItsUndoPutTheCaretAndSelectionBack) {
  Settings settings = platformSettings();
  settings.assist.pasteFallback = false;
  startAssistant(settings);
  struct Case {
    desktop::TextSpan before;
    desktop::TextSpan rewritten;
  };
  // "An cat sat on teh mat." becomes "A cat sat on the mat.", written whole.
  const Case cases[] = {
      {{7, 10}, {6, 9}},     // "sat", after a fix
      {{0, 0}, {0, 0}},      // before every fix
      {{15, 15}, {16, 16}},  // inside a fix: to the end of its replacement
  };
  int id = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(id);
    auto field = watched(QStringLiteral("An cat sat on teh mat."), id++);
    field->replaceWorks = false;
    field->selected = c.before;
    ASSERT_TRUE(
        applyNow({finding("article", 0, 2, "An", "A"), finding("spelling", 14, 17, "teh", "the")}));
    ASSERT_EQ(value(field), "A cat sat on the mat.");
    EXPECT_EQ(field->selected, c.rewritten);

    // The person clicks elsewhere, then takes the fixes back: the caret stays where they put
    // it, moved with the text the undo puts back before it.
    field->selected = desktop::TextSpan{3, 3};
    assistant_->undo();
    settleWrites();
    ASSERT_EQ(value(field), "An cat sat on teh mat.");
    EXPECT_EQ(field->selected, (desktop::TextSpan{4, 4}));
  }
}

TEST_F(AssistantWriteTest, AWholeRewriteLeavesTheCaretAloneInAFieldThePersonLeft) {
  startAssistant();
  backend_.pasteEdits = true;
  auto field = watched(QStringLiteral("An cat sat on teh mat."));
  field->selected = desktop::TextSpan{7, 10};
  // The fix from the end is pasted; the other is refused once the field has lost the focus, and
  // the whole text is written instead.
  field->refuseAt = {0, 14};
  bool done = false;
  assistant_->apply(
      {finding("article", 0, 2, "An", "A"), finding("spelling", 14, 17, "teh", "the")}, false,
      [&] { done = true; });
  ASSERT_EQ(value(field), "An cat sat on the mat.");
  field->focused = false;
  focusField(QStringLiteral("Another field entirely."), 12);
  ticks();
  settleWrites();
  ASSERT_TRUE(done);
  ASSERT_EQ(edits().back(), "setValue 11 A cat sat on the mat.");
  // Where the rewrite left it.
  EXPECT_EQ(field->selected, (desktop::TextSpan{21, 21}));
}

TEST_F(AssistantWriteTest, AnInsertThatFailsAfterItsDeleteNeverLosesTheWord) {
  using Insert = desktop::fake::FakeElement::Insert;
  startAssistant();
  backend_.pasteEdits = true;
  struct Case {
    const char* what;
    QString app;
    QString appId;
    bool pasteFallback;
    Insert insert;
    QString after;
    Status status;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      // Never rewritten whole: the word goes back, and the write failed.
      {"a mail's text area",
       "Mailer",
       "mailer-mail",
       false,
       Insert::fails,
       "An cat sat on teh mat.",
       Status::applied(EditOutcome::failed, 0, false, desktop::WriteFailure::ignoresEdits),
       {"delete 50 14 17", "insert 50 14 teh"}},
      // The word goes back and nothing is pasted after the insert: the whole text is written.
      {"a plain field with the paste fallback",
       "Scribe",
       "scribe",
       true,
       Insert::fails,
       "An cat sat on the mat.",
       Status::applied(EditOutcome::written, 1, false),
       {"delete 51 14 17", "insert 51 14 teh", "setValue 51 An cat sat on the mat."}},
      // The insert reported failure but went in: it is written, once.
      {"an insert that answered late",
       "Scribe",
       "scribe",
       true,
       Insert::failsButLands,
       "An cat sat on the mat.",
       Status::applied(EditOutcome::written, 1, false),
       {"replace 52 14 17 the"}},
  };
  int id = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    changeSettings([&](AssistSettings& assist) { assist.pasteFallback = c.pasteFallback; });
    auto field =
        focusField(QStringLiteral("An cat sat on teh mat."), id++, scribePid, c.app, c.appId);
    ticks();
    field->replaceInsert = c.insert;
    const std::size_t before = edits().size();
    ASSERT_TRUE(applyNow({finding("spelling", 14, 17, "teh", "the")}));
    EXPECT_EQ(editsSince(before), c.steps);
    EXPECT_EQ(value(field), c.after);
    EXPECT_EQ(assistant_->status(), c.status);
  }
}

// A write that failed is said on the open card with its fix and why, also once the person typed on
// and the next check listed the findings again; the next write that lands says nothing of it, and
// a write that left one fix out names that one.
TEST_F(AssistantWriteTest, AFailedWriteIsSaidOnTheOpenCardUntilTheNextWrite) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  Settings settings = platformSettings();
  settings.assist.pasteFallback = false;
  startAssistant(settings);
  auto field = watched(QStringLiteral("An cat sat on teh mat."));
  field->replaceWorks = false;
  field->settable = false;
  assistant_->setExpanded(true);
  const WritingFinding teh =
      finding("spelling", 14, 17, "teh", "the", WritingFinding::Kind::spelling);
  const QString line = QStringLiteral("Could not fix teh \u2192 the: this field ignores edits");
  ASSERT_TRUE(applyNow({teh}));
  EXPECT_EQ(BadgeRules::failureLine(BadgeState::of(*assistant_)), line);

  field->type(value(field) + QStringLiteral(" Bye"));
  ticks(4);
  tickUntilChecked();
  ASSERT_NE(assistant_->status().kind, Status::Kind::applied) << "the person's typing was seen";
  BadgeState state = BadgeState::of(*assistant_);
  EXPECT_EQ(BadgeRules::failureLine(state), line);
  EXPECT_TRUE(BadgeRules::showsCard(state));

  field->replaceWorks = true;
  field->refuseAt = {0};
  ASSERT_TRUE(applyNow({teh, finding("article", 0, 2, "An", "A")}));
  EXPECT_EQ(value(field), "An cat sat on the mat. Bye");
  state = BadgeState::of(*assistant_);
  EXPECT_EQ(BadgeRules::failureLine(state),
            QStringLiteral("Could not fix An \u2192 A: this field ignores edits"));
  EXPECT_TRUE(assistant_->canUndo()) << "the fix that landed can be taken back";

  field->refuseAt.clear();
  ASSERT_TRUE(applyNow({finding("article", 0, 2, "An", "A")}));
  EXPECT_EQ(BadgeRules::failureLine(BadgeState::of(*assistant_)), std::nullopt);
}

TEST_F(AssistantWriteTest, AFindingWhoseOriginalNoLongerMatchesIsLeftOut) {
  startAssistant();
  auto field = watched(QStringLiteral("An cat sat on teh mat."));
  ASSERT_TRUE(
      applyNow({finding("article", 0, 2, "An", "A"), finding("spelling", 14, 17, "tha", "the")}));
  EXPECT_EQ(edits(), (std::vector<std::string>{"replace 11 0 2 A"}));
  EXPECT_EQ(value(field), "A cat sat on teh mat.");
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::written, 1, false));
}

TEST_F(AssistantWriteTest, AWholeRewriteKeepsWhatThePersonTypedAndNeverGoesOverTheirWord) {
  startAssistant();
  auto field = watched(QStringLiteral("An cat sat on teh mat."));
  field->replaceWorks = false;
  Settings settings = model_->settings();
  settings.assist.pasteFallback = false;
  model_->save(settings);
  // The person changed the word itself meanwhile: nothing may be written over it.
  field->attributes[desktop::Attribute::value] = QStringLiteral("An cat sat on tea mat.");
  ASSERT_TRUE(applyNow({finding("spelling", 14, 17, "teh", "the")}));
  EXPECT_TRUE(edits().empty());
  EXPECT_EQ(value(field), "An cat sat on tea mat.");
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::failed, 0, false,
                                                  desktop::WriteFailure::fieldChanged));
  EXPECT_FALSE(assistant_->canUndo());
  EXPECT_TRUE(events("assist_fix").empty());

  // Typed elsewhere: the fix goes in whole over the text as it stands, the typing kept.
  field->attributes[desktop::Attribute::value] = QStringLiteral("An cat sat on teh mat. More");
  ASSERT_TRUE(applyNow({finding("spelling", 14, 17, "teh", "the")}));
  EXPECT_EQ(value(field), "An cat sat on the mat. More");
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::written, 1, false));
}

// The edit in place is refused, so the fix goes in with the whole text, and the person types on
// while that waits. With the keys held, the value is compared and set while they are held; without,
// the select-all paste compares the field again just before it selects, and never goes over the
// keys typed meanwhile.
TEST_F(AssistantWriteTest, KeysTypedWhileAWholeRewriteWaitsStayInTheField) {
  struct Case {
    const char* what;
    bool held;          // the session can hold the person's keys
    int typedAtMs;      // when the person types, from the write's start
    const char* after;
    Status status;
  };
  const Case cases[] = {
      {"the value set while the keys are held", true, 450, "An cat sat on the mat. More",
       Status::applied(EditOutcome::written, 1, false)},
      // The keys come while the application is brought in front for the paste.
      {"a paste over all of it, the keys not held", false, 660, "An cat sat on teh mat. More",
       Status::applied(EditOutcome::failed, 0, false, desktop::WriteFailure::fieldChanged)},
  };
  int id = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startAssistant();
    backend_.holdsKeyboard = c.held;
    backend_.selectAllByKey = true;
    backend_.pasteEdits = true;
    auto field = watched(QStringLiteral("An cat sat on teh mat."), id++);
    field->replaceWorks = false;
    field->reportsOutside = true;
    Settings settings = model_->settings();
    settings.assist.pasteFallback = !c.held;
    model_->save(settings);
    if (!c.held) {
      // No range can be selected to paste over, and the value cannot be set: only a paste over
      // all the text is left.
      field->hasRange = false;
      field->setValueWorks = false;
    }
    backend_.events.clear();
    bool done = false;
    assistant_->apply({finding("spelling", 14, 17, "teh", "the")}, false, [&] { done = true; });
    scheduler_.advance(std::chrono::milliseconds(c.typedAtMs));
    ASSERT_FALSE(done);
    field->type(value(field) + QStringLiteral(" More"));
    settleWrites();
    ASSERT_TRUE(done);
    EXPECT_EQ(value(field), c.after);
    EXPECT_EQ(assistant_->status(), c.status);
    const std::vector<std::string> log = backend_.log();
    if (c.held) {
      // The value is compared and set while the person's keys are held.
      const auto set = std::find_if(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("setValue", 0) == 0;
      });
      ASSERT_NE(set, log.end());
      ASSERT_NE(set, log.begin());
      EXPECT_EQ(*std::prev(set), "hold");
      ASSERT_NE(std::next(set), log.end());
      EXPECT_EQ(*std::next(set), "release");
    } else {
      // Nothing was selected or pasted over the person's keys.
      for (const std::string& line : log) EXPECT_EQ(line.rfind("key ", 0), std::string::npos) << line;
    }
  }
}

TEST_F(AssistantWriteTest, APartialWriteReportsWhatLandedAndOffersUndoForIt) {
  misspell(QStringLiteral("teh"), {QStringLiteral("thee")});
  Settings settings = platformSettings();
  settings.assist.pasteFallback = false;
  startAssistant(settings);
  recordIsland();
  // A mail application's text area: never rewritten whole.
  //                                      0123456789012345678901
  auto field = focusField(QStringLiteral("I saw teh cat.  It ran."), 11, scribePid,
                          QStringLiteral("Mailer"), QStringLiteral("mailer-mail"));
  tickUntilChecked();
  ASSERT_EQ(assistant_->findings().size(), 2u);
  field->refuseAt = {6};
  bool done = false;
  assistant_->applyAll([&] { done = true; });
  settleWrites();
  ASSERT_TRUE(done);
  EXPECT_EQ(value(field), "I saw teh cat. It ran.");
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::written, 1, false));
  EXPECT_TRUE(assistant_->canUndo());
  ASSERT_EQ(assistant_->findings().size(), 1u);
  EXPECT_EQ(assistant_->findings()[0].original, "teh");
  EXPECT_EQ(assistant_->findings()[0].start, 6);
  ASSERT_EQ(islandEvents().size(), 2u);  // the check's and the fix's
  EXPECT_EQ(islandEvents()[1], IslandEvent::fixed(1, false, "Mailer", EditOutcome::written));

  // Undo takes back the part that landed, in place: a mail's body is never written whole.
  const std::size_t before = edits().size();
  assistant_->undo();
  settleWrites();
  EXPECT_EQ(value(field), "I saw teh cat.  It ran.");
  EXPECT_EQ(editsSince(before), (std::vector<std::string>{"replace 11 14 15   "}));
  EXPECT_FALSE(assistant_->canUndo());
}

TEST_F(AssistantWriteTest, UndoWhereAWholeRewriteIsForbiddenTakesBackEachFixInPlace) {
  Settings settings = platformSettings();
  settings.assist.pasteFallback = false;
  startAssistant(settings);
  //                                       0         1         2         3
  //                                       0123456789012345678901234567890123456
  auto field = focusField(QStringLiteral("An cat sat on teh mat.  Then it left."), 11, scribePid,
                          QStringLiteral("Mailer"), QStringLiteral("mailer-mail"));
  ticks();
  ASSERT_TRUE(
      applyNow({finding("article", 0, 2, "An", "A"), finding("spelling", 14, 17, "teh", "the"),
                finding("double_space", 22, 24, "  ", " ")}));
  ASSERT_EQ(value(field), "A cat sat on the mat. Then it left.");

  // The application refuses edits for now: nothing is written whole over the mail, the offer
  // stays.
  field->replaceWorks = false;
  std::size_t before = edits().size();
  assistant_->undo();
  settleWrites();
  EXPECT_EQ(edits().size(), before);
  EXPECT_EQ(value(field), "A cat sat on the mat. Then it left.");
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::failed, 0, false,
                                                  desktop::WriteFailure::ignoresEdits));
  EXPECT_TRUE(assistant_->canUndo());

  // It takes them again: each fix goes back where it is, from the end.
  field->replaceWorks = true;
  before = edits().size();
  assistant_->undo();
  settleWrites();
  EXPECT_EQ(editsSince(before),
            (std::vector<std::string>{"replace 11 21 22   ", "replace 11 13 16 teh",
                                      "replace 11 0 1 An"}));
  EXPECT_EQ(value(field), "An cat sat on teh mat.  Then it left.");
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::written, 0, false));
  EXPECT_FALSE(assistant_->canUndo());
}

TEST_F(AssistantWriteTest, NothingLandedInAMailTextAreaFailsWithoutUndo) {
  Settings settings = platformSettings();
  settings.assist.pasteFallback = false;
  startAssistant(settings);
  auto field = focusField(QStringLiteral("I saw the cat.  It ran."), 11, scribePid,
                          QStringLiteral("Mailer"), QStringLiteral("mailer-mail"));
  ticks();
  field->replaceWorks = false;
  ASSERT_TRUE(applyNow({finding("double_space", 14, 16, "  ", " ")}));
  EXPECT_EQ(value(field), "I saw the cat.  It ran.");
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::failed, 0, false,
                                                  desktop::WriteFailure::ignoresEdits));
  EXPECT_FALSE(assistant_->canUndo());
  EXPECT_EQ(assistant_->diagnostic(), "applied 0 (failed) in Mailer");
}

TEST_F(AssistantWriteTest, FixAllLeavesSecretsAndAddressesAloneAndTheirWarningStays) {
  misspell(QStringLiteral("sk"), {QStringLiteral("SK")});
  misspell(QStringLiteral("ada"), {QStringLiteral("Ada")});
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  startAssistant();
  const QString key = QStringLiteral("sk-live-4f9a8b7c6d5e4f3a2b1c0d9e");
  auto field = focusField(QStringLiteral("Please use ") + key +
                          QStringLiteral(" for teh demo and mail ada@example.com today."));
  tickUntilChecked();
  ASSERT_EQ(assistant_->findings().size(), 1u);
  EXPECT_EQ(assistant_->findings()[0].original, "teh");
  const auto secret = [this] {
    return std::any_of(assistant_->insights().begin(), assistant_->insights().end(),
                       [](const Insight& i) { return i.kind == Insight::Kind::secret; });
  };
  ASSERT_TRUE(secret());

  bool done = false;
  assistant_->applyAll([&] { done = true; });
  settleWrites();
  ASSERT_TRUE(done);
  EXPECT_EQ(value(field), QStringLiteral("Please use ") + key +
                              QStringLiteral(" for the demo and mail ada@example.com today."));
  // Checked again after the write: the key is still a key, and still reported.
  for (int i = 0; i < 12 && assistant_->status().kind != Status::Kind::issues; ++i) {
    ticks();
    checkArrives();
  }
  ASSERT_EQ(assistant_->status(), Status::issues());
  EXPECT_TRUE(secret());

  // A fix asked for inside the key itself is not written either.
  const std::size_t before = edits().size();
  ASSERT_TRUE(applyNow({finding("spelling", 11, 13, "sk", "SK", WritingFinding::Kind::spelling)}));
  EXPECT_EQ(edits().size(), before);
  EXPECT_TRUE(value(field).contains(key));
}

TEST_F(AssistantWriteTest, KeptFindingsMoveByTheFixesBeforeThem) {
  misspell(QStringLiteral("teh"), {QStringLiteral("thee")});
  startAssistant();
  auto field = focusField(QStringLiteral("I saw teh cat.  It ran."));
  tickUntilChecked();
  openCard();
  ASSERT_EQ(assistant_->findings().size(), 2u);
  const WritingFinding spelling = assistant_->findings()[0];
  ASSERT_EQ(spelling.original, "teh");
  ASSERT_TRUE(applyNow({spelling}));
  ASSERT_EQ(assistant_->findings().size(), 1u);
  EXPECT_EQ(assistant_->findings()[0].rule, "double_space");
  EXPECT_EQ(assistant_->findings()[0].start, 15);
  EXPECT_EQ(assistant_->findings()[0].end, 17);
  EXPECT_EQ(value(field).mid(15, 2), "  ");
}

TEST_F(AssistantWriteTest, ARefusedEditIsPastedOnlyWhileTheFieldHasTheFocus) {
  startAssistant();
  backend_.pasteEdits = true;
  auto field = watched(QStringLiteral("An cat sat on teh mat."));
  field->replaceWorks = false;
  ASSERT_TRUE(applyNow({finding("spelling", 14, 17, "teh", "the")}));
  EXPECT_EQ(value(field), "An cat sat on the mat.");
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::pasted, 1, false));

  // Without the focus no key is pressed; a plain text area may still be rewritten whole.
  field->focused = false;
  field->settable = false;
  const auto keysBefore = edits().size();
  ASSERT_TRUE(applyNow({finding("article", 0, 2, "An", "A")}));
  EXPECT_EQ(edits().size(), keysBefore);
  EXPECT_EQ(value(field), "An cat sat on the mat.");
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::failed, 0, false,
                                                  desktop::WriteFailure::lostFocus));
}

// With the desktop on the accessibility thread, as the running application has it: an application
// that reads the clipboard late after the paste's key is asked nothing until it has read it, so
// the paste lands; and no key goes while another program holds the clipboard.
TEST_F(AssistantWriteTest, APasteOverTheAccessibilityThreadWaitsForTheClipboardToBeRead) {
  useAccessThread();
  startAssistant();
  backend_.pasteEdits = true;
  backend_.pasteReadAfter = std::chrono::milliseconds(400);
  auto field = watched(QStringLiteral("An cat sat on teh mat."));
  field->replaceWorks = false;
  ASSERT_TRUE(applyNow({finding("spelling", 14, 17, "teh", "the")}));
  EXPECT_EQ(value(field), "An cat sat on the mat.");
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::pasted, 1, false));

  backend_.clipboardTaken = true;
  field->settable = false;
  const auto keysBefore = edits().size();
  ASSERT_TRUE(applyNow({finding("article", 0, 2, "An", "A")}));
  for (const std::string& step : editsSince(keysBefore)) EXPECT_NE(step.rfind("key 9", 0), 0u);
  EXPECT_EQ(value(field), "An cat sat on the mat.");
}

TEST_F(AssistantWriteTest, KeysTypedWhileAPasteWaitsKeepTheirCaret) {
  startAssistant();
  backend_.pasteEdits = true;
  auto field = watched(QStringLiteral("An cat sat on teh mat."));
  field->replaceWorks = false;
  ASSERT_EQ(field->selected, (desktop::TextSpan{22, 22}));
  bool done = false;
  assistant_->apply({finding("spelling", 14, 17, "teh", "the")}, false, [&] { done = true; });
  // The paste is in and the clipboard not yet back: the person types at the caret it left.
  ASSERT_EQ(value(field), "An cat sat on the mat.");
  ASSERT_FALSE(done);
  const QString typed = value(field).left(17) + QStringLiteral("y") + value(field).mid(17);
  field->type(typed);
  field->selected = desktop::TextSpan{18, 18};
  settleWrites();
  ASSERT_TRUE(done);
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::pasted, 1, false));
  EXPECT_EQ(value(field), "An cat sat on they mat.");
  // The next key goes after the last one.
  EXPECT_EQ(field->selected, (desktop::TextSpan{18, 18}));
}

TEST_F(AssistantWriteTest, TheAutopilotNeverPastes) {
  misspell(QStringLiteral("teh"), {QStringLiteral("the")});
  Settings settings = platformSettings();
  settings.assist.autopilot = "spelling";
  startAssistant(settings);
  backend_.pasteEdits = true;
  auto field = watched(QStringLiteral("I saw"));
  // Neither an edit in place nor setting the value: only a paste could write it.
  field->replaceWorks = false;
  field->settable = false;
  field->type(QStringLiteral("I saw teh cat today."));
  tickUntilChecked();
  settleWrites();
  EXPECT_EQ(value(field), "I saw teh cat today.");
  for (const std::string& step : edits()) EXPECT_NE(step.rfind("key", 0), 0u) << step;
  EXPECT_EQ(assistant_->status(),
            Status::applied(EditOutcome::failed, 0, true, desktop::WriteFailure::ignoresEdits));

  // Asked for by the person, the same fix is pasted.
  ASSERT_EQ(assistant_->findings().size(), 1u);
  ASSERT_TRUE(applyNow(assistant_->findings()));
  EXPECT_EQ(value(field), "I saw the cat today.");
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::pasted, 1, false));
}

TEST_F(AssistantWriteTest, AfterAWriteOnlyTheFieldStillFocusedTakesTheNewText) {
  startAssistant();
  backend_.pasteEdits = true;
  auto field = watched(QStringLiteral("An cat sat on teh mat."));
  field->replaceWorks = false;
  bool done = false;
  assistant_->apply({finding("spelling", 14, 17, "teh", "the")}, false, [&] { done = true; });
  // The paste is under way; the person moves to another field meanwhile.
  focusField(QStringLiteral("Another field entirely."), 12);
  ticks();
  ASSERT_EQ(assistant_->field()->text, "Another field entirely.");
  settleWrites();
  ASSERT_TRUE(done);
  EXPECT_EQ(value(field), "An cat sat on the mat.");
  EXPECT_EQ(assistant_->field()->text, "Another field entirely.");
  EXPECT_TRUE(assistant_->canUndo());
}

TEST_F(AssistantWriteTest, AFixWithoutReplacementsIsRecordedAsAWriteOfNone) {
  startAssistant();
  recordIsland();
  watched(QStringLiteral("An cat sat on teh mat."));
  ASSERT_TRUE(applyNow({finding("long_sentence", 0, 22, "An cat sat on teh mat.", std::nullopt)}));
  EXPECT_TRUE(edits().empty());
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::written, 0, false));
  EXPECT_TRUE(assistant_->canUndo());
  ASSERT_EQ(events("assist_fix").size(), 1u);
  EXPECT_EQ(events("assist_fix")[0]["n"], 0);
  EXPECT_TRUE(islandEvents().empty());
}

TEST_F(AssistantWriteTest, WritesRunOneAtATimeEachReadingTheTextWhenItStarts) {
  startAssistant();
  backend_.pasteEdits = true;
  auto field = watched(QStringLiteral("An cat sat on teh mat."));
  field->replaceWorks = false;
  // Both are asked for at once; the second is computed on the text the first left.
  assistant_->apply({finding("spelling", 14, 17, "teh", "the")}, false);
  assistant_->apply({finding("spelling", 14, 17, "teh", "the")}, false);
  settleWrites();
  EXPECT_EQ(value(field), "An cat sat on the mat.");
  const auto log = backend_.log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "key 9 1048576"), 1);
}

TEST_F(AssistantWriteTest, TheFieldChangingUnderItsOwnWriteIsNotTypingAndStartsNoCheck) {
  misspell(QStringLiteral("teh"), {QStringLiteral("thee")});
  startAssistant();
  backend_.pasteEdits = true;
  auto field = focusField(QStringLiteral("I saw teh cat.  It ran."));
  tickUntilChecked();
  openCard();
  ASSERT_EQ(assistant_->findings().size(), 2u);
  const WritingFinding spelling = assistant_->findings()[0];
  ASSERT_EQ(spelling.original, "teh");
  field->replaceWorks = false;
  bool done = false;
  assistant_->apply({spelling}, false, [&] { done = true; });
  // The paste is in the field; the write runs on until the clipboard is put back, and the loop
  // sees the new text meanwhile, for longer than the pause.
  ASSERT_EQ(value(field), "I saw thee cat.  It ran.");
  for (int i = 0; i < 4; ++i) {
    ticks();
    ASSERT_FALSE(done);
    EXPECT_NE(assistant_->status().kind, Status::Kind::checking) << "tick " << i;
    EXPECT_EQ(assistant_->findings().size(), 2u) << "tick " << i;
  }
  settleWrites();
  ASSERT_TRUE(done);
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::pasted, 1, false));
  // The finding the write did not touch stays, moved by the fix before it.
  ASSERT_EQ(assistant_->findings().size(), 1u);
  EXPECT_EQ(assistant_->findings()[0].rule, "double_space");
  EXPECT_EQ(assistant_->findings()[0].start, 15);
}

// A browser reports another element of its own focused while a write holds the keys (its
// document, as its window loses the keyboard for a moment): the card stays open for as long as the
// write runs, and says what landed once the field is back.
TEST_F(AssistantWriteTest, TheCardStaysOpenWhileTheApplicationMovesItsFocusDuringAWrite) {
  startAssistant();
  backend_.pasteEdits = true;
  auto field = focusField(QStringLiteral("An cat sat on teh mat."));
  tickUntilChecked();
  openCard();
  ASSERT_TRUE(assistant_->visible());
  ASSERT_FALSE(assistant_->findings().empty());
  field->replaceWorks = false;
  bool done = false;
  assistant_->apply({finding("spelling", 14, 17, "teh", "the")}, false, [&] { done = true; });
  ASSERT_FALSE(done);
  auto document = backend_.focus(scribePid, 12);
  document->attributes[desktop::Attribute::role] = QStringLiteral("AXGroup");
  for (int tick = 0; tick < 8; ++tick) {
    ticks();
    ASSERT_FALSE(done);
    EXPECT_TRUE(assistant_->visible()) << "tick " << tick;
  }
  backend_.focusedByPid[scribePid] = field;
  settleWrites();
  ASSERT_TRUE(done);
  EXPECT_EQ(value(field), "An cat sat on the mat.");
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::pasted, 1, false));
  ticks();
  EXPECT_TRUE(assistant_->visible());
}

// ---- redaction -------------------------------------------------------------------------------

class AssistantRedactTest : public AssistantWriteTest {
 protected:
  // A prompt in an AI application, where contact details count as personal data.
  std::shared_ptr<desktop::fake::FakeElement> prompt(const QString& text) {
    auto field = focusField(text, 21, 60, QStringLiteral("ChatGPT"), QStringLiteral("chatgpt"));
    backend_.running.insert(60);
    tickUntilChecked();
    return field;
  }

  std::optional<Insight> privacy() const {
    for (const Insight& insight : assistant_->insights()) {
      if (insight.kind == Insight::Kind::privacy) return insight;
    }
    return std::nullopt;
  }

  bool redactNow(const Insight& insight) {
    bool done = false;
    const auto* redact = std::get_if<Insight::Redact>(&insight.action);
    assistant_->redact(redact ? redact->types : std::vector<PiiType>{}, insight,
                       [&] { done = true; });
    settleWrites();
    return done;
  }
};

TEST_F(AssistantRedactTest, TwoAddressesAreReplacedFromTheEndWithUndo) {
  startAssistant();
  recordIsland();
  auto field = prompt(QStringLiteral("Mail ada@example.com and bob@example.org today please."));
  const auto insight = privacy();
  ASSERT_TRUE(insight);
  ASSERT_TRUE(redactNow(*insight));
  const auto steps = edits();
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].rfind("replace 21 25 40 ", 0), 0u) << steps[0];
  EXPECT_EQ(steps[1].rfind("replace 21 5 20 ", 0), 0u) << steps[1];
  EXPECT_FALSE(value(field).contains(QStringLiteral("@example")));
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::written, 2, false));
  EXPECT_FALSE(privacy());
  EXPECT_TRUE(assistant_->canUndo());
  EXPECT_EQ(assistant_->field()->text, value(field));
  ASSERT_EQ(events("redaction").size(), 1u);
  EXPECT_EQ(events("redaction")[0]["n"], 2);
  EXPECT_EQ(islandEvents().back(), IslandEvent::redacted(2, "ChatGPT", EditOutcome::written));

  assistant_->undo();
  settleWrites();
  EXPECT_EQ(value(field), "Mail ada@example.com and bob@example.org today please.");
  EXPECT_FALSE(assistant_->canUndo());
  EXPECT_TRUE(assistant_->findings().empty());
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::written, 0, false));
}

TEST_F(AssistantRedactTest, APartialRedactionReportsWhatLandedWithUndoAndKeepsTheInsight) {
  Settings settings = platformSettings();
  settings.assist.pasteFallback = false;
  startAssistant(settings);
  recordIsland();
  const QString text = QStringLiteral("Mail ada@example.com and bob@example.org today please.");
  auto field = prompt(text);
  const auto insight = privacy();
  ASSERT_TRUE(insight);
  // The first edit (from the end) lands, the second is refused, and the whole text cannot be set
  // either.
  field->refuseAt = {5};
  field->settable = false;
  ASSERT_TRUE(redactNow(*insight));
  EXPECT_TRUE(value(field).contains(QStringLiteral("ada@example.com")));
  EXPECT_FALSE(value(field).contains(QStringLiteral("bob@example.org")));
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::written, 1, false));
  EXPECT_TRUE(privacy());
  EXPECT_TRUE(assistant_->canUndo());
  ASSERT_EQ(events("redaction").size(), 1u);
  EXPECT_EQ(events("redaction")[0]["n"], 1);
  EXPECT_EQ(islandEvents().back(), IslandEvent::redacted(1, "ChatGPT", EditOutcome::written));
  EXPECT_EQ(assistant_->diagnostic(), "redacted 1 (written) in ChatGPT");

  assistant_->undo();
  settleWrites();
  EXPECT_EQ(value(field), text);
  EXPECT_FALSE(assistant_->canUndo());
}

TEST_F(AssistantRedactTest, ARedactionOfWhichNothingLandedFailsAndKeepsTheInsight) {
  Settings settings = platformSettings();
  settings.assist.pasteFallback = false;
  startAssistant(settings);
  recordIsland();
  auto field = prompt(QStringLiteral("Mail ada@example.com and bob@example.org today please."));
  const auto insight = privacy();
  ASSERT_TRUE(insight);
  field->refuseAt = {5, 25};
  field->settable = false;
  ASSERT_TRUE(redactNow(*insight));
  EXPECT_EQ(value(field), "Mail ada@example.com and bob@example.org today please.");
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::failed, 0, false,
                                                  desktop::WriteFailure::ignoresEdits));
  EXPECT_TRUE(privacy());
  EXPECT_FALSE(assistant_->canUndo());
  EXPECT_TRUE(events("redaction").empty());
  EXPECT_EQ(islandEvents().back(), IslandEvent::redacted(0, "ChatGPT", EditOutcome::failed));
  EXPECT_EQ(assistant_->diagnostic(), "redacted 0 (failed) in ChatGPT");
}

TEST_F(AssistantRedactTest, ARedactionWrittenWholeOnlyGoesOverTheDataItWasMadeFor) {
  Settings settings = platformSettings();
  settings.assist.pasteFallback = false;
  startAssistant(settings);
  backend_.running.insert(60);
  const QString prompt = QStringLiteral("Mail ada@example.com and bob@example.org today please.");
  const QString mail = QStringLiteral("Pay it into DE89370400440532013000 by Friday please.");
  struct Case {
    const char* what;
    QString app;
    QString appId;
    std::int32_t pid;
    QString text;
    QString typedMeanwhile;  // empty: the field still holds the text checked
    bool rewritten;
  };
  const Case cases[] = {
      {"a prompt as checked", "ChatGPT", "chatgpt", 60, prompt, {}, true},
      // Typed after the data: the typing stays.
      {"a prompt typed into meanwhile", "ChatGPT", "chatgpt", 60, prompt, prompt + " Thanks!",
       true},

      // A mail application's text area is never written whole.
      {"a mail's text area", "Mailer", "mailer-mail", scribePid, mail, {}, false},
  };
  int id = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto field = focusField(c.text, id++, c.pid, c.app, c.appId);
    tickUntilChecked();
    const auto insight = privacy();
    ASSERT_TRUE(insight);
    // No edit in place: the whole text or nothing.
    field->replaceWorks = false;
    if (!c.typedMeanwhile.isEmpty()) {
      field->attributes[desktop::Attribute::value] = c.typedMeanwhile;
    }
    const QString before = value(field);
    const std::size_t editsBefore = edits().size();
    const std::size_t redactionsBefore = events("redaction").size();
    ASSERT_TRUE(redactNow(*insight));
    const std::vector<std::string> written = editsSince(editsBefore);
    if (c.rewritten) {
      ASSERT_EQ(written.size(), 1u);
      EXPECT_EQ(written[0].rfind("setValue " + std::to_string(id - 1) + " ", 0), 0u) << written[0];
      EXPECT_FALSE(value(field).contains(QStringLiteral("@example")));
      EXPECT_TRUE(value(field).endsWith(c.typedMeanwhile.isEmpty() ? QStringLiteral("please.")
                                                                   : QStringLiteral("Thanks!")));
      EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::written, 2, false));
      EXPECT_FALSE(privacy());
      EXPECT_TRUE(assistant_->canUndo());
      EXPECT_EQ(events("redaction").size(), redactionsBefore + 1);
    } else {
      EXPECT_TRUE(written.empty());
      EXPECT_EQ(value(field), before);
      EXPECT_EQ(assistant_->status().outcome, EditOutcome::failed);
      EXPECT_EQ(assistant_->status().count, 0);
      EXPECT_TRUE(privacy());
      EXPECT_FALSE(assistant_->canUndo());
      EXPECT_EQ(events("redaction").size(), redactionsBefore);
    }
  }
}

TEST_F(AssistantRedactTest, DataThePersonChangedMeanwhileIsLeftAndItsWarningStays) {
  Settings settings = platformSettings();
  settings.assist.pasteFallback = false;
  startAssistant(settings);
  backend_.running.insert(60);
  auto field = focusField(QStringLiteral("Mail ada@example.com and bob@example.org today please."),
                          40, 60, QStringLiteral("ChatGPT"), QStringLiteral("chatgpt"));
  tickUntilChecked();
  const auto insight = privacy();
  ASSERT_TRUE(insight);
  field->replaceWorks = false;
  // The first address changed before the write: it is not what the redaction was made for.
  field->attributes[desktop::Attribute::value] =
      QStringLiteral("Mail adam@example.com and bob@example.org today please.");
  ASSERT_TRUE(redactNow(*insight));
  EXPECT_TRUE(value(field).startsWith(QStringLiteral("Mail adam@example.com and <")))
      << value(field).toStdString();
  EXPECT_FALSE(value(field).contains(QStringLiteral("bob@")));
  EXPECT_EQ(assistant_->status(), Status::applied(EditOutcome::written, 1, false));
  // Data is left in the field: its warning stays.
  EXPECT_TRUE(privacy());
}

TEST_F(AssistantRedactTest, AKindWithoutMatchesChangesNothing) {
  startAssistant();
  prompt(QStringLiteral("Mail ada@example.com today please."));
  const auto before = assistant_->status();
  Insight insight{Insight::Kind::privacy, "x", "", Insight::Redact{{PiiType::iban}}};
  ASSERT_TRUE(redactNow(insight));
  EXPECT_TRUE(edits().empty());
  EXPECT_EQ(assistant_->status(), before);
}

// Redacting one kind leaves the others in the text: their warning stays, and the badge never
// calls the field clean while it holds them.
TEST_F(AssistantRedactTest, AnInsightStaysWhileItsDataIsInTheField) {
  startAssistant();
  auto field = focusField(QStringLiteral(
      "Keys sk-live-4f9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c and sk-live-0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d, "
      "card 4111 1111 1111 1111, mail john.doe@example.org."));
  tickUntilChecked();
  std::optional<Insight> secret;
  for (const Insight& insight : assistant_->insights()) {
    if (insight.kind == Insight::Kind::secret) secret = insight;
  }
  ASSERT_TRUE(secret);
  ASSERT_TRUE(privacy());
  ASSERT_TRUE(redactNow(*secret));
  ASSERT_FALSE(value(field).contains(QStringLiteral("sk-live")));
  ASSERT_TRUE(value(field).contains(QStringLiteral("4111 1111 1111 1111")));
  for (int tick = 0; tick < 20; ++tick) {
    SCOPED_TRACE(tick);
    ticks();
    if (assistant_->status().kind == Status::Kind::checking) checkArrives();
    EXPECT_TRUE(privacy());
    EXPECT_NE(assistant_->status().kind, Status::Kind::clean);
    EXPECT_TRUE(assistant_->visible());
  }
  // Typing on checks the text again: the card number is still there, and so is its warning.
  field->type(value(field) + QStringLiteral(" Thanks"));
  tickUntilChecked();
  EXPECT_TRUE(privacy());
  EXPECT_EQ(assistant_->status().kind, Status::Kind::issues);
}

// ---- undo ------------------------------------------------------------------------------------

TEST_F(AssistantWriteTest, UndoTakesBackEachFixWhereItStandsAndNeverOverThePersonsEdit) {
  struct Case {
    const char* what;
    QString typed;  // the field after the person's edit, the fixes in
    QString after;
    Status status;
    bool canUndoAfter;
  };
  //                   0123456789012345678901
  // After the fixes:  "A cat sat on the mat."
  const Case cases[] = {
      {"typed after the fixes", "A cat sat on the mat. And more.",
       "An cat sat on teh mat. And more.", Status::applied(EditOutcome::written, 0, false), false},
      {"typed between the fixes", "A black cat sat on the mat.", "An black cat sat on teh mat.",
       Status::applied(EditOutcome::written, 0, false), false},
      // The person's own word is never written over; the other fix still goes back, and the
      // card says why the rest stays.
      {"edited one fix", "A cat sat on thy mat.", "An cat sat on thy mat.",
       Status::applied(EditOutcome::failed, 0, false, desktop::WriteFailure::editedSince), false},
  };
  int id = 70;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startAssistant();
    auto field = watched(QStringLiteral("An cat sat on teh mat."), id++);
    ASSERT_TRUE(
        applyNow({finding("article", 0, 2, "An", "A"), finding("spelling", 14, 17, "teh", "the")}));
    ASSERT_TRUE(assistant_->canUndo());
    field->type(c.typed);
    ticks();
    bool done = false;
    assistant_->undo([&] { done = true; });
    settleWrites();
    ASSERT_TRUE(done);
    EXPECT_EQ(value(field), c.after);
    EXPECT_EQ(assistant_->status(), c.status);
    EXPECT_EQ(assistant_->canUndo(), c.canUndoAfter);
  }
}

TEST_F(AssistantWriteTest, TheUndoOfferGoesOnceThePersonEditedEveryFix) {
  startAssistant();
  auto field = watched(QStringLiteral("An cat sat on teh mat."));
  ASSERT_TRUE(applyNow({finding("spelling", 14, 17, "teh", "the")}));
  ASSERT_TRUE(assistant_->canUndo());
  field->type(QStringLiteral("An cat sat on thy mat."));
  ticks();
  EXPECT_FALSE(assistant_->canUndo());
}

TEST_F(AssistantWriteTest, UndoGoesToTheWrittenFieldWhateverHasTheFocusNow) {
  startAssistant();
  auto field = watched(QStringLiteral("An cat sat on teh mat."));
  ASSERT_TRUE(applyNow({finding("spelling", 14, 17, "teh", "the")}));
  // Another field takes the focus; undo is asked for before the loop's next tick.
  auto other = focusField(QStringLiteral("Something else here."), 12);
  assistant_->undo();
  settleWrites();
  EXPECT_EQ(value(field), "An cat sat on teh mat.");
  EXPECT_EQ(value(other), "Something else here.");
}

}  // namespace
}  // namespace qvn::app::test
