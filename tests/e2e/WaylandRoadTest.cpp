// The main road in a Wayland session (run inside `scripts/wayland-session kwin`): Quorvane runs
// as an X11 client through Xwayland, the field application as a native Wayland client. The
// person's keys come through the compositor (KWin's fake input): the hotkey, held by KDE's global
// shortcuts, opens the bar over the native field with its selection offered, a typed request is
// answered by the fake platform, and the answer replaces the selection in the native field by
// accessibility offsets (no key of ours reaches a native window).
#include <gtest/gtest.h>

#include "e2e/DesktopDriver.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>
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

// Quorvane's settings and key in a folder of their own, the fake platform as its router.
QProcessEnvironment quorvaneIn(const QTemporaryDir& support, const QString& address,
                               const QJsonObject& more = {}) {
  QJsonObject settings{{"platformUrl", address + "/"},
                       {"apiPrefix", "/api/v1"},
                       {"onboarded", true},
                       {"readSelection", true},
                       {"attachClipboard", false}};
  for (auto it = more.begin(); it != more.end(); ++it) settings.insert(it.key(), it.value());
  QFile file(support.filePath(QStringLiteral("settings.json")));
  if (file.open(QIODevice::WriteOnly)) file.write(QJsonDocument(settings).toJson());
  QFile key(support.filePath(QStringLiteral("workspace-key.json")));
  if (key.open(QIODevice::WriteOnly)) {
    key.write(R"({"apiKey": "qvn_e2e_key_0123456789", "signedInAt": "2026-01-01T00:00:00Z"})");
  }
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QVN_MAC_SUPPORT_DIR"), support.path());
  environment.insert(QStringLiteral("QVN_MAC_NO_KEYCHAIN"), QStringLiteral("1"));
  environment.insert(QStringLiteral("QVN_MAC_UPDATE_URL"), QStringLiteral("off"));
  environment.insert(QStringLiteral("QVN_MAC_QUIET_START"), QStringLiteral("1"));
  environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  return environment;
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
  Child platform(QStringLiteral(QVN_FAKE_PLATFORM), {});
  const QString address = platformAddress(platform);
  ASSERT_FALSE(address.isEmpty()) << "the fake platform did not start";
  QTemporaryDir support;
  ASSERT_TRUE(support.isValid());
  Child quorvane(QStringLiteral(QVN_APP), {}, quorvaneIn(support, address));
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
  const auto barWindow = [] {
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("Quorvane command bar")});
  };
  press({QStringLiteral("ctrl+shift+space")});
  ASSERT_TRUE(waitFor([&] { return !barWindow().isEmpty(); }, 10s)) << "the bar did not open";
  ASSERT_TRUE(waitFor(
      [&] {
        return accessibleNamed(quorvane.pid(), QStringLiteral("Selection from ")).has_value();
      },
      10s))
      << "the selection is not offered as context";
  QThread::msleep(300);

  // The request is typed into the bar, which holds the keyboard focus.
  press({QStringLiteral("h"), QStringLiteral("i"), QStringLiteral("return")});
  const QString threads = support.filePath(QStringLiteral("threads.json"));
  QString answer;
  QString asked;
  ASSERT_TRUE(waitFor(
      [&] {
        QFile file(threads);
        if (!file.open(QIODevice::ReadOnly)) return false;
        const QJsonArray list = QJsonDocument::fromJson(file.readAll()).array();
        if (list.isEmpty()) return false;
        const QJsonArray messages =
            list.first().toObject().value(QStringLiteral("messages")).toArray();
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
  EXPECT_TRUE(waitFor([&] { return barWindow().isEmpty(); }, 10s)) << "the bar did not hide";
}

TEST_F(WaylandRoadTest, TheBadgeShowsForAMisspeltWordInANativeFieldAndFixWritesIt) {
  Child platform(QStringLiteral(QVN_FAKE_PLATFORM), {});
  const QString address = platformAddress(platform);
  ASSERT_FALSE(address.isEmpty()) << "the fake platform did not start";
  QTemporaryDir support;
  ASSERT_TRUE(support.isValid());
  // Spelling only, in English, for this field application, after a short pause in typing.
  const QJsonObject assist{{"enabled", true},
                           {"spelling", true},
                           {"grammar", false},
                           {"style", false},
                           {"pauseMs", 300},
                           {"language", "en_US"},
                           {"appRules", QJsonObject{{"qvn-gtk-field-app", true}}}};
  Child quorvane(QStringLiteral(QVN_APP), {},
                 quorvaneIn(support, address, QJsonObject{{"assist", assist}}));
  // Its own windows on the accessibility bus (the shortcut service may still hold the keys of an
  // earlier run).
  ASSERT_TRUE(waitFor(
      [&] { return accessibleNamed(quorvane.pid(), QStringLiteral("Quorvane island")).has_value(); },
      20s))
      << "Quorvane did not start";

  const std::unique_ptr<Child> field =
      nativeField({QStringLiteral("--text"), QStringLiteral("We saw teh cat")});
  ASSERT_TRUE(field) << "the native GTK field never had the focus";
  press({QStringLiteral("end")});

  // The badge offers the fix beside the native field, without taking its focus.
  ASSERT_TRUE(waitFor(
      [&] { return accessibleNamed(quorvane.pid(), QStringLiteral("Writing assistant")).has_value(); },
      20s))
      << "no badge";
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
