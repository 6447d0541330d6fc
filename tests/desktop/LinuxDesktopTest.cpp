// The Linux backend against a real application of our own, under a real X server with a window
// manager and the accessibility bus (run inside scripts/desktop-session).
#include "desktop/Bridge.h"
#include "desktop/HotkeyCenter.h"
#include "desktop/atspi/AtspiElement.h"
#include "desktop/atspi/LinuxAccessBackend.h"
#include "desktop/QtScheduler.h"
#include "desktop/x11/X11KeyGrabber.h"
#include "support/X11Desktop.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>

#include <cstring>

#include <atspi/atspi.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

// Readable failures for texts.
void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace qvn::desktop {
namespace {

using namespace std::chrono_literals;
using qvn::test::FieldApp;
using qvn::test::keycodeOf;
using qvn::test::rootOf;
using qvn::test::waitFor;

// Presses a key combination through XTest on a connection of the test's own.
void pressKeys(std::initializer_list<KeySym> symbols) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  std::vector<KeyCode> codes;
  for (KeySym symbol : symbols) codes.push_back(XKeysymToKeycode(display, symbol));
  for (KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
    XTestFakeKeyEvent(display, *it, False, CurrentTime);
  }
  XSync(display, False);
  XCloseDisplay(display);
}

// Presses or lets go of one key, as a person holding it down would.
void setKey(KeySym symbol, bool down) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), down, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
}

class LinuxDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") {
      GTEST_SKIP() << "needs an X display (run inside scripts/desktop-session)";
    }
  }

  // Starts the application and waits until its text field is the focused element in front.
  std::optional<FocusedField> start(FieldApp& app) {
    return qvn::test::focusedFieldOf(bridge, app);
  }

  std::optional<EditOutcome> write(const QString& text, const FocusedField& field, bool paste) {
    std::optional<EditOutcome> outcome;
    bridge.setText(text, field, paste, [&](EditOutcome o) { outcome = o; });
    waitFor([&] { return outcome.has_value(); });
    return outcome;
  }

  LinuxAccessBackend backend;
  QtScheduler scheduler;
  Bridge bridge{backend, scheduler};
};

TEST_F(LinuxDesktopTest, ReadsTheFrontApplicationAndItsFocusedField) {
  ASSERT_TRUE(bridge.trusted());
  struct Case {
    QStringList arguments;
    QString role;
    QString subrole;
    QString name;
    QString text;
    std::int64_t chars;
  };
  const QString family = QString::fromUtf8("h\xC3\xA9llo \xF0\x9F\x98\x80");  // héllo 😀
  const Case cases[] = {
      {{"--text", family}, "AXTextField", "", "Message", family, family.size()},
      {{"--multiline", "--text", "one\ntwo"}, "AXTextArea", "", "Notes", "one\ntwo", 7},
      {{"--password", "--text", "hunter2"}, "AXTextField", "AXSecureTextField", "Message", "", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    FieldApp app(c.arguments);
    const std::optional<FocusedField> field = start(app);
    ASSERT_TRUE(field);
    const std::optional<FrontApp> front = bridge.frontApp();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->pid, app.pid());
    EXPECT_FALSE(front->name.isEmpty());
    EXPECT_EQ(front->appId.value_or(QString()).toLower(), QStringLiteral("qvn-field-app"));
    EXPECT_EQ(front->kind, AppKind::other);
    EXPECT_EQ(field->role, c.role);
    EXPECT_EQ(field->subrole, c.subrole);
    EXPECT_EQ(field->secure, !c.subrole.isEmpty());
    EXPECT_EQ(field->name, c.name);
    EXPECT_EQ(field->text, c.text);
    EXPECT_EQ(field->chars, c.chars);
    EXPECT_TRUE(field->canSet);
    EXPECT_TRUE(field->hasRange);
    EXPECT_TRUE(field->isTextControl());
    // On the 1280x800 screen, inside the window placed at (100, 100), flipped to a bottom-left
    // origin.
    EXPECT_GE(field->frame.x, 100);
    EXPECT_GT(field->frame.y, 0);
    EXPECT_LE(field->frame.y + field->frame.height, 800 - 100);
    EXPECT_GT(field->frame.height, 0);
    // A second read of the unchanged field is the same field.
    EXPECT_EQ(bridge.focusedField(20000), field);
    // Selected whole, the text is the selection, except in a password field, never read.
    ASSERT_TRUE(bridge.selectRange(*field, 0, c.chars));
    EXPECT_EQ(bridge.selectedText(*front),
              field->secure ? std::nullopt : std::optional<QString>(c.text));
  }
}

