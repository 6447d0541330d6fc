// The desktop layer in a Wayland session (run inside `scripts/wayland-session kwin`): our process
// is an X11 client through Xwayland, the field application a native Wayland client, and every
// road into it goes through the session's own services and the accessibility bus.
#include "desktop/Bridge.h"
#include "desktop/HotkeyCenter.h"
#include "desktop/atspi/LinuxAccessBackend.h"
#include "desktop/QtScheduler.h"
#include "desktop/session/HotkeyRoute.h"
#include "desktop/session/Session.h"
#include "support/KWinScript.h"
#include "support/X11Desktop.h"

#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace qvn::desktop {
namespace {

using qvn::test::FieldApp;
using qvn::test::waitFor;

// Presses key combinations as the person's keyboard would, through the compositor.
bool pressKeys(const QStringList& combinations) {
  return QProcess::execute(QStringLiteral(QVN_WL_KEYS), combinations) == 0;
}

// The GTK field application as a native Wayland client.
QProcessEnvironment nativeWayland() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
  return environment;
}

class WaylandSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Session::current().wayland() || QGuiApplication::platformName() != "xcb") {
      GTEST_SKIP() << "needs a Wayland session with Xwayland (run inside scripts/wayland-session)";
    }
  }

  // Starts the field application with "Hello brave new world" and waits until the accessibility
  // bus says it is in front with its field focused; then selects "world" with the keyboard, as the
  // person would (a selection made before the window had the focus is gone once it has it).
  std::unique_ptr<FieldApp> startField(const QStringList& more = {}) {
    auto app = std::make_unique<FieldApp>(
        QStringList{QStringLiteral("--text"), QStringLiteral("Hello brave new world")} + more,
        QVN_GTK_FIELD_APP, nativeWayland());
    if (!app->ready()) return nullptr;
    const bool front = waitFor([&] {
      const std::optional<FrontApp> in = bridge.frontApp();
      return in && in->pid == app->pid();
    });
    // The window comes in front a moment before its field takes the focus.
    if (!front || !qvn::test::focusedFieldOf(bridge, *app)) return nullptr;
    if (!pressKeys({QStringLiteral("end"), QStringLiteral("ctrl+shift+left")})) return nullptr;
    const bool selected = waitFor([&] {
      const std::optional<FocusedField> field = bridge.focusedField(20000);
      const std::optional<TextSpan> span = field ? backend.selection(field->element) : std::nullopt;
      return span && span->start == 16 && span->end == 21;
    });
    return selected ? std::move(app) : nullptr;
  }

  LinuxAccessBackend backend;
  QtScheduler scheduler;
  Bridge bridge{backend, scheduler};
};

TEST_F(WaylandSessionTest, TheFrontApplicationAndItsSelectionComeFromTheAccessibilityBus) {
  auto app = startField();
  ASSERT_TRUE(app) << "the native GTK window never came in front";
  const std::optional<FrontApp> front = bridge.frontApp();
  ASSERT_TRUE(front);
  EXPECT_EQ(front->name, QStringLiteral("qvn-gtk-field-app"));
  EXPECT_EQ(bridge.frontPid(), app->pid());
  EXPECT_EQ(bridge.selectedText(*front), QStringLiteral("world"));
  const std::optional<FocusedField> field = bridge.focusedField(20000);
  ASSERT_TRUE(field);
  EXPECT_EQ(field->app.pid, app->pid());
  EXPECT_EQ(field->text, QStringLiteral("Hello brave new world"));
}

TEST_F(WaylandSessionTest, WritesReachTheNativeFieldByAccessibilityOffsets) {
  auto app = startField();
  ASSERT_TRUE(app);
  std::optional<FocusedField> field = bridge.focusedField(20000);
  ASSERT_TRUE(field);
  const auto wait = [&](std::optional<EditOutcome>& outcome) {
    waitFor([&] { return outcome.has_value(); }, std::chrono::seconds(20));
    return outcome;
  };

  // A fix: one word replaced where it stands, no paste allowed.
  std::optional<EditOutcome> fixed;
  bridge.replaceRange(*field, 6, 11, QStringLiteral("brave"), QStringLiteral("bold"), false,
                      [&](EditOutcome outcome) { fixed = outcome; });
  EXPECT_EQ(wait(fixed), EditOutcome::written);
  EXPECT_EQ(app->text(), QStringLiteral("Hello bold new world"));

  // The bar's paste-back into the field it was opened over: the whole text set.
  field = bridge.focusedField(20000);
  ASSERT_TRUE(field);
  std::optional<EditOutcome> pasted;
  bridge.setText(QStringLiteral("The answer"), *field, true,
                 [&](EditOutcome outcome) { pasted = outcome; });
  EXPECT_EQ(wait(pasted), EditOutcome::written);
  EXPECT_EQ(app->text(), QStringLiteral("The answer"));
}

