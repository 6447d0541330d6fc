/*
 * Measures and paints a one-line capsule whose tone decides both its fill and its ink. The tone's
 * colour is read from the palette at each paint, laid faintly over the glass backdrop to find what
 * the text will stand on, and adjusted to be readable there. sizeHint(), shownText() and
 * paintEvent() each work out the same row of inset, icon, gap, text and inset, so a change to the
 * spacing must reach all of them.
 */
#include "app/look/Chip.h"

#include "app/look/Colors.h"
#include "app/look/GlassSurface.h"
#include "app/look/Symbols.h"
#include "app/look/Typography.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

namespace qvn::app {
namespace {

constexpr int kInset = 8;
constexpr int kGap = 4;

// Read in both directions, by toString() and chipToneFromString(), so a new tone needs a row here
// or it is written as "plain" and cannot be read back.
constexpr std::array<std::pair<Chip::Tone, const char*>, 7> kToneNames{{
    {Chip::Tone::plain, "plain"},
    {Chip::Tone::fast, "fast"},
    {Chip::Tone::balanced, "balanced"},
    {Chip::Tone::reasoning, "reasoning"},
    {Chip::Tone::ok, "ok"},
    {Chip::Tone::warn, "warn"},
    {Chip::Tone::danger, "danger"},
}};

}  // namespace

const char* toString(Chip::Tone tone) {
  for (const auto& [value, name] : kToneNames) {
    if (value == tone) return name;
  }
  return "plain";
}

// The match is exact and case-sensitive: "warn" gives a tone, "Warn" gives nullopt.
std::optional<Chip::Tone> chipToneFromString(std::string_view text) {
  for (const auto& [value, name] : kToneNames) {
    if (text == name) return value;
  }
  return std::nullopt;
}

// The body reads text_, since the parameter has already been moved from. The Maximum policy lets a
// layout squeeze the chip below its hint but not stretch it.
Chip::Chip(QString text, std::optional<Symbol> icon, Tone tone, bool mono, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), icon_(std::move(icon)), tone_(tone), mono_(mono) {
  setFixedHeight(chipHeight);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  setAccessibleName(text_);
}

QColor Chip::color(Tone tone, const QPalette& palette) {
  switch (tone) {
    case Tone::plain:
      return Colors::secondaryText(palette);
    case Tone::fast:
      return Colors::brandCyan(palette);
    case Tone::balanced:
      return Colors::brandBlue(palette);
    case Tone::reasoning:
      return Colors::brandViolet(palette);
    case Tone::ok:
      return Colors::brandSuccess(palette);
    case Tone::warn:
      return Colors::brandWarning(palette);
    case Tone::danger:
      return Colors::brandDanger(palette);
  }
  return Colors::secondaryText(palette);
}

// Rebuilds the colour the capsule will have on screen, with the same opacity paintEvent() fills it
// with; if the two differed, the contrast would be judged against the wrong background.
QColor Chip::textColor() const {
  const QColor tint = color();
  const QColor capsule = Colors::composite(Colors::withOpacity(tint, backgroundOpacity(tone_)),
                                           glassBackdrop(GlassVariant::material, palette()));
  return Colors::readable(tint, capsule);
}

double Chip::backgroundOpacity(Tone tone) {
  return tone == Tone::plain ? 0.08 : 0.14;
}

QFont Chip::textFont() const {
  QFont font = Typography::caption2();
  // Monospaced text leaves before the medium weight is applied.
  if (mono_) return Typography::monospaced(font);
  font.setWeight(QFont::Medium);
  return font;
}

QFont Chip::iconFont() const {
  QFont font = Typography::body();
  // Scales with the body font: a body of 13 points gives an icon font of 10.
  font.setPointSizeF(font.pointSizeF() * 10.0 / 13.0);
  font.setWeight(QFont::DemiBold);
  return font;
}

int Chip::iconSide() const {
  return QFontMetrics(iconFont()).height();
}

// A text advance of 41.3 becomes 42, plus two insets of 8 makes 58; an icon 14 wide adds 14 + 4,
// for 76.
QSize Chip::sizeHint() const {
  // Rounded up from the fractional advance: the whole-pixel advance can fall short of what the
  // text needs when drawn, and the text would then be cut with an ellipsis.
  int width =
      kInset * 2 + static_cast<int>(std::ceil(QFontMetricsF(textFont()).horizontalAdvance(text_)));
  if (icon_) width += iconSide() + kGap;
  return {width, chipHeight};
}

// Room for the icon and a lone ellipsis, the least that shownText() can cut a long text down to.
QSize Chip::minimumSizeHint() const {
  int width = kInset * 2 + QFontMetrics(textFont()).horizontalAdvance(QStringLiteral("…"));
  if (icon_) width += iconSide() + kGap;
  return {width, chipHeight};
}

void Chip::paintEvent(QPaintEvent*) {
  const QColor tint = color();
  const QColor ink = textColor();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath capsule;
  const QRectF box(rect());
  // A radius of half the height, 11 of 22, makes both ends half circles.
  capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
  painter.fillPath(capsule, Colors::withOpacity(tint, backgroundOpacity(tone_)));

  int x = kInset;
  if (icon_) {
    const int side = iconSide();
    Symbols::icon(*icon_, ink).paint(&painter, QRect(x, (chipHeight - side) / 2, side, side));
    x += side + kGap;
  }
  painter.setFont(textFont());
  painter.setPen(ink);
  painter.drawText(QRect(x, 0, width() - x - kInset, chipHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   shownText());
}

QString Chip::shownText() const {
  // One line only: what does not fit is cut with an ellipsis, never wrapped.
  const int x = kInset + (icon_ ? iconSide() + kGap : 0);
  // The width left can be negative in a very narrow chip, so it is held at 0.
  return QFontMetrics(textFont())
      .elidedText(text_, Qt::ElideRight, std::max(0, width() - x - kInset));
}

}  // namespace qvn::app