TEST_F(LinuxDesktopTest, NoApplicationIsInFrontWhenTheWindowManagerSaysNoneIsActive) {
  FieldApp app({QStringLiteral("--text"), QStringLiteral("hello")});
  ASSERT_TRUE(start(app));
  ASSERT_TRUE(bridge.frontApp());
  // The desktop takes the focus: the window manager's active window is none, while the keyboard's
  // focus is left on a window that is no application's choice.
  xcb_connection_t* connection = qvn::test::qtConnection();
  const xcb_window_t none = XCB_WINDOW_NONE;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, rootOf(connection),
                      qvn::test::atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &none);
  xcb_flush(connection);
  ASSERT_TRUE(waitFor([&] { return qvn::test::activeWindow() == XCB_WINDOW_NONE; }));
  EXPECT_FALSE(bridge.frontApp().has_value());
  EXPECT_FALSE(bridge.frontPid().has_value());
}

TEST_F(LinuxDesktopTest, ReadsTheTextOnlyWithinTheLimit) {
  struct Case {
    int length;
    bool read;
  };
  for (const Case& c : {Case{20000, true}, Case{20001, false}}) {
    const QString text(c.length, QLatin1Char('x'));
    FieldApp app({"--multiline", "--text", text});
    const std::optional<FocusedField> field = start(app);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->chars, c.length);
    EXPECT_EQ(field->text, c.read ? text : QString());
  }
}

