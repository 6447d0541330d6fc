#pragma once

#include "app/assistant/BadgePanel.h"
#include "app/assistant/BadgePlacement.h"

#include "app/core/PanelKey.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace qvn::app {

class Assistant;

// Owns the badge's window: makes it at the first show, places it beside the watched field, moves
// it when the field moves, re-places it when its content changes size, and shows and hides it.
// The window is made once and only hidden afterwards. Nothing here ever activates this
// application, so the person keeps typing in their own.
//
// While the pointer is over the window, the window neither moves, nor shrinks, nor goes away, so a
// click aimed at it never lands on the window behind: a hide, and a frame that would not cover the
// whole of the present one, wait until the pointer leaves. While the keyboard is in the badge (see
// enterByKeyboard) a hide waits until the keyboard has left. A frame that only grows around the
// present one (the pill opening into the card) is taken at once, and so is a change the person
// asked for from the badge itself (`asked`).
class BadgeController {
 public:
  using PanelFactory = std::function<std::unique_ptr<BadgePanel>()>;

  // `assistant` is held weakly and may be null (tests); the real badge window is made when no
  // factory is given, and then, without `keys`, the badge key is grabbed on this X display.
  explicit BadgeController(Assistant* assistant, PanelFactory makePanel = {},
                           std::unique_ptr<desktop::KeyGrabber> keys = nullptr);
  ~BadgeController();

  BadgeController(const BadgeController&) = delete;
  BadgeController& operator=(const BadgeController&) = delete;

  Assistant* assistant() const;
  // None until the badge is first shown.
  BadgePanel* panel() const { return panel_.get(); }
  // The watched field's frame in the placement space; all zero at start.
  const ScreenRect& anchor() const { return anchor_; }
  // The badge's size: the bare pill at start, then the content's measured size.
  BadgePlacement::Size size() const { return size_; }

  // Makes the window (replacing any earlier one) and keeps it.
  BadgePanel& makePanel();
  // Frames the window from the anchor and the size; leaves it where it is without screens.
  void place(BadgePanel& panel);

  // The anchor becomes the field's frame; the window is made on first use, placed beside the
  // field and shown without activating this application.
  void show(const ScreenRect& fieldFrame);
  // Hides the window when there is one.
  void hide();
  // The anchor becomes the field's frame; a window on screen is placed again when it moved.
  void follow(const ScreenRect& fieldFrame);
  // The content reports its laid-out size; see BadgePlacement::resized for what is ignored.
  void resize(BadgePlacement::Size measured);

  // The pointer left the window: a hide or a frame held back meanwhile happens now.
  void pointerLeft();
  // Runs `change` (a change the person asked for from the badge, such as collapsing the card) with
  // the window free to take its new frame at once, pointer or not.
  void asked(const std::function<void()>& change);
  // A hide or a new frame waits for the pointer to leave.
  bool holding() const { return hidePending_ || placePending_; }

  // The keyboard's way into the badge: while the badge shows, the badge key (Hotkey::badgeKey,
  // grabbed for the whole desktop only then) moves the focus onto the badge's first control;
  // Escape there hands it back to the application whose field is watched.
  bool keyGrabbed() const { return key_.held(); }
  void enterByKeyboard();
  // Hands the keyboard back, when the badge has it: the badge refuses the focus again and the
  // watched field's application is activated.
  void handBack();
  // What activates the watched field's application; the assistant's bridge by default.
  void setHandBack(std::function<void()> activate) { activate_ = std::move(activate); }
  // The badge gave up the keyboard by itself (another window took it): a hide held back happens.
  void keyboardLeft();

 private:
  QPointer<Assistant> assistant_;
  PanelFactory factory_;
  std::unique_ptr<BadgePanel> panel_;
  ScreenRect anchor_;
  BadgePlacement::Size size_ = BadgePlacement::initialSize;
  bool hidePending_ = false;
  bool placePending_ = false;
  bool asked_ = false;
  PanelKey key_;
  std::function<void()> activate_;
};

}  // namespace qvn::app
