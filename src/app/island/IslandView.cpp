/*
 * Draws the island and turns the controller's mode and event into a tree of widgets. A change in
 * the controller, the model or the front application leads to a rebuild, which makes new content,
 * measures it, and either springs the view to the new size or takes it at once. Both ways end in a
 * report of the shown size and the layout's size to the controller, and a flag keeps that report
 * from starting another rebuild. Spring frames and spinner steps wait on the model's clock, and a
 * frame is pending exactly while a token object is held, which is also how the view knows that it
 * is moving. The shadow is a separate object that the view creates, moves and deletes itself.
 */
#include "app/island/IslandView.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/bar/BarController.h"
#include "app/core/AppModel.h"
#include "app/island/IslandController.h"
#include "app/look/BrandMark.h"
#include "app/look/Colors.h"
#include "app/look/KeyboardVisit.h"
#include "app/look/Rendering.h"
#include "app/look/Symbols.h"
#include "app/look/WidgetKit.h"
#include "qvnkit/core/Format.h"
#include "qvnkit/settings/Hotkey.h"

namespace qvn::app {
namespace {

using Tint = IslandRules::Tint;

// Sizes are in pixels, not points, so text keeps its proportion to the fixed pixel heights used
// here, such as the 24 pixel button.
QFont sized(int pixels, QFont::Weight weight = QFont::Normal, bool mono = false) {
  QFont font = mono ? QFont(QStringLiteral("monospace")) : QFont();
  // The style hint lets Qt choose another fixed-pitch font where no family of that name is
  // installed.
  if (mono) font.setStyleHint(QFont::Monospace);
  font.setPixelSize(pixels);
  font.setWeight(weight);
  return font;
}

// The text is forced to plain, because a QLabel otherwise guesses the format and would render a
// string such as "<b>x</b>" as markup. The opacity goes into the palette's text colour, so the
// label itself needs no transparency effect.
QLabel* label(const QString& text, const QFont& font, double opacity, QWidget* parent,
              const char* name) {
  auto* result = new QLabel(text, parent);
  result->setObjectName(QString::fromLatin1(name));
  result->setFont(font);
  result->setTextFormat(Qt::PlainText);
  QPalette palette = result->palette();
  palette.setColor(QPalette::WindowText, Colors::withOpacity(Qt::white, opacity));
  result->setPalette(palette);
  return result;
}

// Text wrapped over at most `lines` lines; the last one it may take ends in an ellipsis.
WidgetKit::ElidedLabel* wrapped(const QString& text, const QFont& font, double opacity, int lines,
                                QWidget* parent, const char* name) {
  auto* result = new WidgetKit::ElidedLabel(text, font, parent);
  result->setObjectName(QString::fromLatin1(name));
  result->setMaximumLines(lines);
  QPalette palette = result->palette();
  palette.setColor(QPalette::WindowText, Colors::withOpacity(Qt::white, opacity));
  result->setPalette(palette);
  return result;
}

// The compact island's one line, white and cut to the room it has.
WidgetKit::ElidedLabel* compactLine(const QString& text, QWidget* parent) {
  auto* line = new WidgetKit::ElidedLabel(text, sized(12, QFont::Medium), parent);
  line->setObjectName(QStringLiteral("islandLine"));
  // The strip's whole height, so the line sits at its middle.
  line->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  QPalette palette = line->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  line->setPalette(palette);
  return line;
}

// Traces the outline clockwise from the top left: square corners above, one quadratic curve for
// each corner below, with the rectangle's own corner as control point. The radius is first cut to
// half the width and to the full height, so the curves never cross while the island is small. A 30
// by 10 rectangle asked for radius 20 gets min(20, 15, 10) = 10.
QPainterPath islandShape(const QRectF& rect, double radius) {
  radius = std::min({radius, rect.width() / 2, rect.height()});
  QPainterPath path;
  path.moveTo(rect.topLeft());
  path.lineTo(rect.topRight());
  path.lineTo(rect.right(), rect.bottom() - radius);
  path.quadTo(rect.bottomRight(), QPointF(rect.right() - radius, rect.bottom()));
  path.lineTo(rect.left() + radius, rect.bottom());
  path.quadTo(rect.bottomLeft(), QPointF(rect.left(), rect.bottom() - radius));
  path.closeSubpath();
  return path;
}

}  // namespace

// The switch has no default case, so a compiler can warn when a new tint is left out. The return
// after it covers a value outside the enumeration.
QColor islandColor(IslandRules::Tint tint) {
  switch (tint) {
    case Tint::white:
    case Tint::inherit:
      return Qt::white;
    case Tint::green:
      return Colors::brandSuccess();
    case Tint::orange:
      return Colors::brandWarning();
    case Tint::purple:
      return Colors::brandViolet();
    case Tint::accent:
      return Colors::clay();
  }
  return Qt::white;
}

// ---- IslandButton ------------------------------------------------------------------------------

IslandButton::IslandButton(const QString& title, std::optional<Symbol> symbol, bool prominent,
                           QColor tint, QWidget* parent)
    : QPushButton(title, parent), symbol_(symbol), prominent_(prominent), tint_(tint) {
  setFont(sized(11, QFont::DemiBold));
  // The island never takes the keyboard, not even for a button, except on a visit the person asks
  // for by the island key (the view then makes its buttons Tab stops).
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  const QString key = QString::fromUtf8(Hotkey::islandKey().label.data(),
                                        static_cast<qsizetype>(Hotkey::islandKey().label.size()));
  // This is the general hint; a caller may replace it, as the Ask button does with its own
  // shortcut. The accessible description set next stays in place either way.
  setToolTip(key + QStringLiteral(" reaches the island's buttons from the keyboard"));
  setAccessibleDescription(
      key + QStringLiteral(" reaches the island's buttons from any application; Escape "
                           "hands the keyboard back"));
  if (symbol_) setIcon(Symbols::icon(*symbol_, Qt::white));
  setFixedHeight(24);
}

// The width is 10 pixels of padding at each end, the text, and for a symbol 12 pixels plus a gap
// of 4 when words follow. A 30 pixel title with a symbol gives 20 + 30 + 16 = 66. paintEvent lays
// out with the same numbers, so the two must change together, or the text is cut or sits off
// centre.
QSize IslandButton::sizeHint() const {
  const QFontMetrics metrics(font());
  int width = 20 + metrics.horizontalAdvance(text());
  if (symbol_) width += 12 + (text().isEmpty() ? 0 : 4);
  return {width, 24};
}

void IslandButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool pressed = isDown();
  // The opacity applies to all that follows, symbol, text and focus ring included. A pressed plain
  // button still looks brighter than at rest, since its fill is 0.25 × 0.85, about 0.21, against
  // 0.14.
  painter.setOpacity(pressed ? 0.85 : 1.0);
  const QColor fill = prominent_ ? tint_ : Colors::withOpacity(Qt::white, pressed ? 0.25 : 0.14);
  const QRectF area = QRectF(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(area, area.height() / 2, area.height() / 2);
  painter.setPen(Qt::white);
  painter.setFont(font());
  int x = 10;
  if (symbol_) {
    icon().paint(&painter, QRect(x, (height() - 12) / 2, 12, 12));
    x += 12 + (text().isEmpty() ? 0 : 4);
  }
  // With the 66 pixel example, the symbol covers 10 to 22, the text starts at 26, and 66 - 26 - 10
  // leaves exactly its 30 pixels.
  painter.drawText(QRect(x, 0, width() - x - 10, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   text());
  if (hasFocus()) {
    // The focus mark: a white ring inside the capsule, seen on the black island and on a tint.
    QPen ring(Qt::white);
    ring.setWidthF(1.5);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    // The inset equals the pen width, so the stroke runs from 0.75 to 2.25 pixels inside the edge
    // and the widget's bounds do not clip it.
    const QRectF inside = area.adjusted(1.5, 1.5, -1.5, -1.5);
    painter.drawRoundedRect(inside, inside.height() / 2, inside.height() / 2);
  }
}

// ---- IslandSpinner -----------------------------------------------------------------------------

IslandSpinner::IslandSpinner(IslandController& island, QWidget* parent)
    : QWidget(parent), island_(island) {
  setObjectName(QStringLiteral("islandSpinner"));
  setFixedSize(14, 14);
}

bool IslandSpinner::animates() const {
  return !Rendering::flat();
}

// Starts the wheel again after a hide, which ends the chain of steps. If a step from before the
// hide is still pending, step returns at once and that older wait carries the wheel on.
void IslandSpinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  step();
}

// Keeps at most one wait pending, marked by waiting_; without that mark, each hide and show within
// 80 ms would add another chain and the wheel would turn faster. The callback clears the mark
// before anything else, so a wheel found hidden stops cleanly and can be started by the next show.
// A full turn takes 8 × 80 = 640 ms.
void IslandSpinner::step() {
  if (waiting_ || !animates() || !isVisible()) return;
  waiting_ = true;
  island_.model().clock().schedule(std::chrono::milliseconds(80), this, [this] {
    waiting_ = false;
    if (!isVisible()) return;
    phase_ = (phase_ + 1) % 8;
    update();
    step();
  });
}

void IslandSpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = QRectF(rect()).center();
  const double outer = std::min(width(), height()) / 2.0 - 1;
  for (int i = 0; i < 8; ++i) {
    const double angle = (i * 45.0) * M_PI / 180.0;
    // Adding 8 keeps the left side of the remainder from going negative. With phase 5, spoke 2
    // gets (2 - 5 + 8) % 8 = 5 and an opacity of 0.25 + 0.75 × 3/8, about 0.53; spoke 5 gets age 0
    // and full white.
    const int age = (i - phase_ + 8) % 8;
    QPen pen(Colors::withOpacity(Qt::white, 0.25 + 0.75 * (age == 0 ? 1.0 : 1.0 - age / 8.0)));
    pen.setWidthF(1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QPointF direction(std::cos(angle), std::sin(angle));
    // In the 14 pixel square the outer radius is 6, so each spoke runs from 2.7 to 6 pixels from
    // the centre, and the spare pixel leaves room for its round cap.
    painter.drawLine(centre + direction * outer * 0.45, centre + direction * outer);
  }
}

// ---- IslandSpring ------------------------------------------------------------------------------

namespace {

// The spring's undamped and damped angular frequencies and its decay rate, per second.
constexpr double springOmega = 2 * M_PI / IslandSpring::response;
const double springDecay = IslandSpring::dampingFraction * springOmega;
const double springDamped =
    springOmega * std::sqrt(1 - IslandSpring::dampingFraction * IslandSpring::dampingFraction);

// Clamped at zero, because a negative time would turn the decay into growth and throw the value
// far from its target.
double since(Instant start, Instant now) {
  return std::max(0.0, std::chrono::duration<double>(now - start).count());
}

}  // namespace

// With no displacement and no speed, value gives the target at any time, so start_ can keep
// whatever it held.
void IslandSpring::jump(double value) {
  target_ = value;
  from_ = 0;
  speed_ = 0;
}

// The order matters: value and speed both work from the old run, so the position is read before
// speed_ is overwritten, and both before from_ and start_ change. A spring at 300 on its way to
// 420 that is sent to 250 gets a displacement of 50 and keeps its upward speed, so it turns round
// without a jump.
void IslandSpring::retarget(double target, Instant now) {
  const double at = value(now);
  speed_ = speed(now);
  from_ = at - target;
  target_ = target;
  start_ = now;
}

// The closed solution of an underdamped spring, so the result depends on the time alone and late
// or dropped frames do not alter the path. The factor b is chosen so that the slope at the start
// equals speed_. At t = 0 the value is target plus displacement, the point it set off from.
double IslandSpring::value(Instant now) const {
  const double t = since(start_, now);
  const double b = (speed_ + springDecay * from_) / springDamped;
  return target_ + std::exp(-springDecay * t) *
                       (from_ * std::cos(springDamped * t) + b * std::sin(springDamped * t));
}

// The time derivative of value, and it must change along with it. At t = 0 it reduces to
// springDamped × b - springDecay × from_, which is speed_ again.
double IslandSpring::speed(Instant now) const {
  const double t = since(start_, now);
  const double b = (speed_ + springDecay * from_) / springDamped;
  return std::exp(-springDecay * t) *
         ((springDamped * b - springDecay * from_) * std::cos(springDamped * t) -
          (springDecay * b + springDamped * from_) * std::sin(springDamped * t));
}

// Both tests are needed: a spring that overshoots passes through its target at speed, and the
// distance alone would stop it there.
bool IslandSpring::settled(Instant now) const {
  // A quarter point is less than the half point that moves the panel at all.
  return std::abs(value(now) - target_) <= 0.25 && std::abs(speed(now)) <= 5;
}

// ---- IslandView --------------------------------------------------------------------------------

const DropShadow::Look IslandView::shadowLook{Colors::withOpacity(Qt::black, 0.35), 10,
                                              QPointF(0, 4)};

IslandView::IslandView(IslandController& island, QWidget* parent)
    : QWidget(parent),
      island_(island),
      variant_(glassVariant(Rendering::flat())),
      shownMode_(island.mode()) {
  setObjectName(QStringLiteral("islandView"));
  setAttribute(Qt::WA_TranslucentBackground);

  // One handler serves the connections below. Without the check, a changed signal raised by the
  // size report inside rebuild would set again_, and the loop would build and report once more.
  const auto again = [this] {
    // The view's own size report changes nothing that it shows.
    if (!reporting_) rebuild();
  };
  connect(&island_, &IslandController::changed, this, again);
  AppModel& model = island_.model();
  connect(&model, &AppModel::settingsChanged, this, again);
  connect(&model, &AppModel::usageChanged, this, again);
  connect(&model, &AppModel::authChanged, this, again);
  connect(&island_.bar(), &BarController::frontAppChanged, this, again);
  // The view is not visible yet, so this first build takes its size at once, without a spring.
  rebuild();
}

IslandView::~IslandView() {
  // The shadow's shape callback holds a pointer to this view, so the shadow must not outlive it.
  // If the shadow is already gone, the QPointer reads null and the delete does nothing.
  delete shadow_.data();
}

QSize IslandView::sizeHint() const {
  return size_;
}

void IslandView::setVariant(GlassVariant variant) {
  if (variant_ == variant) return;
  variant_ = variant;
  // Flat islands do not spring, so a run under way ends at its target here; otherwise its pending
  // frames would go on moving the island.
  if (variant_ == GlassVariant::flat && moving()) settle();
  placeShadow();
  update();
}

bool IslandView::castsShadow() const {
  return variant_ == GlassVariant::material && island_.mode() != IslandMode::folded;
}

QMargins IslandView::shadowRoom() const {
  if (!castsShadow()) return {};
  const QMargins reach = DropShadow::reach(shadowLook);
  return {reach.left(), 0, reach.right(), reach.bottom()};
}

// A call that arrives during a rebuild only sets again_, and the loop then builds once more from
// the newest state. This way builds never nest, and several such calls cost one extra pass.
void IslandView::rebuild() {
  if (rebuilding_) {
    again_ = true;
    return;
  }
  rebuilding_ = true;
  do {
    again_ = false;
    // On a keyboard visit the button of the same name keeps the focus across the rebuild.
    const QString focused = island_.keyboard() ? KeyboardVisit::focusedButton(*this) : QString();
    if (content_) {
      // A button of the old content may be the one whose press led here.
      content_->hide();
      // Deletion waits for the event loop, since the click handler of a button in this content may
      // still be on the call stack.
      content_->deleteLater();
    }
    switch (island_.mode()) {
      case IslandMode::folded:
        content_ = buildFolded();
        break;
      case IslandMode::compact:
        content_ = buildCompact();
        break;
      case IslandMode::expanded:
        content_ = buildExpanded();
        break;
    }
    content_->adjustSize();
    QSize measured = content_->sizeHint();
    // The folded block has no layout, so its size hint is invalid; its fixed size, held as the
    // minimum, is used instead.
    if (!measured.isValid()) measured = content_->minimumSize();
    // A layout's hint ignores a fixed size set on its widget, so the limits are applied by hand.
    // The expanded card's minimum and maximum width are both 420, so a hint of 300 or 500 wide
    // comes out as 420.
    measured = measured.expandedTo(content_->minimumSize()).boundedTo(content_->maximumSize());
    // Wrapped lines take the height they need at the width the content gets.
    if (QLayout* layout = content_->layout(); layout != nullptr && layout->hasHeightForWidth()) {
      measured.setHeight(
          std::max(measured.height(), layout->totalHeightForWidth(measured.width())));
      // Bounded again, because the wrapped height may exceed a fixed one such as the compact
      // strip's.
      measured = measured.boundedTo(content_->maximumSize());
    }
    size_ = measured;
    content_->show();
    KeyboardVisit::offerButtons(*content_, island_.keyboard(), focused);
    placeContent();
    placeShadow();
    // Compared before shownMode_ is updated. In a second pass of the loop the mode usually
    // matches, and moving() then keeps the spring from the first pass going toward the new size.
    const bool modeChanged = island_.mode() != shownMode_;
    shownMode_ = island_.mode();
    // Only a mode change sets the spring off; a change while it moves only gives it a new end.
    if (variant_ == GlassVariant::material && isVisible() && (modeChanged || moving())) {
      springTo(size_);
    } else {
      settle();
    }
  } while (again_);
  rebuilding_ = false;
}

void IslandView::placeContent() {
  // While the island springs, the layout keeps its final size, centred under the top edge, and
  // the island's shape shows as much of it as it has room for.
  if (content_) content_->setGeometry(QRect(QPoint((width() - size_.width()) / 2, 0), size_));
}

// The resize leads to resizeEvent, which centres the content again. The explicit update covers a
// change of mode or content that keeps the same size, where the resize alone would repaint
// nothing. The report carries the shown size first and the layout's size second.
void IslandView::showSize(QSize size) {
  resize(size);
  update();
  reporting_ = true;
  island_.reportSize({static_cast<double>(size.width()), static_cast<double>(size.height())},
                     {static_cast<double>(size_.width()), static_cast<double>(size_.height())});
  reporting_ = false;
}

void IslandView::springTo(QSize target) {
  const Instant now = island_.model().clock().now();
  if (!moving()) {
    // From rest, the springs start at the size on screen. Once moving they keep their own state,
    // because the widget's size is rounded to whole pixels and holds no speed.
    width_.jump(width());
    height_.jump(height());
  }
  // Each side is handled alone, so one whose end has not changed stays on its present run.
  if (width_.target() != target.width()) width_.retarget(target.width(), now);
  if (height_.target() != target.height()) height_.retarget(target.height(), now);
  // Where the island is going counts at once (the pointer is judged against it); the shown size
  // follows frame by frame.
  reporting_ = true;
  island_.reportSize({static_cast<double>(width()), static_cast<double>(height())},
                     {static_cast<double>(target.width()), static_cast<double>(target.height())});
  reporting_ = false;
  // A frame already pending picks up the new target. Scheduling a second would start a parallel
  // chain of frames.
  if (moving()) return;
  nextFrame();
}

// Schedules a single frame; step asks for the next. The new token makes moving() true from here
// until the frame runs or settle deletes the token.
void IslandView::nextFrame() {
  auto* token = new QObject(this);
  frameToken_ = token;
  island_.model().clock().schedule(frameInterval, token, [this, token] {
    // Not deleted directly, because the token is the context of the callback now running.
    // frameToken_ is cleared before step for the same reason: settle deletes whatever it points
    // to.
    token->deleteLater();
    if (frameToken_ == token) frameToken_ = nullptr;
    step();
  });
}

// Ends the run once both sides have settled, so the slower one decides. Hidden islands settle at
// once instead of asking for more frames.
void IslandView::step() {
  const Instant now = island_.model().clock().now();
  if (!isVisible() || (width_.settled(now) && height_.settled(now))) {
    settle();
    return;
  }
  // Rounded to the nearest pixel, so 299.6 shows as 300; a plain cast would cut it to 299.
  showSize(QSize(static_cast<int>(std::lround(width_.value(now))),
                 static_cast<int>(std::lround(height_.value(now)))));
  nextFrame();
}

// Also the path for size changes without a spring, so it must work with no frame pending; deleting
// a null token does nothing. Afterwards both springs and the shown size agree with size_, which
// the next springTo builds on.
void IslandView::settle() {
  delete frameToken_.data();
  frameToken_ = nullptr;
  width_.jump(size_.width());
  height_.jump(size_.height());
  showSize(size_);
}

void IslandView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!moving()) return;
  // A hidden island waits for no frame. It takes the rest of the way at once, on the next turn:
  // the hide may come from the window's own end, with nothing left to report to.
  delete frameToken_.data();
  frameToken_ = nullptr;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // By this turn the island may have been shown again and begun a new spring, which settling
        // would cut short.
        if (!moving()) settle();
      },
      Qt::QueuedConnection);
}

