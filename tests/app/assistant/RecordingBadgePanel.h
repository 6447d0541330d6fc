#pragma once

#include "app/assistant/BadgePanel.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace qvn::app::test {

// A badge window that only remembers what was done to it, over scripted screens: by default one
// screen of 1440 × 900 points whose visible frame leaves 25 points of panel at the top.
class RecordingBadgePanel : public BadgePanel {
 public:
  bool isShown() const override { return shown; }
  ScreenRect frame() const override { return current; }
  void setFrame(const ScreenRect& frame) override {
    current = frame;
    frames.push_back(frame);
  }
  void orderFront() override {
    shown = true;
    ++orderedFront;
  }
  void orderOut() override {
    shown = false;
    ++orderedOut;
  }
  std::vector<ScreenSpace::Screen> screens() const override { return screenList; }
  std::optional<std::size_t> mainScreen() const override { return main; }
  bool pointerInside() const override { return pointer; }
  void takeKeyboard() override { keyboard = true; }
  void releaseKeyboard() override { keyboard = false; }
  bool hasKeyboard() const override { return keyboard; }

  bool shown = false;
  ScreenRect current;
  std::vector<ScreenRect> frames;  // every frame set, in order
  int orderedFront = 0;
  int orderedOut = 0;
  std::vector<ScreenSpace::Screen> screenList{{{0, 0, 1440, 900}, {0, 0, 1440, 875}}};
  std::optional<std::size_t> main = 0;
  bool pointer = false;
  bool keyboard = false;
};

}  // namespace qvn::app::test
