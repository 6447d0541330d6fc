#pragma once

#include "desktop/LoginItem.h"
#include "qvnkit/settings/Environment.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qvn::desktop {

// Start at login as the desktop's autostart entry of the application: the person's own entry in
// "$XDG_CONFIG_HOME/autostart" (else "~/.config/autostart"), or, when the person has none, a
// system-wide entry of the same name in "$XDG_CONFIG_DIRS/autostart". The files are the only
// record; nothing is remembered here.
class XdgLoginItem : public LoginItem {
 public:
  using Log = std::function<void(const QString& line)>;

  // `program` is the executable the entry starts. Without a home folder there is no person's
  // folder and nothing can be turned on. Failures go to `log` as one line; the default writes to
  // the standard error.
  XdgLoginItem(const Environment& environment, QString program, Log log = {});

  bool enabled() const override;
  bool setEnabled(bool on) override;

  // The entry's file name, after the bundle identifier.
  static QString fileName();
  // The person's autostart folder; none without a home folder.
  const std::optional<QString>& personalFolder() const { return personal_; }
  // The entry text that starts `program`; none for a path an entry cannot hold.
  static std::optional<QString> entry(const QString& program);

 private:
  // Whether the entry text, if any, would start this program at login: the same executable once
  // links are resolved, not merely some program. An entry left by a copy that moved starts that
  // copy, and the switch must not read on for it.
  bool starts(const std::optional<QString>& text) const;
  std::optional<QString> systemEntry() const;
  bool fail(const QString& reason);

  std::optional<QString> personal_;
  QStringList systemFolders_;
  QString program_;
  Log log_;
};

}  // namespace qvn::desktop
