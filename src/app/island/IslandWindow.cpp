#include "app/island/IslandWindow.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "app/island/IslandView.h"
#include "app/look/FloatingWindow.h"
#include "app/look/KeyboardVisit.h"
#include "app/look/Rendering.h"
#include "app/look/ScreenSpace.h"
#include "desktop/x11/X11KeyGrabber.h"
#include "qvnkit/core/Brand.h"

namespace qvn::app {

IslandWindow::IslandWindow(IslandController& island)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::NoDropShadowWindowHint),
      island_(island) {
  // Without a compositor translucent pixels come out black; the mask cuts the shape instead.
  setAttribute(Qt::WA_TranslucentBackground, !Rendering::flat());
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAttribute(Qt::WA_QuitOnClose, false);
  FloatingWindow::neverTakeFocus(*this);
  setFocusPolicy(Qt::NoFocus);
  setWindowTitle(QString::fromUtf8(Brand::name.data(), static_cast<qsizetype>(Brand::name.size())) +
                 QStringLiteral(" island"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Only the controller's placement sizes the window.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  view_ = new IslandView(island_, this);
  layout->addWidget(view_);
  connect(&island_, &IslandController::changed, this, [this] { reshape(); });
  keyboard_ = new KeyboardVisit(
      *this, [this] { island_.handBack(); }, [this] { island_.keyboardLeft(); });
  const auto size = island_.size();
  resize(static_cast<int>(size.width), static_cast<int>(size.height));
}

IslandWindow::~IslandWindow() = default;

bool IslandWindow::isShown() const {
  return isVisible();
}

ScreenRect IslandWindow::frame() const {
  return ScreenSpace::fromQt(QRectF(geometry().marginsRemoved(room_)),
                             ScreenSpace::primaryGeometry());
}

void IslandWindow::setFrame(const ScreenRect& frame) {
  // The frame is the island's own; the window grows around it by the room its shadow takes, so
  // the pointer's check and the placement never count the shadow.
  room_ = view_->shadowRoom();
  if (!Rendering::flat()) {
    // The pointer this close to the island counts as over it, so the window reaches that far
    // (transparent) to see it come. Flat, the window is cut to the island's shape and sees the
    // pointer from the island's edge.
    const int margin = static_cast<int>(std::ceil(IslandPlacement::hoverMargin));
    room_ = QMargins(std::max(room_.left(), margin), room_.top(), std::max(room_.right(), margin),
                     std::max(room_.bottom(), margin));
  }
  layout()->setContentsMargins(room_);
  setGeometry(
      ScreenSpace::toQt(frame, ScreenSpace::primaryGeometry()).toAlignedRect().marginsAdded(room_));
}

void IslandWindow::orderFront() {
  if (!hinted_ || !isVisible()) {
    // The window manager reads these when the window is mapped.
    FloatingWindow::applyDesktopHints(*this);
    hinted_ = true;
  }
  QWidget::show();
  raise();
  if (QWindow* window = windowHandle(); window != nullptr && !watching_) {
    // The window itself sees every enter, motion and leave, whichever widget is under the pointer.
    window->installEventFilter(this);
    watching_ = true;
  }
}

bool IslandWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle()) {
    const auto report = [this](QPointF global) {
      island_.pointerMoved(ScreenSpace::pointFromQt(global, ScreenSpace::primaryGeometry()));
    };
    switch (event->type()) {
      case QEvent::Enter:
        report(static_cast<QEnterEvent*>(event)->globalPosition());
        break;
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
        report(static_cast<QMouseEvent*>(event)->globalPosition());
        break;
      case QEvent::Leave:
        island_.pointerMoved(std::nullopt);
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void IslandWindow::orderOut() {
  QWidget::hide();
}

void IslandWindow::takeKeyboard() {
  keyboard_->begin();
}

void IslandWindow::releaseKeyboard() {
  keyboard_->end();
}

bool IslandWindow::hasKeyboard() const {
  return keyboard_->active();
}

void IslandWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  reshape();
}

void IslandWindow::reshape() {
  // Flat, the island casts no shadow and fills the whole window.
  if (!Rendering::flat()) return;
  FloatingWindow::maskToHangingShape(
      *this, IslandRules::bottomRadius(island_.mode(), island_.notchSize().has_value()));
}

void IslandWindow::closeEvent(QCloseEvent* event) {
  // The island is made once; a window manager's close only hides it until the next show.
  event->ignore();
  QWidget::hide();
}

namespace {

void watch(QScreen* screen, QObject* receiver, const std::function<void()>& changed) {
  QObject::connect(screen, &QScreen::geometryChanged, receiver, changed);
  QObject::connect(screen, &QScreen::availableGeometryChanged, receiver, changed);
}

}  // namespace

IslandDesk IslandDesk::qt() {
  IslandDesk desk;
  desk.makePanel = [](IslandController& island) -> std::unique_ptr<IslandPanel> {
    return std::make_unique<IslandWindow>(island);
  };
  desk.screens = [] { return ScreenSpace::currentScreens(); };
  desk.primaryScreen = []() -> std::optional<std::size_t> {
    const auto screens = QGuiApplication::screens();
    const qsizetype index = screens.indexOf(QGuiApplication::primaryScreen());
    if (index < 0) return std::nullopt;
    return static_cast<std::size_t>(index);
  };
  desk.putOnClipboard = [](const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  };
  desk.watchScreens = [](QObject* receiver, std::function<void()> changed) {
    for (QScreen* screen : QGuiApplication::screens()) watch(screen, receiver, changed);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, receiver,
                     [receiver, changed](QScreen* screen) {
                       watch(screen, receiver, changed);
                       changed();
                     });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, receiver, changed);
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, receiver, changed);
  };
  desk.keys = []() -> std::unique_ptr<desktop::KeyGrabber> {
    return std::make_unique<desktop::X11KeyGrabber>();
  };
  return desk;
}

}  // namespace qvn::app
