#include "app/island/IslandController.h"

#include <cmath>

#include "app/bar/BarController.h"
#include "app/core/AppModel.h"
#include "app/core/ChatSession.h"
#include "app/core/Notifications.h"
#include "desktop/Bridge.h"
#include "desktop/FieldReader.h"
#include "qvnkit/settings/Hotkey.h"

namespace qvn::app {

IslandController::IslandController(AppModel& model, BarController& bar, IslandAssistant* assistant,
                                   IslandDesk desk, QObject* parent)
    : QObject(parent),
      model_(model),
      bar_(bar),
      desk_(std::move(desk)),
      key_(Hotkey::islandKey(), desk_.keys ? desk_.keys() : nullptr,
           [this] { enterByKeyboard(); }) {
  if (assistant == nullptr) {
    ownAssistant_ = std::make_unique<NoIslandAssistant>();
    assistant = ownAssistant_.get();
  }
  assistant_ = assistant;
  // The button rows follow the assistant's findings and undo state; a report that changed none
  // of them rebuilds nothing (the assistant reports at every look at the field).
  shownAssistant_ = assistantValues();
  connect(assistant_, &IslandAssistant::changed, this, &IslandController::assistantChanged);

  // Taken on a later turn of the event loop than the post, with the hub's value at that time.
  IslandCenter& hub = model_.island();
  connect(&hub, &IslandCenter::currentChanged, this, &IslandController::follow,
          Qt::QueuedConnection);
  model_.notifications().observe(QString::fromLatin1(qvnSettingsChanged), this,
                                 [this](const QVariant&) { settingsChanged(); });
  if (desk_.watchScreens) desk_.watchScreens(this, [this] { place(); });
  settingsChanged();
  // The hub's value at this moment arrives like every later one, on the next turn.
  QMetaObject::invokeMethod(this, &IslandController::follow, Qt::QueuedConnection);
}

IslandController::~IslandController() {
  cancelFold();
}

void IslandController::enterByKeyboard() {
  if (!panel_ || !panel_->isShown() || keyboard_) return;
  // Taken while the person's application is still in front: once the island has the keyboard the
  // application in front is this one. The window system names it at once; where only the
  // accessibility thread can tell, its answer fills in later, unless the visit ended meanwhile.
  desktop::Bridge& bridge = model_.bridge();
  keyboardFrom_ = bridge.frontNamed();
  if (!keyboardFrom_) {
    const int visit = ++visits_;
    bridge.offThread(this, [this, visit](desktop::FieldReader& reader) {
      const std::optional<desktop::FrontApp> front = reader.frontApp();
      return std::function<void()>([this, visit, front] {
        if (keyboard_ && visits_ == visit && !keyboardFrom_) keyboardFrom_ = front;
      });
    });
  }
  keyboard_ = true;
  cancelFold();
  // The view reads the keyboard when it rebuilds for the new mode.
  if (mode_ == Mode::expanded) {
    emit changed();
  } else {
    setMode(Mode::expanded);
  }
  place();
  panel_->takeKeyboard();
}

void IslandController::endVisit() {
  if (!keyboard_) return;
  keyboard_ = false;
  if (panel_ && panel_->hasKeyboard()) panel_->releaseKeyboard();
  emit changed();
}

void IslandController::handBack() {
  if (!keyboard_) return;
  endVisit();
  if (keyboardFrom_) model_.bridge().activate(keyboardFrom_->pid);
  foldIfIdle();
}

void IslandController::keyboardLeft() {
  if (!keyboard_) return;
  endVisit();
  foldIfIdle();
}

std::optional<double> IslandController::workAreaWidth() const {
  const auto screens = desk_.screens ? desk_.screens() : std::vector<ScreenSpace::Screen>{};
  const auto index =
      IslandPlacement::screenFor(screens, desk_.primaryScreen ? desk_.primaryScreen() : 0);
  if (!index) return std::nullopt;
  return screens[*index].visibleFrame.width;
}

void IslandController::setHovering(bool hovering) {
  if (hovering_ == hovering) return;
  hovering_ = hovering;
  emit changed();
  hoverChanged();
}

void IslandController::setMode(Mode mode) {
  if (mode_ == mode) return;
  mode_ = mode;
  emit changed();
}

void IslandController::follow() {
  poster_ = model_.island().poster();
  posterKnown_ = poster_ != nullptr;
  eventChanged(model_.island().current());
}

void IslandController::eventChanged(std::optional<IslandEvent> event) {
  event_ = std::move(event);
  emit changed();
  cancelFold();
  if (!event_) {
    if (hovering_ || keyboard_) return;
    setMode(Mode::folded);
    place();
    return;
  }
  if (mode_ == Mode::folded) setMode(Mode::compact);
  if (const auto hold = IslandRules::holdTime(event_->kind())) {
    armFold(std::chrono::duration_cast<std::chrono::milliseconds>(*hold));
  }
  place();
}

void IslandController::foldIfIdle() {
  if (hovering_ || keyboard_) return;
  if (event_ && IslandRules::ongoing(event_->kind())) {
    setMode(Mode::compact);
  } else if (!event_) {
    setMode(Mode::folded);
  } else {
    const double elapsed =
        std::chrono::duration<double>(model_.clock().now() - model_.island().postedAt()).count();
    const double hold =
        std::chrono::duration<double>(*IslandRules::holdTime(event_->kind())).count();
    if (hold > elapsed) {
      setMode(Mode::compact);
      // Without this the island, left compact after the pointer passed, would never fold.
      const double rest = std::ceil((hold - elapsed) * 1000.0);
      armFold(std::chrono::milliseconds(static_cast<long long>(rest)));
    } else {
      setMode(Mode::folded);
    }
  }
  place();
}

void IslandController::hoverChanged() {
  cancelFold();
  if (hovering_) {
    setMode(Mode::expanded);
  } else {
    armFold(leaveGrace);
  }
  place();
}

void IslandController::pointerMoved(std::optional<ScreenSpace::Point> at) {
  pointer_ = at;
  checkPointer();
}

void IslandController::checkPointer() {
  if (!panel_ || !panel_->isShown()) return;
  // Judged against where the island is going, not the frame it passes through: a dismissed
  // island shrinking under a pointer that stays where it clicked is not hovered.
  const ScreenRect frame = targetFrame().value_or(panel_->frame());
  const bool over = pointer_ && IslandPlacement::pointerOver(frame, *pointer_);
  if (over != hovering_) setHovering(over);
}

void IslandController::settingsChanged() {
  if (model_.settings().island) {
    if (!panel_) {
      if (!desk_.makePanel) return;
      panel_ = desk_.makePanel(*this);
    }
    place();
    panel_->orderFront();
    key_.hold(true);
    if (foldInterrupted_) {
      foldInterrupted_ = false;
      foldIfIdle();
    }
    return;
  }
  endVisit();
  key_.hold(false);
  if (panel_) panel_->orderOut();
  // A hidden window sees no pointer; it reports again once shown and the pointer moves over it.
  pointer_.reset();
  if (foldToken_) {
    cancelFold();
    foldInterrupted_ = true;
  }
}

void IslandController::armFold(std::chrono::milliseconds delay) {
  cancelFold();
  // A hidden island waits for nothing; it looks at its event again when shown.
  if (!panel_ || !panel_->isShown()) {
    foldInterrupted_ = true;
    return;
  }
  auto* token = new QObject(this);
  foldToken_ = token;
  model_.clock().schedule(delay, token, [this, token] {
    token->deleteLater();
    if (foldToken_ == token) foldToken_ = nullptr;
    foldIfIdle();
  });
}

void IslandController::cancelFold() {
  foldInterrupted_ = false;
  delete foldToken_.data();
  foldToken_ = nullptr;
}

void IslandController::place() {
  if (!panel_) return;
  const auto screens = desk_.screens ? desk_.screens() : std::vector<ScreenSpace::Screen>{};
  const auto frame = IslandPlacement::frame(
      screens, desk_.primaryScreen ? desk_.primaryScreen() : std::nullopt, size_, notchSize());
  // Without any screen the panel stays where it is.
  if (frame) panel_->setFrame(*frame);
}

std::optional<ScreenRect> IslandController::targetFrame() const {
  const auto screens = desk_.screens ? desk_.screens() : std::vector<ScreenSpace::Screen>{};
  return IslandPlacement::frame(screens, desk_.primaryScreen ? desk_.primaryScreen() : std::nullopt,
                                targetSize_, notchSize());
}

void IslandController::reportSize(Size measured) {
  reportSize(measured, measured);
}

void IslandController::reportSize(Size shown, Size target) {
  bool targetMoved = false;
  if (target.width > 0 && target.height > 0) {
    const Size rounded{std::ceil(target.width), std::ceil(target.height)};
    targetMoved = rounded != targetSize_;
    targetSize_ = rounded;
  }
  if (const auto stored = IslandPlacement::reportedSize(size_, shown)) {
    size_ = *stored;
    emit changed();
    place();
  }
  // A pointer resting where the island is going now counts, and one it leaves no longer does.
  // Judged on the next turn: the view reports from the middle of its own redraw.
  if (targetMoved && pointer_) {
    QMetaObject::invokeMethod(this, &IslandController::checkPointer, Qt::QueuedConnection);
  }
}

void IslandController::fold() {
  // What folds the island opens a window of ours or ends the island's business: a keyboard visit
  // ends with it.
  endVisit();
  setHovering(false);
  setMode(Mode::folded);
  place();
}

void IslandController::openMain() {
  fold();
  model_.notifications().post(QString::fromLatin1(qvnCommand), QStringLiteral("main"));
}

void IslandController::openSettings() {
  fold();
  model_.island().setCurrent(std::nullopt);
  model_.notifications().post(QString::fromLatin1(qvnCommand), QStringLiteral("settings"));
}

void IslandController::ask() {
  const bool visited = keyboard_;
  fold();
  // Opened over the application the person was in: under the pointer the island never held the
  // keyboard, so that is the one in front; after a keyboard visit it is the one the visit came
  // from.
  if (visited) {
    bar_.showOver(keyboardFrom_);
  } else {
    bar_.show();
  }
}

void IslandController::dismiss() {
  model_.island().setCurrent(std::nullopt);
  handBack();
  fold();
}

ChatSession* IslandController::eventSession() const {
  if (!posterKnown_) return &bar_.session();
  if (auto* session = qobject_cast<ChatSession*>(poster_.data())) return session;
  // A poster that is not a session said nothing about any answer.
  return poster_ ? &bar_.session() : nullptr;
}

void IslandController::copyAnswer(const QString& fallback) {
  QString text;
  if (ChatSession* session = eventSession()) {
    if (const auto answer = session->lastAnswer()) text = QString::fromStdString(answer->content);
  }
  // An answer still streaming may have no text yet; the preview stands in, and with nothing at
  // all the clipboard keeps what it holds.
  if (text.isEmpty()) text = fallback;
  if (text.isEmpty()) return;
  if (desk_.putOnClipboard) desk_.putOnClipboard(text);
  model_.island().post(IslandEvent::notice("Copied", "doc.on.doc"), this);
}

void IslandController::stopAnswer() {
  ChatSession* session = eventSession();
  if (session == nullptr || !session->streaming()) return;
  session->stop();
  model_.island().post(IslandEvent::notice("Stopped", "stop.fill"), this);
}

IslandController::AssistantValues IslandController::assistantValues() const {
  return {assistant_->insights(), assistant_->findings(), assistant_->offersFixes(),
          assistant_->canUndo()};
}

void IslandController::assistantChanged() {
  AssistantValues now = assistantValues();
  if (now == shownAssistant_) return;
  shownAssistant_ = std::move(now);
  emit changed();
}

IslandRules::ButtonContext IslandController::buttonContext() const {
  IslandRules::ButtonContext context;
  context.frontApp = bar_.frontApp();
  context.barsOwnAnswer = eventSession() == &bar_.session();
  context.insights = assistant_->insights();
  context.findings = assistant_->findings();
  context.fixesOffered = assistant_->offersFixes();
  context.canUndo = assistant_->canUndo();
  return context;
}

void IslandController::dismissAfter(const IslandEvent& pressed, Instant pressedAt) {
  IslandCenter& hub = model_.island();
  // An event the action itself posted (a failed redaction, say) stays on screen.
  if (hub.current() != pressed || hub.postedAt() != pressedAt) return;
  dismiss();
}

void IslandController::act(const IslandRules::Button& button) {
  if (!event_) return;
  const IslandEvent pressed = *event_;
  const Instant pressedAt = model_.island().postedAt();
  QPointer<IslandController> self(this);
  auto then = [self, pressed, pressedAt] {
    if (self) self->dismissAfter(pressed, pressedAt);
  };
  using IslandRules::Action;
  // The work of these lands in the person's application, which takes the keyboard back first.
  switch (button.action) {
    case Action::pasteInto:
    case Action::improve:
    case Action::fixAll:
    case Action::undo:
    case Action::insight:
      handBack();
      break;
    case Action::stop:
    case Action::copyAnswer:
    case Action::update:
      break;
  }
  switch (button.action) {
    case Action::stop:
      stopAnswer();
      return;
    case Action::copyAnswer: {
      const auto* answered = pressed.as<IslandEvent::Answered>();
      copyAnswer(answered ? QString::fromStdString(answered->preview) : QString());
      return;
    }
    case Action::update:
      openSettings();
      return;
    case Action::pasteInto:
      bar_.pasteAnswer();
      then();
      return;
    case Action::improve:
      assistant_->improve();
      then();
      return;
    case Action::fixAll:
      assistant_->applyAll(then);
      return;
    case Action::undo:
      assistant_->undo(then);
      return;
    case Action::insight: {
      const auto insights = assistant_->insights();
      if (button.insight < 0 || static_cast<std::size_t>(button.insight) >= insights.size()) {
        return;
      }
      const Insight insight = insights[static_cast<std::size_t>(button.insight)];
      if (const auto* redact = std::get_if<Insight::Redact>(&insight.action)) {
        assistant_->redact(redact->types, insight, then);
        return;
      }
      if (const auto* askFor = std::get_if<Insight::Ask>(&insight.action)) {
        assistant_->ask(QString::fromStdString(askFor->prompt));
      } else if (std::holds_alternative<Insight::Route>(insight.action)) {
        assistant_->route();
      } else {
        return;
      }
      then();
      return;
    }
  }
}

}  // namespace qvn::app
