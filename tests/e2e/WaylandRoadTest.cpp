// The main road in a Wayland session (run inside `scripts/wayland-session kwin|gnome`): Quorvane
// runs as an X11 client through Xwayland, the field application as a native Wayland client. The
// person's keys come through the compositor (KWin's fake input, or mutter's remote desktop under
// GNOME): the hotkey, held by the session's shortcut service (KDE's global shortcuts, or GNOME's
// custom shortcut running `quorvane --hotkey`, which hands the press to the running instance),
// opens the bar over the native field with its selection offered, a typed request is answered by
// the fake platform, and the answer replaces the selection in the native field by accessibility
// offsets (no key of ours reaches a native window). The same body runs in both sessions; what
// differs is in one table.
#include <gtest/gtest.h>

#include "e2e/DesktopDriver.h"
#include "support/KWinScript.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRect>
#include <QScreen>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace qvn::e2e;

// Keys as the person's keyboard presses them, through the compositor.
void press(const QStringList& combinations) {
  run(QStringLiteral(QVN_WL_KEYS), combinations);
}

// The keys KDE's global shortcuts service holds for the bar's action; empty until Quorvane set it.
QList<int> kdeHeldKeys() {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
      QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("shortcut"));
  call.setArguments({QStringList{QStringLiteral("local.quorvane.mac"),
                                 QStringLiteral("open-command-bar"), QString(), QString()}});
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return qdbus_cast<QList<int>>(reply.arguments().first());
}

// One key of Quorvane's custom shortcut in GNOME's keyboard settings.
QString gnomeShortcutKey(const QString& key) {
  return run(QStringLiteral("gsettings"),
             {QStringLiteral("get"),
              QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:"
                             "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/"
                             "quorvane/"),
              key});
}

// What differs between the sessions the road runs in.
struct SessionRoad {
  // As XDG_CURRENT_DESKTOP names the session.
  QString desktop;
  // Whether the session's shortcut service holds the bar's key for Quorvane.
  std::function<bool()> shortcutHeld;
  // Whether the session tells where another's window is (the badge then stands at the field;
  // otherwise at the primary screen's bottom-right corner).
  bool tellsWindowPlaces;
};

const SessionRoad kRoads[] = {
    {QStringLiteral("KDE"), [] { return !kdeHeldKeys().isEmpty(); }, true},
    {QStringLiteral("GNOME"),
     [] {
       return gnomeShortcutKey(QStringLiteral("binding")) ==
                  QStringLiteral("'<Control><Shift>space'") &&
              gnomeShortcutKey(QStringLiteral("command")).contains(QStringLiteral("--hotkey"));
     },
     false},
};

// A field application's answer to "text": its field's text.
std::optional<QString> fieldText(Child& field) {
  field.write("text\n");
  const auto line =
      field.line([](const QString& l) { return l.startsWith(QStringLiteral("text:")); }, 2s);
  if (!line) return std::nullopt;
  return QJsonDocument::fromJson(line->mid(5).toUtf8()).array().at(0).toString();
}

// The GTK field application as a native Wayland client, once its field has the focus.
std::unique_ptr<Child> nativeField(const QStringList& arguments) {
  QProcessEnvironment native = QProcessEnvironment::systemEnvironment();
  native.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
  auto field = std::make_unique<Child>(QStringLiteral(QVN_GTK_FIELD_APP), arguments, native);
  if (!field->line([](const QString& text) { return text == QStringLiteral("ready"); })) {
    return nullptr;
  }
  // In front once the accessibility bus says its field has the focus (GTK says so only while
  // its window is the active one).
  const bool focused = waitFor([&] { return accessibleFieldFocused(field->pid()); }, 20s);
  return focused ? std::move(field) : nullptr;
}

// Quorvane opened its main window at start (no tray host runs in the headless sessions); once
// the window manager has handed it the keyboard (or a few seconds passed, where it does not),
// nothing of the start is left to take the keyboard back from an editor that comes in front
// afterwards, as the person's editor does after login. False when no main window opened.
bool mainWindowSettled() {
  QString window;
  if (!waitFor([&] { return !(window = visibleMainWindow()).isEmpty(); }, 20s)) return false;
  waitFor([&] { return focusedXWindow() == window; }, 5s);
  return true;
}

class WaylandRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    for (const SessionRoad& road : kRoads) {
      if (road.desktop == desktop) road_ = &road;
    }
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        QGuiApplication::platformName() != "xcb" || road_ == nullptr) {
      GTEST_SKIP() << "needs a KWin or GNOME Shell session with Xwayland (run inside "
                      "scripts/wayland-session)";
    }
  }

  const SessionRoad* road_ = nullptr;
};

TEST_F(WaylandRoadTest, HotkeyOverANativeFieldAskAndWriteBack) {
  SignedInQuorvane workspace(QStringLiteral(QVN_FAKE_PLATFORM), QStringLiteral(QVN_APP),
                             QJsonObject{{"readSelection", true}, {"attachClipboard", false}});
  ASSERT_TRUE(workspace.error().isEmpty()) << workspace.error().toStdString();
  Child& quorvane = workspace.app();
  ASSERT_TRUE(waitFor(road_->shortcutHeld))
      << "Quorvane never set its shortcut in the session's shortcut service";

  // The person then works in the editor, which comes in front over the main window.
  ASSERT_TRUE(mainWindowSettled()) << "no main window opened";

  // The native field in front, "world" selected by the person's keys.
  const std::unique_ptr<Child> native =
      nativeField({QStringLiteral("--text"), QStringLiteral("Hello brave new world")});
  ASSERT_TRUE(native) << "the native GTK field never had the focus";
  Child& field = *native;
  press({QStringLiteral("end"), QStringLiteral("ctrl+shift+left")});
  QString selection;
  ASSERT_TRUE(waitFor([&] {
    field.write("selection\n");
    selection =
        field.line([](const QString& l) { return l.startsWith(QStringLiteral("selection:")); }, 1s)
            .value_or(QString());
    return selection == QStringLiteral("selection:16,21");
  })) << "the keys selected " << selection.toStdString() << "; the field "
      << (accessibleFieldFocused(field.pid()) ? "has" : "lost") << " the focus, X's is on "
      << focusedXWindow().toStdString();

  // The hotkey opens the bar over it, with the selection offered.
  press({QStringLiteral("ctrl+shift+space")});
  QString bar;
  ASSERT_TRUE(waitFor([&] { return !(bar = visibleBarWindow()).isEmpty(); }, 20s))
      << "the bar did not open";
  // It takes the keyboard from the native window.
  QString focused;
  ASSERT_TRUE(waitFor([&] { return (focused = focusedXWindow()) == bar; }, 10s))
      << "the bar has no keyboard focus; X's focus is on " << focused.toStdString();
  ASSERT_TRUE(waitFor(
      [&] {
        return accessibleNamed(quorvane.pid(), QStringLiteral("Selection from ")).has_value();
      },
      20s))
      << "the selection is not offered as context; the field holds "
      << fieldText(field).value_or(QString()).toStdString();
  QThread::msleep(300);

  // The request is typed into the bar, which holds the keyboard focus.
  press({QStringLiteral("h"), QStringLiteral("i"), QStringLiteral("return")});
  QString answer;
  QString asked;
  ASSERT_TRUE(waitFor(
      [&] {
        const QJsonArray messages = firstThreadMessages(workspace.support());
        if (messages.size() < 2) return false;
        asked = messages.first().toObject().value(QStringLiteral("content")).toString();
        answer = messages.last().toObject().value(QStringLiteral("content")).toString();
        return !answer.isEmpty() && messages.last().toObject().contains(QStringLiteral("decision"));
      },
      30s))
      << "no answer arrived";
  EXPECT_TRUE(asked.startsWith(QStringLiteral("hi"))) << asked.toStdString();
  EXPECT_TRUE(asked.endsWith(QStringLiteral("world"))) << asked.toStdString();

  // Written back into the native field; the bar steps aside.
  press({QStringLiteral("ctrl+shift+return")});
  std::optional<QString> text;
  EXPECT_TRUE(waitFor(
      [&] {
        text = fieldText(field);
        return text && text->contains(answer);
      },
      20s))
      << "the field holds: " << text.value_or(QString()).toStdString();
  EXPECT_TRUE(waitFor([&] { return visibleBarWindow().isEmpty(); }, 10s)) << "the bar did not hide";
}

