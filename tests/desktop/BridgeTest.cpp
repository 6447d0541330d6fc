/*
 * Checks how a Bridge reads the application in front and writes text into it, against a fake
 * desktop and a clock moved by hand. The tests arrange the backend's state (front window, running
 * processes, focused element, clipboard), call the bridge, and for writes run the clock until the
 * queued steps are done. They then compare the reported outcome, the element's text and caret, and
 * the backend's log of timed event strings. Table tests either reset the shared backend for a row
 * or build a new clock, backend and bridge, so that nothing carries over. The later tests work on
 * a field with a caret and simulate typing, refused edits and late or missing pastes.
 */
#include "desktop/Bridge.h"

#include "desktop/AccessRoles.h"
#include "desktop/fake/FakeAccessBackend.h"
#include "desktop/fake/ManualScheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qvn::desktop {
namespace {

using fake::FakeAccessBackend;
using fake::FakeElement;
using fake::ManualScheduler;
using std::chrono::milliseconds;
using Event = FakeAccessBackend::Event;

// The process id appears spelled out in expected log strings such as "activate 42" and "wake 42",
// so changing it here means changing those too.
constexpr std::int32_t kPid = 42;
// The backend logs a key press as text, with the modifier flags in decimal, so the flag is turned
// into a string once here and compared literally.
const std::string kCmd = std::to_string(Bridge::flagCommand);
// The key expected before a paste over a whole text: it selects everything, so that the paste
// replaces the old content.
const std::string kKeyA = "key 0 " + kCmd;
// The key that makes the application paste. Several tests search the log for this exact string to
// prove that a paste was sent, or that none was.
const std::string kKeyV = "key 9 " + kCmd;
// A write's text on the clipboard, marked so clipboard managers keep no copy.
std::string writeClipboard(const std::string& text) {
  // Expected for setText and pasteOverSelection. A plain paste() logs the same line without the
  // hint, so the two kinds of clipboard write can't be mistaken for each other in a timeline.
  return "clipboard text/plain=" + text + " x-kde-passwordManagerHint=secret";
}

// A family emoji: one user-perceived character of eleven UTF-16 units.
const QString kFamily = QString::fromUtf8(
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
    "\xF0\x9F\x91\xA7");

// Builds the long inputs for the limit tests. A repeated kFamily holds eight UTF-16 units per
// character (three emoji of two units and two joiners), so a limit counted in units would cut far
// too early and show up at once.
QString repeat(const QString& piece, int times) {
  return piece.repeated(times);
}

// Gives a test one running application in front of the bridge, with no focused element until the
// test adds one. Tests that need times starting at 0 in every row build their own clock, backend
// and bridge instead of using these members.
class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() {
    backend.front = WindowApp{QStringLiteral("Editor"), QStringLiteral("org.example.Editor"), kPid};
    backend.running = {kPid};
    // The application runs but is not the active one, so a write has to activate it first. Tests
    // of writes into an application that is already active set this to kPid.
    backend.activePid = 0;
  }

  // Matches the window set as the front one in the constructor, but lets a test choose the kind
  // directly, without going through the classification in frontApp().
  FrontApp app(AppKind kind = AppKind::other) {
    return FrontApp{QStringLiteral("Editor"), QStringLiteral("org.example.Editor"), kPid, kind};
  }

  // The order of these three members matters: the backend takes the clock's address and the bridge
  // takes both, and members are built in the order they are declared. They are destroyed in
  // reverse, so the bridge goes before what it refers to.
  ManualScheduler clock;
  FakeAccessBackend backend{&clock};
  Bridge bridge{backend, clock};
};

TEST_F(BridgeTest, FrontAppNamesAndClassifies) {
  struct Case {
    std::optional<WindowApp> window;
    std::optional<FrontApp> expected;
  };
  // Without a window, or with our own, there is no front application. An empty name becomes "the
  // app", so callers have something to show. The last row has no application id, so the name alone
  // must be enough to classify it as ai.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {WindowApp{QStringLiteral("Me"), QStringLiteral("quorvane"), 1}, std::nullopt},  // ourselves
      {WindowApp{QString(), std::nullopt, 7},
       FrontApp{QStringLiteral("the app"), std::nullopt, 7, AppKind::other}},
      {WindowApp{QStringLiteral("Terminal"), QStringLiteral("org.gnome.Terminal"), 8},
       FrontApp{QStringLiteral("Terminal"), QStringLiteral("org.gnome.Terminal"), 8,
                AppKind::terminal}},
      {WindowApp{QStringLiteral("ChatGPT"), std::nullopt, 9},
       FrontApp{QStringLiteral("ChatGPT"), std::nullopt, 9, AppKind::ai}},
  };
  for (const Case& c : cases) {
    backend.front = c.window;
    EXPECT_EQ(bridge.frontApp(), c.expected);
  }
}

