#pragma once

#include "desktop/KeyboardHold.h"
#include "desktop/KeySender.h"

#include <functional>

typedef struct _XDisplay Display;

namespace qvn::desktop {

// Keys and the keyboard hold on an X11 session, over a connection of its own. The hold is a
// synchronous grab of the whole keyboard on the root window: the server queues the person's keys
// while it lasts and hands them to the focused window in order once it ends. While it lasts a key
// is sent straight to the window with the input focus (a sent event passes a grab; XTest keys
// would queue behind the person's); otherwise through XTest, as typed keys come.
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
  bool sendToFocus(unsigned keycode, std::uint64_t flags);

  Display* display_ = nullptr;
  bool held_ = false;
};

}  // namespace qvn::desktop
