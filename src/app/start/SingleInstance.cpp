#include "app/start/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <memory>

#include <unistd.h>

#include "app/start/ViewText.h"
#include "qvnkit/core/Brand.h"

namespace qvn::app {

namespace {

QString socketFile() {
  return viewText(Brand::bundleIdentifier) + QStringLiteral(".instance");
}

// Whether an instance answers on the name now.
bool answers(const QString& name) {
  QLocalSocket probe;
  probe.connectToServer(name);
  const bool connected = probe.waitForConnected(500);
  probe.abort();
  return connected;
}

}  // namespace

QString SingleInstance::defaultName(const Environment& environment) {
  if (const auto runtime = nonEmptyVariable(environment, "XDG_RUNTIME_DIR")) {
    return QDir(QString::fromStdString(*runtime)).filePath(socketFile());
  }
  return QDir(QDir::tempPath())
      .filePath(socketFile() + QStringLiteral("-") + QString::number(::getuid()));
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {
  // Only this user may connect: anyone else could otherwise make the bar send text.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::listen(std::chrono::milliseconds patience) {
  if (server_.isListening()) return true;
  // Asked first: a listen with access options replaces whatever socket has the name. Nothing is
  // on screen yet, so waiting here blocks nothing the person sees.
  QDeadlineTimer deadline(patience);
  while (answers(name_)) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(100);
  }
  if (server_.listen(name_)) return true;
  if (server_.serverError() != QAbstractSocket::AddressInUseError) return false;
  QLocalServer::removeServer(name_);
  return server_.listen(name_);
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    // The message is complete when the sender hangs up.
    auto message = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this,
            [socket, message] { message->append(socket->readAll()); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, message] {
      message->append(socket->readAll());
      socket->deleteLater();
      QList<QUrl> urls;
      for (const QByteArray& line : message->split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty()) urls.append(QUrl(text));
      }
      if (urls.isEmpty()) {
        emit activated();
      } else {
        emit urlsReceived(urls);
      }
    });
  }
}

bool SingleInstance::forward(const QString& name, const QList<QUrl>& urls,
                             std::chrono::milliseconds wait) {
  QLocalSocket socket;
  socket.connectToServer(name);
  const int waitMs = static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 60000));
  if (!socket.waitForConnected(waitMs)) return false;
  QByteArray message;
  // Encoded, so that no line break inside a URL can split it.
  for (const QUrl& url : urls) message += url.toEncoded() + '\n';
  if (!message.isEmpty()) {
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
      if (!socket.waitForBytesWritten(waitMs)) return false;
    }
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(waitMs);
  return true;
}

QList<QUrl> SingleInstance::urlArguments(const QStringList& arguments) {
  const QString prefix = viewText(Brand::urlScheme) + QLatin1Char(':');
  QList<QUrl> urls;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i].startsWith(prefix)) urls.append(QUrl(arguments[i]));
  }
  return urls;
}

}  // namespace qvn::app
