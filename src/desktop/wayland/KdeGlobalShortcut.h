#pragma once

#include "desktop/KeyGrabber.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace qvn::desktop {

// The shortcut held by KDE's global shortcuts service (`org.kde.kglobalaccel` on the session bus,
// served by KWin in a Plasma session). It hears keys whatever window is in front, native Wayland
// windows included, and lists the shortcut in the desktop's own shortcut settings under our name.
// A grab counts only when the service reports the key as set for us: a key another component
// holds is refused.
class KdeGlobalShortcut : public QObject, public KeyGrabber {
  Q_OBJECT
 public:
  explicit KdeGlobalShortcut(QObject* parent = nullptr);
  ~KdeGlobalShortcut() override;

  // The service answers on the session bus.
  static bool available();

  bool grab(std::uint32_t keysym, std::uint16_t modifiers) override;
  void ungrab() override;
  HotkeyHolder holder() const override { return HotkeyHolder::kdeShortcuts; }

 private slots:
  void pressed(const QString& component, const QString& action, qlonglong timestamp);

 private:
  // Sets the action's keys; gives the keys the service now holds for it, none when it answered
  // nothing.
  std::optional<QList<int>> setKeys(const QList<int>& keys);
  void listen();

  QStringList actionId_;
  QString componentPath_;
  bool grabbed_ = false;
};

}  // namespace qvn::desktop
