#pragma once

// What the Wayland tests do to a headless KWin (scripts/wayland-session kwin) that a person does
// with the mouse: a window moved, through a script KWin runs (no client may move another's
// window).

#include <QAtomicInteger>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QPoint>
#include <QString>
#include <QTemporaryFile>

#include <unistd.h>

namespace qvn::test {

// Loads `code` as a KWin script, runs it and unloads it again; false when KWin refused it. KWin
// reads and runs the script after the call returns: wait for what it does.
inline bool runKWinScript(const QString& code) {
  static QAtomicInteger<int> runs;
  // KWin reads the file after the call returns: it stays, in the session's own runtime folder,
  // which goes with the session.
  const QString folder = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")
                             ? QDir::tempPath()
                             : qEnvironmentVariable("XDG_RUNTIME_DIR");
  QTemporaryFile file(folder + QStringLiteral("/qvn-test-kwin-XXXXXX.js"));
  file.setAutoRemove(false);
  if (!file.open()) return false;
  file.write(code.toUtf8());
  file.close();
  const QString name =
      QStringLiteral("qvn-test-%1-%2").arg(::getpid()).arg(runs.fetchAndAddRelaxed(1));
  const auto call = [](const QString& method, const QList<QVariant>& arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                                       QStringLiteral("org.kde.kwin.Scripting"), method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
  };
  const QDBusMessage loaded = call(QStringLiteral("loadScript"), {file.fileName(), name});
  if (loaded.type() != QDBusMessage::ReplyMessage) return false;
  return call(QStringLiteral("start"), {}).type() == QDBusMessage::ReplyMessage;
}

// Moves the window in front so that its top-left corner stands at `at`, its size kept.
inline bool moveActiveWindow(QPoint at) {
  return runKWinScript(QStringLiteral(R"js(
var w = workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient;
if (w) {
  var g = w.frameGeometry;
  w.frameGeometry = {x: %1, y: %2, width: g.width, height: g.height};
}
)js")
                           .arg(at.x())
                           .arg(at.y()));
}

}  // namespace qvn::test
