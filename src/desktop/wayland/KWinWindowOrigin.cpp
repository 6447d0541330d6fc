#include "desktop/wayland/KWinWindowOrigin.h"

#include <QAtomicInteger>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cmath>

#include <unistd.h>

namespace qvn::desktop {

namespace {

const QString kKWin = QStringLiteral("org.kde.KWin");
const QString kScriptingPath = QStringLiteral("/Scripting");
const QString kScripting = QStringLiteral("org.kde.kwin.Scripting");
// KWin answers its scripting calls at once; one that does not answer within this is taken as
// absent.
constexpr int kCallTimeoutMs = 2000;

QDBusMessage callScripting(const QString& method, const QList<QVariant>& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(kKWin, kScriptingPath, kScripting, method);
  message.setArguments(arguments);
  return QDBusConnection::sessionBus().call(message, QDBus::Block, kCallTimeoutMs);
}

// A whole number of points from a report, none when it is missing or out of range.
std::optional<int> whole(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  if (!std::isfinite(number) || std::abs(number) > 1e6) return std::nullopt;
  return static_cast<int>(std::lround(number));
}

}  // namespace

KWinWindowOrigin::KWinWindowOrigin(QObject* parent) : QObject(parent) {
  // Several in one process (one per backend) each have a path and a script of their own.
  static QAtomicInteger<int> made;
  const int number = made.fetchAndAddRelaxed(1);
  path_ = QStringLiteral("/local/quorvane/WindowOrigin/%1").arg(number);
  name_ = QStringLiteral("quorvane-window-origin-%1-%2").arg(::getpid()).arg(number);
}

KWinWindowOrigin::~KWinWindowOrigin() {
  if (started_) callScripting(QStringLiteral("unloadScript"), {name_});
  if (registered_) QDBusConnection::sessionBus().unregisterObject(path_);
}

QString KWinWindowOrigin::script(const QString& service, const QString& path) {
  // KWin 5 names the window in front `activeClient`, KWin 6 `activeWindow`. The surface's place
  // (bufferGeometry) is where the window's own positions start: the frame adds the title bar of a
  // decoration KWin draws.
  return QStringLiteral(R"js((function () {
  var service = "%1", path = "%2", iface = "local.quorvane.WindowOrigin";
  var watched = null;
  function front() {
    return workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient;
  }
  function report() {
    var w = front();
    if (!w) { callDBus(service, path, iface, "place", "{}"); return; }
    var g = w.bufferGeometry || w.frameGeometry;
    callDBus(service, path, iface, "place", JSON.stringify(
        {pid: w.pid, x: g.x, y: g.y, width: g.width, height: g.height}));
  }
  function follow() {
    if (watched) { try { watched.frameGeometryChanged.disconnect(report); } catch (e) {} }
    watched = front();
    if (watched) watched.frameGeometryChanged.connect(report);
    report();
  }
  var activated = workspace.windowActivated !== undefined ? workspace.windowActivated
                                                          : workspace.clientActivated;
  activated.connect(follow);
  follow();
})();
)js")
      .arg(service, path);
}

bool KWinWindowOrigin::start() {
  if (started_) return true;
  QDBusConnection bus = QDBusConnection::sessionBus();
  QDBusConnectionInterface* names = bus.interface();
  if (!bus.isConnected() || !names) return false;
  kwin_ = names->serviceOwner(kKWin).value();
  // The script speaks to our unique name, which the bus made: nothing else goes into its text.
  static const QRegularExpression uniqueName(QStringLiteral("^:[0-9]+\\.[0-9]+$"));
  if (kwin_.isEmpty() || !uniqueName.match(bus.baseService()).hasMatch()) return false;
  if (!registered_) {
    registered_ = bus.registerObject(path_, this, QDBusConnection::ExportScriptableSlots);
    if (!registered_) return false;
  }
  // The script is read by KWin when it runs; the file, readable by this user only, stays while
  // the script is loaded.
  file_ = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                           QStringLiteral("/quorvane-window-origin-XXXXXX.js"));
  if (!file_->open()) return false;
  file_->write(script(bus.baseService(), path_).toUtf8());
  file_->flush();
  const QDBusMessage loaded =
      callScripting(QStringLiteral("loadScript"), {file_->fileName(), name_});
  if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty() ||
      loaded.arguments().first().toInt() < 0) {
    return false;
  }
  started_ = true;
  const QDBusMessage ran = callScripting(QStringLiteral("start"), {});
  if (ran.type() != QDBusMessage::ReplyMessage) {
    callScripting(QStringLiteral("unloadScript"), {name_});
    started_ = false;
  }
  return started_;
}

void KWinWindowOrigin::place(const QString& report) {
  // Only KWin, which runs our script, says where windows are.
  if (!calledFromDBus()) return;
  if (kwin_.isEmpty() || message().service() != kwin_) {
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the compositor reports here"));
    return;
  }
  const QJsonObject window = QJsonDocument::fromJson(report.toUtf8()).object();
  const std::optional<int> pid = whole(window.value(QStringLiteral("pid")));
  const std::optional<int> x = whole(window.value(QStringLiteral("x")));
  const std::optional<int> y = whole(window.value(QStringLiteral("y")));
  const std::optional<int> width = whole(window.value(QStringLiteral("width")));
  const std::optional<int> height = whole(window.value(QStringLiteral("height")));
  if (!pid || *pid <= 0 || !x || !y || !width || !height || *width <= 0 || *height <= 0) {
    active_.reset();
    return;
  }
  active_ = Window{*pid, QRect(*x, *y, *width, *height)};
}

}  // namespace qvn::desktop
