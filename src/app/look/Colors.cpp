/*
 * Resolves colour roles against a palette: the accent and secondary text are read straight from
 * it, while the brand colours choose between two fixed shades by how dark the window colour is.
 * The overloads without a palette ask for the application's palette on each call, so nothing is
 * cached here. The rest is colour arithmetic, where readable() flattens text with composite() and
 * then tests candidates with contrast().
 */
#include "app/look/Colors.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace qvn::app::Colors {
namespace {

// The desktop's named hues, in the shade that reads on a light and on a dark background.
struct Pair {
  QRgb light;
  QRgb dark;
};

QColor pick(const QPalette& palette, Pair pair) {
  return QColor::fromRgb(isDark(palette) ? pair.dark : pair.light);
}

QPalette appPalette() {
  return QGuiApplication::palette();
}

}  // namespace

// Lightness runs from 0 to 255, so a window of grey 127 is dark and one of grey 128 is light.
bool isDark(const QPalette& palette) {
  return palette.color(QPalette::Active, QPalette::Window).lightness() < 128;
}

QColor clay(const QPalette& palette) {
  return palette.color(QPalette::Active, QPalette::Highlight);
}
QColor brandBlue(const QPalette& palette) {
  return pick(palette, {0xff1c71d8, 0xff62a0ea});
}
QColor brandCyan(const QPalette& palette) {
  return pick(palette, {0xff1f8a9e, 0xff4fc3d6});
}
QColor brandViolet(const QPalette& palette) {
  return pick(palette, {0xff813d9c, 0xffc061cb});
}
QColor brandSuccess(const QPalette& palette) {
  return pick(palette, {0xff26a269, 0xff57e389});
}
QColor brandWarning(const QPalette& palette) {
  return pick(palette, {0xffc64600, 0xffffa348});
}
QColor brandDanger(const QPalette& palette) {
  return pick(palette, {0xffc01c28, 0xfff66151});
}
QColor secondaryText(const QPalette& palette) {
  return palette.color(QPalette::Active, QPalette::PlaceholderText);
}

QColor clay() {
  return clay(appPalette());
}
QColor brandBlue() {
  return brandBlue(appPalette());
}
QColor brandCyan() {
  return brandCyan(appPalette());
}
QColor brandViolet() {
  return brandViolet(appPalette());
}
QColor brandSuccess() {
  return brandSuccess(appPalette());
}
QColor brandWarning() {
  return brandWarning(appPalette());
}
QColor brandDanger() {
  return brandDanger(appPalette());
}
QColor secondaryText() {
  return secondaryText(appPalette());
}

// Scales the alpha the colour already has: alpha 0.5 at opacity 0.5 gives 0.25.
QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

// The alpha of `under` is ignored. Black at alpha 0.25 on white gives 0.75 in each channel.
QColor composite(const QColor& over, const QColor& under) {
  const double a = over.alphaF();
  const auto mix = [a](double top, double bottom) { return top * a + bottom * (1 - a); };
  return QColor::fromRgbF(static_cast<float>(mix(over.redF(), under.redF())),
                          static_cast<float>(mix(over.greenF(), under.greenF())),
                          static_cast<float>(mix(over.blueF(), under.blueF())));
}

namespace {

// Undoes the sRGB curve before weighting the channels; alpha plays no part, so translucent colours
// must be flattened first.
double luminance(const QColor& color) {
  const auto linear = [](double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
         0.0722 * linear(color.blueF());
}

}  // namespace

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  // The order of the arguments does not matter, and 0.05 keeps the divisor above zero: white and
  // black give 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readable(const QColor& text, const QColor& background, double ratio) {
  const QColor start = composite(text, background);
  // Text that passes keeps its alpha; an adjusted colour comes back opaque.
  if (contrast(start, background) >= ratio) return text;
  // Towards black on a light background, towards white on a dark one, keeping the hue.
  const QColor end = luminance(background) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
  for (int step = 1; step <= 40; ++step) {
    const double t = step / 40.0;
    const auto towards = [t](double from, double to) {
      return static_cast<float>(from + (to - from) * t);
    };
    const QColor shown =
        QColor::fromRgbF(towards(start.redF(), end.redF()), towards(start.greenF(), end.greenF()),
                         towards(start.blueF(), end.blueF()));
    if (contrast(shown, background) >= ratio) return shown;
  }
  // Reached when even the end colour falls short: on luminance 0.2 black gives 0.25 / 0.05 = 5, so
  // a ratio of 7 is not met.
  return end;
}

}  // namespace qvn::app::Colors
