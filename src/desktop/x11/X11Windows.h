#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;
typedef struct _XDisplay Display;

namespace qvn::desktop {

// What the window system says about the top-level windows of other applications, through EWMH
// on a connection of our own.
class X11Windows {
 public:
  X11Windows();
  ~X11Windows();
  X11Windows(const X11Windows&) = delete;
  X11Windows& operator=(const X11Windows&) = delete;

  Display* display() const { return display_; }

  struct Window {
    unsigned long id = 0;
    std::int32_t pid = 0;
    QString instance;   // WM_CLASS instance name
    QString className;  // WM_CLASS class name
    QString desktopId;  // from the window's own hint, when it gives one
  };
  // The active window when the window manager names it (it lists `_NET_ACTIVE_WINDOW` among the
  // hints it supports; until a window is activated it may set none, and then the desktop has the
  // focus); otherwise the top-level window that holds the input focus. Either answer is kept until
  // the server reports a change (another active window, a focus event, windows coming or going),
  // so asking again costs the server nothing.
  std::optional<Window> activeWindow();
  // Raises and focuses a top-level window of the process; false when it has none.
  bool activate(std::int32_t pid);

  // Calls `changed` once, at the next time another window comes in front (the window manager names
  // another active window, or the input focus moves) or the window manager comes or goes; false
  // when the last answer of `activeWindow` is not a settled one, so nothing would call it.
  bool onActiveChange(std::function<void()> changed);
  // Makes a move or resize of this window (the window manager tells a window it moved with a
  // configure event of its own), or its end, call the listener of `onActiveChange` as well; 0
  // follows no window's moves.
  void followMoves(unsigned long window);
  // Reads what the server reported on this connection. Call it after anything that waits for a
  // reply, which leaves the events read with it queued where no notifier sees them.
  void takeEvents();

 private:
  unsigned long atom(const char* name);
  std::vector<unsigned long> longsProperty(unsigned long window, const char* name,
                                           unsigned long type, long most);
  std::optional<unsigned long> windowProperty(unsigned long window, const char* name);
  std::optional<std::int32_t> cardinalProperty(unsigned long window, const char* name);
  QString stringProperty(unsigned long window, const char* name);
  std::optional<Window> describe(unsigned long window);
  // Without a window manager that names the active window: the top-level window that holds the
  // input focus; `focused` gets the focus window as the server gave it.
  std::optional<Window> focusWindow(unsigned long* focused = nullptr);
  unsigned long topLevelWithClass(unsigned long window);
  // The window manager's check window, when one runs: the root names it and it names itself (a
  // manager that was killed leaves the root's hint behind).
  std::optional<unsigned long> windowManager();
  // Whether the running window manager names the active window on the root; asked of the server
  // again only after the root's hints or the manager changed.
  bool reportsActive();
  // Starts taking the focus events of every top-level window, for the answer without a window
  // manager that names the active window.
  void followFocus();

  Display* display_ = nullptr;
  // The last window seen in front for each process: activation goes back to that window.
  std::int32_t lastPid_ = 0;
  unsigned long lastWindow_ = 0;
  // A window's process and names stay what they were for its life; they are asked again only after
  // a while, in case the id now names another window.
  std::optional<Window> described_;
  std::chrono::steady_clock::time_point describedAt_;
  // The window manager's last answer, kept until the root window reports that it changed.
  bool activeKnown_ = false;
  std::optional<Window> active_;
  std::optional<bool> reportsActive_;
  unsigned long managerWindow_ = 0;
  bool followingFocus_ = false;
  unsigned long movesOf_ = 0;
  std::unique_ptr<QSocketNotifier> events_;
  std::function<void()> activeChanged_;
};

// The desktop-file id and display name of an application, looked up in the XDG application
// folders by window class; cached per class.
struct DesktopEntry {
  QString id;  // "org.gnome.TextEditor", without ".desktop"
  QString name;
};
std::optional<DesktopEntry> findDesktopEntry(const QString& desktopId, const QString& instance,
                                             const QString& className);

}  // namespace qvn::desktop
