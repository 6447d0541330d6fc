/*
 * Derives the text fonts from the application font, each a fixed fraction of its point size.
 */
#include "app/look/Typography.h"

#include <QApplication>
#include <QFontDatabase>

namespace qvn::app::Typography {
namespace {

QFont scaled(double factor) {
  QFont font = QApplication::font();
  // A font sized in pixels reports -1 points, so 10 stands in; caption() then gives 10 * 11 / 13,
  // about 8.5.
  const double base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
  font.setPointSizeF(base * factor);
  return font;
}

}  // namespace

QFont body() {
  return scaled(1.0);
}
QFont callout() {
  return scaled(12.0 / 13.0);
}
QFont caption() {
  return scaled(11.0 / 13.0);
}
QFont caption2() {
  return scaled(10.0 / 13.0);
}

QFont monospaced(const QFont& size) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSizeF(size.pointSizeF());
  font.setWeight(QFont::Normal);
  return font;
}

}  // namespace qvn::app::Typography
