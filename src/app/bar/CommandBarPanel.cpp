#include "app/bar/CommandBarPanel.h"

#include "app/bar/BarController.h"
#include "app/look/Rendering.h"
#include "qvnkit/core/Brand.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qvn::app {
namespace {

QRect primaryGeometry() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->geometry() : QRect();
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  const auto cookie = xcb_intern_atom(
      connection, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t value = reply->atom;
  std::free(reply);
  return value;
}

}  // namespace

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
  return BarPlacement::fromQt(QRectF(geometry()), primaryGeometry());
}

void CommandBarPanel::setFrame(const ScreenRect& frame) {
  setGeometry(BarPlacement::toQt(frame, primaryGeometry()).toAlignedRect());
}

void CommandBarPanel::present() {
  applyDesktopHints();
  QWidget::show();
  raise();
  activateWindow();
}

void CommandBarPanel::takeFocus() {
  raise();
  activateWindow();
}

void CommandBarPanel::orderOut() {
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

void CommandBarPanel::applyDesktopHints() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  const auto window = static_cast<xcb_window_t>(winId());
  // Set while unmapped: the window manager reads them when the panel is mapped, and Qt keeps
  // states it did not set itself.
  std::vector<xcb_atom_t> states;
  for (const char* name : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                           "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"}) {
    const xcb_atom_t value = atom(connection, name);
    if (value != XCB_ATOM_NONE) states.push_back(value);
  }
  const xcb_atom_t stateAtom = atom(connection, "_NET_WM_STATE");
  if (stateAtom != XCB_ATOM_NONE && !isVisible()) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, stateAtom, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
  }
  const xcb_atom_t desktopAtom = atom(connection, "_NET_WM_DESKTOP");
  if (desktopAtom != XCB_ATOM_NONE) {
    const uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, desktopAtom, XCB_ATOM_CARDINAL,
                        32, 1, &everyDesktop);
  }
  xcb_flush(connection);
}

BarDesk BarDesk::qt(std::function<QWidget*(BarController&)> content) {
  BarDesk desk;
  desk.makePanel = [content](BarController& controller) -> std::unique_ptr<BarPanel> {
    auto panel = std::make_unique<CommandBarPanel>(&controller);
    panel->setContent(content ? content(controller) : new QWidget);
    return panel;
  };
  desk.screens = [] {
    return BarPlacement::screensFromQt(QGuiApplication::screens(), primaryGeometry());
  };
  desk.mainScreen = []() -> std::optional<std::size_t> {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const qsizetype index = screens.indexOf(QGuiApplication::primaryScreen());
    if (index < 0) return std::nullopt;
    return static_cast<std::size_t>(index);
  };
  desk.mouse = [] { return BarPlacement::pointFromQt(QPointF(QCursor::pos()), primaryGeometry()); };
  desk.putOnClipboard = [](const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  };
  return desk;
}

}  // namespace qvn::app
