/*
 * Checks where an answer goes when it is pasted back from the bar: into the application in front,
 * into a field handed over earlier, or only onto the clipboard. A test sets up the fake backend,
 * calls start(), shows the bar, sets the messages, then runs pasteAnswer() and settle() before it
 * looks at the results. Those are read from the backend's log and clipboard, the separate
 * clipboard_ list, the recorded events and the panel's shown flag. The last test covers redaction
 * of the draft, which uses the session and events alone.
 */
#include "BarFixture.h"

#include "desktop/Bridge.h"
#include "qvnkit/checks/Redaction.h"

#include <algorithm>

namespace qvn::app {
namespace {

using test::BarFixture;

class PasteBackTest : public BarFixture {
 protected:
  void answerWith(const std::string& text) {
    bar_->session().setMessages({Message{"q", "user", "question", std::nullopt},
                                 Message{"a", "assistant", text, std::nullopt}});
  }

  // Searching backwards from position 0 can match only at the start of a line, so this is a prefix
  // test that ignores whatever the log writes after the key code.
  bool keyPosted(int keyCode) const {
    const std::string mark = "key " + std::to_string(keyCode);
    const auto log = backend_.log();
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& line) { return line.rfind(mark, 0) == 0; });
  }

  // What the island says from now on.
  std::shared_ptr<std::vector<std::string>> hearNotices() {
    auto notices = std::make_shared<std::vector<std::string>>();
    // The lambda holds its own share of the list, so the connection may outlive the caller's
    // pointer. It needs model_, so start() must come first, and notices posted before this call
    // are not in the list.
    QObject::connect(&model_->island(), &IslandCenter::posted, [notices](const IslandEvent& event) {
      if (const auto* notice = event.as<IslandEvent::Notice>()) notices->push_back(notice->text);
    });
    return notices;
  }

  // Focuses element 11 of the editor and reads it back through the bridge, as a real hand-over
  // would. The count of 8 is the length of "old text" and must change with it. activePid is set
  // before the bridge is asked for the field.
  desktop::FocusedField editorField(bool settable) {
    auto element = backend_.focus(editorPid, 11);
    element->settable = settable;
    element->attributes[desktop::Attribute::role] = QStringLiteral("AXTextArea");
    element->attributes[desktop::Attribute::value] = QStringLiteral("old text");
    element->count = 8;
    backend_.activePid = editorPid;
    auto field = model_->bridge().focusedField(20000);
    EXPECT_TRUE(field.has_value());
    // The EXPECT above does not stop the test, so an empty field is returned on failure instead of
    // dereferencing an empty optional.
    return field.value_or(desktop::FocusedField{});
  }
};

TEST_F(PasteBackTest, WithoutAnAnswerNothingHappens) {
  start();
  frontEditor();
  bar_->show();
  bar_->session().setMessages({Message{"q", "user", "question", std::nullopt}});
  // Taken after the bar is shown, so whatever the setup logged is on both sides and any difference
  // comes from pasteAnswer().
  const auto before = backend_.log();
  bar_->pasteAnswer();
  settle();
  EXPECT_EQ(backend_.log(), before);
  EXPECT_TRUE(clipboard_.empty());
  EXPECT_TRUE(events("paste_back").empty());
  EXPECT_TRUE(panel_->shown);
}

TEST_F(PasteBackTest, OverThisProgramTheAnswerOnlyGoesToTheClipboard) {
  start();
  bar_->show();  // nothing else in front
  answerWith("the answer");
  bar_->pasteAnswer();
  settle();
  ASSERT_EQ(clipboard_.size(), 1u);
  EXPECT_EQ(clipboard_.front(), QStringLiteral("the answer"));
  EXPECT_TRUE(events("paste_back").empty());
  EXPECT_TRUE(panel_->shown);
  EXPECT_FALSE(keyPosted(desktop::Bridge::keyV));
}

