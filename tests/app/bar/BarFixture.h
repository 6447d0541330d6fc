#pragma once

#include "app/bar/BarController.h"
#include "app/core/CoreFixture.h"

#include <QSemaphore>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvn::app::test {

// A window that only remembers what was done to it.
class FakePanel : public BarPanel {
 public:
  bool isShown() const override { return shown; }
  bool isKey() const override { return shown && key; }
  ScreenRect frame() const override { return current; }
  void setFrame(const ScreenRect& frame) override { current = frame; }
  void present() override {
    shown = true;
    key = true;
    ++presents;
    if (onPresent) onPresent();
  }
  void takeFocus() override {
    key = true;
    ++focusTaken;
  }
  void orderOut() override {
    shown = false;
    key = false;
    ++orderedOut;
  }

  bool shown = false;
  bool key = false;
  ScreenRect current{0, 0, 676, 140};
  // Runs as the panel comes up, to see what the bar held at that moment.
  std::function<void()> onPresent;
  int presents = 0;
  int focusTaken = 0;
  int orderedOut = 0;
};

// A command bar over the scripted desktop: one screen of 1440 × 900 points whose visible area
// leaves 25 points of panel at the top, the pointer in its middle.
class BarFixture : public CoreFixture {
 protected:
  static constexpr std::int32_t editorPid = 42;
  static constexpr std::int32_t terminalPid = 43;

  BarFixture() {
    screens_ = {{{0, 0, 1440, 900}, {0, 0, 1440, 875}}};
    mouse_ = {700, 400};
    backend_.own = 1;
    backend_.running = {editorPid, terminalPid};
  }

  BarDesk desk() {
    BarDesk desk;
    desk.makePanel = [this](BarController&) {
      auto panel = std::make_unique<FakePanel>();
      panel_ = panel.get();
      ++panelsMade_;
      return panel;
    };
    desk.screens = [this] { return screens_; };
    desk.mainScreen = [this] { return mainScreen_; };
    desk.mouse = [this] { return mouse_; };
    desk.putOnClipboard = [this](const QString& text) { clipboard_.push_back(text); };
    return desk;
  }

  // Signed in (so activity is recorded) unless told otherwise, with these settings.
  void start(Settings settings, bool signedIn = true) {
    settings.logActivity = true;
    model_ = signedIn ? makeSignedInModel(settings) : (store_->save(settings), makeModel());
    bar_ = std::make_unique<BarController>(*model_, desk());
  }
  void start() { start(platformSettings()); }

  // The application in front answers its first focus question only once the test lets it (or
  // after 3 s, `letIn` false then): an interface thread that waited for it would never let it.
  struct Stall {
    QSemaphore let;
    std::atomic<bool> asked{false};
    std::atomic<bool> letIn{false};
  };
  void stallFirstFocusLookup(Stall& stall) {
    backend_.onFocusLookup = [&stall] {
      if (stall.asked.exchange(true)) return;
      stall.letIn = stall.let.tryAcquire(1, 3000);
    };
  }

  void frontEditor(std::optional<QString> selection = std::nullopt) {
    backend_.front = desktop::WindowApp{QStringLiteral("Visual Studio Code"),
                                        QStringLiteral("vscode"), editorPid};
    backend_.activePid = editorPid;
    auto element = backend_.focus(editorPid, 7);
    if (selection) element->attributes[desktop::Attribute::selectedText] = *selection;
  }

  void frontTerminal(std::optional<QString> selection = std::nullopt) {
    backend_.front =
        desktop::WindowApp{QStringLiteral("Terminal"), QStringLiteral("xterm"), terminalPid};
    auto element = backend_.focus(terminalPid, 8);
    if (selection) element->attributes[desktop::Attribute::selectedText] = *selection;
  }

  void clipboardHolds(const QString& text) {
    backend_.clipboard = desktop::ClipboardContent::plainText(text);
  }

  // The activity events recorded so far with this kind.
  std::vector<nlohmann::json> events(const std::string& kind) const {
    std::vector<nlohmann::json> found;
    for (const auto& event : model_->activity().queued()) {
      if (event.value("kind", "") == kind) found.push_back(event);
    }
    return found;
  }

  // Runs what the bar deferred to the next turn. The test clock keeps instants in seconds since
  // 1970 as doubles, where "now plus zero" can land one rounding step later than now: a
  // millisecond covers it.
  void nextTurn() { clock_.advance(std::chrono::milliseconds(1)); }

  // Lets the bar's deferred steps and the bridge's waits run.
  void settle() {
    nextTurn();
    scheduler_.runAll();
    drainEvents();
  }

  std::vector<BarPlacement::Screen> screens_;
  std::optional<std::size_t> mainScreen_ = 0;
  BarPlacement::Point mouse_;
  std::vector<QString> clipboard_;
  FakePanel* panel_ = nullptr;
  int panelsMade_ = 0;
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<BarController> bar_;
};

}  // namespace qvn::app::test
