#include "app/look/GlassSurface.h"

#include "app/look/Colors.h"
#include "app/look/GlassButton.h"

#include "PaintCounter.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainterPath>
#include <QPaintEngine>
#include <QPaintDevice>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

namespace qvn::app {
namespace {

TEST(Glass, LayersPerVariantAndTint) {
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(240, 240, 240));
  palette.setColor(QPalette::Mid, QColor(160, 160, 160));
  const QColor red(200, 0, 0);

  const GlassLayers material = glassLayers(GlassVariant::material, std::nullopt, palette);
  EXPECT_EQ(material.tintFill.alpha(), 0) << "no tint gives a clear wash";
  EXPECT_EQ(material.surfaceFill, QColor(240, 240, 240))
      << "without a blur behind it, glass is as opaque as the window";
  EXPECT_EQ(material.stroke.rgb(), QColor(Qt::white).rgb());
  EXPECT_NEAR(material.stroke.alphaF(), 0.28, 0.01);
  EXPECT_DOUBLE_EQ(material.strokeWidth, 0.5);
  EXPECT_TRUE(material.shadow);
  EXPECT_NEAR(material.shadowColor.alphaF(), 0.12, 0.01);
  EXPECT_DOUBLE_EQ(material.shadowBlur, 14);
  EXPECT_EQ(material.shadowOffset, QPointF(0, 6));

  const GlassLayers tinted = glassLayers(GlassVariant::material, red, palette);
  EXPECT_EQ(tinted.tintFill.rgb(), red.rgb());
  EXPECT_NEAR(tinted.tintFill.alphaF(), 0.18, 0.01);

  const GlassLayers flat = glassLayers(GlassVariant::flat, red, palette);
  EXPECT_EQ(flat.surfaceFill, QColor(240, 240, 240)) << "opaque window colour";
  EXPECT_EQ(flat.surfaceFill.alpha(), 255);
  EXPECT_EQ(flat.stroke, QColor(160, 160, 160));
  EXPECT_DOUBLE_EQ(flat.strokeWidth, 1);
  EXPECT_FALSE(flat.shadow);
}

TEST(Glass, FlatSurfaceDrawsAnOpaqueFillInsideItsStrokeAndHostsContent) {
  auto* label = new QLabel(QStringLiteral("inside"));
  GlassSurface surface(label, 16, QColor(Qt::blue), true);
  QPalette palette = surface.palette();
  palette.setColor(QPalette::Window, QColor(240, 240, 240));
  palette.setColor(QPalette::Mid, QColor(160, 160, 160));
  surface.setPalette(palette);
  surface.resize(200, 80);
  surface.show();
  EXPECT_EQ(surface.variant(), GlassVariant::flat) << "the offscreen platform draws flat";
  EXPECT_EQ(surface.graphicsEffect(), nullptr) << "flat surfaces cast no shadow";
  EXPECT_EQ(surface.content(), label);
  EXPECT_EQ(label->geometry(), surface.rect());
  EXPECT_TRUE(surface.interactive());

  // What is drawn: the window colour, opaque, under the content (the blue tint does not show
  // through), and the hairline in the palette's mid colour along the straight edges.
  const QImage image = surface.grab().toImage();
  // Antialiasing may move an edge pixel by a step or two.
  const auto near = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
  };
  const QColor fill = image.pixelColor(170, 40);
  EXPECT_EQ(fill, QColor(240, 240, 240));
  EXPECT_EQ(fill.alpha(), 255);
  EXPECT_TRUE(near(image.pixelColor(100, 0), QColor(160, 160, 160))) << "top edge";
  EXPECT_TRUE(near(image.pixelColor(0, 40), QColor(160, 160, 160))) << "left edge";
  EXPECT_FALSE(near(image.pixelColor(0, 0), QColor(160, 160, 160))) << "the corner is rounded off";
}

// Content that paints its own background (a table's header, a list) stays inside the rounded
// shape: no square corner of it shows behind the curve, on a window of the light theme.
TEST(Glass, ContentWithABackgroundKeepsInsideTheRoundedCorners) {
  QWidget window;
  QPalette light = window.palette();
  light.setColor(QPalette::Window, QColor(246, 246, 246));
  light.setColor(QPalette::Base, Qt::white);
  window.setPalette(light);
  window.resize(240, 120);
  auto* content = new QWidget;
  content->setAutoFillBackground(true);
  QPalette grey = content->palette();
  grey.setColor(QPalette::Window, QColor(128, 128, 128));
  content->setPalette(grey);
  auto* surface = new GlassSurface(content, 16, std::nullopt, false, &window);
  surface->setGeometry(20, 20, 200, 80);
  window.show();
  QCoreApplication::processEvents();
  const QImage image = window.grab().toImage();
  for (const QPoint corner : {QPoint(20, 20), QPoint(219, 20), QPoint(20, 99), QPoint(219, 99)}) {
    EXPECT_EQ(image.pixelColor(corner), QColor(246, 246, 246))
        << "corner at " << corner.x() << "," << corner.y();
  }
  EXPECT_EQ(image.pixelColor(120, 60), QColor(128, 128, 128)) << "the content inside";
}