void IslandView::placeShadow() {
  // Restacking the shadow sends events of its own.
  if (placing_) return;
  placing_ = true;
  QWidget* parent = parentWidget();
  // A view that is its own window can still have a parent, so isWindow is tested as well. When the
  // shadow may not be cast it is deleted, not hidden, and a later call makes a new one.
  if (!castsShadow() || parent == nullptr || isWindow()) {
    delete shadow_.data();
    shadow_ = nullptr;
  } else {
    if (shadow_ == nullptr) {
      shadow_ = new DropShadow(
          this,
          [this](const QRectF& rect) {
            // The mode and notch are read each time the shape is asked for, so one shadow object
            // serves both the compact and the expanded corners.
            return islandShape(
                rect, IslandRules::bottomRadius(island_.mode(), island_.notchSize().has_value()));
          },
          // The roundest corners the island takes, those of the expanded island.
          IslandRules::bottomRadius(IslandMode::expanded, false), [] { return shadowLook; });
    }
    shadow_->follow();
  }
  placing_ = false;
}

bool IslandView::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // Runs after the base class has dealt with the event, so the shadow follows the view's new state
  // and not the one before it.
  if (DropShadow::movesCaster(event->type())) placeShadow();
  return handled;
}

void IslandView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeContent();
}

// Rounded up to whole pixels, so a notch 184.5 wide gives a block of 185 that covers it
// completely.
QWidget* IslandView::buildFolded() {
  const auto notch = island_.notchSize().value_or(IslandPlacement::noNotch);
  auto* block = new QWidget(this);
  block->setObjectName(QStringLiteral("islandFolded"));
  block->setFixedSize(static_cast<int>(std::ceil(notch.width)),
                      static_cast<int>(std::ceil(notch.height)));
  return block;
}