// An application that stalls its own main loop answers late or not at all; a text it did not
// answer is unknown, never an empty text (which would read as the person having cleared it).
TEST_F(LinuxDesktopTest, AStallingApplicationsTextIsReadWholeOrNotAtAll) {
  const QString text = QStringLiteral("We recieve teh mail today");
  FieldApp app({"--multiline", "--stall", "--text", text}, QVN_GTK_FIELD_APP);
  const std::optional<FocusedField> field = start(app);
  ASSERT_TRUE(field);
  int whole = 0;
  int unknown = 0;
  std::vector<QString> others;
  // Three of the application's stalls.
  QDeadlineTimer until(6000);
  while (!until.hasExpired()) {
    const std::optional<QString> read = backend.attribute(field->element, Attribute::value);
    if (!read) {
      ++unknown;
    } else if (*read == text) {
      ++whole;
    } else {
      others.push_back(*read);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_TRUE(others.empty()) << others.size() << " reads, the first \"" << others.front().toStdString()
                              << "\"";
  EXPECT_GT(whole, 0);
  EXPECT_GT(unknown, 0) << "the reads met none of the application's stalls";
}

TEST_F(LinuxDesktopTest, TrustFollowsTheAccessibilityBus) {
  FieldApp app({"--text", "kept"});
  const std::optional<FocusedField> field = start(app);
  ASSERT_TRUE(field);
  // Whatever happens below, the session's later tests find the bus enabled again.
  struct Reenable {
    ~Reenable() { LinuxAccessBackend::setAccessibilityEnabled(true); }
  } reenable;
  ASSERT_TRUE(LinuxAccessBackend::setAccessibilityEnabled(false));
  // The backend follows the bus's change signal instead of asking at every use.
  EXPECT_TRUE(waitFor([&] { return !bridge.trusted(); }, 5s));
  EXPECT_EQ(bridge.focusedField(20000), std::nullopt);
  EXPECT_EQ(write(QStringLiteral("changed"), *field, true), EditOutcome::failed);
  bridge.requestTrust();
  EXPECT_TRUE(bridge.trusted());
  EXPECT_EQ(app.text(), QStringLiteral("kept"));
}

TEST_F(LinuxDesktopTest, SelectsARangeAfterANonBmpCharacter) {
  // "a😀bc": the emoji takes two UTF-16 units, so "bc" starts at 3.
  const QString text = QString::fromUtf8(
      "a\xF0\x9F\x98\x80"
      "bc");
  FieldApp app({"--text", text});
  const std::optional<FocusedField> field = start(app);
  ASSERT_TRUE(field);
  struct Case {
    std::int64_t start;
    std::int64_t length;
    std::optional<QString> selected;
  };
  const Case cases[] = {
      {3, 2, QStringLiteral("bc")},
      {1, 2, QString::fromUtf8("\xF0\x9F\x98\x80")},
      {0, 5, text},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(bridge.selectRange(*field, c.start, c.length)) << c.start;
    EXPECT_EQ(bridge.selectedText(field->app), c.selected) << c.start;
  }
}

// The first object below `object` (itself included) with the role; a reference of its own.
AtspiAccessible* firstWithRole(AtspiAccessible* object, AtspiRole role) {
  if (atspi_accessible_get_role(object, nullptr) == role) {
    return static_cast<AtspiAccessible*>(g_object_ref(object));
  }
  const gint count = atspi_accessible_get_child_count(object, nullptr);
  for (gint i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
    if (!child) continue;
    AtspiAccessible* found = firstWithRole(child, role);
    g_object_unref(child);
    if (found) return found;
  }
  return nullptr;
}

// A Qt text area draws its text in a view of its own, which reports the focus along with the text
// area, and alone for a moment while the focus arrives (a look then found only the view, and the
// assistant never saw the field). The element that holds the focus is the text area all the same.
TEST_F(LinuxDesktopTest, TheViewOfAQtTextAreaStandsForTheTextArea) {
  FieldApp app({"--multiline", "--text", "We recieve teh mail"});
  ASSERT_TRUE(start(app));
  AtspiAccessible* desktop = atspi_get_desktop(0);
  ASSERT_NE(desktop, nullptr);
  AtspiAccessible* area = nullptr;
  const gint count = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint i = 0; i < count && !area; ++i) {
    AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (!application) continue;
    if (static_cast<std::int32_t>(atspi_accessible_get_process_id(application, nullptr)) ==
        app.pid()) {
      area = firstWithRole(application, ATSPI_ROLE_TEXT);
    }
    g_object_unref(application);
  }
  g_object_unref(desktop);
  ASSERT_NE(area, nullptr);
  AtspiAccessible* view = atspi_accessible_get_child_at_index(area, 0, nullptr);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(atspi_accessible_get_role(view, nullptr), ATSPI_ROLE_FILLER);
  const std::shared_ptr<AtspiElement> focused = AtspiElement::ifFocused(view);
  const std::shared_ptr<AtspiElement> showing = AtspiElement::ifShowing(view);
  ASSERT_TRUE(focused) << "the view reports no focus";
  ASSERT_TRUE(showing);
  EXPECT_EQ(focused->identity(), AtspiElement::identityOf(area));
  EXPECT_EQ(showing->identity(), AtspiElement::identityOf(area));
  g_object_unref(view);
  g_object_unref(area);
}

TEST_F(LinuxDesktopTest, WritesTheValue) {
  FieldApp app({"--text", "old text"});
  const std::optional<FocusedField> field = start(app);
  ASSERT_TRUE(field);
  const QString wanted = QString::fromUtf8("new \xF0\x9F\x8E\x89 text");
  EXPECT_EQ(write(wanted, *field, false), EditOutcome::written);
  EXPECT_EQ(app.text(), wanted);
}

#ifdef QVN_GTK_FIELD_APP
// A browser reports a selection made at once and makes it a moment later, and takes no edit in
// place: a fix goes in by paste once the selection is there, and no selection stays behind for the
// person's next key to replace, whatever became of the paste.
TEST_F(LinuxDesktopTest, AFixIsPastedIntoAFieldThatSelectsLateAndLeavesNoSelection) {
  const QString text = QStringLiteral("We recieve teh mail today.");
  FieldApp app(
      {"--text", text, "--multiline", "--inert-edits", "--late-selection", "--select", "26,26"},
      QVN_GTK_FIELD_APP);
  const std::optional<FocusedField> field = start(app);
  ASSERT_TRUE(field);
  std::optional<EditOutcome> outcome;
  bridge.replaceRange(*field, 3, 10, QStringLiteral("recieve"), QStringLiteral("receive"), true,
                      [&](EditOutcome o) { outcome = o; });
  ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }, 10s));
  EXPECT_EQ(outcome, EditOutcome::pasted);
  EXPECT_EQ(app.text(), QStringLiteral("We receive teh mail today."));
  // Past the field's delay: a selection made late would show by now.
  QDeadlineTimer later(400);
  waitFor([&] { return later.hasExpired(); });
  EXPECT_EQ(bridge.selection(*field), (TextSpan{26, 26}));
}

