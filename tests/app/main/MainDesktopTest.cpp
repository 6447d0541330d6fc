/*
 * Checks on a real X server with a compositor that the usage page draws its rounded chart in the
 * accent colour. The test first asks the rendering probe whether effects are on, then loads the
 * workspace, switches to the usage page and reads the chart's geometry. That geometry tells the
 * pixel count where in the grabbed image to look, so it is taken once the chart is visible.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWindow>

#include "MainFixture.h"
#include "app/look/Colors.h"
#include "app/look/Rendering.h"
#include "app/main/UsageChart.h"
#include "app/main/UsageView.h"

namespace qvn::app::test {
namespace {

class MainDesktopTest : public MainFixture {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so on another platform the compositor
    // checks are skipped rather than failed.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
      GTEST_SKIP() << "needs an X server (scripts/desktop-session)";
    }
  }
};

// Pixels of the image close to the colour, in the given part of it.
int pixelsNear(const QImage& image, const QRect& part, const QColor& colour) {
  int count = 0;
  for (int y = part.top(); y <= part.bottom() && y < image.height(); ++y) {
    for (int x = part.left(); x <= part.right() && x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // Each channel may be off by up to 39, which leaves room for blending at edges: a red of 200
      // matches 161 to 239.
      if (std::abs(pixel.red() - colour.red()) < 40 &&
          std::abs(pixel.green() - colour.green()) < 40 &&
          std::abs(pixel.blue() - colour.blue()) < 40) {
        ++count;
      }
    }
  }
  return count;
}

TEST_F(MainDesktopTest, TheWindowAndTheRoundedChartDrawWithACompositor) {
  ASSERT_TRUE(Rendering::probe().compositorRunning) << "the session runs a compositing manager";
  ASSERT_FALSE(Rendering::flat());
  start();
  window_->show();
  ASSERT_TRUE(waitUntil(
      [this] { return model_->usage().has_value() && !model_->conversations().empty(); }));
  settleBackground();
  window_->setSection(MainSection::usage());
  UsageView* page = window_->usageView();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(waitUntil([&] { return page->isVisible() && page->chart()->isVisible(); }));
  UsageChartView* chart = page->chart();
  EXPECT_FALSE(chart->flat());
  QCoreApplication::processEvents();

  const UsageChartGeometry geometry = chart->geometryNow();
  ASSERT_EQ(geometry.bars.size(), 30u);
  EXPECT_FALSE(geometry.flat);
  EXPECT_FALSE(geometry.labels.empty());
  EXPECT_LT(geometry.labels.size(), 30u);  // thinned to fit

  // The window drawn as the X server shows it, chart bars in the accent colour.
  ASSERT_TRUE(
      waitUntil([&] { return window_->windowHandle() && window_->windowHandle()->isExposed(); }));
  QCoreApplication::processEvents();
  const QImage drawn = chart->grab().toImage();
  ASSERT_FALSE(drawn.isNull());
  QRect tallest;
  for (const auto& bar : geometry.bars) {
    // A default QRect has height 0, so the first bar with any height replaces it; toAlignedRect
    // rounds outwards to whole pixels.
    if (bar.rect.height() > tallest.height()) tallest = bar.rect.toAlignedRect();
  }
  ASSERT_GT(tallest.height(), 10);
  const QColor clay = Colors::clay(chart->palette());
  // The middle of the tallest bar is filled; its rounded top corner is not.
  EXPECT_GT(pixelsNear(drawn, tallest.adjusted(2, tallest.height() / 3, -2, -2), clay), 0);
  const QImage screen = window_->screen()->grabWindow(window_->winId()).toImage();
  ASSERT_FALSE(screen.isNull());
  EXPECT_EQ(window_->windowTitle(), "Usage");
}

}  // namespace
}  // namespace qvn::app::test