// What lies under the border repaints often (a caret, an age that moves every second) and the
// border over it with it: it is stroked once and copied from then on, stroked again only when
// the surface's size or colours change, and still drawn where it was.
TEST(Glass, TheBorderIsStrokedOnceAndCopiedForRepaintsOfWhatLiesUnderIt) {
  QWidget window;
  window.resize(240, 120);
  auto* content = new QLabel(QStringLiteral("0 sec"));
  auto* surface = new GlassSurface(content, 16, std::nullopt, false, &window);
  surface->setVariant(GlassVariant::flat);
  surface->setGeometry(20, 20, 200, 80);
  window.show();
  QCoreApplication::processEvents();
  surface->repaint();
  const int made = surface->strokeBuilds();
  EXPECT_EQ(made, 1);
  const QImage before = window.grab().toImage();

  for (int second = 1; second <= 5; ++second) {
    content->setText(QString::number(second) + QStringLiteral(" sec"));
    content->repaint();
    surface->repaint(QRect(0, 0, 60, 30));
  }
  EXPECT_EQ(surface->strokeBuilds(), made) << "repaints copy the border";
  const QImage after = window.grab().toImage();
  // The border's top edge away from the corners, and its left edge: the same before and after.
  for (const QPoint at : {QPoint(120, 20), QPoint(20, 60)}) {
    EXPECT_EQ(after.pixelColor(at), before.pixelColor(at)) << at.x() << "," << at.y();
    EXPECT_NE(after.pixelColor(at), surface->layers().surfaceFill) << "a border is drawn there";
  }

  surface->resize(180, 80);
  surface->repaint();
  EXPECT_EQ(surface->strokeBuilds(), made + 1) << "a new size strokes it again";
  QPalette other = surface->palette();
  other.setColor(QPalette::Mid, QColor(10, 120, 10));
  surface->setPalette(other);
  surface->repaint();
  EXPECT_EQ(surface->strokeBuilds(), made + 2) << "a new colour strokes it again";
}

// Records how many rows each image copy covers; draws nothing.
class CopyRecorder : public QPaintDevice {
 public:
  explicit CopyRecorder(QSize size) : size_(size) {}
  std::vector<int> rows;

  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmDepth:
        return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
      default:
        return QPaintDevice::metric(metric);
    }
  }

 private:
  class Engine : public QPaintEngine {
   public:
    explicit Engine(CopyRecorder& owner) : owner_(owner) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override {
      owner_.rows.push_back(qRound(r.height()));
    }
    void drawImage(const QRectF& r, const QImage&, const QRectF&,
                   Qt::ImageConversionFlags) override {
      owner_.rows.push_back(qRound(r.height()));
    }
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    Type type() const override { return User; }

   private:
    CopyRecorder& owner_;
  };
  QSize size_;
  mutable Engine engine_{*this};
};

// A repaint under a surface's border (a column of ages along its left edge, every second) copies
// the border in short bands: Qt's raster engine hands a copy of a hundred rows or more to its
// worker threads and waits for them, which woke four threads every second.
TEST(Glass, ARepaintUnderTheBorderCopiesItInShortBands) {
  QWidget window;
  window.resize(260, 360);
  auto* surface = new GlassSurface(new QLabel(QStringLiteral("0 sec")), 16, std::nullopt, false,
                                   &window);
  surface->setVariant(GlassVariant::flat);
  surface->setGeometry(20, 20, 200, 300);
  window.show();
  QCoreApplication::processEvents();

  CopyRecorder recorder(surface->size());
  surface->render(&recorder, QPoint(), QRegion(0, 0, 6, 300));
  ASSERT_FALSE(recorder.rows.empty()) << "the border's left edge is copied";
  int covered = 0;
  for (const int rows : recorder.rows) {
    EXPECT_LT(rows, 96);
    covered += rows;
  }
  EXPECT_GE(covered, 250) << "the whole edge";
}

