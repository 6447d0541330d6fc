#pragma once

#include <QDBusContext>
#include <QObject>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QTemporaryFile;

namespace qvn::desktop {

// Where the window in front sits on the screen in a KWin session. A Wayland compositor tells no
// client where another's window is, and a native window's accessible positions are relative to
// that window; KWin tells its own scripts. A small script of ours, loaded through KWin's scripting
// service, reports the active window's place to this object over the session bus when another
// window comes in front and when the one in front moves or resizes. Reports are taken from KWin's
// own bus connection only; any other caller is refused. Nothing here activates or raises a window.
//
// Lives on the thread that made it, whose event loop receives the reports.
class KWinWindowOrigin : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "local.quorvane.WindowOrigin")
 public:
  // The window in front as KWin reported it: its process and its surface's place on the screen
  // (the origin of the positions its accessible objects give).
  struct Window {
    std::int32_t pid = 0;
    QRect geometry;
    bool operator==(const Window&) const = default;
  };

  explicit KWinWindowOrigin(QObject* parent = nullptr);
  ~KWinWindowOrigin() override;
  KWinWindowOrigin(const KWinWindowOrigin&) = delete;
  KWinWindowOrigin& operator=(const KWinWindowOrigin&) = delete;

  // Loads and runs the script; false when KWin's scripting service is absent or refused it.
  bool start();
  bool started() const { return started_; }

  // The window in front, once KWin reported one; none before the first report and while no
  // window is in front.
  std::optional<Window> active() const { return active_; }

  // The script KWin runs: it reports to `service` (a unique bus name) at `path`.
  static QString script(const QString& service, const QString& path);

 public slots:
  // A report from the script: the active window as a JSON object with its pid and its surface's
  // x, y, width and height, or an empty object when no window is in front.
  Q_SCRIPTABLE void place(const QString& report);

 private:
  QString path_;
  QString name_;
  QString kwin_;  // KWin's unique bus name when the script was loaded
  std::unique_ptr<QTemporaryFile> file_;
  bool registered_ = false;
  bool started_ = false;
  std::optional<Window> active_;
};

}  // namespace qvn::desktop