QWidget* IslandView::buildCompact() {
  const auto notch = island_.notchSize();
  const double notchWidth = notch.value_or(IslandPlacement::noNotch).width;
  auto* strip = new QWidget(this);
  strip->setObjectName(QStringLiteral("islandCompact"));
  auto* row = new QHBoxLayout(strip);
  row->setSpacing(8);
  row->setContentsMargins(14, notch ? static_cast<int>(notch->height) : 6, 14, 8);
  // Content gets 22 pixels either way: 30 less the bottom margin of 8 under a notch, or 36 less
  // margins of 6 and 8 without one.
  strip->setFixedHeight(notch ? static_cast<int>(notch->height) + 30 : 36);
  strip->setMinimumWidth(static_cast<int>(std::ceil(notchWidth)));
  // The strip never grows wider than the work area; the line gives way and ends in an ellipsis.
  if (const auto widest = island_.workAreaWidth(); widest && *widest >= notchWidth) {
    strip->setMaximumWidth(static_cast<int>(std::floor(*widest)));
  }
  // This stretch and the one at the end share the spare width equally, which keeps the line
  // centred when the strip is wider than its content.
  row->addStretch(1);
  if (const auto& event = island_.event()) {
    row->addWidget(icon(IslandRules::icon(*event, island_.assistant().insights()), strip));
    row->addWidget(compactLine(IslandRules::line(*event), strip), 0);
    if (const auto* answered = event->as<IslandEvent::Answered>()) {
      row->addWidget(
          label(QString::fromStdString(Format::usd(answered->decision.costUsd.value_or(0.0))),
                sized(11, QFont::Normal, true), 0.7, strip, "islandCost"));
    }
  } else {
    row->addWidget(mark(14, Qt::white, strip));
    row->addWidget(compactLine(QString::fromStdString(island_.model().routerLabel()), strip), 0);
  }
  row->addStretch(1);
  return strip;
}