// A browser's text field makes a selection asked over accessibility while another program holds
// the keyboard, but reports neither it nor a caret set after it, and the caret a paste left only
// a moment later. Each fix still goes in by a paste over its own word, never over the whole text,
// and the person's caret ends where they had it.
TEST_F(LinuxDesktopTest, FixesArePastedOverTheirWordsInAFieldThatReportsNoSelectionMeanwhile) {
  struct Case {
    const char* what;
    std::vector<FieldEdit> edits;
    QString after;
    int caret;
  };
  const QString text = QStringLiteral("I recieve teh mail tomorow and more.");
  const Case cases[] = {
      {"one fix the length of its word",
       {{2, 9, QStringLiteral("recieve"), QStringLiteral("receive")}},
       QStringLiteral("I receive teh mail tomorow and more."),
       30},
      {"two fixes, the last one longer",
       {{2, 9, QStringLiteral("recieve"), QStringLiteral("receive")},
        {19, 26, QStringLiteral("tomorow"), QStringLiteral("tomorrow")}},
       QStringLiteral("I receive teh mail tomorrow and more."),
       31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FieldApp app({"--text", text, "--multiline", "--inert-edits", "--unreported-selection",
                  "--select", "30,30"},
                 QVN_GTK_FIELD_APP);
    const std::optional<FocusedField> field = start(app);
    ASSERT_TRUE(field);
    WriteRequest request;
    request.field = *field;
    request.text = text;
    request.edits = c.edits;
    request.allowPaste = true;
    request.allowWhole = true;
    std::optional<WriteReport> report;
    bridge.writer().write(request, [&](const WriteReport& r) { report = r; });
    ASSERT_TRUE(waitFor([&] { return report.has_value(); }, 15s));
    EXPECT_EQ(report->outcome, EditOutcome::pasted);
    EXPECT_FALSE(report->whole);
    EXPECT_EQ(report->landed.size(), c.edits.size());
    EXPECT_EQ(app.text(), c.after);
    EXPECT_EQ(app.selection(), (std::pair{c.caret, c.caret}));
  }
}
#endif

// Keys typed while a write holds the keyboard reach the field once each, in order, when the hold
// ends; among them the one the person still holds down at that moment.
TEST_F(LinuxDesktopTest, KeysHeldDuringAWriteReachTheFieldOnceEachAKeyStillDownToo) {
  struct Case {
    const char* what;
    const char* program;
    QStringList arguments;
  };
  const Case cases[] = {
      {"Qt line edit", QVN_FIELD_APP, {"--text", ""}},
#ifdef QVN_GTK_FIELD_APP
      {"GTK text view", QVN_GTK_FIELD_APP, {"--multiline", "--text", ""}},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FieldApp app(c.arguments, c.program);
    ASSERT_TRUE(start(app));
    KeyboardHold* hold = backend.keyboardHold();
    ASSERT_NE(hold, nullptr);
    ASSERT_TRUE(hold->hold());
    // The person types "x" and presses "g" while the keyboard is held.
    setKey(XK_x, true);
    setKey(XK_x, false);
    setKey(XK_g, true);
    // A key of the write's own goes to the field meanwhile (select all, in the empty field).
    ASSERT_TRUE(backend.keySender().press(Bridge::keyA, Bridge::flagCommand));
    hold->release();
    setKey(XK_g, false);
    EXPECT_TRUE(waitFor([&] { return app.text() == QStringLiteral("xg"); }, 3s));
    EXPECT_EQ(app.text(), QStringLiteral("xg"));
  }
}

ClipboardContent richClipboard() {
  return ClipboardContent{{{QStringLiteral("text/plain"), "kept by the person"},
                           {QStringLiteral("text/html"), "<b>kept</b> by the person"}}};
}

bool holds(const ClipboardContent& content, const ClipboardContent& wanted) {
  for (const auto& format : wanted.formats) {
    if (std::find(content.formats.begin(), content.formats.end(), format) ==
        content.formats.end()) {
      return false;
    }
  }
  return true;
}

TEST_F(LinuxDesktopTest, PastesOverTheWholeFieldAndRestoresTheClipboard) {
  FieldApp app({"--text", "something to replace"});
  std::optional<FocusedField> field = start(app);
  ASSERT_TRUE(field);
  backend.setClipboardContent(richClipboard());
  // A field whose value cannot be set takes the road of Ctrl+A and Ctrl+V.
  field->canSet = false;
  const QString wanted = QString::fromUtf8("pasted \xF0\x9F\x98\x80 answer");
  EXPECT_EQ(write(wanted, *field, true), EditOutcome::pasted);
  EXPECT_EQ(app.text(), wanted);
  EXPECT_TRUE(holds(backend.clipboardContent(), richClipboard()));
}

// Asks the clipboard's owner for one target as another client (a clipboard manager) would, on a
// connection of the test's own; the owner answers from this process's event loop.
std::optional<QByteArray> clipboardTarget(const char* target) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return std::nullopt;
  }
  const auto atom = [&](const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return value;
  };
  const xcb_window_t window = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, rootOf(connection), 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_atom_t property = atom("QVN_TEST_TARGET");
  xcb_convert_selection(connection, window, atom("CLIPBOARD"), atom(target), property,
                        XCB_CURRENT_TIME);
  xcb_flush(connection);
  std::optional<QByteArray> value;
  bool answered = false;
  waitFor([&] {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
        answered = true;
        if (reinterpret_cast<xcb_selection_notify_event_t*>(event)->property != XCB_ATOM_NONE) {
          xcb_get_property_reply_t* reply = xcb_get_property_reply(
              connection,
              xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
              nullptr);
          if (reply) {
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
          }
          free(reply);
        }
      }
      free(event);
    }
    return answered;
  });
  xcb_disconnect(connection);
  return value;
}