TEST_F(WaylandSessionTest, NoXKeyIsSentToANativeWindow) {
  auto app = startField();
  ASSERT_TRUE(app);
  // XTest would reach X windows only: the key is refused, not lost, and no X keyboard hold is
  // offered, since it would hold back none of the keys the native window gets.
  EXPECT_FALSE(backend.keySender().press(Bridge::keyV, Bridge::flagCommand));
  EXPECT_EQ(backend.keyboardHold(), nullptr);
  EXPECT_EQ(app->text(), QStringLiteral("Hello brave new world"));
}

TEST_F(WaylandSessionTest, AFieldThatIgnoresEditsIsLeftAsItWasAndTheWriteSaysSo) {
  // The text view reports accessible edits done and changes nothing; no key can paste into it.
  auto app = startField({QStringLiteral("--multiline"), QStringLiteral("--inert-edits")});
  ASSERT_TRUE(app);
  std::optional<FocusedField> field = bridge.focusedField(20000);
  ASSERT_TRUE(field);
  std::optional<EditOutcome> written;
  bridge.setText(QStringLiteral("The answer"), *field, true,
                 [&](EditOutcome outcome) { written = outcome; });
  ASSERT_TRUE(waitFor([&] { return written.has_value(); }, std::chrono::seconds(20)));
  EXPECT_EQ(written, EditOutcome::failed);
  EXPECT_EQ(app->text(), QStringLiteral("Hello brave new world"));
  // The person's selection is kept: nothing selected the whole text for a paste.
  const std::optional<TextSpan> span = backend.selection(field->element);
  ASSERT_TRUE(span);
  EXPECT_EQ(std::make_pair(span->start, span->end), std::make_pair(std::int64_t{16}, std::int64_t{21}));
}

TEST_F(WaylandSessionTest, TheHotkeyHeldByTheSessionsServiceFiresOverANativeWindow) {
  const Session session = Session::current();
  auto app = startField();
  ASSERT_TRUE(app);
  std::optional<FrontApp> frontAtPress;
  std::optional<QString> offered;
  int presses = 0;
  // KDE's service calls this process; GNOME's settings daemon runs a command, here one that
  // leaves a mark (the application's own command, which hands the press to the running instance,
  // is tried end to end).
  const bool byCommand = session.desktop == DesktopKind::gnome;
  QTemporaryDir marks;
  ASSERT_TRUE(marks.isValid());
  const QString mark = marks.filePath(QStringLiteral("pressed"));
  const auto pressed = [&] { return presses > 0 || QFile::exists(mark); };
  const auto forget = [&] {
    presses = 0;
    QFile::remove(mark);
  };
  HotkeyCenter hotkeys(
      [&] {
        ++presses;
        // What the bar takes at the press: the application in front and its selection.
        frontAtPress = bridge.frontApp();
        if (frontAtPress) offered = bridge.selectedText(*frontAtPress);
      },
      makeKeyGrabber(session,
                     byCommand ? QStringLiteral("/usr/bin/touch") : QStringLiteral("/usr/bin/false"),
                     byCommand ? mark : QStringLiteral("--hotkey")));
  ASSERT_EQ(hotkeys.holder(), session.desktop == DesktopKind::kde ? HotkeyHolder::kdeShortcuts
                                                                  : HotkeyHolder::gnomeShortcuts);
  ASSERT_TRUE(hotkeys.registerPreset("cmd-shift-space"));
  EXPECT_FALSE(hotkeys.fellBack());

  ASSERT_TRUE(pressKeys({QStringLiteral("ctrl+shift+space")}));
  ASSERT_TRUE(waitFor(pressed));
  if (!byCommand) {
    ASSERT_TRUE(frontAtPress);
    EXPECT_EQ(frontAtPress->pid, app->pid());
    EXPECT_EQ(offered, QStringLiteral("world"));
  }
  // The key went to the shortcut, not into the field.
  EXPECT_EQ(app->text(), QStringLiteral("Hello brave new world"));

  // Another preset is bound in its place: the old key no longer fires.
  ASSERT_TRUE(hotkeys.registerPreset("cmd-shift-k"));
  forget();
  ASSERT_TRUE(pressKeys({QStringLiteral("ctrl+shift+space")}));
  waitFor(pressed, std::chrono::milliseconds(800));
  EXPECT_FALSE(pressed());
  ASSERT_TRUE(pressKeys({QStringLiteral("ctrl+shift+k")}));
  EXPECT_TRUE(waitFor(pressed));
}