QWidget* IslandView::buildExpanded() {
  const auto notch = island_.notchSize();
  auto* card = new QWidget(this);
  card->setObjectName(QStringLiteral("islandExpanded"));
  // The width is fixed and the height left open; rebuild works it out from the wrapped lines. Less
  // the side margins of 16, rows have 388 pixels.
  card->setFixedWidth(420);
  auto* column = new QVBoxLayout(card);
  column->setSpacing(10);
  column->setContentsMargins(16, notch ? static_cast<int>(notch->height) + 8 : 14, 16, 12);
  if (const auto& event = island_.event()) {
    column->addWidget(buildRow(IslandRules::row(*event, island_.model().settings())));
    if (QWidget* buttons = buildButtons()) column->addWidget(buttons);
  } else {
    column->addWidget(buildDashboard());
  }
  column->addWidget(buildActionRow());
  return card;
}

QWidget* IslandView::buildRow(const IslandRules::Row& row) {
  // Made without a parent; the caller's addWidget hands it to the card, which then owns it. The
  // dashboard, the buttons and the action row rely on the same step.
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("islandRow"));
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  // (No alignment for the whole row: an aligned layout takes its plain size, not the height its
  // wrapped lines need.)
  auto* iconFrame = new QWidget(box);
  iconFrame->setFixedWidth(20);
  auto* iconLayout = new QVBoxLayout(iconFrame);
  iconLayout->setContentsMargins(0, 1, 0, 0);
  const QColor tint = islandColor(row.tint);
  if (row.icon) {
    auto* symbol = new QLabel(iconFrame);
    symbol->setObjectName(QStringLiteral("islandRowIcon"));
    // A pixmap does not carry its symbol's name, so the property keeps the name readable on the
    // label.
    symbol->setProperty("symbol", row.icon->text());
    symbol->setPixmap(Symbols::icon(*row.icon, tint).pixmap(15, 15));
    iconLayout->addWidget(symbol, 0, Qt::AlignTop | Qt::AlignHCenter);
  } else {
    iconLayout->addWidget(mark(18, tint, iconFrame), 0, Qt::AlignTop | Qt::AlignHCenter);
  }
  iconLayout->addStretch(1);
  layout->addWidget(iconFrame, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  texts->addWidget(wrapped(row.title, sized(13, QFont::DemiBold), 1.0, 2, box, "islandTitle"));
  if (!row.detail.isEmpty()) {
    texts->addWidget(wrapped(row.detail, sized(11), 0.7, 3, box, "islandDetail"));
  }
  // The texts take all the width left after the icon's 20 pixels and the gap of 10: 358 of the
  // card's 388.
  layout->addLayout(texts, 1);
  return box;
}

