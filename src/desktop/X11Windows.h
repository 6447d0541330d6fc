#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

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
  // The active window, or without a window manager the window that holds the input focus.
  std::optional<Window> activeWindow();
  // Raises and focuses a top-level window of the process; false when it has none.
  bool activate(std::int32_t pid);

 private:
  unsigned long atom(const char* name);
  std::vector<unsigned long> longsProperty(unsigned long window, const char* name,
                                           unsigned long type, long most);
  std::optional<unsigned long> windowProperty(unsigned long window, const char* name);
  std::optional<std::int32_t> cardinalProperty(unsigned long window, const char* name);
  QString stringProperty(unsigned long window, const char* name);
  std::optional<Window> describe(unsigned long window);
  unsigned long topLevelWithClass(unsigned long window);
  bool hasWindowManager();

  Display* display_ = nullptr;
  // The last window seen in front for each process: activation goes back to that window.
  std::int32_t lastPid_ = 0;
  unsigned long lastWindow_ = 0;
  // A window's process and names stay what they were for its life; they are asked again only after
  // a while, in case the id now names another window.
  std::optional<Window> described_;
  std::chrono::steady_clock::time_point describedAt_;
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