TEST_F(LinuxDesktopTest, TheClipboardOfAWriteTellsClipboardManagersToKeepNoCopy) {
  backend.setClipboardContent(ClipboardContent::secretText(QStringLiteral("sk-live-4f9a8b7c6d5e")));
  EXPECT_EQ(clipboardTarget("x-kde-passwordManagerHint"), QByteArray("secret"));
  EXPECT_EQ(clipboardTarget("UTF8_STRING"), QByteArray("sk-live-4f9a8b7c6d5e"));
}

// A paste's application reads the clipboard from this process: the backend counts the reads of
// other programs, and never its own looks.
TEST_F(LinuxDesktopTest, CountsTheReadsOtherProgramsMakeOfTheClipboard) {
  for (const ClipboardContent& content :
       {ClipboardContent::plainText(QStringLiteral("plain words")), richClipboard()}) {
    backend.setClipboardContent(content);
    const std::optional<std::uint64_t> before = backend.clipboardReads();
    ASSERT_TRUE(before);
    EXPECT_TRUE(backend.clipboardText());
    EXPECT_FALSE(backend.clipboardContent().empty());
    EXPECT_EQ(backend.clipboardReads(), before) << "a look of this process's own";
    EXPECT_TRUE(clipboardTarget("UTF8_STRING"));
    EXPECT_GT(backend.clipboardReads().value_or(0), *before);
  }
}

TEST_F(LinuxDesktopTest, PasteBringsTheApplicationBackAndRestoresTheClipboard) {
  FieldApp target({"--text", "abc", "--select", "0,3"});
  ASSERT_TRUE(start(target));
  const std::optional<FrontApp> front = bridge.frontApp();
  ASSERT_TRUE(front);
  // Another window comes in front meanwhile (as the command bar would).
  FieldApp other({"--text", "other"});
  ASSERT_TRUE(start(other));
  backend.setClipboardContent(richClipboard());
  // The person still holds Alt from the hotkey that opened the bar: Ctrl+Alt+V would not paste.
  setKey(XK_Alt_L, true);
  std::optional<bool> posted;
  bridge.paste(QStringLiteral("xyz"), *front, [&](bool ok) { posted = ok; });
  ASSERT_TRUE(waitFor([&] { return posted.has_value(); }));
  setKey(XK_Alt_L, false);
  EXPECT_EQ(posted, true);
  EXPECT_EQ(target.text(), QStringLiteral("xyz"));
  EXPECT_EQ(other.text(), QStringLiteral("other"));
  EXPECT_TRUE(holds(backend.clipboardContent(), richClipboard()));
}