// A surface hidden or shown while its window is not on screen gets no show or hide event of its
// own, only the ones that tell its parent; its shadow follows it all the same, so no shadow stands
// where a hidden surface would sit (the overview's hidden welcome card left one above the first
// figure) and a surface shown again keeps its shadow.
TEST(Glass, TheShadowFollowsASurfaceHiddenOrShownWhileItsWindowIsAway) {
  struct Case {
    const char* name;
    bool shownOnce;       // the window was on screen before the change
    bool surfaceVisible;  // what the surface is left as
  };
  const Case cases[] = {
      {"hidden before the window first shows", false, false},
      {"hidden and shown again before the window shows", false, true},
      {"hidden on screen, shown again while the window is away", true, true},
      {"shown on screen, hidden while the window is away", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.resize(400, 300);
    auto* surface =
        new GlassSurface(new QLabel(QStringLiteral("card")), 14, std::nullopt, false, &window);
    surface->setVariant(GlassVariant::material);
    surface->setGeometry(40, 40, 200, 100);
    if (c.shownOnce) {
      window.show();
      surface->setVisible(!c.surfaceVisible);
      window.hide();
    } else {
      surface->hide();
    }
    surface->setVisible(c.surfaceVisible);
    window.show();
    const auto shadows = window.findChildren<DropShadow*>();
    ASSERT_EQ(shadows.size(), 1);
    EXPECT_EQ(surface->isVisible(), c.surfaceVisible);
    EXPECT_EQ(shadows.front()->isVisible(), c.surfaceVisible);
  }
}

TEST(Glass, ALineRepaintedInsideASurfacePaintsNothingOfItsBorder) {
  QWidget window;
  window.resize(700, 500);
  auto* surface = new GlassSurface(new QWidget, 16, std::nullopt, false, &window);
  surface->setGeometry(20, 20, 620, 400);
  QWidget* border = nullptr;
  for (QWidget* child : surface->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child != surface->content()) border = child;
  }
  ASSERT_NE(border, nullptr);
  test::PaintCounter paints(border);
  ASSERT_TRUE(test::showAndWaitForPaint(window, paints));

  surface->content()->repaint(QRect(14, 100, 560, 22));
  surface->repaint(QRect(2, 16, 616, 368));
  EXPECT_EQ(paints.count, 0) << "a line inside, or all of the inside";

  surface->repaint(QRect(300, 0, 20, 4));
  EXPECT_EQ(paints.count, 1) << "the top edge is part of the border";
}

TEST(Glass, GroupLaysOutAsIfAbsent) {
  QWidget plain;
  auto* plainLayout = new QVBoxLayout(&plain);
  plainLayout->setContentsMargins(0, 0, 0, 0);
  auto* bare = new QLabel(QStringLiteral("a"));
  plainLayout->addWidget(bare);

  auto* grouped = new QLabel(QStringLiteral("a"));
  GlassGroup group(24, grouped);
  for (QWidget* w : {&plain, static_cast<QWidget*>(&group)}) {
    w->resize(300, 100);
    w->show();
  }
  EXPECT_EQ(grouped->geometry(), group.rect());
  EXPECT_EQ(grouped->geometry(), bare->geometry());
  EXPECT_EQ(group.sizeHint(), plain.sizeHint());
  EXPECT_DOUBLE_EQ(group.spacing(), 24);
}

TEST(Glass, OnlyAProminentButtonTakesTheAccentFill) {
  QWidget parent;
  QPushButton plain(QStringLiteral("Copy"), &parent);
  plain.setFlat(true);
  glassButton(&plain, false);
  QPushButton prominent(QStringLiteral("Send"), &parent);
  glassButton(&prominent, true);

  const QColor accent = Colors::clay(parent.palette());
  EXPECT_EQ(prominent.palette().color(QPalette::Button), accent);
  EXPECT_GE(Colors::contrast(prominent.palette().color(QPalette::ButtonText), accent), 4.5)
      << "its label stays readable on the accent";
  EXPECT_NE(plain.palette().color(QPalette::Button), accent);
  EXPECT_EQ(plain.palette().color(QPalette::Button), parent.palette().color(QPalette::Button));
  EXPECT_FALSE(plain.isFlat()) << "a bordered button draws its frame";
  EXPECT_FALSE(prominent.isDefault()) << "styling never changes what Return does";
  glassButton(nullptr, true);
}

TEST(Glass, ADisabledButtonLooksDisabled) {
  QWidget parent;
  for (const bool prominent : {false, true}) {
    SCOPED_TRACE(prominent ? "prominent" : "plain");
    QPushButton button(QStringLiteral("Check for updates"), &parent);
    glassButton(&button, prominent);
    const QPalette& own = button.palette();
    EXPECT_NE(own.color(QPalette::Disabled, QPalette::ButtonText),
              own.color(QPalette::Active, QPalette::ButtonText));
    EXPECT_EQ(own.color(QPalette::Disabled, QPalette::ButtonText),
              parent.palette().color(QPalette::Disabled, QPalette::ButtonText));
    EXPECT_EQ(own.color(QPalette::Disabled, QPalette::Button),
              parent.palette().color(QPalette::Disabled, QPalette::Button));
  }
}

}  // namespace
}  // namespace qvn::app
