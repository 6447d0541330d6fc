#pragma once

#include "app/bar/BarFixture.h"
#include "app/island/IslandController.h"

#include <QObject>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace qvn::app::test {

// A window that remembers what was done to it. With `springs` set it also plays the island's view:
// after each mode change the size it reports to the controller springs from where it is to the
// new layout's size, a step every frame on the model's clock, and says where it is going.
class FakeIslandPanel : public IslandPanel {
 public:
  using Size = IslandPlacement::Size;
  static constexpr std::chrono::milliseconds frameInterval{16};
  static constexpr int springFrames = 20;

  FakeIslandPanel(IslandController& island, bool springs) : island_(island) {
    if (!springs) return;
    QObject::connect(&island, &IslandController::changed, &token_, [this] {
      if (island_.mode() != shownMode_) springTo(layoutSize(island_.mode()));
    });
  }

  static Size layoutSize(IslandMode mode) {
    switch (mode) {
      case IslandMode::folded:
        return IslandPlacement::noNotch;
      case IslandMode::compact:
        return {240, 36};
      case IslandMode::expanded:
        break;
    }
    return {420, 180};
  }

  bool isShown() const override { return shown; }
  ScreenRect frame() const override { return current; }
  void setFrame(const ScreenRect& frame) override {
    current = frame;
    ++placements;
    if (moved) moved();
  }
  void orderFront() override {
    shown = true;
    ++fronts;
  }
  void orderOut() override { shown = false; }

  bool shown = false;
  ScreenRect current{0, 0, 200, 32};
  int placements = 0;
  int fronts = 0;
  // Called after every placement.
  std::function<void()> moved;

 private:
  void springTo(Size target) {
    shownMode_ = island_.mode();
    from_ = island_.size();
    target_ = target;
    frame_ = 0;
    // Where it is going is known at once; the shown size follows frame by frame.
    island_.reportSize(from_, target_);
    step();
  }
  void step() {
    island_.model().clock().schedule(frameInterval, &token_, [this, generation = ++generation_] {
      if (generation != generation_) return;
      ++frame_;
      const double t = std::min(1.0, static_cast<double>(frame_) / springFrames);
      island_.reportSize({from_.width + (target_.width - from_.width) * t,
                          from_.height + (target_.height - from_.height) * t},
                         target_);
      if (frame_ < springFrames) step();
    });
  }

  IslandController& island_;
  QObject token_;
  IslandMode shownMode_ = IslandMode::folded;
  Size from_;
  Size target_;
  int frame_ = 0;
  int generation_ = 0;
};

// A writing assistant whose state the test sets and whose operations it records; each operation
// may run a step of the test's own before it reports that it has ended.
class ScriptedAssistant : public IslandAssistant {
 public:
  std::vector<Insight> insights() const override { return insightList; }
  std::vector<WritingFinding> findings() const override { return findingList; }
  bool canUndo() const override { return undoable; }
  void applyAll(std::function<void()> done) override { run("applyAll", done); }
  void undo(std::function<void()> done) override { run("undo", done); }
  void redact(std::vector<PiiType>, const Insight& insight, std::function<void()> done) override {
    run("redact " + insight.title, done);
  }
  void ask(const QString& prompt) override { run("ask " + prompt.toStdString(), {}); }
  void route() override { run("route", {}); }
  void improve() override { run("improve", {}); }

  std::vector<Insight> insightList;
  std::vector<WritingFinding> findingList;
  bool undoable = false;
  std::vector<std::string> calls;
  // Runs inside every operation, before `done`.
  std::function<void()> during;

 private:
  void run(std::string name, const std::function<void()>& done) {
    calls.push_back(std::move(name));
    if (during) during();
    if (done) done();
  }
};

