#include "app/look/WidgetKit.h"

#include "app/look/Chip.h"
#include "app/look/Colors.h"
#include "app/look/FocusRing.h"
#include "app/look/GlassSurface.h"
#include "app/look/Symbols.h"
#include "app/look/Typography.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qvn::app::WidgetKit {

QFont caption() {
  return Typography::caption();
}

QFont caption2() {
  return Typography::caption2();
}

QFont callout() {
  return Typography::callout();
}

QFont semibold(QFont font) {
  font.setWeight(QFont::DemiBold);
  return font;
}

QFont medium(QFont font) {
  font.setWeight(QFont::Medium);
  return font;
}

QFont systemSize(double points) {
  // Sizes of the look are given against a body text of 13 points; the desktop's own size scales
  // them.
  QFont font = Typography::body();
  font.setPointSizeF(font.pointSizeF() * points / 13.0);
  return font;
}

QColor backdrop(const QWidget* widget) {
  // The translucent look is the harder one to read on; colours chosen for it read on the flat
  // one too.
  return glassBackdrop(GlassVariant::material, widget->palette());
}

QColor secondary(const QWidget* widget) {
  return Colors::readable(Colors::secondaryText(widget->palette()), backdrop(widget));
}

QColor tertiary(const QWidget* widget) {
  // Fainter than the secondary text where the palette allows, never below what reads.
  const QColor faint = Colors::withOpacity(widget->palette().color(QPalette::WindowText), 0.35);
  return Colors::readable(Colors::composite(faint, backdrop(widget)), backdrop(widget));
}

void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::ButtonText, color);
  palette.setColor(QPalette::Text, color);
  widget->setPalette(palette);
}

QLabel* label(const QString& text, const QFont& font, QWidget* parent) {
  auto* shown = new QLabel(parent);
  shown->setTextFormat(Qt::PlainText);
  shown->setText(text);
  shown->setFont(font);
  return shown;
}

ElidedLabel::ElidedLabel(const QString& text, const QFont& font, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setText(text);
  setFont(font);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setMaximumLines(int lines) {
  maximumLines_ = std::max(lines, 1);
  QSizePolicy policy(QSizePolicy::Preferred,
                     maximumLines_ > 1 ? QSizePolicy::Preferred : QSizePolicy::Fixed);
  policy.setHeightForWidth(maximumLines_ > 1);
  setSizePolicy(policy);
  updateGeometry();
  update();
}

QStringList ElidedLabel::linesAt(int width) const {
  // Measured on the device it is drawn on, as the painter will draw it.
  const QFontMetricsF metrics(font(), this);
  if (maximumLines_ == 1) return {metrics.elidedText(text(), Qt::ElideRight, width)};
  QStringList lines;
  QTextLayout layout(text(), font(), this);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int rest = -1;  // where the text that finds no line of its own begins
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (lines.size() == maximumLines_ - 1) {
      rest = line.textStart();
      break;
    }
    lines << text().mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  if (rest >= 0) lines << metrics.elidedText(text().mid(rest), Qt::ElideRight, width);
  return lines;
}

int ElidedLabel::lineHeight() const {
  return static_cast<int>(std::ceil(QFontMetricsF(font(), this).height()));
}

QString ElidedLabel::shownText() const {
  return linesAt(width()).join(QString());
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetricsF metrics(font(), this);
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))), lineHeight()};
}

QSize ElidedLabel::minimumSizeHint() const {
  const QFontMetricsF metrics(font(), this);
  const QString least = text().left(1) + QStringLiteral("\u2026");
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(least))), lineHeight()};
}

bool ElidedLabel::hasHeightForWidth() const {
  return maximumLines_ > 1;
}

int ElidedLabel::heightForWidth(int width) const {
  if (maximumLines_ == 1) return lineHeight();
  const auto lines = static_cast<int>(linesAt(width).size());
  return std::max(lines, 1) *
         static_cast<int>(std::ceil(QFontMetricsF(font(), this).lineSpacing()));
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  const QStringList lines = linesAt(width());
  if (lines.size() == 1) {
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, lines.front());
    return;
  }
  const double step = std::ceil(QFontMetricsF(font(), this).lineSpacing());
  double y = 0;
  for (const QString& line : lines) {
    painter.drawText(QRectF(0, y, width(), step), Qt::AlignLeft | Qt::AlignVCenter, line.trimmed());
    y += step;
  }
}

void takesTabFocus(QWidget* widget, double radius) {
  // Tab reaches it and Space presses a button; a click leaves the focus where the person types.
  widget->setFocusPolicy(Qt::TabFocus);
  FocusRing::add(widget, radius);
}

