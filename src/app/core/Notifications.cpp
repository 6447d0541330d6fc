/*
 * Carries all names over one signal; each observer's own handler wrapper drops the names it did
 * not ask for, and two helpers read the payloads strictly by type.
 */
#include "app/core/Notifications.h"

namespace qvn::app {

NotificationCenter::NotificationCenter(QObject* parent) : QObject(parent) {}

NotificationCenter& NotificationCenter::shared() {
  // Never deleted: observers may still be registered while static objects are torn down.
  static auto* centre = new NotificationCenter;
  return *centre;
}

void NotificationCenter::post(const QString& name, const QVariant& object) {
  emit posted(name, object);
}

QMetaObject::Connection NotificationCenter::observe(
    const QString& name, QObject* receiver, std::function<void(const QVariant& object)> handler) {
  return connect(
      this, &NotificationCenter::posted, receiver,
      [name, handler = std::move(handler)](const QString& postedName, const QVariant& object) {
        // Runs on the receiver's thread: a post of another name is still queued there, then
        // ignored.
        if (postedName == name) handler(object);
      },
      Qt::QueuedConnection);
}

std::optional<QString> commandOf(const QVariant& object) {
  // `toString` alone would also convert other types, turning the number 5 into the command "5".
  if (object.typeId() != QMetaType::QString) return std::nullopt;
  return object.toString();
}

bool hotkeyFellBack(const QVariant& object) {
  return object.typeId() == QMetaType::Bool && object.toBool();
}

}  // namespace qvn::app
