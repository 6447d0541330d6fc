#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <optional>

namespace qvn::desktop {

// Whether the session's accessibility bus says assistive technologies are on. Read once when made,
// then kept up to date from the bus's change signal, so asking costs no round trip: the hotkey
// asks on every press.
class AccessibilityStatus : public QObject {
  Q_OBJECT
 public:
  explicit AccessibilityStatus(QObject* parent = nullptr);

  // Safe to ask from any thread.
  bool enabled() const { return enabled_; }
  // What this process just set on the bus, ahead of the signal that confirms it.
  void assume(bool enabled) { enabled_ = enabled; }

 private slots:
  void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

 private:
  std::atomic<bool> enabled_ = false;
};

}  // namespace qvn::desktop
