#pragma once

#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>

#include "qvnkit/settings/Environment.h"

namespace qvn::app {

// One Quorvane per person: the first launch listens on a local socket that only its own user may
// open; a later launch hands over the URLs it was started with (or, without any, a plain
// "come forward") and ends.
//
// The message is the URLs, one per line, in UTF-8; an empty message is a plain activation. A line
// `--hotkey` says the desktop's shortcut for the command bar was pressed (a desktop whose
// shortcuts run commands starts us with that argument).
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // The socket's path: in the person's private runtime folder ($XDG_RUNTIME_DIR) when there is
  // one, else in a folder of the person's own under the cache folder ($XDG_CACHE_HOME, or
  // ~/.cache), which is made when missing and kept closed to everyone else (0700). A shared
  // folder such as /tmp would let another user take the name first and receive the links.
  static QString defaultName(const Environment& environment);

  explicit SingleInstance(QString name, QObject* parent = nullptr);
  ~SingleInstance() override;

  const QString& name() const { return name_; }

  // Starts listening; false when another instance of this user answers on the name (or the
  // socket cannot be made). A socket left behind by an instance that died, or held by another
  // user, is replaced. With patience, an instance that answers is given that long to go away (the
  // copy an update replaced is quitting).
  bool listen(std::chrono::milliseconds patience = std::chrono::milliseconds(0));
  // Stops listening, as the application starts to end: a launch from then on starts an instance
  // of its own instead of handing over to one that is going away.
  void close();

  // The sending side: hands `urls` to the instance listening on `name`; false when none answers
  // or when the one that answers runs as another user (nothing is sent to it then).
  static bool forward(const QString& name, const QList<QUrl>& urls,
                      std::chrono::milliseconds wait = std::chrono::milliseconds(2000),
                      bool hotkey = false);

  // The argument, and the message line, of a press of the desktop's shortcut.
  static QString hotkeyArgument() { return QStringLiteral("--hotkey"); }

  // The URLs of the application's scheme among a launch's arguments (the first, the program, is
  // skipped).
  static QList<QUrl> urlArguments(const QStringList& arguments);

 signals:
  void urlsReceived(const QList<QUrl>& urls);
  void activated();
  void hotkeyPressed();

 private:
  void accept();

  QString name_;
  QLocalServer server_;
};

}  // namespace qvn::app