TEST_F(LinuxDesktopTest, RefusesToPasteWhenTheFocusMovedAway) {
  FieldApp app({"--text", "first", "--extra"});
  std::optional<FocusedField> field = start(app);
  ASSERT_TRUE(field);
  ASSERT_EQ(field->name, QStringLiteral("Message"));
  // The person moves on to the other field of the same window.
  pressKeys({XK_Tab});
  ASSERT_TRUE(waitFor([&] {
    const std::optional<FocusedField> now = bridge.focusedField(20000);
    return now && now->name == QStringLiteral("Extra");
  }));
  // The remembered field cannot take the value, so the write would select all and paste: not into
  // the field that has the focus now.
  field->canSet = false;
  EXPECT_EQ(write(QStringLiteral("stray"), *field, true), EditOutcome::failed);
  EXPECT_EQ(app.text(), QStringLiteral("first"));
  EXPECT_EQ(app.text("extra"), QString());
}

TEST_F(LinuxDesktopTest, HotkeyGrabFiresOnAKeyPress) {
  int fired = 0;
  HotkeyCenter center([&] { ++fired; });
  const std::optional<Hotkey> active = center.registerPreset("cmd-shift-k");
  ASSERT_TRUE(active);
  EXPECT_EQ(active->preset, "cmd-shift-k");
  EXPECT_FALSE(center.fellBack());
  pressKeys({XK_Control_L, XK_Shift_L, XK_k});
  EXPECT_TRUE(waitFor([&] { return fired == 1; }, 5s));
  // With Caps Lock on the same combination still fires.
  pressKeys({XK_Caps_Lock});
  pressKeys({XK_Control_L, XK_Shift_L, XK_k});
  EXPECT_TRUE(waitFor([&] { return fired == 2; }, 5s));
  pressKeys({XK_Caps_Lock});
  // Another combination does not.
  pressKeys({XK_Control_L, XK_k});
  QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
  EXPECT_EQ(fired, 2);
}

