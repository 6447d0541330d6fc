// The main road in a Wayland session (run inside `scripts/wayland-session kwin`): Quorvane runs
// as an X11 client through Xwayland, the field application as a native Wayland client. The
// person's keys come through the compositor (KWin's fake input): the hotkey, held by KDE's global
// shortcuts, opens the bar over the native field with its selection offered, a typed request is
// answered by the fake platform, and the answer replaces the selection in the native field by
// accessibility offsets (no key of ours reaches a native window).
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
#include <QThread>

#include <memory>
#include <optional>

namespace {

using namespace qvn::e2e;

// Keys as the person's keyboard presses them, through the compositor.
void press(const QStringList& combinations) {
  run(QStringLiteral(QVN_WL_KEYS), combinations);
}

// The keys KDE's global shortcuts service holds for the bar's action; empty until Quorvane set it.
QList<int> heldKeys() {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
      QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("shortcut"));
  call.setArguments({QStringList{QStringLiteral("local.quorvane.mac"),
                                 QStringLiteral("open-command-bar"), QString(), QString()}});
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return qdbus_cast<QList<int>>(reply.arguments().first());
}

// A field application's answer to "text": its field's text.
std::optional<QString> fieldText(Child& field) {
  field.write("text\n");
  const auto line =
      field.line([](const QString& l) { return l.startsWith(QStringLiteral("text:")); }, 2s);
  if (!line) return std::nullopt;
  return QJsonDocument::fromJson(line->mid(5).toUtf8()).array().at(0).toString();
}

// Presses the first of one process's accessible objects whose name starts with `prefix`, through
// its accessible action, as a screen reader would; false when there is none.
bool pressAccessible(std::int32_t pid, const QString& prefix) {
  bool pressed = false;
  walkAccessible(pid, [&](AtspiAccessible* node) {
    if (!accessibleName(node).startsWith(prefix)) return false;
    AtspiAction* action = atspi_accessible_get_action_iface(node);
    if (action == nullptr) return false;
    // Objects of the same name without a working action (the badge's window) are passed over.
    pressed = atspi_action_do_action(action, 0, nullptr);
    g_object_unref(action);
    return pressed;
  });
  return pressed;
}

// The GTK field application as a native Wayland client, once its field has the focus.
std::unique_ptr<Child> nativeField(const QStringList& arguments) {
  QProcessEnvironment native = QProcessEnvironment::systemEnvironment();
  native.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
  auto field = std::make_unique<Child>(QStringLiteral(QVN_GTK_FIELD_APP), arguments, native);
  if (!field->line([](const QString& text) { return text == QStringLiteral("ready"); })) {
    return nullptr;
  }
  const bool focused = waitFor([&] {
    field->write("focus\n");
    return field->line([](const QString& l) { return l.startsWith(QStringLiteral("focus:")); }, 1s)
               .value_or(QString()) != QStringLiteral("focus:none");
  });
  return focused ? std::move(field) : nullptr;
}

class WaylandRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        QGuiApplication::platformName() != "xcb" ||
        qEnvironmentVariable("XDG_CURRENT_DESKTOP") != QStringLiteral("KDE")) {
      GTEST_SKIP() << "needs a KWin session with Xwayland (run inside scripts/wayland-session)";
    }
  }
};

TEST_F(WaylandRoadTest, HotkeyOverANativeFieldAskAndWriteBack) {
  SignedInQuorvane workspace(QStringLiteral(QVN_FAKE_PLATFORM), QStringLiteral(QVN_APP),
                             QJsonObject{{"readSelection", true}, {"attachClipboard", false}});
  ASSERT_TRUE(workspace.error().isEmpty()) << workspace.error().toStdString();
  Child& quorvane = workspace.app();
  ASSERT_TRUE(waitFor([] { return !heldKeys().isEmpty(); }))
      << "Quorvane never set its shortcut in KDE's global shortcuts";

  // The native field in front, "world" selected by the person's keys.
  const std::unique_ptr<Child> native =
      nativeField({QStringLiteral("--text"), QStringLiteral("Hello brave new world")});
  ASSERT_TRUE(native) << "the native GTK field never had the focus";
  Child& field = *native;
  press({QStringLiteral("end"), QStringLiteral("ctrl+shift+left")});
  ASSERT_TRUE(waitFor([&] {
    field.write("selection\n");
    return field
               .line([](const QString& l) { return l.startsWith(QStringLiteral("selection:")); },
                     1s)
               .value_or(QString()) == QStringLiteral("selection:16,21");
  }));

  // The hotkey opens the bar over it, with the selection offered.
  press({QStringLiteral("ctrl+shift+space")});
  ASSERT_TRUE(waitFor([&] { return !visibleBarWindow().isEmpty(); }, 10s)) << "the bar did not open";
  ASSERT_TRUE(waitFor(
      [&] {
        return accessibleNamed(quorvane.pid(), QStringLiteral("Selection from ")).has_value();
      },
      10s))
      << "the selection is not offered as context";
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

  const std::unique_ptr<Child> field =
      nativeField({QStringLiteral("--text"), QStringLiteral("We saw teh cat")});
  ASSERT_TRUE(field) << "the native GTK field never had the focus";
  // The window stands away from the screen's top-left, where its own positions start.
  const QRect window(QPoint(600, 420), QSize(420, 240));
  ASSERT_TRUE(qvn::test::moveActiveWindow(window.topLeft()));
  press({QStringLiteral("end")});

  // The badge offers the fix beside the native field (it hangs below the field, whose window is
  // as wide as the field with a margin), without taking its focus.
  std::optional<QRect> badge;
  ASSERT_TRUE(waitFor(
      [&] {
        badge = accessibleExtents(quorvane.pid(), QStringLiteral("Writing assistant"));
        return badge && window.adjusted(0, 0, 0, 40).contains(*badge);
      },
      20s))
      << "no badge beside the field: "
      << (badge ? QStringLiteral("%1,%2 %3x%4")
                      .arg(badge->x())
                      .arg(badge->y())
                      .arg(badge->width())
                      .arg(badge->height())
                      .toStdString()
                : std::string("none"));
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
  field->write("focus\n");
  EXPECT_NE(field->line([](const QString& l) { return l.startsWith(QStringLiteral("focus:")); }, 2s)
                .value_or(QString()),
            QStringLiteral("focus:none"))
      << "the field kept its focus";
}

}  // namespace