QWidget* IslandView::buildDashboard() {
  const AppModel& model = island_.model();
  const auto board = IslandRules::dashboard(model.routerLabel(), model.usage(),
                                            model.auth().has_value(), model.settings());
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("islandDashboard"));
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);
  auto* left = new QVBoxLayout;
  left->setSpacing(4);
  auto* router = new WidgetKit::ElidedLabel(board.router, sized(13, QFont::DemiBold), box);
  router->setObjectName(QStringLiteral("islandRouter"));
  QPalette palette = router->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  router->setPalette(palette);
  left->addWidget(router);
  // The usage line is left out, not shown empty, when there is nothing to say.
  if (board.usage) left->addWidget(wrapped(*board.usage, sized(11), 0.7, 2, box, "islandUsage"));
  left->addStretch(1);
  // The left column has the stretch, so it takes the spare width while the right one stays near
  // its natural width. The router's name elides when space is short, whereas the plain labels on
  // the right do not.
  layout->addLayout(left, 1);
  auto* right = new QVBoxLayout;
  right->setSpacing(4);
  // A label of title and icon: the symbol, then the words.
  auto* assistantLine = new QHBoxLayout;
  assistantLine->setSpacing(4);
  auto* assistantIcon = new QLabel(box);
  assistantIcon->setObjectName(QStringLiteral("islandAssistantIcon"));
  assistantIcon->setProperty("symbol", board.assistantSymbol.text());
  assistantIcon->setPixmap(
      Symbols::icon(board.assistantSymbol, Colors::withOpacity(Qt::white, 0.7)).pixmap(11, 11));
  assistantLine->addWidget(assistantIcon);
  assistantLine->addWidget(label(board.assistant, sized(11), 0.7, box, "islandAssistant"));
  right->addLayout(assistantLine);
  right->setAlignment(assistantLine, Qt::AlignRight);
  right->addWidget(
      label(board.shortcut, sized(11, QFont::Normal, true), 0.5, box, "islandShortcut"), 0,
      Qt::AlignRight);
  right->addStretch(1);
  layout->addLayout(right);
  return box;
}

