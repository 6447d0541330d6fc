#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/IslandEvent.h"
#include "app/core/PanelKey.h"
#include "app/island/IslandAssistant.h"
#include "app/island/IslandPlacement.h"
#include "app/island/IslandRules.h"
#include "desktop/FrontApp.h"
#include "desktop/KeyGrabber.h"
#include "qvnkit/core/Instant.h"

namespace qvn::app {

class AppModel;
class BarController;
class ChatSession;
class IslandController;

// The island's window as its controller drives it: shown without taking the keyboard, except for a
// visit the person asks for by the island key.
class IslandPanel {
 public:
  virtual ~IslandPanel() = default;

  virtual bool isShown() const = 0;
  // In the placement space (origin bottom-left, y upwards).
  virtual ScreenRect frame() const = 0;
  virtual void setFrame(const ScreenRect& frame) = 0;
  // Shows the panel above other windows without activating it.
  virtual void orderFront() = 0;
  // Hides it; the panel is kept for the next show.
  virtual void orderOut() = 0;

  // The keyboard's way in: the window takes the focus until Escape (which asks the controller to
  // hand the keyboard back) or until another window takes it (the window then tells the
  // controller, IslandController::keyboardLeft). At every other time it refuses the focus.
  virtual void takeKeyboard() {}
  // Refuses the focus again, activating nothing.
  virtual void releaseKeyboard() {}
  virtual bool hasKeyboard() const { return false; }
};

// What the island reads of the desktop: its window, the screens and the clipboard. The pointer
// comes from the window, which reports it while it is over it (IslandController::pointerMoved).
// `qt()` gives the real ones; tests put their own in.
struct IslandDesk {
  std::function<std::unique_ptr<IslandPanel>(IslandController&)> makePanel;
  std::function<std::vector<ScreenSpace::Screen>()> screens;
  std::function<std::optional<std::size_t>()> primaryScreen;
  // Replaces whatever the clipboard holds by this plain text.
  std::function<void(const QString&)> putOnClipboard;
  // Calls `changed` on `receiver`'s thread whenever screens come, go or change their geometry.
  std::function<void(QObject* receiver, std::function<void()> changed)> watchScreens;
  // What grabs the island key for the whole desktop; none grabs nothing.
  std::function<std::unique_ptr<desktop::KeyGrabber>()> keys;

  // The real window with the island's view, QScreen, QClipboard and the X11 key grab.
  static IslandDesk qt();
};

// The island's state: it follows the hub's current event through the folded, compact and
// expanded modes, folds again after each event's hold time, expands while the pointer is over it,
// shows or hides its panel with the island setting, and runs what the island's buttons ask for.
// One lives on the main thread for the whole process. Every wait runs on the model's clock, and
// none runs while the panel is hidden; nothing looks at the pointer while it is away from the
// island, so a resting island costs nothing.
class IslandController : public QObject {
  Q_OBJECT

 public:
  using Mode = IslandMode;
  using Size = IslandPlacement::Size;

  // The grace after the pointer leaves before the island folds.
  static constexpr std::chrono::milliseconds leaveGrace{800};

  // Without an assistant the island shows none of the writing assistant's findings or actions.
  IslandController(AppModel& model, BarController& bar, IslandAssistant* assistant = nullptr,
                   IslandDesk desk = IslandDesk::qt(), QObject* parent = nullptr);
  ~IslandController() override;

  Mode mode() const { return mode_; }
  const std::optional<IslandEvent>& event() const { return event_; }
  bool hovering() const { return hovering_; }
  AppModel& model() const { return model_; }
  BarController& bar() const { return bar_; }
  IslandAssistant& assistant() const { return *assistant_; }
  IslandPanel* panel() const { return panel_.get(); }
  const IslandDesk& desk() const { return desk_; }
  Size size() const { return size_; }
  // The size the island's view is on its way to (its size at rest).
  Size targetSize() const { return targetSize_; }
  // No screen of this desktop has a notch.
  std::optional<Size> notchSize() const { return std::nullopt; }
  // The width of the work area the island sits in; none without screens.
  std::optional<double> workAreaWidth() const;

