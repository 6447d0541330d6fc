#include "app/bar/CommandBarPanel.h"

#include "app/bar/BarController.h"
#include "app/look/FloatingWindow.h"
#include "app/look/QuietShow.h"
#include "app/look/Rendering.h"
#include "app/look/ScreenSpace.h"
#include "qvnkit/core/Brand.h"

#include <QAccessible>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace qvn::app {

CommandBarPanel::CommandBarPanel(BarController* controller)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::NoDropShadowWindowHint),
      controller_(controller) {
  // Without a compositor translucent pixels come out black, so the flat look keeps it opaque.
  setAttribute(Qt::WA_TranslucentBackground, !Rendering::flat());
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QString::fromUtf8(Brand::name.data(), static_cast<qsizetype>(Brand::name.size())) +
                 QStringLiteral(" command bar"));
  setAccessibleName(windowTitle());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The content never sizes the panel: its frame comes from the placement and from the view's
  // own height updates only.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  resize(static_cast<int>(BarPlacement::barWidth), initialHeight);
}

CommandBarPanel::~CommandBarPanel() = default;

void CommandBarPanel::setContent(QWidget* content) {
  if (content_ != nullptr || content == nullptr) return;
  content_ = content;
  layout()->addWidget(content_);
}

bool CommandBarPanel::isShown() const {
  return isVisible();
}

bool CommandBarPanel::isKey() const {
  return isVisible() && isActiveWindow();
}

ScreenRect CommandBarPanel::frame() const {
  return BarPlacement::fromQt(QRectF(geometry()), ScreenSpace::primaryGeometry());
}

void CommandBarPanel::setFrame(const ScreenRect& frame) {
  setGeometry(BarPlacement::toQt(frame, ScreenSpace::primaryGeometry()).toAlignedRect());
}

void CommandBarPanel::present() {
  FloatingWindow::applyDesktopHints(*this);
  {
    QuietShow quiet(*this);
    QWidget::show();
  }
  raise();
  activateWindow();
  // The window manager maps the panel while this process goes on with filling it in.
  FloatingWindow::sendNow();
}

void CommandBarPanel::prepare() {
  if (isVisible()) return;
  FloatingWindow::applyDesktopHints(*this);
  ensurePolished();
  if (layout() != nullptr) layout()->activate();
  if (QAccessible::isActive()) {
    // Made now rather than one by one as the first showing announces the widgets.
    QAccessible::queryAccessibleInterface(this);
    for (QWidget* child : findChildren<QWidget*>()) QAccessible::queryAccessibleInterface(child);
  }
  (void)grab();
}

void CommandBarPanel::takeFocus() {
  raise();
  activateWindow();
}

void CommandBarPanel::orderOut() {
  QuietShow quiet(*this);
  QWidget::hide();
}

void CommandBarPanel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Consumed even when the controller is gone, so Esc never reaches anything behind the bar.
    if (controller_) controller_->escape();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CommandBarPanel::mousePressEvent(QMouseEvent* event) {
  // A press that no control took lands on the background: the person drags the bar.
  if (event->button() == Qt::LeftButton && windowHandle() != nullptr) {
    windowHandle()->startSystemMove();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void CommandBarPanel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  const bool active = isActiveWindow();
  if (wasActive_ && !active && controller_) controller_->windowDidResignKey();
  wasActive_ = active;
}

void CommandBarPanel::closeEvent(QCloseEvent* event) {
  // Closing (a window manager's close, Alt+F4) only hides: the bar is made once.
  event->ignore();
  if (controller_) {
    controller_->hide();
  } else {
    QWidget::hide();
  }
}

BarDesk BarDesk::qt(std::function<QWidget*(BarController&)> content) {
  BarDesk desk;
  desk.makePanel = [content](BarController& controller) -> std::unique_ptr<BarPanel> {
    auto panel = std::make_unique<CommandBarPanel>(&controller);
    panel->setContent(content ? content(controller) : new QWidget);
    return panel;
  };
  desk.screens = [] { return ScreenSpace::currentScreens(); };
  desk.mainScreen = []() -> std::optional<std::size_t> {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const qsizetype index = screens.indexOf(QGuiApplication::primaryScreen());
    if (index < 0) return std::nullopt;
    return static_cast<std::size_t>(index);
  };
  desk.mouse = [] {
    return BarPlacement::pointFromQt(QPointF(QCursor::pos()), ScreenSpace::primaryGeometry());
  };
  desk.putOnClipboard = [](const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  };
  return desk;
}

}  // namespace qvn::app