// Returns null without an event or without choices, and buildExpanded then adds no row, which
// would otherwise leave a gap of the column's spacing.
QWidget* IslandView::buildButtons() {
  const auto& event = island_.event();
  if (!event) return nullptr;
  const auto buttons = IslandRules::buttons(*event, island_.buttonContext());
  if (buttons.empty()) return nullptr;
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("islandButtons"));
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  const int spacing = IslandRules::buttonSpacing(*event);
  // A negative spacing from the rules means that the layout keeps the style's default.
  if (spacing >= 0) layout->setSpacing(spacing);
  for (const auto& choice : buttons) {
    auto* button = new IslandButton(choice.title, choice.symbol, choice.prominent,
                                    islandColor(choice.tint), box);
    QPointer<IslandController> island(&island_);
    // The choice is captured by copy, because the list it comes from ends with this function while
    // the button lives on. The controller is held through a QPointer, so a click that arrives
    // after it is gone does nothing.
    connect(button, &QPushButton::clicked, this, [island, choice] {
      if (island) island->act(choice);
    });
    layout->addWidget(button, 0, Qt::AlignVCenter);
  }
  layout->addStretch(1);
  return box;
}

QWidget* IslandView::buildActionRow() {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("islandActions"));
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  const QColor accent = islandColor(Tint::accent);
  auto* ask = new IslandButton(QStringLiteral("Ask"), Symbol("command"), true, accent, box);
  // Replaces the keyboard hint set by the button's constructor.
  ask->setToolTip(
      QStringLiteral("Open the command bar (") +
      QString::fromUtf8(Hotkey::named(island_.model().settings().shortcut).label.data()) +
      QLatin1Char(')'));
  QPointer<IslandController> island(&island_);
  connect(ask, &QPushButton::clicked, this, [island] {
    if (island) island->ask();
  });
  layout->addWidget(ask);
  auto* workspace = new IslandButton(QStringLiteral("Workspace"), Symbol("rectangle.grid.2x2"),
                                     false, accent, box);
  connect(workspace, &QPushButton::clicked, this, [island] {
    if (island) island->openMain();
  });
  layout->addWidget(workspace);
  layout->addStretch(1);
  // Without an event the card shows the dashboard, and there is nothing to dismiss.
  if (island_.event()) {
    auto* dismiss = new IslandButton(QString(), Symbol("xmark"), false, accent, box);
    // The button has no words, so it needs a name for assistive tools.
    dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    dismiss->setObjectName(QStringLiteral("islandDismiss"));
    connect(dismiss, &QPushButton::clicked, this, [island] {
      if (island) island->dismiss();
    });
    layout->addWidget(dismiss);
  }
  return box;
}