TEST_F(PasteBackTest, PasteIntoTheFrontApplication) {
  struct Case {
    const char* name;
    bool trusted;
    bool running;
    bool pinned;
    bool keepOpen;
    int n;
    bool shownAfter;
  };
  // Delivery (n = 1) needs both accessibility and a running application. The bar hides only after
  // a delivery with neither pinned nor keepOpen set: row two delivers but is pinned, so it stays,
  // while row four stays because nothing was delivered.
  const Case cases[] = {
      {"delivered: hides", true, true, false, false, 1, false},
      {"delivered, pinned: stays", true, true, true, false, 1, true},
      {"delivered, kept open: stays", true, true, false, true, 1, true},
      {"no accessibility: stays", false, true, false, false, 0, true},
      {"application gone: stays", true, false, false, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend_.events.clear();
    backend_.isTrusted = c.trusted;
    backend_.running = c.running ? std::set<std::int32_t>{editorPid} : std::set<std::int32_t>{};
    clipboardHolds("what the person copied");
    Settings settings = platformSettings();
    settings.keepOpen = c.keepOpen;
    start(settings);
    frontEditor();
    bar_->show();
    bar_->setPinned(c.pinned);
    answerWith("line one\nline two");
    const auto notices = hearNotices();

    bar_->pasteAnswer();
    settle();
    EXPECT_EQ(*notices, c.n == 1 ? std::vector<std::string>{}
                                 : std::vector<std::string>{"Copied: press Ctrl+V"});
    const auto pasted = events("paste_back");
    // A failed paste is recorded too, with n = 0, so one event is expected in every case. The
    // ASSERT also guards the indexing that follows.
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0]["site"], "editor");
    EXPECT_EQ(pasted[0]["n"], c.n);
    EXPECT_EQ(panel_->shown, c.shownAfter);
    EXPECT_EQ(keyPosted(desktop::Bridge::keyV), c.n == 1);
    if (c.n == 1) {
      EXPECT_EQ(backend_.clipboardText(), QStringLiteral("what the person copied"))
          << "the clipboard comes back after the paste";
    } else {
      EXPECT_EQ(backend_.clipboardText(), QStringLiteral("line one\nline two"))
          << "a failed paste leaves the answer to paste by hand";
    }
    // On this road the answer travels over the backend's clipboard, even when the paste fails, so
    // the plain copy list stays empty.
    EXPECT_TRUE(clipboard_.empty());
  }
}

TEST_F(PasteBackTest, WritesIntoTheHandedOverField) {
  struct Case {
    const char* name;
    bool settable;
    bool running;
    int n;
  };
  const Case cases[] = {
      {"settable field written", true, true, 1},
      {"field refusing both roads", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend_.events.clear();
    start();
    backend_.running = c.running ? std::set<std::int32_t>{editorPid} : std::set<std::int32_t>{};
    frontEditor();
    bar_->show();
    const desktop::FocusedField field = editorField(c.settable);
    // With a target set, the answer is written to that field through the bridge. The field comes
    // from editorField(), which needs the model made by start().
    bar_->setTarget(field);
    answerWith("whole new text");
    const auto notices = hearNotices();
    bar_->pasteAnswer();
    settle();
    // A field neither road reaches: the answer waits on the clipboard, and the person is told.
    EXPECT_EQ(*notices, c.n == 1 ? std::vector<std::string>{}
                                 : std::vector<std::string>{"Copied: press Ctrl+V"});
    EXPECT_EQ(clipboard_, c.n == 1 ? std::vector<QString>{}
                                   : std::vector<QString>{QStringLiteral("whole new text")});
    const auto pasted = events("paste_back");
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0]["n"], c.n);
    EXPECT_EQ(panel_->shown, c.n == 0);
    const auto log = backend_.log();
    // The log line must match in full: 11 is the element editorField() focused, and the text is
    // the entire answer, with nothing left of "old text".
    const bool written =
        std::find(log.begin(), log.end(), "setValue 11 whole new text") != log.end();
    EXPECT_EQ(written, c.n == 1) << "the whole field is replaced";
  }
}

TEST_F(PasteBackTest, TerminalWithoutFieldGetsTheClipboardOnly) {
  start();
  frontTerminal();
  backend_.activePid = terminalPid;
  bar_->show();
  // The line break matters: a shell could run the first line as soon as it was pasted. Unlike a
  // failed paste into the editor, this road records no paste_back event.
  answerWith("rm -rf build\nmake");
  bar_->pasteAnswer();
  settle();
  EXPECT_FALSE(keyPosted(desktop::Bridge::keyV)) << "nothing is pasted into a shell";
  ASSERT_EQ(clipboard_.size(), 1u);
  EXPECT_EQ(clipboard_.front(), QStringLiteral("rm -rf build\nmake"));
  EXPECT_TRUE(events("paste_back").empty());
  EXPECT_TRUE(panel_->shown);
}

TEST_F(PasteBackTest, RedactDraftReplacesFindingsAndCountsThem) {
  struct Case {
    const char* name;
    std::string draft;
    int n;
  };
  // n counts findings, not kinds: two mail addresses and one IP address make 3.
  const Case cases[] = {
      {"two of one kind and one of another",
       "Write to ada@example.com and bob@example.org from 10.0.0.12", 3},
      {"nothing found", "Summarise the meeting notes", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    bar_->session().setDraft(c.draft);
    bar_->redactDraft();
    const std::string redacted = bar_->session().draft();
    if (c.n == 0) {
      EXPECT_EQ(redacted, c.draft);
    } else {
      EXPECT_EQ(redacted, redactPii(c.draft).text);
      EXPECT_EQ(redacted.find("ada@example.com"), std::string::npos);
      // Each replacement brings in one '<' and the draft has none of its own, so counting them
      // counts the findings.
      EXPECT_EQ(std::count(redacted.begin(), redacted.end(), '<'), c.n);
    }
    const auto recorded = events("redaction");
    // The event is recorded even when nothing was found, then with n = 0.
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]["n"], c.n);
  }
}

}  // namespace
}  // namespace qvn::app
