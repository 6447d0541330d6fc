#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace qvn::app {

// The raw names of the process-wide notifications: the bundle identifier, a dot and the name in
// lower camel case. They are fixed text, not built from the running bundle.
inline constexpr char qvnSettingsChanged[] = "local.quorvane.mac.settingsChanged";
inline constexpr char qvnOpenBar[] = "local.quorvane.mac.openBar";
inline constexpr char qvnCommand[] = "local.quorvane.mac.command";
inline constexpr char qvnHotkeyChanged[] = "local.quorvane.mac.hotkeyChanged";
inline constexpr char qvnBarFocus[] = "local.quorvane.mac.barFocus";

// Connects parts of the application that do not hold each other. Posts are made on the main
// thread; `posted` reaches direct listeners (views) at once, and observers registered through
// `observe` get the notification later, from the event loop, after the poster has returned.
class NotificationCenter : public QObject {
  Q_OBJECT

 public:
  explicit NotificationCenter(QObject* parent = nullptr);

  // The process-wide centre, made on first use and never released.
  static NotificationCenter& shared();

  void post(const QString& name, const QVariant& object = {});

  // Calls `handler` with the object of every later post of `name`, queued on `receiver`'s thread;
  // the registration ends with the receiver.
  QMetaObject::Connection observe(const QString& name, QObject* receiver,
                                  std::function<void(const QVariant& object)> handler);

 signals:
  void posted(const QString& name, const QVariant& object);
};

// The command word of a qvnCommand post: only a string object is a command.
std::optional<QString> commandOf(const QVariant& object);

// The flag of a qvnHotkeyChanged post: true only for a Boolean object that is true.
bool hotkeyFellBack(const QVariant& object);

}  // namespace qvn::app