// The island over the command bar's scripted desktop: one screen of 1440 × 900 points whose work
// area leaves 25 points of panel at the top.
class IslandFixture : public BarFixture {
 protected:
  IslandDesk islandDesk() {
    IslandDesk desk;
    desk.makePanel = [this](IslandController& island) {
      auto panel = std::make_unique<FakeIslandPanel>(island, islandSprings_);
      islandPanel_ = panel.get();
      // A window moving under a resting pointer sees it enter or leave.
      panel->moved = [this] { windowSeesPointer(); };
      ++islandPanelsMade_;
      return panel;
    };
    desk.screens = [this] { return islandScreens_; };
    desk.primaryScreen = [] { return std::optional<std::size_t>(0); };
    desk.putOnClipboard = [this](const QString& text) { copied_.push_back(text); };
    desk.watchScreens = [this](QObject*, std::function<void()> changed) {
      screensChanged_ = std::move(changed);
    };
    return desk;
  }

  // The bar and the island, with the island setting as given.
  void startIsland(bool islandOn = true, bool signedIn = true) {
    Settings settings = platformSettings();
    settings.island = islandOn;
    start(settings, signedIn);
    pointerInWindow_ = false;
    controller_ = std::make_unique<IslandController>(*model_, *bar_, &assistant_, islandDesk());
    drainEvents();
  }

  void post(const IslandEvent& event, QObject* poster = nullptr) {
    island_.post(event, poster);
    drainEvents();
  }

  // The waits of the island (and of its fake view's spring), every wait but the activity log's.
  std::vector<std::chrono::milliseconds> foldWaits() const {
    std::vector<std::chrono::milliseconds> waits;
    for (auto delay : clock_.pendingDelays()) {
      if (delay != ActivityLog::flushInterval && delay != FakeIslandPanel::frameInterval) {
        waits.push_back(delay);
      }
    }
    return waits;
  }

  // The pointer moves to `at`. Like the real window, the panel reports it while it is over the
  // window (the island's frame and the hover margin around it) and reports once that it left.
  void pointerTo(ScreenSpace::Point at) {
    pointer_ = at;
    windowSeesPointer(true);
    drainEvents();
  }
  // Puts the pointer over the island's middle (or away from it).
  void pointerOver(bool over) {
    const ScreenRect frame = islandPanel_ ? islandPanel_->current : ScreenRect{};
    pointerTo(over ? ScreenSpace::Point{frame.x + frame.width / 2, frame.y + frame.height / 2}
                   : ScreenSpace::Point{700, 300});
  }
  // A moving pointer is reported wherever it is over the window; a window moving under a resting
  // pointer reports only that the pointer came in or went out.
  void windowSeesPointer(bool pointerMoved = false) {
    // The window's reports may move it again.
    if (!islandPanel_ || !controller_ || seeing_) return;
    seeing_ = true;
    const bool inside =
        islandPanel_->shown && IslandPlacement::pointerOver(islandPanel_->current, pointer_);
    if (inside && (pointerMoved || !pointerInWindow_)) {
      controller_->pointerMoved(pointer_);
    } else if (!inside && pointerInWindow_) {
      controller_->pointerMoved(std::nullopt);
    }
    pointerInWindow_ = inside;
    seeing_ = false;
  }

  static void drainEvents() { test::drainEvents(); }

  void advance(std::chrono::duration<double> by) {
    clock_.advance(by);
    drainEvents();
  }

  std::vector<ScreenSpace::Screen> islandScreens_{{{0, 0, 1440, 900}, {0, 0, 1440, 875}}};
  ScreenSpace::Point pointer_{700, 300};
  bool pointerInWindow_ = false;
  bool seeing_ = false;
  // The fake panel springs between layout sizes as the real view does.
  bool islandSprings_ = false;
  std::vector<QString> copied_;
  std::function<void()> screensChanged_;
  FakeIslandPanel* islandPanel_ = nullptr;
  int islandPanelsMade_ = 0;
  ScriptedAssistant assistant_;
  std::unique_ptr<IslandController> controller_;
};

}  // namespace qvn::app::test
