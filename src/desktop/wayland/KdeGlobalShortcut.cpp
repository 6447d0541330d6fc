/*
 * Holds a global key through KDE's shortcut service and turns its press signal into a call of
 * onPress. A grab registers the action, asks for the key, and succeeds only if the reply lists
 * that key; then it subscribes to the component's signal. Calls to the service block the calling
 * thread, each for up to two seconds. `grabbed_` ties the parts together: it decides whether there
 * are keys to release and whether a press is passed on.
 */
#include "desktop/wayland/KdeGlobalShortcut.h"

#include "desktop/wayland/ShortcutNames.h"
#include "qvnkit/core/Brand.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace qvn::desktop {

namespace {

const QString kService = QStringLiteral("org.kde.kglobalaccel");
const QString kPath = QStringLiteral("/kglobalaccel");
const QString kInterface = QStringLiteral("org.kde.KGlobalAccel");
const QString kComponentInterface = QStringLiteral("org.kde.kglobalaccel.Component");
const QString kAction = QStringLiteral("open-command-bar");
// The service's flags: the keys are the present ones, and not replaced by what it stored earlier.
constexpr uint kSetPresent = 2;
constexpr uint kNoAutoloading = 4;
// A desktop service that does not answer within this is taken as absent.
constexpr int kCallTimeoutMs = 2000;

// The length is passed along because a string_view need not end in a null character.
QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// A timeout or a D-Bus error comes back as a message of another type than ReplyMessage, so callers
// test the type before reading arguments.
QDBusMessage call(const QString& method, const QList<QVariant>& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
  message.setArguments(arguments);
  return QDBusConnection::sessionBus().call(message, QDBus::Block, kCallTimeoutMs);
}

}  // namespace

KdeGlobalShortcut::KdeGlobalShortcut(QObject* parent) : QObject(parent) {
  // The service's action id: component id, action id, then the names its settings show.
  actionId_ = {text(Brand::bundleIdentifier), kAction, text(Brand::name),
               QStringLiteral("Open the command bar")};
}

KdeGlobalShortcut::~KdeGlobalShortcut() {
  ungrab();
}

bool KdeGlobalShortcut::available() {
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  return bus && bus->isServiceRegistered(kService).value();
}

// An empty `keys` clears the binding. The flags combine to 2 | 4 = 6 and stay unsigned, which
// fixes the D-Bus type they are sent as. No value means the call failed, whereas an empty list is
// a real answer: no key is held.
std::optional<QList<int>> KdeGlobalShortcut::setKeys(const QList<int>& keys) {
  const QDBusMessage reply = call(
      QStringLiteral("setShortcut"),
      {actionId_, QVariant::fromValue(keys), QVariant::fromValue(kSetPresent | kNoAutoloading)});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    return std::nullopt;
  }
  return qdbus_cast<QList<int>>(reply.arguments().first());
}

void KdeGlobalShortcut::listen() {
  // The subscription outlives ungrab(), so a later grab must not connect again, or one press would
  // arrive twice. After a failed lookup the path is still empty and the next grab tries again.
  if (!componentPath_.isEmpty()) return;
  const QDBusMessage reply = call(QStringLiteral("getComponent"), {actionId_.first()});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
  componentPath_ = qdbus_cast<QDBusObjectPath>(reply.arguments().first()).path();
  if (componentPath_.isEmpty()) return;
  QDBusConnection::sessionBus().connect(kService, componentPath_, kComponentInterface,
                                        QStringLiteral("globalShortcutPressed"), this,
                                        SLOT(pressed(QString, QString, qlonglong)));
}

bool KdeGlobalShortcut::grab(std::uint32_t keysym, std::uint16_t modifiers) {
  ungrab();
  const std::optional<int> combination = ShortcutNames::qtCombination(keysym, modifiers);
  if (!combination || !available()) return false;
  const QDBusMessage registered = call(QStringLiteral("doRegister"), {actionId_});
  if (registered.type() != QDBusMessage::ReplyMessage) return false;
  const std::optional<QList<int>> held = setKeys({*combination});
  // `grabbed_` is still false here, so ungrab() would do nothing and the keys are cleared
  // directly. Without an answer there is no reported binding to clear.
  if (!held || !held->contains(*combination)) {
    // Another component holds the key: nothing of ours stays bound.
    if (held) setKeys({});
    return false;
  }
  grabbed_ = true;
  listen();
  return true;
}

// Only the keys are cleared; the action stays registered and the signal connected. Lowering the
// flag first makes pressed() drop a press that is delivered late.
void KdeGlobalShortcut::ungrab() {
  if (!grabbed_) return;
  grabbed_ = false;
  setKeys({});
}

void KdeGlobalShortcut::pressed(const QString& component, const QString& action, qlonglong) {
  // The signal names the component and action it is for, so presses of other actions are filtered
  // out here.
  if (!grabbed_ || component != actionId_.first() || action != kAction) return;
  if (onPress) onPress();
}

}  // namespace qvn::desktop
