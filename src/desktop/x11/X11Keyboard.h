#pragma once

#include "desktop/KeyboardHold.h"
#include "desktop/KeySender.h"

#include <functional>
#include <vector>

typedef struct _XDisplay Display;

namespace qvn::desktop {

// Keys and the keyboard hold on an X11 session, over a connection of its own. Keys go through
// XTest, as typed keys come. The hold is a synchronous grab of the whole keyboard on the root
// window: the server keeps the person's keys while it lasts and hands them to the focused window
// in order when it ends. A key sent while the hold lasts must reach the window before them: the
// grab turns asynchronous, so the kept keys come to this connection, the grab is let go for the
// key alone, and the keys that came here are typed into the window through XTest when the hold
// ends. (Toolkits that read the keyboard through the input extension ignore keys sent as plain
// events, and a frozen keyboard would queue an XTest key behind the person's.)
class X11Keyboard : public KeySender, public KeyboardHold {
 public:
  X11Keyboard();
  ~X11Keyboard() override;
  X11Keyboard(const X11Keyboard&) = delete;
  X11Keyboard& operator=(const X11Keyboard&) = delete;

  bool press(int keyCode, std::uint64_t flags) override;
  bool hold() override;
  void release() override;
  // GTK handles a key the server delivered just before the grab within a few milliseconds; Qt
  // sends no sign of the grab, so one wait serves both.
  std::chrono::milliseconds settle() const override { return std::chrono::milliseconds(20); }

  bool held() const { return held_; }
  // Called after every key sent: what the applications hold changes.
  std::function<void()> afterPress;

 private:
  bool pressThroughTest(unsigned keycode, std::uint64_t flags);
  bool grab(bool frozen);
  // Moves the person's keys that reached this connection so far into `heldKeys_`, and types them
  // into the focused window.
  void takeHeldKeys();
  void typeHeldKeys();

  struct HeldKey {
    unsigned keycode;
    bool press;
  };
  Display* display_ = nullptr;
  bool held_ = false;
  bool frozen_ = false;
  std::vector<HeldKey> heldKeys_;
};

}  // namespace qvn::desktop
