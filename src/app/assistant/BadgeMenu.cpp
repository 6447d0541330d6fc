#include "app/assistant/BadgeMenu.h"

#include "app/assistant/BadgeRules.h"
#include "app/look/FloatingWindow.h"
#include "app/look/Menu.h"
#include "app/look/Rendering.h"

#include <QAction>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace qvn::app {

BadgeMenu::BadgeMenu(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::NoDropShadowWindowHint),
      owner_(owner) {
  FloatingWindow::neverTakeFocus(*this);
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAttribute(Qt::WA_QuitOnClose, false);
  setAutoFillBackground(true);
  setAccessibleName(QStringLiteral("Menu"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(4, 4, 4, 4);
  column_->setSpacing(0);
  // Often enough to see the shortest press a person makes.
  watch_.setInterval(30);
  connect(&watch_, &QTimer::timeout, this, &BadgeMenu::watchPointer);
  if (owner_) owner_->installEventFilter(this);
}

BadgeMenu::~BadgeMenu() = default;

void BadgeMenu::addItem(const QString& title, std::function<void()> action) {
  auto* button = new QPushButton(BadgeRules::literalTitle(title), this);
  button->setFlat(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setAccessibleName(title);
  button->setStyleSheet(QStringLiteral(
      "QPushButton { text-align: left; padding: 3px 10px; border: none; border-radius: 4px; }"
      "QPushButton:hover { background: palette(highlight); color: palette(highlighted-text); }"));
  connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] {
    hide();
    // The action may rebuild the badge; whatever it drops is deleted later, never under us.
    if (action) action();
  });
  column_->addWidget(button);
  items_.push_back(button);
}

void BadgeMenu::addSeparator() {
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  column_->addWidget(line);
  items_.push_back(nullptr);
}

QStringList BadgeMenu::titles() const {
  QStringList result;
  for (const QPushButton* button : items_) {
    result.append(button ? button->accessibleName() : QString());
  }
  return result;
}

QPushButton* BadgeMenu::item(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return nullptr;
  return items_[static_cast<std::size_t>(index)];
}

void BadgeMenu::toggle() {
  if (isVisible()) {
    hide();
  } else {
    popup();
  }
}

namespace {

// Where a menu of this size goes: its top-right corner at the owner's bottom-right corner, above
// the owner when it would run off the bottom of the screen, and inside the screen's sides.
QPoint menuCorner(const QWidget* owner, QSize size) {
  if (owner == nullptr) return {};
  const QPoint corner = owner->mapToGlobal(QPoint(owner->width(), owner->height()));
  QPoint topLeft(corner.x() - size.width(), corner.y() + 2);
  if (const QScreen* screen = owner->screen()) {
    const QRect area = screen->availableGeometry();
    if (topLeft.y() + size.height() > area.bottom()) {
      topLeft.setY(owner->mapToGlobal(QPoint(0, 0)).y() - size.height() - 2);
    }
    topLeft.setX(std::max(area.left(), std::min(topLeft.x(), area.right() - size.width())));
  }
  return topLeft;
}

}  // namespace

void BadgeMenu::popup() {
  adjustSize();
  move(menuCorner(owner_, size()));
  if (!hinted_) {
    FloatingWindow::applyDesktopHints(*this);
    hinted_ = true;
  }
  show();
  raise();
  watch_.start();
}

void BadgeMenu::popupForKeyboard() {
  if (keyboardMenu_) return;
  hide();
  auto* menu = new Menu(owner_);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setAccessibleName(accessibleName());
  QAction* first = nullptr;
  for (QPushButton* item : items_) {
    if (item == nullptr) {
      menu->addSeparator();
      continue;
    }
    // The button's own title, its ampersands already doubled to show as written.
    QAction* action = menu->addAction(item->text());
    action->setObjectName(item->accessibleName());
    // Picking runs the item's own action, as its click does.
    QPointer<QPushButton> target(item);
    connect(action, &QAction::triggered, this, [target] {
      if (target) target->click();
    });
    if (first == nullptr) first = action;
  }
  keyboardMenu_ = menu;
  menu->popup(menuCorner(owner_, menu->sizeHint()));
  if (first != nullptr) menu->setActiveAction(first);
}

bool BadgeMenu::eventFilter(QObject* watched, QEvent* event) {
  if (watched != owner_ || event->type() != QEvent::KeyPress || !owner_->hasFocus()) return false;
  switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
      popupForKeyboard();
      return true;
    default:
      return false;
  }
}

void BadgeMenu::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  watch_.stop();
  emit closed();
}

void BadgeMenu::watchPointer() {
  // Without a grab no press elsewhere reaches us, so the pointer is asked directly.
  if (FloatingWindow::pointerButtons() == Qt::NoButton) return;
  const QPoint at = QCursor::pos();
  if (frameGeometry().contains(at)) return;
  if (owner_ && QRect(owner_->mapToGlobal(QPoint(0, 0)), owner_->size()).contains(at)) return;
  hide();
}

}  // namespace qvn::app
