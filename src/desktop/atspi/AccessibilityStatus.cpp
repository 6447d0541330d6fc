/*
 * Asks the accessibility service on the session bus once whether it is enabled, then follows its
 * property-change signal, with the answer held in one atomic flag. Without a session bus the flag
 * stays false unless a caller sets it.
 */
#include "desktop/atspi/AccessibilityStatus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace qvn::desktop {

namespace {

const QString kService = QStringLiteral("org.a11y.Bus");
const QString kPath = QStringLiteral("/org/a11y/bus");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kStatus = QStringLiteral("org.a11y.Status");
const QString kEnabled = QStringLiteral("IsEnabled");

}  // namespace

AccessibilityStatus::AccessibilityStatus(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // Subscribed before the one read, so a change in between is not missed.
  bus.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
              SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
  QDBusMessage get =
      QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
  get << kStatus << kEnabled;
  // Holds the constructing thread for at most 500 ms; an error or a timeout leaves the flag false.
  const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 500);
  if (reply.isValid()) enabled_ = reply.value().variant().toBool();
}

void AccessibilityStatus::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                              const QStringList&) {
  // The signal serves every interface on this path, so changes of other interfaces are dropped
  // here.
  if (interface != kStatus) return;
  const auto it = changed.find(kEnabled);
  if (it != changed.end()) enabled_ = it->toBool();
}

}  // namespace qvn::desktop
