#pragma once

#include "app/bar/BarFixture.h"
#include "app/island/IslandController.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace qvn::app::test {

// A window that only remembers what was done to it.
class FakeIslandPanel : public IslandPanel {
 public:
  bool isShown() const override { return shown; }
  ScreenRect frame() const override { return current; }
  void setFrame(const ScreenRect& frame) override {
    current = frame;
    ++placements;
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
    desk.makePanel = [this](IslandController&) {
      auto panel = std::make_unique<FakeIslandPanel>();
      islandPanel_ = panel.get();
      ++islandPanelsMade_;
      return panel;
    };
    desk.screens = [this] { return islandScreens_; };
    desk.primaryScreen = [] { return std::optional<std::size_t>(0); };
    desk.pointer = [this] { return pointer_; };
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
    controller_ = std::make_unique<IslandController>(*model_, *bar_, &assistant_, islandDesk());
    drainEvents();
  }

  void post(const IslandEvent& event, QObject* poster = nullptr) {
    island_.post(event, poster);
    drainEvents();
  }

  // The waits of the island other than its pointer poll.
  std::vector<std::chrono::milliseconds> foldWaits() const {
    std::vector<std::chrono::milliseconds> waits;
    for (auto delay : clock_.pendingDelays()) {
      if (delay != IslandController::pollInterval && delay != ActivityLog::flushInterval) {
        waits.push_back(delay);
      }
    }
    return waits;
  }
  bool polling() const {
    for (auto delay : clock_.pendingDelays()) {
      if (delay == IslandController::pollInterval) return true;
    }
    return false;
  }

  // Puts the pointer over the island (or away from it) and lets one poll see it.
  void pointerOver(bool over) {
    const ScreenRect frame = islandPanel_ ? islandPanel_->current : ScreenRect{};
    pointer_ = over ? ScreenSpace::Point{frame.x + frame.width / 2, frame.y + frame.height / 2}
                    : ScreenSpace::Point{700, 300};
    clock_.advance(IslandController::pollInterval);
    drainEvents();
  }

  static void drainEvents() { test::drainEvents(); }

  void advance(std::chrono::duration<double> by) {
    clock_.advance(by);
    drainEvents();
  }

  std::vector<ScreenSpace::Screen> islandScreens_{{{0, 0, 1440, 900}, {0, 0, 1440, 875}}};
  ScreenSpace::Point pointer_{700, 300};
  std::vector<QString> copied_;
  std::function<void()> screensChanged_;
  FakeIslandPanel* islandPanel_ = nullptr;
  int islandPanelsMade_ = 0;
  ScriptedAssistant assistant_;
  std::unique_ptr<IslandController> controller_;
};

}  // namespace qvn::app::test