TEST_F(WaylandRoadTest, TheBadgeShowsForAMisspeltWordInANativeFieldAndFixWritesIt) {
  // Spelling only, in English, for this field application, after a short pause in typing.
  const QJsonObject assist{{"enabled", true},
                           {"spelling", true},
                           {"grammar", false},
                           {"style", false},
                           {"pauseMs", 300},
                           {"language", "en_US"},
                           {"appRules", QJsonObject{{"qvn-gtk-field-app", true}}}};
  SignedInQuorvane workspace(QStringLiteral(QVN_FAKE_PLATFORM), QStringLiteral(QVN_APP),
                             QJsonObject{{"readSelection", true},
                                         {"attachClipboard", false},
                                         {"assist", assist}});
  ASSERT_TRUE(workspace.error().isEmpty()) << workspace.error().toStdString();
  Child& quorvane = workspace.app();
  // Its own windows on the accessibility bus (the shortcut service may still hold the keys of an
  // earlier run).
  ASSERT_TRUE(waitFor(
      [&] { return accessibleNamed(quorvane.pid(), QStringLiteral("Quorvane island")).has_value(); },
      20s))
      << "Quorvane did not start";
  // The editor comes in front over the main window.
  ASSERT_TRUE(mainWindowSettled()) << "no main window opened";

  const std::unique_ptr<Child> field =
      nativeField({QStringLiteral("--text"), QStringLiteral("We saw teh cat")});
  ASSERT_TRUE(field) << "the native GTK field never had the focus";
  press({QStringLiteral("end")});

  // Where the session tells where the window is, the badge offers the fix beside the native field
  // (it hangs below the field, whose window is as wide as the field with a margin), the window
  // standing away from the screen's top-left, where its own positions start. Elsewhere it waits
  // in the primary screen's bottom-right corner. It takes no focus from the field.
  QRect area;
  if (road_->tellsWindowPlaces) {
    const QRect window(QPoint(600, 420), QSize(420, 240));
    ASSERT_TRUE(qvn::test::moveActiveWindow(window.topLeft()));
    area = window.adjusted(0, 0, 0, 40);
  } else {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    area = QRect(screen.bottomRight() - QPoint(160, 160), screen.bottomRight());
  }
  std::optional<QRect> badge;
  ASSERT_TRUE(waitFor(
      [&] {
        badge = accessibleExtents(quorvane.pid(), QStringLiteral("Writing assistant"));
        return badge && area.contains(*badge);
      },
      20s))
      << "no badge where it belongs: "
      << (badge ? QStringLiteral("%1,%2 %3x%4")
                      .arg(badge->x())
                      .arg(badge->y())
                      .arg(badge->width())
                      .arg(badge->height())
                      .toStdString()
                : std::string("none"))
      << "; the field " << (accessibleFieldFocused(field->pid()) ? "has" : "lost")
      << " the focus and holds: " << fieldText(*field).value_or(QString()).toStdString();
  // The badge opens its card (pressed once: a second press closes it).
  ASSERT_TRUE(waitFor(
      [&] { return pressAccessible(quorvane.pid(), QStringLiteral("Writing assistant")); }, 20s));
  ASSERT_TRUE(waitFor(
      [&] { return accessibleNamed(quorvane.pid(), QStringLiteral("Fix ")).has_value(); }, 20s))
      << "the card offers no fix";
  ASSERT_TRUE(pressAccessible(quorvane.pid(), QStringLiteral("Fix ")));
  std::optional<QString> text;
  EXPECT_TRUE(waitFor(
      [&] {
        text = fieldText(*field);
        return text == QStringLiteral("We saw the cat");
      },
      20s))
      << "the field holds: " << text.value_or(QString()).toStdString();
  EXPECT_TRUE(accessibleFieldFocused(field->pid())) << "the field lost its focus";
}

}  // namespace
