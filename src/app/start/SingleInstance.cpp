#include "app/start/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <memory>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/start/ViewText.h"
#include "qvnkit/core/Brand.h"

namespace qvn::app {

namespace {

QString socketFile() {
  return viewText(Brand::bundleIdentifier) + QStringLiteral(".instance");
}

// Whether the process at the other end of a connected socket runs as this user. A link may hold a
// draft: it goes to nobody else.
bool peerIsThisUser(const QLocalSocket& socket) {
  ucred peer{};
  socklen_t length = sizeof peer;
  const auto fd = static_cast<int>(socket.socketDescriptor());
  if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return length == sizeof peer && peer.uid == ::geteuid();
}

enum class Answer { nobody, thisUser, anotherUser };

// Who answers on the name now.
Answer answers(const QString& name) {
  QLocalSocket probe;
  probe.connectToServer(name);
  Answer answer = Answer::nobody;
  if (probe.waitForConnected(500)) {
    answer = peerIsThisUser(probe) ? Answer::thisUser : Answer::anotherUser;
  }
  probe.abort();
  return answer;
}

// The folder for the socket when there is no runtime folder: the person's own, under their cache
// folder, closed to others. Empty when it cannot be made so.
QString privateFolder(const Environment& environment) {
  QString cache;
  if (const auto config = nonEmptyVariable(environment, "XDG_CACHE_HOME");
      config && QDir::isAbsolutePath(QString::fromStdString(*config))) {
    cache = QString::fromStdString(*config);
  } else if (const auto home = nonEmptyVariable(environment, "HOME")) {
    cache = QDir(QString::fromStdString(*home)).filePath(QStringLiteral(".cache"));
  } else if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir) {
    cache = QDir(QString::fromLocal8Bit(entry->pw_dir)).filePath(QStringLiteral(".cache"));
  } else {
    return {};
  }
  const QString folder = QDir(cache).filePath(viewText(Brand::bundleIdentifier));
  QDir().mkpath(folder);
  const QByteArray path = QFile::encodeName(folder);
  struct stat status {};
  if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != ::geteuid()) {
    return {};
  }
  if ((status.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0) return {};
  return folder;
}

}  // namespace

QString SingleInstance::defaultName(const Environment& environment) {
  if (const auto runtime = nonEmptyVariable(environment, "XDG_RUNTIME_DIR")) {
    return QDir(QString::fromStdString(*runtime)).filePath(socketFile());
  }
  QString folder = privateFolder(environment);
  if (folder.isEmpty()) {
    // Without a folder of its own there is no name another user could not take first: the
    // instance then listens in a fresh private folder where no later launch finds it, and runs
    // alone.
    QByteArray unique =
        QFile::encodeName(QDir(QDir::tempPath()).filePath(viewText(Brand::bundleIdentifier))) +
        "-XXXXXX";
    if (::mkdtemp(unique.data()) != nullptr) folder = QFile::decodeName(unique);
  }
  return QDir(folder).filePath(socketFile());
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
  for (Answer answer = answers(name_); answer != Answer::nobody; answer = answers(name_)) {
    // Another user's socket in a folder of ours is no instance of ours: it is replaced below.
    if (answer == Answer::anotherUser) break;
    if (deadline.hasExpired()) return false;
    QThread::msleep(100);
  }
  if (server_.listen(name_)) return true;
  if (server_.serverError() != QAbstractSocket::AddressInUseError) return false;
  QLocalServer::removeServer(name_);
  return server_.listen(name_);
}

void SingleInstance::close() {
  server_.close();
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
      bool hotkey = false;
      for (const QByteArray& line : message->split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text == hotkeyArgument()) {
          hotkey = true;
        } else if (!text.isEmpty()) {
          urls.append(QUrl(text));
        }
      }
      if (hotkey) emit hotkeyPressed();
      if (!urls.isEmpty()) {
        emit urlsReceived(urls);
      } else if (!hotkey) {
        emit activated();
      }
    });
  }
}

bool SingleInstance::forward(const QString& name, const QList<QUrl>& urls,
                             std::chrono::milliseconds wait, bool hotkey) {
  QLocalSocket socket;
  socket.connectToServer(name);
  const int waitMs = static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 60000));
  if (!socket.waitForConnected(waitMs)) return false;
  if (!peerIsThisUser(socket)) {
    socket.abort();
    return false;
  }
  QByteArray message;
  if (hotkey) message += hotkeyArgument().toUtf8() + '\n';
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
