#include "app/assistant/BadgeWindow.h"

#include "app/assistant/BadgeController.h"
#include "app/assistant/BadgeMenu.h"
#include "app/assistant/BadgeView.h"
#include "app/look/FloatingWindow.h"
#include "app/look/KeyboardVisit.h"
#include "app/look/Rendering.h"
#include "app/look/ScreenSpace.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace qvn::app {
namespace {

int whole(double value) {
  if (!std::isfinite(value)) return 0;
  const double rounded = std::round(value);
  constexpr double lowest = std::numeric_limits<int>::min();
  constexpr double highest = std::numeric_limits<int>::max();
  if (rounded < lowest) return std::numeric_limits<int>::min();
  if (rounded > highest) return std::numeric_limits<int>::max();
  return static_cast<int>(rounded);
}

}  // namespace

BadgeWindow::BadgeWindow(Assistant* assistant, BadgeController& controller)
    : BadgeWindow(new BadgeView(assistant), controller) {}

BadgeWindow::BadgeWindow(BadgeView* view, BadgeController& controller)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::NoDropShadowWindowHint),
      controller_(controller) {
  // Without a compositor translucent pixels come out black, so the flat look stays opaque and is
  // cut to the glass's shape instead.
  setAttribute(Qt::WA_TranslucentBackground, !Rendering::flat());
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAttribute(Qt::WA_QuitOnClose, false);
  FloatingWindow::neverTakeFocus(*this);
  setWindowTitle(QStringLiteral("Writing assistant"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Only the controller frames the window; the content reports its size and waits.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  resize(static_cast<int>(BadgePlacement::initialSize.width),
         static_cast<int>(BadgePlacement::initialSize.height));
  content_ = view;
  layout->addWidget(view);
  // The view's measurements reach the controller, which frames this window in one change.
  connect(view, &BadgeView::measured, this,
          [&controller](BadgePlacement::Size size) { controller.resize(size); });
  // The first measurement was made before anyone listened.
  controller.resize(view->measure());
  keyboard_ = new KeyboardVisit(
      *this, [&controller] { controller.handBack(); },
      [this, &controller] {
        if (auto* shown = qobject_cast<BadgeView*>(content_)) shown->setKeyboard(false);
        controller.keyboardLeft();
      });
}

BadgeWindow::~BadgeWindow() = default;

bool BadgeWindow::isShown() const {
  return isVisible();
}

ScreenRect BadgeWindow::frame() const {
  return ScreenSpace::fromQt(QRectF(geometry()), ScreenSpace::primaryGeometry());
}

void BadgeWindow::setFrame(const ScreenRect& frame) {
  const QRectF target = ScreenSpace::toQt(frame, ScreenSpace::primaryGeometry());
  // One geometry change: position and size reach the window manager together.
  setGeometry(
      QRect(whole(target.x()), whole(target.y()), whole(target.width()), whole(target.height())));
}

void BadgeWindow::orderFront() {
  if (!hinted_) {
    // The window manager reads these when the window is first mapped.
    FloatingWindow::applyDesktopHints(*this);
    hinted_ = true;
  }
  QWidget::show();
  raise();
}

void BadgeWindow::orderOut() {
  // Open menus go with the badge.
  for (BadgeMenu* menu : findChildren<BadgeMenu*>()) menu->hide();
  QWidget::hide();
}

std::vector<ScreenSpace::Screen> BadgeWindow::screens() const {
  return ScreenSpace::currentScreens();
}

std::optional<std::size_t> BadgeWindow::mainScreen() const {
  const QList<QScreen*> all = QGuiApplication::screens();
  const qsizetype index = all.indexOf(QGuiApplication::primaryScreen());
  if (index < 0) return std::nullopt;
  return static_cast<std::size_t>(index);
}

bool BadgeWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Enter:
      pointerInside_ = true;
      break;
    case QEvent::Leave:
    case QEvent::Hide:
      if (pointerInside_) {
        pointerInside_ = false;
        // After the event is handled: the controller may hide this window.
        QMetaObject::invokeMethod(
            this,
            [this] {
              if (!pointerInside_) controller_.pointerLeft();
            },
            Qt::QueuedConnection);
      }
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

bool BadgeWindow::hasKeyboard() const {
  return keyboard_->active();
}

void BadgeWindow::takeKeyboard() {
  if (auto* view = qobject_cast<BadgeView*>(content_)) view->setKeyboard(true);
  keyboard_->begin();
}

void BadgeWindow::releaseKeyboard() {
  if (auto* view = qobject_cast<BadgeView*>(content_)) view->setKeyboard(false);
  keyboard_->end();
}

void BadgeWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (Rendering::flat()) FloatingWindow::maskToRoundedShape(*this, cornerRadius, outerInset);
}

void BadgeWindow::closeEvent(QCloseEvent* event) {
  // A window manager's close only hides: the badge is made once.
  event->ignore();
  orderOut();
}

}  // namespace qvn::app