// Any one of three signs is enough for a terminal: the desktop id, the window class, or the role
// of the focused element. The last two rows use the same editor window and differ in the focused
// role alone, which changes the result from terminal to editor.
TEST_F(BridgeTest, FrontAppIsATerminalByIdWindowClassOrFocusedRole) {
  struct Case {
    const char* what;
    WindowApp window;
    std::optional<QString> focusedRole;
    AppKind kind;
  };
  const QString terminalRole = QString::fromLatin1(roles::terminal);
  const Case cases[] = {
      {"Debian's desktop id",
       {QStringLiteral("XTerm"), QStringLiteral("debian-xterm"), 8},
       std::nullopt,
       AppKind::terminal},
      {"window class alone",
       {QStringLiteral("Shell"), QStringLiteral("org.example.Launcher"), 8,
        QStringLiteral("XTerm")},
       std::nullopt,
       AppKind::terminal},
      {"terminal widget in an editor",
       {QStringLiteral("Kate"), QStringLiteral("org.kde.kate"), 8, QStringLiteral("kate")},
       terminalRole,
       AppKind::terminal},
      {"text field in an editor",
       {QStringLiteral("Kate"), QStringLiteral("org.kde.kate"), 8, QStringLiteral("kate")},
       QStringLiteral("AXTextArea"),
       AppKind::editor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend.front = c.window;
    // All rows share process id 8, so an element focused for an earlier row would still be found
    // by this one and could turn it into a terminal.
    backend.focusedByPid.clear();
    if (c.focusedRole) backend.focus(8, 1)->attributes[Attribute::role] = *c.focusedRole;
    const std::optional<FrontApp> front = bridge.frontApp();
    // The next line dereferences the optional, so a missing front application has to end the test
    // here.
    ASSERT_TRUE(front);
    EXPECT_EQ(front->kind, c.kind);
  }
}

TEST_F(BridgeTest, SelectedTextRules) {
  struct Case {
    const char* what;
    // Whether the desktop has granted access. Without the grant nothing is returned, even though
    // the element in that row does hold a selection.
    bool trusted;
    AppKind kind;
    bool element;
    std::optional<QString> role;
    std::optional<QString> subrole;
    std::optional<QString> selection;
    std::optional<QString> expected;
  };
  // Longer than the limit of 20000 characters, to see the cut. The row puts a line break in front:
  // trimming has to come before cutting, because the other order would count the break as a
  // character and leave 19999 emoji, not 20000.
  const QString longText = repeat(kFamily, 25000);
  // Terminals are refused twice over, by the kind of the application and by the role of the
  // element, and a secure subrole is refused whatever is selected. The whitespace row includes
  // U+2003, so trimming has to know Unicode spaces and not just ASCII ones. A selection that is
  // empty after trimming counts as none.
  const Case cases[] = {
      {"plain", true, AppKind::other, true, QStringLiteral("AXTextArea"), std::nullopt,
       QStringLiteral("  hello\n"), QStringLiteral("hello")},
      {"no grant", false, AppKind::other, true, std::nullopt, std::nullopt, QStringLiteral("hello"),
       std::nullopt},
      {"terminal app", true, AppKind::terminal, true, std::nullopt, std::nullopt,
       QStringLiteral("rm -rf"), std::nullopt},
      {"terminal element", true, AppKind::other, true, QString::fromLatin1(roles::terminal),
       std::nullopt, QStringLiteral("ls"), std::nullopt},
      {"no element", true, AppKind::other, false, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt},
      {"secure", true, AppKind::other, true, QStringLiteral("AXTextField"),
       QStringLiteral("AXSecureTextField"), QStringLiteral("hunter2"), std::nullopt},
      {"no selection", true, AppKind::other, true, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt},
      {"only whitespace", true, AppKind::other, true, std::nullopt, std::nullopt,
       QStringLiteral(" \n\t\u2003"), std::nullopt},
      {"long selection is cut by characters", true, AppKind::other, true, std::nullopt,
       std::nullopt, QStringLiteral("\n") + longText, repeat(kFamily, 20000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend.isTrusted = c.trusted;
    backend.focusedByPid.clear();
    if (c.element) {
      auto e = backend.focus(kPid, 1);
      if (c.role) e->attributes[Attribute::role] = *c.role;
      if (c.subrole) e->attributes[Attribute::subrole] = *c.subrole;
      if (c.selection) e->attributes[Attribute::selectedText] = *c.selection;
    }
    EXPECT_EQ(bridge.selectedText(app(c.kind)), c.expected);
  }
}

// When the focused element offers no selection, or there is no focused element, the desktop's
// primary selection is used, trimmed and cut by the same limit. The fallback must not open a way
// round the refusals: a terminal, a secure field or a missing grant still gives nothing, even with
// text waiting in the primary selection.
TEST_F(BridgeTest, SelectionFallsBackToThePrimarySelection) {
  struct Case {
    const char* what;
    bool trusted;
    AppKind kind;
    bool element;
    std::optional<QString> role;
    std::optional<QString> subrole;
    std::optional<QString> selection;
    std::optional<QString> primary;
    std::optional<QString> expected;
  };
  const QString terminalRole = QString::fromLatin1(roles::terminal);
  const QString secure = QString::fromLatin1(roles::secureSubrole);
  const Case cases[] = {
      {"no focused element", true, AppKind::other, false, std::nullopt, std::nullopt, std::nullopt,
       QStringLiteral(" picked \n"), QStringLiteral("picked")},
      {"element without a selection", true, AppKind::other, true, std::nullopt, std::nullopt,
       std::nullopt, QStringLiteral("picked"), QStringLiteral("picked")},
      {"the element's own selection first", true, AppKind::other, true, std::nullopt, std::nullopt,
       QStringLiteral("own"), QStringLiteral("picked"), QStringLiteral("own")},
      {"nothing anywhere", true, AppKind::other, false, std::nullopt, std::nullopt, std::nullopt,
       QStringLiteral(" \n "), std::nullopt},
      {"terminal app", true, AppKind::terminal, false, std::nullopt, std::nullopt, std::nullopt,
       QStringLiteral("rm -rf ~"), std::nullopt},
      {"terminal element", true, AppKind::other, true, terminalRole, std::nullopt, std::nullopt,
       QStringLiteral("ls"), std::nullopt},
      {"secure field", true, AppKind::other, true, std::nullopt, secure, std::nullopt,
       QStringLiteral("hunter2"), std::nullopt},
      {"no grant", false, AppKind::other, false, std::nullopt, std::nullopt, std::nullopt,
       QStringLiteral("picked"), std::nullopt},
      {"long primary selection is cut", true, AppKind::other, false, std::nullopt, std::nullopt,
       std::nullopt, repeat(kFamily, 20001), repeat(kFamily, 20000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend.isTrusted = c.trusted;
    // Set for each row, including the refused ones, so that an empty result there comes from the
    // rule under test and not from having nothing to read.
    backend.primary = c.primary;
    backend.focusedByPid.clear();
    if (c.element) {
      auto e = backend.focus(kPid, 1);
      if (c.role) e->attributes[Attribute::role] = *c.role;
      if (c.subrole) e->attributes[Attribute::subrole] = *c.subrole;
      if (c.selection) e->attributes[Attribute::selectedText] = *c.selection;
    }
    EXPECT_EQ(bridge.selectedText(app(c.kind)), c.expected);
  }
}

// A clipboard text over the limit gives nothing at all, where a selection would be cut. The length
// is taken after trimming, so a space and 20000 letters pass, while 20001 letters do not. The row
// of 20000 emoji is 160000 UTF-16 units and still passes, since characters are what is counted.
TEST_F(BridgeTest, ClipboardTextLimits) {
  struct Case {
    const char* what;
    std::optional<QString> clipboard;
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {"empty clipboard", std::nullopt, std::nullopt},
      {"whitespace", QStringLiteral("  \n "), std::nullopt},
      {"trimmed", QStringLiteral("\tsome text \n"), QStringLiteral("some text")},
      {"exactly 20000 characters", repeat(kFamily, 20000), repeat(kFamily, 20000)},
      {"20001 characters", repeat(QStringLiteral("a"), 20001), std::nullopt},
      {"20001 after trimming is 20000", QStringLiteral(" ") + repeat(QStringLiteral("b"), 20000),
       repeat(QStringLiteral("b"), 20000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend.clipboard =
        c.clipboard ? ClipboardContent::plainText(*c.clipboard) : ClipboardContent{};
    EXPECT_EQ(bridge.clipboardText(), c.expected);
  }
}

// Three formats of one content, to show that a restore brings back more than the plain text. The
// image bytes hold a zero, so the length 5 is given explicitly; without it the array would end
// before the zero and the comparison would miss a truncated restore.
const ClipboardContent kRich{{{QStringLiteral("text/plain"), "before"},
                              {QStringLiteral("text/html"), "<b>before</b>"},
                              {QStringLiteral("image/png"), QByteArray("\x89PNG\0", 5)}}};

TEST_F(BridgeTest, PasteTimelineRestoresTheWholeClipboard) {
  backend.clipboard = kRich;
  std::optional<bool> result;
  bridge.paste(QStringLiteral("answer"), app(), [&](bool ok) { result = ok; });
  // The steps of a paste are queued on the clock. Running it to the end carries out the waits in
  // simulated time and lets the callback report.
  clock.runAll();
  ASSERT_EQ(result, true);
  // The text goes on the clipboard before the application is activated. The key follows 180 ms
  // later, and the old content comes back 600 ms after the key, which leaves the application time
  // to read the answer first.
  const std::vector<Event> expected{
      {milliseconds(0), "clipboard text/plain=answer"},
      {milliseconds(0), "activate 42"},
      {milliseconds(180), kKeyV},
      {milliseconds(780), "clipboard text/plain=before text/html=<b>before</b> image/png=" +
                              std::string("\x89PNG\0", 5)},
  };
  EXPECT_EQ(backend.events, expected);
  EXPECT_EQ(backend.clipboard, kRich);
}

// When paste() can't deliver, it reports false and does not put the old clipboard back, so the
// answer stays where the person can still paste it by hand. How far it got shows in the log: no
// activation without the grant or without a running process, and an activation but no key when key
// events don't work.
TEST_F(BridgeTest, PasteFailuresLeaveTheTextOnTheClipboard) {
  struct Case {
    const char* what;
    bool trusted;
    bool running;
    bool keys;
    bool clipboardBefore;
    bool expected;
    // Texts without times. The rows share one clock that keeps running, so the moments of a later
    // row don't start at 0.
    std::vector<std::string> log;
  };
  // In the last row the paste succeeds, yet no restoring event follows: with nothing on the
  // clipboard before, paste() leaves the answer there. Writes meant for a field behave differently
  // and empty the clipboard again.
  const Case cases[] = {
      {"no grant", false, true, true, true, false, {"clipboard text/plain=answer"}},
      {"application gone", true, false, true, true, false, {"clipboard text/plain=answer"}},
      {"no key events",
       true,
       true,
       false,
       true,
       false,
       {"clipboard text/plain=answer", "activate 42"}},
      {"empty clipboard before",
       true,
       true,
       true,
       false,
       true,
       {"clipboard text/plain=answer", "activate 42", kKeyV}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend.events.clear();
    backend.isTrusted = c.trusted;
    backend.running = c.running ? std::set<std::int32_t>{kPid} : std::set<std::int32_t>{};
    backend.keysWork = c.keys;
    backend.clipboard = c.clipboardBefore ? kRich : ClipboardContent{};
    std::optional<bool> result;
    bridge.paste(QStringLiteral("answer"), app(), [&](bool ok) { result = ok; });
    clock.runAll();
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(backend.log(), c.log);
    EXPECT_EQ(backend.clipboardText(), QStringLiteral("answer"));
  }
}

// The second paste is asked for at 100 ms, between the first one's activation and its key. It must
// be queued and not woven in, or the first key could deliver the second text.
TEST_F(BridgeTest, OverlappingPastesRunOneAtATimeAndKeepTheClipboard) {
  backend.clipboard = kRich;
  std::vector<bool> results;
  bridge.paste(QStringLiteral("first"), app(), [&](bool ok) { results.push_back(ok); });
  clock.advance(milliseconds(100));
  bridge.paste(QStringLiteral("second"), app(), [&](bool ok) { results.push_back(ok); });
  EXPECT_TRUE(bridge.busy());
  clock.runAll();
  EXPECT_FALSE(bridge.busy());
  EXPECT_EQ(results, (std::vector<bool>{true, true}));
  // The second starts only after the first put the clipboard back, so it saves the person's
  // content, not the first answer.
  EXPECT_EQ(backend.clipboard, kRich);
  // The first paste takes events 0 to 3: clipboard, activate, key, restore. Event 4 is therefore
  // the start of the second, at 780 ms, the same moment as the first one's restore. The size is
  // checked first because the index below is not.
  ASSERT_GE(backend.events.size(), 5u);
  EXPECT_EQ(backend.events[4], (Event{milliseconds(780), "clipboard text/plain=second"}));
}

// Steps of a paste may still be queued on the clock when their bridge is destroyed. They must then
// do nothing: running the clock afterwards must neither touch the dead bridge nor call the
// callback, whose captures may be gone as well.
TEST_F(BridgeTest, WriteStopsQuietlyWhenTheBridgeIsGone) {
  auto shortLived = std::make_unique<Bridge>(backend, clock);
  bool called = false;
  shortLived->paste(QStringLiteral("x"), app(), [&](bool) { called = true; });
  shortLived.reset();
  clock.runAll();
  EXPECT_FALSE(called);
}

// The length the element reports is compared with the limit before the value is fetched, so an
// oversized text is never transferred. When no length is reported, the value is read in full.
TEST_F(BridgeTest, FocusedFieldReadsWithinTheLimit) {
  struct Case {
    const char* what;
    // What the element claims as its length. It is independent of the value in these rows, which
    // shows that the decision and the returned chars come from this number and not from measuring
    // the text.
    std::optional<std::int64_t> count;
    QString value;
    std::optional<QString> subrole;
    QString text;
    std::int64_t chars;
    bool valueRead;
  };
  const QString big = repeat(QStringLiteral("x"), 30000);
  // At 20000 the value is read, at 20001 the text stays empty but chars still tells the size. An
  // unreported length becomes -1, and its 30000 letters are returned whole. In the line break row
  // chars stays at the reported 9, although the text shrinks to 8 characters once each CRLF has
  // become one break.
  const Case cases[] = {
      {"at the limit", 20000, QStringLiteral("abc"), std::nullopt, QStringLiteral("abc"), 20000,
       true},
      {"over the limit", 20001, QStringLiteral("abc"), std::nullopt, QString(), 20001, false},
      {"no count is read whatever its length", std::nullopt, big, std::nullopt, big, -1, true},
      {"line breaks made uniform", 9, QStringLiteral("a\r\nb\rc\n\r\nd"), std::nullopt,
       QStringLiteral("a\nb\nc\n\nd"), 9, true},
      {"secure field is never read", 7, QStringLiteral("hunter2"),
       QStringLiteral("AXSecureTextField"), QString(), 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = backend.focus(kPid, 3);
    e->count = c.count;
    e->attributes[Attribute::value] = c.value;
    if (c.subrole) e->attributes[Attribute::subrole] = *c.subrole;
    // Counts fetches of the value for this row alone. An empty text wouldn't prove that a secure
    // field was left unread; a count of zero does.
    backend.valueReads = 0;
    const std::optional<FocusedField> field = bridge.focusedField(20000);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text, c.text);
    EXPECT_EQ(field->chars, c.chars);
    EXPECT_EQ(field->secure, c.subrole.has_value());
    EXPECT_EQ(backend.valueReads > 0, c.valueRead);
  }
}

// The name comes from the first attribute that isn't empty: here the description is empty and is
// passed over, and the title, a single space, wins over the placeholder.
TEST_F(BridgeTest, FocusedFieldAttributes) {
  auto e = backend.focus(kPid, 5);
  e->attributes = {{Attribute::role, QStringLiteral("AXTextField")},
                   {Attribute::subrole, QStringLiteral("AXSearchField")},
                   {Attribute::description, QString()},
                   {Attribute::title, QStringLiteral(" ")},
                   {Attribute::placeholder, QStringLiteral("Search")}};
  e->settable = true;
  e->hasRange = true;
  e->position = QPointF(100, 50);
  e->size = QSizeF(300, 20);
  const std::optional<FocusedField> field = bridge.focusedField(20000);
  ASSERT_TRUE(field);
  EXPECT_EQ(field->app, app());
  EXPECT_EQ(field->role, QStringLiteral("AXTextField"));
  EXPECT_EQ(field->subrole, QStringLiteral("AXSearchField"));
  EXPECT_EQ(field->name, QStringLiteral(" "));  // a name of spaces counts
  EXPECT_TRUE(field->canSet);
  EXPECT_TRUE(field->hasRange);
  // The element's top-left position becomes a distance from the bottom edge, measured against a
  // height of 1000: 1000 - 50 - 20 = 930. The bare element below, at 0 with no size, gives 1000 -
  // 0 - 0 = 1000 by the same rule, which is why its y isn't 0.
  EXPECT_EQ(field->frame, (ScreenRect{100, 930, 300, 20}));

  // Nothing readable: empty strings, -1, false and a zero frame, never a failed read.
  backend.focus(kPid, 6);
  const std::optional<FocusedField> bare = bridge.focusedField(20000);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->role, QString());
  EXPECT_EQ(bare->name, QString());
  EXPECT_EQ(bare->chars, -1);
  EXPECT_FALSE(bare->canSet);
  EXPECT_EQ(bare->frame, (ScreenRect{0, 1000, 0, 0}));
}

// With no focused element found, the bridge wakes the application so that it may start exposing
// one, and remembers having done so. Four calls over processes 42, 42, 43 and 42 give two wakes.
// The last call shows the application without its id but with the same process id, and that does
// not wake it again.
TEST_F(BridgeTest, FocusedFieldWakesEachApplicationOnce) {
  EXPECT_EQ(bridge.focusedField(20000), std::nullopt);
  EXPECT_EQ(bridge.focusedField(20000), std::nullopt);
  backend.front = WindowApp{QStringLiteral("Other"), std::nullopt, 43};
  EXPECT_EQ(bridge.focusedField(20000), std::nullopt);
  backend.front = WindowApp{QStringLiteral("Editor"), std::nullopt, kPid};
  EXPECT_EQ(bridge.focusedField(20000), std::nullopt);
  EXPECT_EQ(backend.log(), (std::vector<std::string>{"wake 42", "wake 43"}));

  // From here on an element is focused in the Editor, so the empty result comes from the missing
  // grant and not from an absent field. With the grant back, our own process in front gives
  // nothing either.
  backend.isTrusted = false;
  backend.focus(kPid, 1);
  EXPECT_EQ(bridge.focusedField(20000), std::nullopt);
  backend.isTrusted = true;
  backend.front = WindowApp{QStringLiteral("Me"), std::nullopt, backend.own};
  EXPECT_EQ(bridge.focusedField(20000), std::nullopt);
}

TEST(FocusedFieldTest, IsTextControl) {
  struct Case {
    const char* role;
    bool canSet;
    const char* text;
    bool expected;
  };
  // Three groups of roles. Text fields, text areas, web areas and combo boxes count even when
  // empty and not settable. Groups, scroll areas, unknown elements, static texts and cells count
  // when they are settable and hold text; the AXGroup rows take away one condition at a time. A
  // button, a terminal or an empty role doesn't count, even with both conditions met.
  const Case cases[] = {
      {"AXTextField", false, "", true}, {"AXTextArea", false, "", true},
      {"AXWebArea", false, "", true},   {"AXComboBox", false, "", true},
      {"AXGroup", true, "hi", true},    {"AXGroup", true, "", false},
      {"AXGroup", false, "hi", false},  {"AXScrollArea", true, "x", true},
      {"AXUnknown", true, "x", true},   {"AXStaticText", true, "x", true},
      {"AXCell", true, "x", true},      {"AXButton", true, "x", false},
      {"AXTerminal", true, "x", false}, {"", true, "x", false},
  };
  for (const Case& c : cases) {
    FocusedField field;
    field.role = QString::fromLatin1(c.role);
    field.canSet = c.canSet;
    field.text = QString::fromLatin1(c.text);
    EXPECT_EQ(field.isTextControl(), c.expected) << c.role << " " << c.canSet << " " << c.text;
  }
}

// Two readings of a field are the same when element, text, role and frame agree. The name,
// subrole, length and settable flag may differ. Elements are compared by the object they stand for
// and not by pointer, since each reading may bring a new handle.
TEST(FocusedFieldTest, EqualityLooksAtElementTextRoleAndFrame) {
  auto one = std::make_shared<FakeElement>(1);
  FocusedField a;
  a.element = one;
  a.role = QStringLiteral("AXTextField");
  a.text = QStringLiteral("hello");
  a.frame = ScreenRect{1, 2, 3, 4};
  FocusedField b = a;
  b.element = std::make_shared<FakeElement>(1);  // another handle on the same object
  b.name = QStringLiteral("placeholder");
  b.subrole = QStringLiteral("AXSearchField");
  b.chars = 99;
  b.canSet = true;
  EXPECT_EQ(a, b);
  // Each change starts from a fresh copy of b, which already differs from a in the ignored
  // members, so one relevant difference alone must make the two unequal. Dropping the element
  // counts as a difference too.
  for (auto change : std::vector<std::function<void(FocusedField&)>>{
           [](FocusedField& f) { f.text = QStringLiteral("hello!"); },
           [](FocusedField& f) { f.role = QStringLiteral("AXTextArea"); },
           [](FocusedField& f) { f.frame.y = 3; },
           [](FocusedField& f) { f.element = std::make_shared<FakeElement>(2); },
           [](FocusedField& f) { f.element = nullptr; },
       }) {
    FocusedField c = b;
    change(c);
    EXPECT_NE(a, c);
  }
}

// The emoji with "ab" is 3 characters but 10 UTF-16 units, and taking 2 characters must not split
// the emoji. Asking for more than there is returns the whole text. "\r\r\n\n" holds three breaks
// (CR, CRLF, LF); turning each CR into LF separately would give four.
TEST(BridgeTextTest, CharactersAndLineBreaks) {
  EXPECT_EQ(Bridge::characterCount(kFamily + QStringLiteral("ab")), 3);
  EXPECT_EQ(Bridge::firstCharacters(kFamily + QStringLiteral("ab"), 2), kFamily + "a");
  EXPECT_EQ(Bridge::firstCharacters(QStringLiteral("ab"), 5), QStringLiteral("ab"));
  EXPECT_EQ(Bridge::uniformLineBreaks(QStringLiteral("\r\r\n\n")), QStringLiteral("\n\n\n"));
}

// The write decision tree, with the time of every step.
TEST_F(BridgeTest, SetTextDecisionTree) {
  struct Case {
    const char* what;
    bool trusted;
    bool canSet;
    bool setWorks;
    bool allowPaste;
    bool running;
    bool stillFocused;
    bool activationWorks;
    AppKind kind;
    EditOutcome expected;
    std::vector<Event> events;
  };
  // The whole text by paste: 120 ms for the activation to take effect, 60 ms for select-all to be
  // handled, then clipboard and paste key in the same moment, and the old clipboard 400 ms after
  // the key. The clipboard is changed as late as possible, after the focus has been checked.
  const std::vector<Event> pasteRoad{
      {milliseconds(0), "activate 42"},
      {milliseconds(120), kKeyA},
      {milliseconds(180), writeClipboard("new")},
      {milliseconds(180), kKeyV},
      {milliseconds(580), "clipboard text/plain=old"},
  };
  // Setting the value directly is preferred, since it needs neither keys nor clipboard. If the
  // field can't be set or refuses, a paste follows, provided the caller allows it. Pasting stops
  // before any key when the process is gone, the application is a terminal, or the field has lost
  // focus, as select-all would otherwise hit something else. In the last row the application isn't
  // active at 180 ms, so it is activated again and the key waits until 300 ms.
  const Case cases[] = {
      {"value set",
       true,
       true,
       true,
       true,
       true,
       true,
       true,
       AppKind::other,
       EditOutcome::written,
       {{milliseconds(0), "setValue 9 new"}}},
      {"no grant",
       false,
       true,
       true,
       true,
       true,
       true,
       true,
       AppKind::other,
       EditOutcome::failed,
       {}},
      {"value refused, no paste",
       true,
       true,
       false,
       false,
       true,
       true,
       true,
       AppKind::other,
       EditOutcome::failed,
       {}},
      {"value refused, paste", true, true, false, true, true, true, true, AppKind::other,
       EditOutcome::pasted, pasteRoad},
      {"not settable, no paste",
       true,
       false,
       true,
       false,
       true,
       true,
       true,
       AppKind::other,
       EditOutcome::failed,
       {}},
      {"not settable, paste", true, false, true, true, true, true, true, AppKind::other,
       EditOutcome::pasted, pasteRoad},
      {"application gone",
       true,
       false,
       true,
       true,
       false,
       true,
       true,
       AppKind::other,
       EditOutcome::failed,
       {}},
      {"focus moved away",
       true,
       false,
       true,
       true,
       true,
       false,
       true,
       AppKind::other,
       EditOutcome::failed,
       {{milliseconds(0), "activate 42"}}},
      {"terminal",
       true,
       false,
       true,
       true,
       true,
       true,
       true,
       AppKind::terminal,
       EditOutcome::failed,
       {}},
      {"not active after select-all",
       true,
       false,
       true,
       true,
       true,
       true,
       false,
       AppKind::other,
       EditOutcome::pasted,
       {{milliseconds(0), "activate 42"},
        {milliseconds(120), kKeyA},
        {milliseconds(180), writeClipboard("new")},
        {milliseconds(180), "activate 42"},
        {milliseconds(300), kKeyV},
        {milliseconds(700), "clipboard text/plain=old"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new clock, backend and bridge for each row: times start at 0 and the complete event list
    // can be compared, moments included.
    ManualScheduler time;
    FakeAccessBackend desk(&time);
    Bridge writer(desk, time);
    desk.isTrusted = c.trusted;
    desk.clipboard = ClipboardContent::plainText(QStringLiteral("old"));
    if (c.running) desk.running = {kPid};
    desk.activationWorks = c.activationWorks;
    auto element = desk.focus(kPid, 9);
    // The element's own state and the canSet of the field read from it are kept in step. The case
    // of a field that claims to be settable and then refuses is made by setValueWorks instead.
    element->settable = c.canSet;
    element->setValueWorks = c.setWorks;
    element->focused = c.stillFocused;
    FocusedField field;
    field.app = app(c.kind);
    field.element = element;
    field.canSet = c.canSet;
    std::optional<EditOutcome> outcome;
    writer.setText(QStringLiteral("new"), field, c.allowPaste, [&](EditOutcome o) { outcome = o; });
    time.runAll();
    EXPECT_EQ(outcome, c.expected);
    EXPECT_EQ(desk.events, c.events);
  }
}

// The application counts as an ordinary one here, so the element's role alone must stop the write,
// even with pasting allowed. In a terminal, pasted text may run as a command. The empty log shows
// that it stops before even activating the application.
TEST_F(BridgeTest, TerminalElementIsNeverSelectAllPasted) {
  auto element = backend.focus(kPid, 2);
  FocusedField field;
  field.app = app();
  field.element = element;
  field.role = QString::fromLatin1(roles::terminal);
  std::optional<EditOutcome> outcome;
  bridge.setText(QStringLiteral("echo hi"), field, true, [&](EditOutcome o) { outcome = o; });
  clock.runAll();
  EXPECT_EQ(outcome, EditOutcome::failed);
  EXPECT_TRUE(backend.events.empty());
}

// Here the person's selection is what gets replaced, so there is no select-all key. An active
// application gets the key at once; an inactive one is activated first and given 120 ms. In both
// cases the old clipboard returns 400 ms after the key. When the application is gone, the
// clipboard is restored in the same moment it was written, unlike with paste(), which leaves its
// text there.
TEST_F(BridgeTest, PasteOverSelectionTimeline) {
  struct Case {
    const char* what;
    bool active;
    bool running;
    bool expected;
    std::vector<Event> events;
  };
  const Case cases[] = {
      {"active",
       true,
       true,
       true,
       {{milliseconds(0), writeClipboard("fix")},
        {milliseconds(0), kKeyV},
        {milliseconds(400), "clipboard text/plain=old"}}},
      {"inactive",
       false,
       true,
       true,
       {{milliseconds(0), writeClipboard("fix")},
        {milliseconds(0), "activate 42"},
        {milliseconds(120), kKeyV},
        {milliseconds(520), "clipboard text/plain=old"}}},
      // The text meant for the field does not stay on the clipboard.
      {"gone",
       true,
       false,
       false,
       {{milliseconds(0), writeClipboard("fix")}, {milliseconds(0), "clipboard text/plain=old"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ManualScheduler time;
    FakeAccessBackend desk(&time);
    Bridge writer(desk, time);
    desk.clipboard = ClipboardContent::plainText(QStringLiteral("old"));
    if (c.running) desk.running = {kPid};
    desk.activePid = c.active ? kPid : 0;
    std::optional<bool> result;
    writer.pasteOverSelection(QStringLiteral("fix"), app(), [&](bool ok) { result = ok; });
    time.runAll();
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(desk.events, c.events);
  }
}

TEST_F(BridgeTest, AWriteByPasteLeavesAnEmptyClipboardEmpty) {
  // Over a selection, and a whole text by select-all: either way the clipboard was empty before.
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "whole text" : "over a selection");
    ManualScheduler time;
    FakeAccessBackend desk(&time);
    Bridge writer(desk, time);
    desk.running = {kPid};
    desk.activePid = kPid;
    auto element = desk.focus(kPid, 9);
    FocusedField field;
    field.app = app();
    field.element = element;
    bool finished = false;
    if (whole) {
      writer.setText(QStringLiteral("the secret"), field, true, [&](EditOutcome o) {
        finished = true;
        EXPECT_EQ(o, EditOutcome::pasted);
      });
    } else {
      writer.pasteOverSelection(QStringLiteral("the secret"), app(), [&](bool ok) {
        finished = true;
        EXPECT_TRUE(ok);
      });
    }
    time.runAll();
    // The expectations on the outcome sit inside the callbacks and would pass unnoticed if those
    // were never called.
    ASSERT_TRUE(finished);
    EXPECT_TRUE(desk.clipboard.empty());
    // An event with no format after the word is a write of empty content: the clipboard was
    // cleared on purpose after the paste.
    EXPECT_EQ(desk.log().back(), "clipboard");
  }
}

// Three calls leave a single event in the log, so the negative start and the missing grant are
// refused before the backend is asked to select anything.
TEST_F(BridgeTest, SelectRangeNeedsTheGrantAndARange) {
  auto element = backend.focus(kPid, 4);
  element->hasRange = true;
  FocusedField field;
  field.element = element;
  EXPECT_TRUE(bridge.selectRange(field, 3, 2));
  EXPECT_FALSE(bridge.selectRange(field, -1, 2));
  backend.isTrusted = false;
  EXPECT_FALSE(bridge.selectRange(field, 3, 2));
  EXPECT_EQ(backend.log(), (std::vector<std::string>{"select 4 3 2"}));
}

// A field the person works in: its text, the caret where they left it, and a desktop that tells
// their changes from the bridge's own.
class BridgeWriteTest : public BridgeTest {
 protected:
  // The application is made active, so writes need no activation. The caret is a span with equal
  // ends and is set after the text, so that the test starts from the given position whatever
  // writing the text does to it.
  std::shared_ptr<FakeElement> fieldWith(const QString& text, std::int64_t caret) {
    auto e = backend.focus(kPid, 7);
    e->hasRange = true;
    e->reportsOutside = true;
    e->write(text);
    e->selected = TextSpan{caret, caret};
    backend.activePid = kPid;
    return e;
  }
  // Fills in the application and the element alone. The text, role and canSet keep their defaults,
  // so a test of the direct value road has to set canSet itself.
  FocusedField fieldOf(const std::shared_ptr<FakeElement>& e) {
    FocusedField field;
    field.app = app();
    field.element = e;
    return field;
  }
  QString value(const std::shared_ptr<FakeElement>& e) { return e->attributes[Attribute::value]; }
};

// Where keys can't reach the application, paste() replaces the focused element's selection by its
// offsets. Replacing 7 to 10 turns "teh" into "answer"; at the empty span 3 to 3 the answer is
// inserted and nothing is removed.
TEST_F(BridgeWriteTest, WhereNoKeyReachesTheApplicationAPasteGoesInByOffsets) {
  struct Case {
    const char* what;
    std::int64_t start, end;  // the selection, or the caret
    bool editsLand;
    bool delivered;
    QString after;
  };
  const Case cases[] = {
      {"over the selection", 7, 10, true, true, QStringLiteral("We saw answer cat.")},
      {"at the caret", 3, 3, true, true, QStringLiteral("We answersaw teh cat.")},
      // A field that reports edits done and changes nothing gets the paste road, which no key
      // of ours reaches here: the answer waits on the clipboard.
      {"a field that ignores edits", 7, 10, false, false, QStringLiteral("We saw teh cat.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend.events.clear();
    backend.keysReachApps = false;
    backend.keysWork = false;
    backend.running = {kPid};
    backend.clipboard = kRich;
    auto e = fieldWith(QStringLiteral("We saw teh cat."), c.end);
    e->selected = TextSpan{c.start, c.end};
    // When this is false the field reports the edit as done and stays as it was, so the bridge has
    // to look at the text to learn that the answer wasn't delivered.
    e->editsLand = c.editsLand;
    std::optional<bool> result;
    bridge.paste(QStringLiteral("answer"), app(), [&](bool ok) { result = ok; });
    clock.runAll();
    EXPECT_EQ(result, c.delivered);
    EXPECT_EQ(value(e), c.after);
    const auto log = backend.log();
    EXPECT_EQ(std::find(log.begin(), log.end(), kKeyV), log.end()) << "no key is sent";
    // After a delivery the clipboard holds the person's content. Without one the answer stays
    // there, as with any other failed paste().
    EXPECT_EQ(backend.clipboardText(),
              c.delivered ? QStringLiteral("before") : QStringLiteral("answer"));
  }
}

TEST_F(BridgeWriteTest, AReplacementWaitsForTheTypingToStopAndNeverSelects) {
  //                         0123456789012345678
  auto e = fieldWith(QStringLiteral("We saw teh cat. Now"), 19);
  // The person types a key every 100 ms for a second.
  for (int i = 1; i <= 10; ++i) {
    // The typing is queued before the replacement is asked for. The lambda runs later, so it
    // copies i; it reads the text when it runs, so each key adds to what the previous ones left.
    clock.after(milliseconds(100 * i), [&, i] { e->type(value(e) + QString::number(i % 10)); });
  }
  std::optional<EditOutcome> outcome;
  bridge.replaceRange(fieldOf(e), 7, 10, QStringLiteral("teh"), QStringLiteral("the"), true,
                      [&](EditOutcome o) { outcome = o; });
  // Goes exactly as far as the last key at 1000 ms. With 100 ms between keys there has been no
  // pause long enough to write in.
  clock.advance(milliseconds(1000));
  EXPECT_FALSE(outcome) << "wrote while the person typed";
  clock.runAll();
  EXPECT_EQ(outcome, EditOutcome::written);
  EXPECT_EQ(value(e), QStringLiteral("We saw the cat. Now1234567890"));
  // Only the in-place edit, a quiet wait after the last key, and no selection at any point.
  for (const Event& event : backend.events) {
    // Searching backwards from position 0 matches at the very start alone, so this tests for a
    // prefix: no event may begin with "select". A selection, however brief, would let the person's
    // next key overwrite the word.
    EXPECT_NE(event.what.rfind("select", 0), 0u) << event.what;
    if (event.what.rfind("replace", 0) == 0) {
      EXPECT_GE(event.at, milliseconds(1000 + 300));
    }
  }
  // The caret stays after the person's last key.
  EXPECT_EQ(e->selected, (TextSpan{29, 29}));
}

// The wait for a pause has an end. Keys come every 100 ms for 20 seconds, so the bridge runs out
// of tries and gives up instead of writing into a field in use.
TEST_F(BridgeWriteTest, AReplacementThatNeverFindsAQuietFieldWritesNothing) {
  auto e = fieldWith(QStringLiteral("We saw teh cat."), 15);
  for (int i = 1; i <= 200; ++i) {
    clock.after(milliseconds(100 * i), [&] { e->type(value(e) + QStringLiteral("x")); });
  }
  std::optional<EditOutcome> outcome;
  bridge.replaceRange(fieldOf(e), 7, 10, QStringLiteral("teh"), QStringLiteral("the"), true,
                      [&](EditOutcome o) { outcome = o; });
  // One millisecond past the last possible try. The clock is not run to the end, because that
  // would also play the remaining keys.
  clock.advance(milliseconds(Bridge::quietWait * Bridge::quietTries + milliseconds(1)));
  EXPECT_EQ(outcome, EditOutcome::failed);
  // The text before the typed letters is unchanged, the misspelt word included. The number of
  // letters behind it depends on how long the wait is, so just the beginning is compared.
  EXPECT_TRUE(value(e).startsWith(QStringLiteral("We saw teh cat.")));
}

TEST_F(BridgeWriteTest, TheCaretAndSelectionEndWhereThePersonHadThemMovedByTheEdit) {
  struct Case {
    const char* what;
    TextSpan before;
    TextSpan after;
  };
  //                            0123456789012345678
  const QString text = QStringLiteral("We saw teh cat now.");
  // The replacement is one letter longer, so positions after the word move by one: 19 becomes 20,
  // and the selection 11 to 14 becomes 12 to 15. A caret before the word stays. A caret inside it
  // at 8 has no matching place in the new word and goes to its end, 7 + 4 = 11.
  const Case cases[] = {
      {"caret before the word", {2, 2}, {2, 2}},
      {"caret after the word", {19, 19}, {20, 20}},
      {"selection after the word", {11, 14}, {12, 15}},
      {"caret inside the word", {8, 8}, {11, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = fieldWith(text, 0);
    e->selected = c.before;
    std::optional<EditOutcome> outcome;
    bridge.replaceRange(fieldOf(e), 7, 10, QStringLiteral("teh"), QStringLiteral("thee"), false,
                        [&](EditOutcome o) { outcome = o; });
    clock.runAll();
    EXPECT_EQ(outcome, EditOutcome::written);
    EXPECT_EQ(value(e), QStringLiteral("We saw thee cat now."));
    EXPECT_EQ(e->selected, c.after);
  }
}

// The field's word that an edit succeeded isn't enough: the text is checked afterwards. If nothing
// changed, the write goes on to a paste over the word when that is allowed and fails otherwise,
// leaving the text as it was.
TEST_F(BridgeWriteTest, AnEditThatReportsSuccessAndChangesNothingIsPastedOrFails) {
  for (const bool allowPaste : {true, false}) {
    SCOPED_TRACE(allowPaste ? "paste allowed" : "no paste");
    backend.events.clear();
    backend.pasteEdits = true;
    auto e = fieldWith(QStringLiteral("We saw teh cat."), 15);
    e->editsLand = false;
    std::optional<EditOutcome> outcome;
    bridge.replaceRange(fieldOf(e), 7, 10, QStringLiteral("teh"), QStringLiteral("the"), allowPaste,
                        [&](EditOutcome o) { outcome = o; });
    clock.runAll();
    if (allowPaste) {
      EXPECT_EQ(outcome, EditOutcome::pasted);
      EXPECT_EQ(value(e), QStringLiteral("We saw the cat."));
      // The person's caret, not the paste's.
      EXPECT_EQ(e->selected, (TextSpan{15, 15}));
    } else {
      EXPECT_EQ(outcome, EditOutcome::failed);
      EXPECT_EQ(value(e), QStringLiteral("We saw teh cat."));
    }
  }
}

// The same check for a value set directly: "written" is not reported on the field's word alone.
// The paste that follows covers the whole text, so the result is exactly the new text and not a
// mixture.
TEST_F(BridgeWriteTest, ASetValueThatChangesNothingIsPastedOrFails) {
  for (const bool allowPaste : {true, false}) {
    SCOPED_TRACE(allowPaste ? "paste allowed" : "no paste");
    backend.pasteEdits = true;
    auto e = fieldWith(QStringLiteral("old text"), 8);
    e->settable = true;
    e->editsLand = false;
    FocusedField field = fieldOf(e);
    field.canSet = true;
    std::optional<EditOutcome> outcome;
    // Select-all by key in the fake selects nothing: the paste goes over the caret's range.
    e->selected = TextSpan{0, 8};
    bridge.setText(QStringLiteral("new text"), field, allowPaste,
                   [&](EditOutcome o) { outcome = o; });
    clock.runAll();
    EXPECT_EQ(outcome, allowPaste ? EditOutcome::pasted : EditOutcome::failed);
    EXPECT_EQ(value(e), allowPaste ? QStringLiteral("new text") : QStringLiteral("old text"));
  }
}

TEST_F(BridgeWriteTest, AWordWhoseReplacementNeverCameGoesBackWhereverThePersonTyped) {
  struct Case {
    const char* what;
    // Applied between the two halves of an in-place replacement, when the old word has been
    // deleted and the new one hasn't been inserted yet.
    std::function<QString(const QString&)> typed;  // the person's change after the delete
    QString after;
  };
  //                                   0123456789012345
  const QString text = QStringLiteral("We saw teh cat.");
  // The word must go back to where it belongs now, not to its old offset. It was deleted at 7;
  // once "So " is typed at the start, its place is at 10, and putting it back at 7 would split the
  // text elsewhere.
  const Case cases[] = {
      {"nothing", [](const QString& t) { return t; }, text},
      {"a key at the end", [](const QString& t) { return t + QStringLiteral("!"); },
       QStringLiteral("We saw teh cat.!")},
      {"a key at the start", [](const QString& t) { return QStringLiteral("So ") + t; },
       QStringLiteral("So We saw teh cat.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = fieldWith(text, 15);
    e->replaceInsert = FakeElement::Insert::fails;
    // The element stores this function, so it holds the element by reference: a copied shared
    // pointer would make the element own itself and never be released.
    e->betweenSteps = [&, typed = c.typed] { e->write(typed(value(e))); };
    std::optional<EditOutcome> outcome;
    bridge.replaceRange(fieldOf(e), 7, 10, QStringLiteral("teh"), QStringLiteral("the"), true,
                        [&](EditOutcome o) { outcome = o; });
    clock.runAll();
    EXPECT_EQ(outcome, EditOutcome::failed);
    EXPECT_EQ(value(e), c.after);
    // Nothing typed: the caret is the person's, not where the word was put back.
    if (value(e) == text) EXPECT_EQ(e->selected, (TextSpan{15, 15}));
  }
}

// Some browsers report a zero-width no-break space after an emoji that the field does not hold:
// whatever road a write takes, what goes into the field carries none of it, even when the text
// written was read from the field.
TEST_F(BridgeWriteTest, AMarkAFieldOnlyAddsToItsReportsIsNeverWrittenBack) {
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  const QString mark(QChar(0xFEFF));
  const QString reported = QStringLiteral("We ") + emoji + mark + QStringLiteral(" saw teh cat.");
  const QString fixed = QStringLiteral("We ") + emoji + QStringLiteral(" saw the cat.");
  // The ways text can reach the field in this test: as the whole value, by a paste over
  // everything, or by an undo made in place or by a paste.
  enum class Road { wholeValue, wholePaste, undoInPlace, undoPasted };
  struct Case {
    const char* what;
    Road road;
  };
  const Case cases[] = {
      {"a fix refused in place goes in with the whole value", Road::wholeValue},
      {"a fix refused in place is pasted over the whole text", Road::wholePaste},
      {"an undo puts back an original read with the mark, in place", Road::undoInPlace},
      {"an undo puts back an original read with the mark, by a paste", Road::undoPasted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend.events.clear();
    backend.pasteEdits = true;
    std::optional<WriteReport> report;
    const auto done = [&](const WriteReport& r) { report = r; };
    if (c.road == Road::wholeValue || c.road == Road::wholePaste) {
      auto e = fieldWith(reported, reported.size());
      e->replaceWorks = false;
      e->settable = c.road == Road::wholeValue;
      if (c.road == Road::wholePaste) {
        // No range can be selected for a paste over the word alone; select-all by key in the fake
        // selects nothing, so the paste goes over the caret's range.
        e->hasRange = false;
        e->selected = TextSpan{0, reported.size()};
      }
      WriteRequest request;
      request.field = fieldOf(e);
      request.field.canSet = e->settable;
      // Offsets count UTF-16 units of the text as the field reports it. "We " takes 0 to 2, the
      // emoji 3 and 4, the mark 5 and " saw " 6 to 10, so the word is at 11 to 14. Without the
      // mark it would begin at 10.
      request.edits = {{11, 14, QStringLiteral("teh"), QStringLiteral("the")}};
      // A whole-text write may use the value or a paste. Allowing the paste in one row alone,
      // together with settable above, fixes which of the two roads is taken.
      request.allowPaste = c.road == Road::wholePaste;
      request.allowWhole = true;
      bridge.writer().write(request, done);
      clock.runAll();
      ASSERT_TRUE(report);
      EXPECT_NE(report->outcome, EditOutcome::failed);
      EXPECT_EQ(value(e), fixed);
    } else {
      // A whole rewrite taken back: its original was read from the field, mark and all.
      const QString rewrite = QStringLiteral("Hello there.");
      auto e = fieldWith(rewrite, rewrite.size());
      e->replaceWorks = c.road == Road::undoInPlace;
      // The paste in the fake goes over the current selection, so the whole rewrite is selected
      // for the pasted undo to replace it.
      e->selected = TextSpan{0, rewrite.size()};
      WriteRecord record;
      record.field = fieldOf(e);
      record.text = rewrite;
      // One range covering the entire text: where the rewrite stands now, what it says, and the
      // original that has to come back. The original still contains the mark, which the undo has
      // to drop.
      record.ranges = {{0, rewrite.size(), rewrite, reported}};
      bridge.writer().undo(record, c.road == Road::undoPasted, false, done);
      clock.runAll();
      ASSERT_TRUE(report);
      EXPECT_NE(report->outcome, EditOutcome::failed);
      EXPECT_EQ(value(e), QString(reported).remove(mark));
    }
    // The field's final text could be right even if the mark had passed through the clipboard, so
    // the logged events are searched as well.
    for (const Event& event : backend.events) {
      EXPECT_EQ(QString::fromStdString(event.what).indexOf(mark), -1) << event.what;
    }
  }
}

// The same browsers report that mark after an emoji in whatever was written there: a write that
// landed is known landed, and reported so, whichever road it took.
TEST_F(BridgeWriteTest, AWriteIsSeenLandedThroughMarksTheFieldAddsToItsReports) {
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  const QString mark(QChar(0xFEFF));
  const QString typed = QStringLiteral("Hi ") + emoji + QStringLiteral(" teh mail");
  enum class Road { inPlace, rangePaste, wholeValue, wholePaste };
  struct Case {
    const char* what;
    Road road;
    EditOutcome outcome;
  };
  const Case cases[] = {
      {"written in place", Road::inPlace, EditOutcome::written},
      {"pasted over the word", Road::rangePaste, EditOutcome::pasted},
      {"the whole value set", Road::wholeValue, EditOutcome::written},
      {"pasted over the whole text", Road::wholePaste, EditOutcome::pasted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend.events.clear();
    backend.pasteEdits = true;
    backend.selectAllByKey = true;
    auto e = backend.focus(kPid, 7);
    e->marksAfterEmoji = true;
    e->reportsOutside = true;
    e->hasRange = c.road != Road::wholePaste;
    // These flags close the other roads for each row. In place, everything works. For the paste
    // over the word, the edit is accepted but doesn't land. For the whole value, the edit is
    // refused and the field is settable. For the whole paste there is no range, no edit and no
    // settable value, which leaves select-all by key.
    e->editsLand = c.road == Road::inPlace || c.road == Road::wholeValue;
    e->replaceWorks = c.road == Road::inPlace || c.road == Road::rangePaste;
    e->settable = c.road == Road::wholeValue;
    e->write(typed);
    backend.activePid = kPid;
    const QString reported = value(e);
    // Makes sure the fake has added the mark. The offsets 7 to 10 below depend on it: the emoji is
    // at 3 and 4, the mark at 5, the space at 6.
    ASSERT_EQ(reported, QStringLiteral("Hi ") + emoji + mark + QStringLiteral(" teh mail"));
    WriteRequest request;
    request.field = fieldOf(e);
    request.field.canSet = e->settable;
    request.text = reported;
    request.edits = {{7, 10, QStringLiteral("teh"), QStringLiteral("the")}};
    request.allowPaste = c.road == Road::rangePaste || c.road == Road::wholePaste;
    request.allowWhole = c.road == Road::wholeValue || c.road == Road::wholePaste;
    std::optional<WriteReport> report;
    bridge.writer().write(request, [&](const WriteReport& r) { report = r; });
    clock.runAll();
    ASSERT_TRUE(report);
    // The field again shows the mark after the emoji, although the bridge didn't write it. A
    // strict comparison with the written text would therefore take this landed write for a failed
    // one.
    EXPECT_EQ(value(e), QStringLiteral("Hi ") + emoji + mark + QStringLiteral(" the mail"));
    EXPECT_EQ(report->outcome, c.outcome);
    EXPECT_EQ(report->failure, WriteFailure::none);
    // The index of the edit in the request: the one edit asked for is reported as landed, also
    // when it went in as part of a whole text.
    EXPECT_EQ(report->landed, (std::vector<std::size_t>{0}));
    // It is written once: a write seen landed is not written again over the whole text.
    int pastes = 0;
    for (const Event& event : backend.events) pastes += event.what == kKeyV ? 1 : 0;
    EXPECT_LE(pastes, 1);
  }
}

TEST_F(BridgeWriteTest, AWordThatCannotBePutBackLeavesTheCaretWhereThePersonHadIt) {
  //                                  0123456789012345
  auto e = fieldWith(QStringLiteral("We saw teh cat."), 15);
  e->replaceInsert = FakeElement::Insert::fails;
  // The bridge's attempt to put the deleted word back fails as well, so the field ends up three
  // letters short.
  e->insertWorks = false;
  std::optional<EditOutcome> outcome;
  bridge.replaceRange(fieldOf(e), 7, 10, QStringLiteral("teh"), QStringLiteral("the"), true,
                      [&](EditOutcome o) { outcome = o; });
  clock.runAll();
  EXPECT_EQ(outcome, EditOutcome::failed);
  // The person's next key goes at the end, not into the word's place.
  EXPECT_EQ(e->selected, (TextSpan{12, 12}));
}

TEST_F(BridgeWriteTest, AWholePasteThatDoesNotLandLeavesNoSelectionBehind) {
  struct Case {
    const char* what;
    bool pasteLands;
    bool clipboardTaken;
  };
  // In the second row a paste key would change the field, but with what the other program holds.
  // The bridge must notice that its text isn't on the clipboard and send no key.
  const Case cases[] = {
      {"the field ignores the paste", false, false},
      {"another program holds the clipboard", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend.events.clear();
    backend.pasteEdits = c.pasteLands;
    backend.clipboardTaken = c.clipboardTaken;
    // Makes the select-all key really select the text in the fake. If the bridge left that
    // selection standing after a failed paste, the person's next key would erase everything.
    backend.selectAllByKey = true;
    auto e = fieldWith(QStringLiteral("old text"), 3);
    e->settable = true;
    e->editsLand = false;
    FocusedField field = fieldOf(e);
    field.canSet = true;
    std::optional<EditOutcome> outcome;
    bridge.setText(QStringLiteral("new text"), field, true, [&](EditOutcome o) { outcome = o; });
    clock.runAll();
    EXPECT_EQ(outcome, EditOutcome::failed);
    EXPECT_EQ(value(e), QStringLiteral("old text"));
    // The person's next key goes where their caret was, and replaces nothing.
    EXPECT_EQ(e->selected, (TextSpan{3, 3}));
    if (c.clipboardTaken) {
      for (const Event& event : backend.events) EXPECT_NE(event.what, kKeyV);
    }
  }
}

// A busy browser reads the clipboard late after a paste's key and answers nothing meanwhile: a
// look at the field before it has read would leave the paste empty. Every paste lands.
TEST_F(BridgeWriteTest, APasteIsLookedForOnlyOnceTheApplicationHasReadTheClipboard) {
  enum class Road { range, rangeHeld, whole };
  struct Case {
    const char* what;
    Road road;
  };
  const Case cases[] = {
      {"over the word", Road::range},
      {"over the word, the keys held", Road::rangeHeld},
      {"over the whole text", Road::whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend.events.clear();
    backend.pasteEdits = true;
    backend.selectAllByKey = true;
    backend.holdsKeyboard = c.road == Road::rangeHeld;
    // As long after the key as the earlier timelines wait before putting the clipboard back, so a
    // fixed wait of that length would be a race with the application.
    backend.pasteReadAfter = milliseconds(400);
    auto e = fieldWith(QStringLiteral("We saw teh cat."), 15);
    e->editsLand = false;
    // Without ranges the word can't be selected by itself. Together with allowWhole below, this
    // sends the row down the road over the whole text.
    e->hasRange = c.road != Road::whole;
    WriteRequest request;
    request.field = fieldOf(e);
    request.edits = {{7, 10, QStringLiteral("teh"), QStringLiteral("the")}};
    request.allowPaste = true;
    request.allowWhole = c.road == Road::whole;
    std::optional<WriteReport> report;
    bridge.writer().write(request, [&](const WriteReport& r) { report = r; });
    clock.runAll();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->outcome, EditOutcome::pasted);
    EXPECT_EQ(value(e), QStringLiteral("We saw the cat."));
    // The fake logs this when a paste finds nothing to insert, so the test also catches an empty
    // attempt that a later one made good.
    for (const Event& event : backend.events) EXPECT_NE(event.what, "empty paste");
  }
}

TEST_F(BridgeWriteTest, APasteNotSeenInTheFieldKeepsTheTextOnTheClipboardAWhile) {
  // The application may read the clipboard late: until then the person's clipboard stays away.
  auto e = fieldWith(QStringLiteral("We saw teh cat."), 15);
  // The edit in place doesn't land, so the write turns to a paste, and that doesn't show in the
  // field either.
  e->editsLand = false;
  backend.clipboard = ClipboardContent::plainText(QStringLiteral("mine"));
  std::optional<EditOutcome> outcome;
  bridge.replaceRange(fieldOf(e), 7, 10, QStringLiteral("teh"), QStringLiteral("the"), true,
                      [&](EditOutcome o) { outcome = o; });
  clock.runAll();
  EXPECT_EQ(outcome, EditOutcome::failed);
  // The times of the last paste key and of the last restore. Later matches overwrite earlier ones,
  // so the wait is measured from the final key.
  std::optional<milliseconds> key;
  std::optional<milliseconds> back;
  for (const Event& event : backend.events) {
    if (event.what == kKeyV) key = event.at;
    if (event.what == "clipboard text/plain=mine") back = event.at;
  }
  ASSERT_TRUE(key);
  ASSERT_TRUE(back);
  // A paste that can't be seen in the field may still be under way. Restoring early would make a
  // late application paste the person's own clipboard into the field instead of the correction.
  EXPECT_GE(*back - *key, Bridge::pasteLateRestoreWait);
  EXPECT_EQ(backend.clipboardText(), QStringLiteral("mine"));
  // The word was selected for the paste; the caret is the person's again.
  EXPECT_EQ(e->selected, (TextSpan{15, 15}));
}

}  // namespace
}  // namespace qvn::desktop