  // Written by the island's view and its buttons.
  void setHovering(bool hovering);
  void setMode(Mode mode);
  void place();
  // The view measured itself at rest; a change of more than half a point moves the panel.
  void reportSize(Size measured);
  // The view shows `shown` on its way to `target` (a mode change springs): the panel follows the
  // shown size, the pointer is judged against the target's frame.
  void reportSize(Size shown, Size target);
  // The panel's frame once the view has come to rest; none without screens.
  std::optional<ScreenRect> targetFrame() const;
  // The panel's window saw the pointer over it at `at`, or saw it leave (none). The window only
  // reports while the pointer is over it (with the hover margin around the island).
  void pointerMoved(std::optional<ScreenSpace::Point> at);

  void openMain();
  void openSettings();
  // Copies the answer of the session that posted the shown event, else `fallback`; never empties
  // the clipboard.
  void copyAnswer(const QString& fallback);
  // Stops the answer of the session that posted the shown event, when one is running.
  void stopAnswer();
  // The expanded island's "Ask": folds the island and opens the command bar over the application
  // in front.
  void ask();
  // The expanded island's dismiss button.
  void dismiss();

  // The keyboard's way into the island, which otherwise never takes it from the person's
  // application: while the island shows, the island key (Hotkey::islandKey, grabbed for the whole
  // desktop only then) expands it and moves the focus onto its first button; Tab walks the
  // buttons, Space or Return presses one. Escape hands the keyboard back to the application that
  // had it, and so does every button whose work lands there (a write, a paste); a button that
  // opens a window of ours (Ask, Workspace) leaves the keyboard to that window. While the keyboard
  // is in, the island stays expanded as under the pointer.
  bool keyGrabbed() const { return key_.held(); }
  bool keyboard() const { return keyboard_; }
  void enterByKeyboard();
  // Ends the visit and activates the application the keyboard came from.
  void handBack();
  // The window gave up the keyboard by itself (another window took it).
  void keyboardLeft();

  // What the buttons of the shown event depend on, read now.
  IslandRules::ButtonContext buttonContext() const;
  // Runs a button of the shown event, then its dismissal where it has one.
  void act(const IslandRules::Button& button);

  // The session whose answer the shown event is about: the one that posted it, or the command
  // bar's when the poster did not say; none when the poster is gone.
  ChatSession* eventSession() const;

 signals:
  // Any value the views read changed (mode, event, hovering, size).
  void changed();

 private:
  void follow();
  void eventChanged(std::optional<IslandEvent> event);
  void foldIfIdle();
  void hoverChanged();
  // Whether the pointer, as last reported, is over where the island is going.
  void checkPointer();
  void settingsChanged();
  void armFold(std::chrono::milliseconds delay);
  void cancelFold();
  void dismissAfter(const IslandEvent& pressed, Instant pressedAt);
  void fold();
  // Ends a keyboard visit without activating anything.
  void endVisit();

  // What the island shows of its assistant.
  struct AssistantValues {
    std::vector<Insight> insights;
    std::vector<WritingFinding> findings;
    bool fixesOffered = false;
    bool canUndo = false;
    bool operator==(const AssistantValues&) const = default;
  };
  AssistantValues assistantValues() const;
  void assistantChanged();

  AppModel& model_;
  BarController& bar_;
  std::unique_ptr<IslandAssistant> ownAssistant_;
  IslandAssistant* assistant_;
  AssistantValues shownAssistant_;
  IslandDesk desk_;
  std::unique_ptr<IslandPanel> panel_;

  Mode mode_ = Mode::folded;
  std::optional<IslandEvent> event_;
  bool hovering_ = false;
  Size size_ = IslandPlacement::initialSize;
  Size targetSize_ = IslandPlacement::initialSize;
  // Where the window last saw the pointer; none while it is away from the window.
  std::optional<ScreenSpace::Point> pointer_;

  // Who posted the shown event, and whether the poster said at all.
  QPointer<QObject> poster_;
  bool posterKnown_ = false;

  // Each wait hangs on a token object; deleting the token cancels the wait.
  QPointer<QObject> foldToken_;
  // A fold wait was cut short by hiding the panel; showing it again looks at the event anew.
  bool foldInterrupted_ = false;

  PanelKey key_;
  bool keyboard_ = false;
  // The application in front when the keyboard came in: it gets the keyboard back.
  std::optional<desktop::FrontApp> keyboardFrom_;
  // Counts the keyboard visits, so a late answer about where one came from fills in only its own.
  int visits_ = 0;
};

}  // namespace qvn::app
