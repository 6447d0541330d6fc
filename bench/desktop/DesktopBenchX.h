#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace qvn::bench {

using BenchClock = std::chrono::steady_clock;

// The benchmark's own connection to the X server: synthetic keys and pointer moves through XTest,
// and the windows' map and reparent events, each taken the moment it arrives.
class XSession {
 public:
  XSession();
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool ok() const { return connection_ != nullptr; }

  // Presses the modifiers, taps the key and lets the modifiers go again; returns the moment the
  // key went down.
  BenchClock::time_point press(std::initializer_list<std::uint32_t> modifiers, std::uint32_t key);
  // Types plain ASCII text, one key at a time, `gap` apart.
  void type(const std::string& text, std::chrono::milliseconds gap);
  void movePointer(int x, int y);

  // The first mapped top-level window of `pid` whose name is `name`.
  std::optional<std::uint32_t> findWindow(std::int32_t pid, const std::string& name);
  bool viewable(std::uint32_t window);

  // Starts following map events of `window`, or of every window made from now on when it is 0.
  void watchMaps(std::uint32_t window);
  // Waits for a map of a window for which `accept` holds; the moment it arrived.
  std::optional<BenchClock::time_point> waitForMap(const std::function<bool(std::uint32_t)>& accept,
                                                   std::chrono::milliseconds limit);
  // Waits for the window to be unmapped (or for the limit).
  bool waitForUnmap(std::uint32_t window, std::chrono::milliseconds limit);
  // Waits for a window of `pid` to be put into another application's window (a tray icon
  // docking in the tray); the moment it was.
  std::optional<BenchClock::time_point> waitForDocking(std::int32_t pid,
                                                       std::chrono::milliseconds limit);
  // True while another client holds this key combination as a global shortcut.
  bool grabbedByOther(std::uint16_t modifiers, std::uint32_t key);

  // The window the root's property names (`_NET_ACTIVE_WINDOW`, say); none when it is unset.
  std::optional<std::uint32_t> rootWindowProperty(const char* name);
  // Takes the property off the root window, as a window manager that has not set it yet leaves it.
  void removeRootProperty(const char* name);

  std::optional<std::int32_t> pidOf(std::uint32_t window);
  std::string nameOf(std::uint32_t window);

 private:
  xcb_keycode_t code(std::uint32_t keysym);
  void fake(std::uint8_t type, std::uint8_t detail);
  xcb_atom_t atom(const char* name);
  std::uint32_t parentOf(std::uint32_t window);
  // Runs `handle` on each event until it returns true or the limit passes; `arrived_` holds
  // the moment the event being handled was read.
  bool pump(const std::function<bool(xcb_generic_event_t*)>& handle,
            std::chrono::milliseconds limit);
  // Waits, reading the events that arrive meanwhile with their moments, for the next pump.
  void hold(std::chrono::milliseconds span);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_key_symbols_t* symbols_ = nullptr;
  std::deque<std::pair<xcb_generic_event_t*, BenchClock::time_point>> early_;
  BenchClock::time_point arrived_{};
};

}  // namespace qvn::bench