TEST_F(WaylandSessionTest, ANativeFieldsFrameStandsWhereItsWindowIs) {
  auto app = startField();
  ASSERT_TRUE(app);
  std::optional<FocusedField> field = bridge.focusedField(20000);
  ASSERT_TRUE(field);
  const QSize window(420, 240);  // the field application's window
  const auto frameIn = [&](LinuxAccessBackend& from, QPoint corner) {
    std::optional<std::pair<QPointF, QSizeF>> frame;
    const bool inside = waitFor([&] {
      frame = from.frame(field->element);
      return frame && QRectF(corner, window).contains(QRectF(frame->first, frame->second));
    });
    return std::make_pair(inside, frame);
  };
  const auto describe = [](const std::optional<std::pair<QPointF, QSizeF>>& frame) {
    if (!frame) return std::string("none");
    return QStringLiteral("%1,%2 %3x%4")
        .arg(frame->first.x())
        .arg(frame->first.y())
        .arg(frame->second.width())
        .arg(frame->second.height())
        .toStdString();
  };

  if (Session::current().desktop == DesktopKind::kde) {
    // KWin tells where the window is: the field's frame follows its window, away from the
    // screen's top-left, and again when the window moves.
    for (const QPoint corner : {QPoint(600, 400), QPoint(300, 500)}) {
      ASSERT_TRUE(qvn::test::moveActiveWindow(corner));
      const auto [inside, frame] = frameIn(backend, corner);
      EXPECT_TRUE(inside) << "window at " << corner.x() << "," << corner.y() << ", field at "
                          << describe(frame);
    }
    // Only KWin says where windows are: another program on the bus claiming the window stands at
    // the screen's top-left is refused, and the field stays where its window is.
    QDBusConnection other =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other-peer"));
    ASSERT_TRUE(other.isConnected());
    const QString home = QStringLiteral("/local/quorvane/WindowOrigin");
    QDBusMessage listing = QDBusMessage::createMethodCall(
        QDBusConnection::sessionBus().baseService(), home,
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    const QDBusMessage nodes = other.call(listing, QDBus::Block, 2000);
    ASSERT_EQ(nodes.type(), QDBusMessage::ReplyMessage);
    const QRegularExpression child(QStringLiteral("<node name=\"([0-9]+)\""));
    const QRegularExpressionMatch found = child.match(nodes.arguments().value(0).toString());
    ASSERT_TRUE(found.hasMatch()) << nodes.arguments().value(0).toString().toStdString();
    QDBusMessage forged = QDBusMessage::createMethodCall(
        QDBusConnection::sessionBus().baseService(), home + QLatin1Char('/') + found.captured(1),
        QStringLiteral("local.quorvane.WindowOrigin"), QStringLiteral("place"));
    forged.setArguments({QStringLiteral(R"({"pid": %1, "x": 0, "y": 0, "width": 420, "height": 240})")
                             .arg(app->pid())});
    // The backend answers on this thread: the call is waited for with the event loop running.
    QDBusPendingCall refused = other.asyncCall(forged, 2000);
    ASSERT_TRUE(waitFor([&] { return refused.isFinished(); }));
    EXPECT_TRUE(refused.isError());
    EXPECT_EQ(refused.error().type(), QDBusError::AccessDenied) << refused.error().name().toStdString();
    const auto [inside, frame] = frameIn(backend, QPoint(300, 500));
    EXPECT_TRUE(inside) << describe(frame);
    QDBusConnection::disconnectFromBus(QStringLiteral("other-peer"));
  }

  // Where the session tells no window's place (stock GNOME), the field is put at the primary
  // screen's bottom-right corner, never at its place inside the window taken for a place on the
  // screen.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  LinuxAccessBackend noOrigin(Session{DisplayServer::wayland, DesktopKind::gnome});
  const std::optional<std::pair<QPointF, QSizeF>> corner = noOrigin.frame(field->element);
  ASSERT_TRUE(corner);
  EXPECT_EQ(corner->first, QPointF(screen.width(), screen.height())) << describe(corner);
  // It keeps the field's size: only its place is unknown.
  EXPECT_GT(corner->second.width(), 0) << describe(corner);
  // The writes and the focus stay with the field.
  EXPECT_EQ(app->text(), QStringLiteral("Hello brave new world"));
  EXPECT_TRUE(backend.hasFocus(field->element));
}

}  // namespace
}  // namespace qvn::desktop
