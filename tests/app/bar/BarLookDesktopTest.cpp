#include "BarFixture.h"

#include "app/bar/BarView.h"
#include "app/bar/CommandBarPanel.h"
#include "app/look/GlassSurface.h"
#include "app/look/Rendering.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace qvn::app {
namespace {

using test::BarFixture;

// A plain white window to look at the bar against.
class WhiteWall : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

class BarLookDesktopTest : public BarFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
      GTEST_SKIP() << "needs an X server (scripts/desktop-session)";
    }
    if (Rendering::flat()) GTEST_SKIP() << "needs a compositing manager";
  }
};

// Around the rounded card the window is see-through: what lies behind shows in the corners
// outside the card's curve, with no dark rectangle framing the card.
TEST_F(BarLookDesktopTest, CornersOutsideTheRoundedCardShowWhatLiesBehind) {
  start();
  BarController bar(*model_, BarDesk::qt([](BarController& c) { return new BarView(c); }));
  WhiteWall wall;
  wall.setWindowFlag(Qt::FramelessWindowHint);
  wall.setGeometry(QGuiApplication::primaryScreen()->geometry());
  wall.show();
  ASSERT_TRUE(test::waitUntil([&] { return wall.isVisible(); }));
  test::waitUntil([] { return false; }, 300);

  bar.show();
  auto* panel = dynamic_cast<CommandBarPanel*>(bar.panel());
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return panel->isVisible(); }));
  test::waitUntil([] { return false; }, 600);
  auto* view = static_cast<BarView*>(panel->content());
  GlassSurface* card = view->card();
  ASSERT_EQ(card->variant(), GlassVariant::material);

  // The card's top-left corner in screen pixels, and a point just inside its bounding box but
  // outside the curve of its corner.
  const QPoint cardOnScreen = card->mapToGlobal(QPoint(0, 0));
  const QImage shot = QGuiApplication::primaryScreen()
                          ->grabWindow(0, cardOnScreen.x() - 4, cardOnScreen.y() - 4, 40, 40)
                          .toImage();
  ASSERT_FALSE(shot.isNull());
  const QColor corner = shot.pixelColor(4 + 1, 4 + 1);
  EXPECT_GT(corner.lightness(), 200) << "corner outside the curve: " << corner.name().toStdString();
  const QColor inside = shot.pixelColor(4 + 20, 4 + 20);
  EXPECT_GT(inside.lightness(), 150) << "the light card itself: " << inside.name().toStdString();
  bar.hide();
}

}  // namespace
}  // namespace qvn::app
