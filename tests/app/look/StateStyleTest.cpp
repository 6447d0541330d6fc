#include "app/look/StateStyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace qvn::app {
namespace {

// The palettes of a light and a dark desktop theme.
QPalette themePalette(bool dark) {
  QPalette palette;
  const auto set = [&](QPalette::ColorRole role, QRgb rgb) {
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
      palette.setColor(group, role, QColor::fromRgb(rgb));
    }
  };
  set(QPalette::Window, dark ? 0xff242424 : 0xfffafafa);
  set(QPalette::WindowText, dark ? 0xffeeeeee : 0xff222222);
  set(QPalette::Base, dark ? 0xff2d2d2d : 0xffffffff);
  set(QPalette::Text, dark ? 0xffeeeeee : 0xff222222);
  set(QPalette::Button, dark ? 0xff5d5d5d : 0xffededed);
  set(QPalette::ButtonText, dark ? 0xffeeeeee : 0xff222222);
  set(QPalette::Highlight, dark ? 0xff1b6acb : 0xff3584e4);
  set(QPalette::HighlightedText, 0xffffffff);
  return palette;
}

double luminance(QColor color) {
  const auto linear = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
         0.0722 * linear(color.blueF());
}

double contrast(QColor a, QColor b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor meanColour(const QImage& image, const QRect& area) {
  double r = 0, g = 0, b = 0;
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      r += c.redF();
      g += c.greenF();
      b += c.blueF();
      ++n;
    }
  }
  return n == 0 ? QColor() : QColor::fromRgbF(r / n, g / n, b / n);
}

// Sets the style on a widget and every widget in it, as the application's style would be.
void styleAll(QWidget& root, QStyle* style) {
  root.setStyle(style);
  for (QWidget* child : root.findChildren<QWidget*>()) child->setStyle(style);
}

// A choice of three segments, the middle one chosen, and an unchecked and a checked box, drawn
// in the light and the dark palette: the chosen segment stands out from the others, and an
// unchecked box has an edge that reads on the window.
TEST(StateStyle, ChosenSegmentsAndUncheckedBoxesReadInLightAndDark) {
  StateStyle style(QApplication::style()->name());
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    QWidget window;
    window.setPalette(themePalette(dark));
    window.setAutoFillBackground(true);
    auto* row = new QHBoxLayout(&window);
    QButtonGroup group;
    std::vector<QPushButton*> segments;
    for (const char* name : {"System", "Light", "Dark"}) {
      auto* segment = new QPushButton(QString::fromLatin1(name), &window);
      segment->setCheckable(true);
      group.addButton(segment);
      row->addWidget(segment);
      segments.push_back(segment);
    }
    segments[1]->setChecked(true);
    auto* unchecked = new QCheckBox(&window);
    auto* checked = new QCheckBox(&window);
    checked->setChecked(true);
    row->addWidget(unchecked);
    row->addWidget(checked);
    styleAll(window, &style);
    window.resize(420, 60);
    window.show();
    QApplication::processEvents();

    const auto inside = [](const QWidget* widget) { return widget->rect().adjusted(6, 6, -6, -6); };
    const QImage chosen = segments[1]->grab().toImage();
    const QImage other = segments[0]->grab().toImage();
    // Apart by colour as much as by lightness: a blue beside a grey is seen at once even where
    // the two are about as light.
    const QColor a = meanColour(chosen, inside(segments[1]));
    const QColor b = meanColour(other, inside(segments[0]));
    const double apart = std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
    EXPECT_GE(apart, 80) << "the chosen segment stands out: " << a.name().toStdString()
                         << " beside " << b.name().toStdString();

    QStyleOptionButton option;
    option.initFrom(unchecked);
    const QRect box = style.subElementRect(QStyle::SE_CheckBoxIndicator, &option, unchecked);
    const QImage drawn = unchecked->grab().toImage();
    const QColor ground = window.palette().color(QPalette::Window);
    double edge = 1;
    for (int y = box.top(); y <= box.bottom(); ++y) {
      for (int x = box.left(); x <= box.right(); ++x) {
        edge = std::max(edge, contrast(drawn.pixelColor(x, y), ground));
      }
    }
    EXPECT_GE(edge, 3.0) << "the unchecked box has an edge that reads on the window";
  }
}

}  // namespace
}  // namespace qvn::app