TEST_F(LinuxDesktopTest, HotkeyFiresAgainWhenTheModifiersAreLetGoFirst) {
  int fired = 0;
  HotkeyCenter center([&] { ++fired; });
  ASSERT_TRUE(center.registerPreset("cmd-shift-space"));
  // As a quick hand (and xdotool) does it: Ctrl and Shift come up before Space, so the release of
  // Space carries no modifiers.
  for (int press = 1; press <= 3; ++press) {
    setKey(XK_Control_L, true);
    setKey(XK_Shift_L, true);
    setKey(XK_space, true);
    setKey(XK_Control_L, false);
    setKey(XK_Shift_L, false);
    setKey(XK_space, false);
    EXPECT_TRUE(waitFor([&] { return fired == press; }, 5s)) << "press " << press;
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
  EXPECT_EQ(fired, 3);
}

#ifdef QVN_GTK_FIELD_APP
// What the hotkey path does first: the application in front and its selection.
struct Capture {
  std::optional<FrontApp> front;
  std::optional<QString> selection;
  std::optional<FocusedField> field;
};

// Presses Ctrl+Shift+Space and holds Space as a person does, while the event loop runs.
void pressHotkeyHolding(std::chrono::milliseconds hold) {
  setKey(XK_Control_L, true);
  setKey(XK_Shift_L, true);
  setKey(XK_space, true);
  QDeadlineTimer held(hold);
  while (!held.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  setKey(XK_space, false);
  setKey(XK_Shift_L, false);
  setKey(XK_Control_L, false);
}

TEST_F(LinuxDesktopTest, HotkeyHeldOverAGtkFieldCapturesItsSelection) {
  // GTK takes the focus state away from its field while our key grab lasts.
  FieldApp app({"--text", "keep the chosen words", "--select", "9,21"}, QVN_GTK_FIELD_APP);
  ASSERT_TRUE(start(app));
  std::vector<Capture> captures;
  HotkeyCenter center([&] {
    Capture capture;
    capture.front = bridge.frontApp();
    if (capture.front) capture.selection = bridge.selectedText(*capture.front);
    capture.field = bridge.focusedField(20000);
    captures.push_back(capture);
  });
  ASSERT_TRUE(center.registerPreset("cmd-shift-space"));
  for (std::size_t press = 1; press <= 3; ++press) {
    pressHotkeyHolding(300ms);
    ASSERT_TRUE(waitFor([&] { return captures.size() == press; }, 5s));
    ASSERT_TRUE(captures.back().front);
    EXPECT_EQ(captures.back().front->pid, app.pid());
    EXPECT_EQ(captures.back().selection, QStringLiteral("chosen words")) << "press " << press;
    // The field itself is known too, from the focus events rather than asked for at this moment.
    ASSERT_TRUE(captures.back().field) << "press " << press;
    EXPECT_EQ(captures.back().field->name, QStringLiteral("Message"));
    EXPECT_EQ(captures.back().field->text, QStringLiteral("keep the chosen words"));
  }
}

TEST_F(LinuxDesktopTest, SelectionComesFromThePrimarySelectionWhenAccessibilityHasNone) {
  // The application keeps out of the accessibility bus; X still holds what the person selected.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
  environment.insert(QStringLiteral("GTK_A11Y"), QStringLiteral("none"));
  FieldApp app({"--text", "only X knows this", "--select", "5,12"}, QVN_GTK_FIELD_APP, environment);
  ASSERT_TRUE(app.ready());
  std::optional<FrontApp> front;
  ASSERT_TRUE(waitFor([&] {
    front = bridge.frontApp();
    return front && front->pid == app.pid();
  }));
  EXPECT_EQ(bridge.focusedField(20000), std::nullopt);
  EXPECT_EQ(bridge.selectedText(*front), QStringLiteral("X knows"));
  // Never from a terminal, whose selection may be a command.
  front->kind = AppKind::terminal;
  EXPECT_EQ(bridge.selectedText(*front), std::nullopt);
}
#endif

TEST_F(LinuxDesktopTest, AHeldHotkeyIsOnePress) {
  X11KeyGrabber grabber;
  int presses = 0;
  grabber.onPress = [&] { ++presses; };
  ASSERT_TRUE(grabber.grab(XK_k, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const xcb_window_t root = rootOf(connection);
  const xcb_keycode_t k = keycodeOf(connection, XK_k);
  xcb_disconnect(connection);

  struct Step {
    bool press;
    std::uint32_t time;
  };
  // A press, the server's repeats as release-press pairs of one time, then repeats as presses
  // alone, the release, and a second real press.
  const Step steps[] = {{true, 100}, {false, 600}, {true, 600},  {false, 640}, {true, 640},
                        {true, 680}, {true, 720},  {false, 900}, {true, 1500}, {false, 1600}};
  for (const Step& step : steps) {
    xcb_key_press_event_t event{};
    event.response_type = step.press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    event.detail = k;
    event.root = root;
    event.time = step.time;
    event.state = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_2;
    EXPECT_TRUE(grabber.nativeEventFilter("xcb_generic_event_t", &event, nullptr));
  }
  EXPECT_EQ(presses, 2);
}

TEST_F(LinuxDesktopTest, KeyHeldByAnotherClientFallsBack) {
  // Another program grabs Ctrl+Shift+Space first.
  xcb_connection_t* other = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(other));
  const xcb_keycode_t space = keycodeOf(other, XK_space);
  ASSERT_NE(space, 0);
  xcb_void_cookie_t cookie =
      xcb_grab_key_checked(other, 1, rootOf(other), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT,
                           space, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  ASSERT_EQ(xcb_request_check(other, cookie), nullptr);

  int fired = 0;
  HotkeyCenter center([&] { ++fired; });
  const std::optional<Hotkey> active = center.registerPreset("cmd-shift-space");
  ASSERT_TRUE(active);
  EXPECT_EQ(active->preset, "cmd-option-space");
  EXPECT_TRUE(center.fellBack());
  pressKeys({XK_Control_L, XK_Alt_L, XK_space});
  EXPECT_TRUE(waitFor([&] { return fired == 1; }, 5s));
  xcb_disconnect(other);

  // Once the other program let go, asking again registers the chosen key and no fallback.
  ASSERT_TRUE(center.registerPreset("cmd-shift-space"));
  EXPECT_FALSE(center.fellBack());
}

}  // namespace
}  // namespace qvn::desktop
