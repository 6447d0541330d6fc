// The tray in a Wayland session (run inside `scripts/wayland-session kwin|gnome`). Quorvane's tray
// icon is a StatusNotifierItem: it registers with the session's StatusNotifierWatcher, where the
// panel that shows it (KDE's, or GNOME's AppIndicator extension) finds it. No panel runs in the
// headless sessions, so one test serves the watcher itself, with a host said to be registered,
// as the panel's watcher does; the item, its menu and its click are then read and used over the
// bus as a panel would. Without a host no icon can show: the main window opens at start so the
// application stays reachable, and under GNOME Settings says, beside the shortcut, what it takes
// for a tray icon to show.
#include <gtest/gtest.h>

#include "e2e/DesktopDriver.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QJsonObject>
#include <QProcess>

namespace {

using namespace qvn::e2e;

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// The session's StatusNotifierWatcher as a panel serves it: items register with it, and it says a
// host (the panel that shows them) is registered.
class Watcher : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override {
    return QStringLiteral(R"(<interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
<signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
<signal name="StatusNotifierHostRegistered"/>
</interface>)");
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() == kWatcherService &&
        message.member() == QStringLiteral("RegisterStatusNotifierItem")) {
      // An item names its own bus name, or only its object path on the caller's connection.
      QString service = message.arguments().value(0).toString();
      if (service.startsWith(QLatin1Char('/'))) service = message.service();
      items.append({service, message.service()});
      connection.send(message.createReply());
      return true;
    }
    if (message.interface() == kWatcherService &&
        message.member() == QStringLiteral("RegisterStatusNotifierHost")) {
      connection.send(message.createReply());
      return true;
    }
    if (message.interface() == QStringLiteral("org.freedesktop.DBus.Properties")) {
      QVariantMap all;
      QStringList names;
      for (const Item& item : items) names.append(item.service);
      all.insert(QStringLiteral("RegisteredStatusNotifierItems"), names);
      all.insert(QStringLiteral("IsStatusNotifierHostRegistered"), true);
      all.insert(QStringLiteral("ProtocolVersion"), 0);
      if (message.member() == QStringLiteral("GetAll")) {
        connection.send(message.createReply(QVariant::fromValue(all)));
        return true;
      }
      if (message.member() == QStringLiteral("Get")) {
        const QString name = message.arguments().value(1).toString();
        connection.send(all.contains(name)
                            ? message.createReply(QVariant::fromValue(QDBusVariant(all.value(name))))
                            : message.createErrorReply(QDBusError::InvalidArgs, name));
        return true;
      }
    }
    return false;
  }

  struct Item {
    QString service;  // as the item registered it
    QString sender;   // the connection that registered it
  };
  QList<Item> items;
};

// The process behind a bus connection; 0 when the bus does not say.
std::int32_t processOf(const QString& connection) {
  const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(connection);
  return pid.isValid() ? static_cast<std::int32_t>(pid.value()) : 0;
}

// One of an item's properties, as a panel reads it.
QVariant itemProperty(const QString& service, const QString& name) {
  QDBusMessage get = QDBusMessage::createMethodCall(
      service, QStringLiteral("/StatusNotifierItem"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get.setArguments({QStringLiteral("org.kde.StatusNotifierItem"), name});
  QDBusMessage reply;
  // Quorvane answers while this process keeps serving the watcher.
  QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(get, 5000);
  waitFor([&] { return call.isFinished(); }, 10s);
  if (!call.isFinished() || call.isError()) return {};
  return call.reply().arguments().value(0).value<QDBusVariant>().variant();
}

// Calls a method on the session bus with gdbus while this process keeps serving events; its
// answer as gdbus prints it, or what went wrong.
QString gdbusCall(const QString& service, const QString& path, const QString& method,
                  const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                                                     QStringLiteral("-d"), service,
                                                     QStringLiteral("-o"), path,
                                                     QStringLiteral("-m"), method, QStringLiteral("--")} +
                                             arguments);
  waitFor([&] { return process.state() == QProcess::NotRunning; }, 20s);
  return QString::fromUtf8(process.readAll()).trimmed();
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        QGuiApplication::platformName() != "xcb") {
      GTEST_SKIP() << "needs a Wayland session with Xwayland (run inside scripts/wayland-session)";
    }
  }
};