namespace {

// Draws a button's symbol in the button's own text colour: a window with a look of its own (the
// bar's dark card on a light desktop) would else get the application palette's colour.
void tintSymbol(QAbstractButton* button) {
  const std::optional<Symbol> symbol = Symbol::named(symbolOf(button).toStdString());
  if (!symbol) return;
  button->setIcon(Symbols::icon(*symbol, button->palette().color(button->foregroundRole())));
}

// Draws the symbol again when the button's palette changes.
class SymbolTint : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::PaletteChange) {
      if (auto* button = qobject_cast<QAbstractButton*>(watched)) tintSymbol(button);
    }
    return false;
  }
};

}  // namespace

void scrollsToFocus(QScrollArea* area) {
  // A stop only while there is something to scroll: parts without a control of their own (a
  // chart, figures, a long text) are then reached by keyboard too, and shown by the ring.
  const auto follow = [area] {
    const bool scrolls =
        area->verticalScrollBar()->maximum() > 0 || area->horizontalScrollBar()->maximum() > 0;
    area->setFocusPolicy(scrolls ? Qt::TabFocus : Qt::NoFocus);
  };
  follow();
  FocusRing::add(area);
  for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
    QObject::connect(bar, &QScrollBar::rangeChanged, area, follow);
  }
  QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
    if (now != nullptr && area->widget() != nullptr && area->widget()->isAncestorOf(now)) {
      area->ensureWidgetVisible(now);
    }
  });
}

void takeSurfacePalette(QWidget* widget, const QPalette& palette) {
  // Every colour is set, so that none is taken from the application's palette in its place; and
  // the widget is polished first, so that the sheet's polish does not put that palette back later.
  QPalette own = palette;
  for (int group = 0; group < QPalette::NColorGroups; ++group) {
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
      const auto g = static_cast<QPalette::ColorGroup>(group);
      const auto r = static_cast<QPalette::ColorRole>(role);
      own.setBrush(g, r, palette.brush(g, r));
    }
  }
  widget->ensurePolished();
  widget->setPalette(own);
}

void setSymbol(QAbstractButton* button, Symbol symbol) {
  // Views set their symbols at every refresh: the same one again keeps the icon it has.
  if (!button->icon().isNull() && symbolOf(button) == symbol.text()) return;
  button->setProperty("qvnSymbol", symbol.text());
  tintSymbol(button);
  if (!button->property("qvnSymbolTint").toBool()) {
    button->setProperty("qvnSymbolTint", true);
    button->installEventFilter(new SymbolTint(button));
  }
}

QString symbolOf(const QAbstractButton* button) {
  return button->property("qvnSymbol").toString();
}

QToolButton* iconButton(Symbol symbol, const QString& help, const QString& accessible,
                        QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  takesTabFocus(button);
  button->setCursor(Qt::PointingHandCursor);
  setSymbol(button, symbol);
  button->setToolTip(help);
  button->setAccessibleName(accessible);
  return button;
}

QPushButton* linkButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setFlat(true);
  takesTabFocus(button, 4);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(semibold(caption()));
  button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 2px; }"));
  if (parent != nullptr) takeSurfacePalette(button, parent->palette());
  setTextColor(button, glassLinkText(button->palette()));
  return button;
}

Chip* chip(const DecisionChipItem& look, QWidget* parent) {
  return new Chip(look.text, look.icon, look.tone, look.mono, parent);
}

void discard(QWidget* widget) {
  if (widget == nullptr) return;
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

RoundedFill::RoundedFill(double radius, std::function<QColor(const QPalette&)> fill,
                         QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(std::move(fill)) {}

void RoundedFill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  const double radius = radius_ < 0 ? box.height() / 2 : radius_;
  QPainterPath path;
  path.addRoundedRect(box, radius, radius);
  painter.fillPath(path, fill_(palette()));
}

ScrollColumn scrollColumn(QWidget* parent, int spacing) {
  ScrollColumn made;
  made.area = new QScrollArea(parent);
  made.area->setFrameShape(QFrame::NoFrame);
  made.area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  made.area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  made.area->setWidgetResizable(false);
  made.area->viewport()->setAutoFillBackground(false);
  scrollsToFocus(made.area);
  made.content = new QWidget;
  made.content->setAutoFillBackground(false);
  made.column = new QVBoxLayout(made.content);
  made.column->setContentsMargins(0, 0, 0, 0);
  made.column->setSpacing(spacing);
  made.column->setSizeConstraint(QLayout::SetNoConstraint);
  made.area->setWidget(made.content);
  return made;
}

void revealNew(QWidget* root) {
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (!widget->isWindow() && widget->isHidden() &&
        !widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
      widget->show();
    }
  }
}

void settleLayouts() {
  // Each settled layout asks its parent to settle in turn; a few rounds reach the window.
  for (int round = 0; round < 6; ++round) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
}

void clear(QBoxLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) discard(widget);
    if (QLayout* inner = item->layout()) {
      if (auto* box = qobject_cast<QBoxLayout*>(inner)) clear(box);
    }
    delete item;
  }
}

}  // namespace qvn::app::WidgetKit
