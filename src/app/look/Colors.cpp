#include "app/look/Colors.h"

#include <QGuiApplication>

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

QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

}  // namespace qvn::app::Colors
