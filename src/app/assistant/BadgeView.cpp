#include "app/assistant/BadgeView.h"

#include "app/assistant/Assistant.h"
#include "app/assistant/BadgeActions.h"
#include "app/assistant/BadgeController.h"
#include "app/assistant/BadgeParts.h"
#include "app/core/AppModel.h"
#include "app/core/Notifications.h"
#include "app/look/GlassSurface.h"
#include "app/look/KeyboardVisit.h"
#include "app/look/WidgetKit.h"

#include <QEnterEvent>
#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace qvn::app {
namespace {

// The running badge's actions: each goes to the assistant, while it exists.
class AssistantActions : public BadgeActions {
 public:
  explicit AssistantActions(Assistant* assistant) : assistant_(assistant) {}

  void setExpanded(bool expanded) override {
    if (!assistant_) return;
    // Opening follows the pointer in; closing is the person's own click in the card.
    if (expanded) return assistant_->setExpanded(true);
    handBack();
    asked([this] { assistant_->setExpanded(false); });
  }
  void apply(const WritingFinding& finding) override {
    if (!assistant_) return;
    handBack();
    assistant_->apply({finding}, false);
  }
  void applyAll() override {
    if (!assistant_) return;
    handBack();
    assistant_->applyAll();
  }
  void undo() override {
    if (!assistant_) return;
    handBack();
    assistant_->undo();
  }
  void ignore(const WritingFinding& finding) override {
    if (assistant_) assistant_->ignore(finding);
  }
  void dismiss(const Insight& insight) override {
    if (assistant_) assistant_->dismiss(insight);
  }
  void redact(const std::vector<PiiType>& types, const Insight& insight) override {
    if (!assistant_) return;
    handBack();
    assistant_->redact(types, insight);
  }
  void ask(const QString& prompt) override {
    if (!assistant_) return;
    handBack();
    assistant_->ask(prompt);
  }
  void route() override {
    if (!assistant_) return;
    handBack();
    assistant_->route();
  }
  void improve() override {
    if (!assistant_) return;
    handBack();
    assistant_->improve();
  }
  void neverCheck(const QString& app) override {
    if (!assistant_) return;
    handBack();
    asked([this, app] { assistant_->setAppRule(app, false); });
  }
  void openSettings() override {
    NotificationCenter::shared().post(QString::fromLatin1(qvnCommand), QStringLiteral("settings"));
  }
  void turnOff() override {
    if (!assistant_) return;
    handBack();
    Settings settings = assistant_->model().settings();
    settings.assist.enabled = false;
    // A failed save leaves the assistant running and the card open; there is nothing to add.
    asked([this, &settings] { (void)assistant_->model().save(settings); });
  }

 private:
  // A control reached by the keyboard hands it back to the watched field first: writes go into
  // that field, and the person goes on typing there.
  void handBack() {
    if (BadgeController* badge = assistant_ ? assistant_->badge() : nullptr) badge->handBack();
  }

  // The badge takes the change at once: the person asked for it from the badge itself.
  void asked(const std::function<void()>& change) {
    if (BadgeController* badge = assistant_ ? assistant_->badge() : nullptr) {
      badge->asked(change);
    } else {
      change();
    }
  }

  QPointer<Assistant> assistant_;
};

}  // namespace

BadgeView::BadgeView(std::function<BadgeState()> read, std::shared_ptr<BadgeActions> actions,
                     QWidget* parent)
    : QWidget(parent), read_(std::move(read)), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("badge"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(outerInset, outerInset, outerInset, outerInset);
  layout->setSpacing(0);
  // The view takes its ideal size; only the window's frame follows it.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  glass_ = new GlassSurface(nullptr, cornerRadius, std::nullopt, false, this);
  layout->addWidget(glass_);
  refresh();
}

BadgeView::BadgeView(Assistant* assistant, QWidget* parent)
    : BadgeView([guard = QPointer<Assistant>(
                     assistant)] { return guard ? BadgeState::of(*guard) : BadgeState{}; },
                std::make_shared<AssistantActions>(assistant), parent) {
  if (assistant != nullptr) connect(assistant, &Assistant::changed, this, &BadgeView::refresh);
}

BadgeView::~BadgeView() = default;

void BadgeView::refresh() {
  BadgeState state = read_ ? read_() : BadgeState{};
  if (built_ && *built_ == state) return;
  rebuild(state);
  built_ = std::move(state);
}

void BadgeView::rebuild(const BadgeState& state) {
  const QString focused = keyboard_ ? KeyboardVisit::focusedButton(*this) : QString();
  if (shown_ != nullptr) shown_->hide();
  // The old content goes later: a control may be rebuilt away from under its own click.
  if (BadgeRules::showsCard(state)) {
    shown_ = BadgeParts::card(state, *actions_);
  } else {
    shown_ = new BadgeParts::Pill(state, *actions_);
  }
  glass_->setContent(shown_);
  // Widgets made while the badge is hidden would count as absent in the layouts, and the size
  // reported would be the empty glass.
  WidgetKit::revealNew(this);
  if (keyboard_) applyKeyboard(focused);
  report();
}

void BadgeView::setKeyboard(bool on) {
  if (keyboard_ == on) return;
  keyboard_ = on;
  if (on) {
    const BadgeState state = read_ ? read_() : BadgeState{};
    // Opening rebuilds the badge, which hands the focus on by itself.
    if (state.itemCount() > 0 && !state.expanded) actions_->setExpanded(true);
  }
  applyKeyboard(QString());
}

void BadgeView::applyKeyboard(const QString& focused) {
  if (shown_ == nullptr) return;
  KeyboardVisit::offerButtons(*shown_, keyboard_, focused,
                              shown_->findChild<QWidget*>(QStringLiteral("rows")));
}

BadgePlacement::Size BadgeView::measure() const {
  // Measured from the content itself: the layouts above it settle only later, in the event loop.
  if (shown_ == nullptr) return {0, 0};
  const QSize hint = shown_->sizeHint();
  // A fixed width (the card's) wins over what the layout would like.
  const int width = std::clamp(hint.width(), shown_->minimumWidth(), shown_->maximumWidth());
  const int natural = shown_->hasHeightForWidth() ? shown_->heightForWidth(width) : hint.height();
  const int height = std::clamp(natural, shown_->minimumHeight(), shown_->maximumHeight());
  return {static_cast<double>(width + 2 * outerInset),
          static_cast<double>(height + 2 * outerInset)};
}

void BadgeView::report() {
  const BadgePlacement::Size size = measure();
  if (reported_ && *reported_ == size) return;
  reported_ = size;
  emit measured(size);
}

bool BadgeView::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::LayoutRequest) report();
  return handled;
}

void BadgeView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  hovering_ = true;
  const BadgeState state = read_ ? read_() : BadgeState{};
  if (state.itemCount() > 0 && !state.expanded) actions_->setExpanded(true);
}

void BadgeView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // Leaving never closes the card.
  hovering_ = false;
}

}  // namespace qvn::app