// The spinner takes precedence over a symbol and ignores the tint, as it draws in white. With
// neither, the result is an empty label and not null, so callers can add it without a check.
QWidget* IslandView::icon(const IslandRules::Icon& look, QWidget* parent) {
  if (look.spinner) return new IslandSpinner(island_, parent);
  auto* symbol = new QLabel(parent);
  symbol->setObjectName(QStringLiteral("islandIcon"));
  if (look.symbol) {
    symbol->setProperty("symbol", look.symbol->text());
    symbol->setPixmap(Symbols::icon(*look.symbol, islandColor(look.tint)).pixmap(14, 14));
  }
  return symbol;
}

QWidget* IslandView::mark(int size, QColor color, QWidget* parent) {
  auto* made = new BrandMark(size, true, parent);
  made->setObjectName(QStringLiteral("islandMark"));
  // The one-colour mark paints in its palette's text colour.
  QPalette palette = made->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  made->setPalette(palette);
  return made;
}

void IslandView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const IslandMode mode = island_.mode();
  const double radius = IslandRules::bottomRadius(mode, island_.notchSize().has_value());
  painter.fillPath(islandShape(QRectF(rect()), radius), Qt::black);
  if (mode != IslandMode::folded) {
    // Inside the border, so the clip to the shape keeps all of it.
    QPen pen(Colors::withOpacity(Qt::white, 0.08));
    pen.setWidthF(0.5);
    painter.setPen(pen);
    // The top edge is moved one pixel above the widget, so no line is drawn where the island hangs
    // from the screen's edge. The other sides come in by 0.25, half the pen's width.
    painter.drawPath(islandShape(QRectF(rect()).adjusted(0.25, -1, -0.25, -0.25), radius));
  }
}

}  // namespace qvn::app
