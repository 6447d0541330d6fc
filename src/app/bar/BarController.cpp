#include "app/bar/BarController.h"

#include "app/core/AppModel.h"
#include "app/core/IslandCenter.h"
#include "app/core/IslandEvent.h"
#include "desktop/Bridge.h"
#include "qvnkit/checks/Redaction.h"

#include <QPointer>
#include <QUuid>

#include <chrono>

namespace qvn::app {
namespace {

std::string siteOf(const std::optional<desktop::FrontApp>& app) {
  return app ? desktop::toString(app->kind) : "none";
}

}  // namespace

BarController::BarController(AppModel& model, BarDesk desk, QObject* parent)
    : QObject(parent),
      model_(model),
      desk_(std::move(desk)),
      session_(std::make_unique<ChatSession>(
          model, QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString())),
      coached_(!model.settings().onboarded) {}

BarController::~BarController() = default;

void BarController::setFrontApp(std::optional<desktop::FrontApp> app) {
  if (frontApp_ == app) return;
  frontApp_ = std::move(app);
  emit frontAppChanged();
}

void BarController::setContext(std::optional<QString> context, std::optional<QString> source) {
  capture_.reset();
  assignContext(std::move(context), std::move(source));
}

void BarController::assignContext(std::optional<QString> context, std::optional<QString> source) {
  if (context_ == context && contextSource_ == source) return;
  context_ = std::move(context);
  contextSource_ = std::move(source);
  emit contextChanged();
}

void BarController::setPinned(bool pinned) {
  if (pinned_ == pinned) return;
  pinned_ = pinned;
  emit pinnedChanged();
}

void BarController::setShowHistory(bool show) {
  if (showHistory_ == show) return;
  showHistory_ = show;
  emit showHistoryChanged();
}

void BarController::setTarget(std::optional<desktop::FocusedField> field) {
  target_ = std::move(field);
  emit targetChanged();
}

void BarController::setCoached(bool coached) {
  if (coached_ == coached) return;
  coached_ = coached;
  emit coachedChanged();
}

void BarController::toggle() {
  if (panel_ && panel_->isShown() && panel_->isKey()) {
    hide();
    return;
  }
  // Pinned or kept open while the person works elsewhere: the hotkey brings the bar back with a
  // fresh context instead of hiding it.
  show();
}

void BarController::show(const std::optional<QString>& seed) {
  // Taken before the bar is up: once it has the keyboard, the window in front is this one. The
  // window system names it at once; what only the application can tell (a terminal widget with
  // its focus, where its selection lies) is asked where the desktop is asked, and the bar opens
  // without waiting for it.
  showOver(model_.bridge().frontNamed(), seed);
}

void BarController::showOver(const std::optional<desktop::FrontApp>& front,
                             const std::optional<QString>& seed) {
  desktop::Bridge& bridge = model_.bridge();
  // Held at once, but announced once the panel is up: the views that redraw on it (the bar's,
  // the island's) would otherwise hold the map back.
  const bool frontMoved = frontApp_ != front;
  frontApp_ = front;
  auto taken = std::make_shared<Taken>();
  taken->front = front;
  capture_ = Capture{++showings_, taken};
  // Asked before the panel takes the keyboard, in order before the reading of the text.
  const bool readSelection = model_.settings().readSelection;
  bridge.offThread(this, [taken, readSelection](desktop::FieldReader& reader) {
    if (taken->front) {
      taken->front = reader.withFocusedRole(*taken->front);
    } else {
      // Only the accessibility thread could tell the window in front; it never names ours.
      taken->front = reader.frontApp();
    }
    if (readSelection && taken->front) taken->selection = reader.selectionSource(*taken->front);
    return std::function<void()>();
  });
  setTarget(std::nullopt);
  if (seed) session_->setDraft(seed->toStdString());
  present(front);
  if (frontMoved) emit frontAppChanged();

  model_.clock().schedule(std::chrono::milliseconds(0), this, [this] { finishCapture(false); });
}

void BarController::finishCapture(bool now) {
  if (!capture_ || (capture_->asked && !now)) return;
  capture_->asked = true;
  const int showing = capture_->showing;
  const std::shared_ptr<Taken> taken = capture_->taken;
  const bool readSelection = model_.settings().readSelection;
  desktop::Bridge::Reading read = [this, showing, taken,
                                   readSelection](desktop::FieldReader& reader) {
    std::optional<QString> selection;
    if (readSelection && taken->front && taken->selection) {
      selection = reader.selectedText(*taken->front, *taken->selection);
    }
    const std::optional<desktop::FrontApp> front = taken->front;
    return std::function<void()>([this, showing, front, selection] {
      // A later showing, or a context written meanwhile, has the last word.
      if (!capture_ || capture_->showing != showing) return;
      capture_.reset();
      setFrontApp(front);
      std::optional<QString> captured;
      std::optional<QString> source;
      if (selection && front) {
        captured = selection;
        source = QStringLiteral("Selection from ") + front->name;
      }
      if (!captured && model_.settings().attachClipboard) {
        if (auto clipboard = model_.bridge().clipboardText()) {
          captured = std::move(clipboard);
          source = QStringLiteral("Clipboard");
        }
      }
      // Always assigned, so a context from an earlier showing never lingers.
      assignContext(std::move(captured), std::move(source));
    });
  };
  if (now) {
    model_.bridge().onThread(std::move(read));
  } else {
    model_.bridge().offThread(this, std::move(read));
  }
}

void BarController::present(const std::optional<desktop::FrontApp>& front) {
  model_.checkAccessibility();
  model_.activity().track("bar_opened", {{"site", siteOf(front)}});
  if (!panel_) panel_ = desk_.makePanel(*this);
  place(*panel_);
  shownAt_ = model_.clock().now();
  panel_->present();
  model_.notifications().post(QString::fromLatin1(qvnBarFocus));
}

void BarController::prepare() {
  if (panel_) return;
  panel_ = desk_.makePanel(*this);
  place(*panel_);
  panel_->prepare();
}

void BarController::place(BarPanel& panel) {
  const auto frame =
      BarPlacement::frame(desk_.screens(), desk_.mouse(), desk_.mainScreen(), panel.frame().height);
  // Without any screen the panel keeps its frame rather than being placed from nothing.
  if (frame) panel.setFrame(*frame);
}

void BarController::send() {
  // A send in the same turn as the showing (a link that asks and sends) carries its context: the
  // only reading the bar waits for.
  finishCapture(true);
  const std::string draft = session_->draft();
  const std::optional<QString> attached = context_;
  session_->send(draft, attached ? std::optional(attached->toStdString()) : std::nullopt, true);
  // The chip goes even when the session refused the request: the person sees what the next
  // request would carry.
  if (attached) setContext(std::nullopt, std::nullopt);
  setCoached(false);
  if (!model_.settings().onboarded) {
    Settings settings = model_.settings();
    settings.onboarded = true;
    // A failed save is tried again at the next send.
    (void)model_.save(settings);
  }
}

void BarController::escape() {
  if (session_->streaming()) {
    session_->stop();
    return;
  }
  if (showHistory_) {
    setShowHistory(false);
    return;
  }
  if (!session_->messages().empty() || context_) {
    session_->reset();
    setContext(std::nullopt, std::nullopt);
    return;
  }
  hide();
}

void BarController::newChat() {
  session_->reset();
  setContext(std::nullopt, std::nullopt);
  setTarget(std::nullopt);
  setShowHistory(false);
}

void BarController::hide() {
  if (panel_) panel_->orderOut();
  setShowHistory(false);
}

void BarController::windowDidResignKey() {
  // Judged a turn of the event loop later, with the time measured then.
  model_.clock().schedule(std::chrono::milliseconds(0), this, [this] {
    const double seconds = std::chrono::duration<double>(model_.clock().now() - shownAt_).count();
    switch (BarPlacement::onFocusLost(seconds, pinned_, model_.settings().keepOpen,
                                      session_->streaming())) {
      case BarPlacement::FocusLoss::takeFocusBack:
        if (panel_) panel_->takeFocus();
        break;
      case BarPlacement::FocusLoss::hide:
        hide();
        break;
      case BarPlacement::FocusLoss::stay:
        break;
    }
  });
}

void BarController::pasteAnswer() {
  const std::optional<Message> answer = session_->lastAnswer();
  if (!answer) return;
  const QString text = QString::fromStdString(answer->content);
  if (!frontApp_) {
    desk_.putOnClipboard(text);
    return;
  }
  const desktop::FrontApp app = *frontApp_;
  model_.clock().schedule(std::chrono::milliseconds(0), this, [this, app, text] {
    QPointer<BarController> self(this);
    const std::optional<desktop::FocusedField> field = target_;
    if (field) {
      model_.bridge().setText(text, *field, true, [self, app, text](desktop::EditOutcome outcome) {
        if (!self) return;
        const bool delivered = outcome != desktop::EditOutcome::failed;
        // A failed write leaves the person's clipboard as it was: the answer goes there now.
        if (!delivered) self->desk_.putOnClipboard(text);
        self->finishPaste(app, delivered);
      });
      return;
    }
    // A possibly multi-line answer pasted into a shell would run line by line: in front of a
    // terminal the answer only goes to the clipboard, for the person to paste deliberately.
    if (app.kind == desktop::AppKind::terminal) {
      desk_.putOnClipboard(text);
      return;
    }
    model_.bridge().paste(text, app, [self, app](bool delivered) {
      if (self) self->finishPaste(app, delivered);
    });
  });
}

void BarController::finishPaste(const desktop::FrontApp& app, bool delivered) {
  model_.activity().track("paste_back", {{"site", siteOf(app)}, {"n", delivered ? 1 : 0}});
  // The answer is on the clipboard (a failed paste keeps it there): the person pastes it
  // themself where no key or edit could reach the field, as in a Wayland session.
  if (!delivered) model_.island().post(IslandEvent::notice("Copied: press Ctrl+V", "doc.on.doc"), this);
  if (delivered && !pinned_ && !model_.settings().keepOpen) hide();
}

void BarController::redactDraft() {
  const Redaction redaction = redactPii(session_->draft());
  session_->setDraft(redaction.text);
  std::int64_t replaced = 0;
  for (const PiiFinding& finding : redaction.findings) replaced += finding.count;
  model_.activity().track("redaction", {{"n", replaced}});
}

}  // namespace qvn::app
