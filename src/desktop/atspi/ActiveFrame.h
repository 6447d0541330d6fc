#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _AtspiEventListener AtspiEventListener;
typedef struct _AtspiEvent AtspiEvent;

namespace qvn::desktop {

// The window in front as the accessibility bus tells it: the top-level window whose application
// last reported it activated. In a Wayland session this is the only view of another application's
// window a client gets; it holds for native Wayland and X11 windows alike. Our own windows are
// never the answer. Use it on the thread that owns libatspi.
class ActiveFrame {
 public:
  struct Window {
    std::uint64_t id = 0;  // the same for as long as the window lives, never 0
    std::int32_t pid = 0;
    QString appName;  // the application's accessible name (its program name, as a rule)
    QString toolkit;  // "GTK", "Qt", …; empty when the application gives none
    bool operator==(const Window&) const = default;
  };

  explicit ActiveFrame(std::int32_t ownPid);
  ~ActiveFrame();
  ActiveFrame(const ActiveFrame&) = delete;
  ActiveFrame& operator=(const ActiveFrame&) = delete;

  // False when the bus's window events could not be heard: then every answer is a walk.
  bool listening() const { return listener_ != nullptr; }

  // The window in front; none when no application reports one. Known from the bus's events; the
  // applications are asked (each one's top-level windows, for the active state) only before the
  // first event and after the window in front reported itself deactivated with no successor.
  std::optional<Window> active();

  // Calls `changed` once, at the next activation or deactivation of a window; false when the bus's
  // events are not heard. A later call replaces the listener.
  bool onChange(std::function<void()> changed);

 private:
  static void onWindowEvent(AtspiEvent* event, void* self);
  std::optional<Window> describe(AtspiAccessible* frame);
  std::optional<Window> walk();

  std::int32_t ownPid_ = 0;
  AtspiEventListener* listener_ = nullptr;
  std::optional<Window> known_;
  // Whether `known_` follows the events (false: ask the applications at the next question).
  bool settled_ = false;
  std::function<void()> changed_;
};

}  // namespace qvn::desktop