TEST_F(TrayTest, TheTrayIconRegistersAsAStatusNotifierItemWhereAHostRuns) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  ASSERT_FALSE(bus.interface()->isServiceRegistered(kWatcherService))
      << "the session already has a tray watcher";
  Watcher watcher;
  ASSERT_TRUE(bus.registerVirtualObject(kWatcherPath, &watcher));
  ASSERT_TRUE(bus.registerService(kWatcherService));

  SignedInQuorvane workspace(QStringLiteral(QVN_FAKE_PLATFORM), QStringLiteral(QVN_APP),
                             QJsonObject{{"attachClipboard", false}});
  ASSERT_TRUE(workspace.error().isEmpty()) << workspace.error().toStdString();
  ASSERT_TRUE(waitFor([&] { return !watcher.items.isEmpty(); }, 20s))
      << "no item registered with the session's watcher";
  const Watcher::Item item = watcher.items.first();
  EXPECT_EQ(processOf(item.sender), workspace.pid());
  EXPECT_EQ(processOf(item.service), workspace.pid()) << item.service.toStdString();

  // The panel reads what to show: an active item under the application's name, with its icon
  // and its menu.
  EXPECT_EQ(itemProperty(item.service, QStringLiteral("Status")).toString(),
            QStringLiteral("Active"));
  EXPECT_EQ(itemProperty(item.service, QStringLiteral("Title")).toString(),
            QStringLiteral("Quorvane"));
  const QString menu = itemProperty(item.service, QStringLiteral("Menu"))
                           .value<QDBusObjectPath>()
                           .path();
  ASSERT_FALSE(menu.isEmpty());
  const QString layout = gdbusCall(item.service, menu, QStringLiteral("com.canonical.dbusmenu.GetLayout"),
                                   {QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("@as []")});
  for (const char* entry : {"'Open command bar'", "'Settings…'", "'Quit Quorvane'"}) {
    EXPECT_TRUE(layout.contains(QString::fromUtf8(entry))) << entry << " not in " << layout.toStdString();
  }
  // With the icon in the panel, nothing else opened at start.
  EXPECT_TRUE(visibleMainWindow().isEmpty());

  // A click on the icon opens the command bar.
  gdbusCall(item.service, QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.kde.StatusNotifierItem.Activate"),
            {QStringLiteral("0"), QStringLiteral("0")});
  EXPECT_TRUE(waitFor([] { return !visibleBarWindow().isEmpty(); }, 10s))
      << "the bar did not open from the icon";
}

TEST_F(TrayTest, WithoutATrayHostTheMainWindowOpensAndGnomeSettingsSayWhy) {
  ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcherService))
      << "the session has a tray watcher";
  SignedInQuorvane workspace(QStringLiteral(QVN_FAKE_PLATFORM), QStringLiteral(QVN_APP),
                             QJsonObject{{"attachClipboard", false}});
  ASSERT_TRUE(workspace.error().isEmpty()) << workspace.error().toStdString();
  // The application stays reachable: its main window opens at start.
  EXPECT_TRUE(waitFor([] { return !visibleMainWindow().isEmpty(); }, 20s))
      << "no main window opened";
  if (qEnvironmentVariable("XDG_CURRENT_DESKTOP") != QStringLiteral("GNOME")) return;

  // Under GNOME, Settings says beside the shortcut why no icon shows.
  Child second(QStringLiteral(QVN_APP), {QStringLiteral("qvn://settings")},
               workspace.environment());
  ASSERT_TRUE(waitFor([&] { return !second.running(); }, 20s));
  ASSERT_TRUE(waitFor([&] { return pressAccessible(workspace.pid(), QStringLiteral("Command bar")); },
                      20s))
      << "Settings has no Command bar page";
  std::optional<QString> note;
  EXPECT_TRUE(waitFor(
      [&] {
        note = accessibleNamed(workspace.pid(), QStringLiteral("Opens the bar over whatever"));
        return note && note->contains(QStringLiteral(
                           "it shows no tray icon without an AppIndicator extension"));
      },
      20s))
      << note.value_or(QStringLiteral("no note")).toStdString();
}

}  // namespace
