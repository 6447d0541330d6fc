#include "app/look/GlassSurface.h"

#include "app/look/GlassButton.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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
  EXPECT_LT(material.surfaceFill.alphaF(), 1.0) << "glass is translucent";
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

TEST(Glass, SurfaceChoosesVariantFromRenderingAndHostsContent) {
  EXPECT_EQ(glassVariant(true), GlassVariant::flat);
  EXPECT_EQ(glassVariant(false), GlassVariant::material);

  auto* label = new QLabel(QStringLiteral("inside"));
  GlassSurface surface(label, 16, QColor(Qt::blue), true);
  surface.resize(200, 80);
  surface.show();
  EXPECT_EQ(surface.variant(), GlassVariant::flat) << "the offscreen platform draws flat";
  EXPECT_EQ(surface.graphicsEffect(), nullptr) << "flat surfaces cast no shadow";
  EXPECT_EQ(surface.content(), label);
  EXPECT_EQ(label->geometry(), surface.rect());
  EXPECT_TRUE(surface.interactive());
  EXPECT_EQ(surface.layers(), glassLayers(GlassVariant::flat, QColor(Qt::blue), surface.palette()));
  EXPECT_FALSE(surface.grab().isNull());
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

TEST(Glass, ButtonStyleIsBorderedAndProminentOnlyWhenAsked) {
  EXPECT_EQ(glassButtonStyle(false), ButtonStyle::bordered);
  EXPECT_EQ(glassButtonStyle(true), ButtonStyle::borderedProminent);
  QPushButton plain(QStringLiteral("Copy"));
  plain.setFlat(true);
  glassButton(&plain, false);
  EXPECT_EQ(plain.property("qvnButtonStyle").toString(), QStringLiteral("bordered"));
  EXPECT_FALSE(plain.isFlat());
  QPushButton prominent(QStringLiteral("Send"));
  glassButton(&prominent, true);
  EXPECT_EQ(prominent.property("qvnButtonStyle").toString(), QStringLiteral("borderedProminent"));
  EXPECT_FALSE(prominent.isDefault()) << "styling never changes what Return does";
  glassButton(nullptr, true);
}

}  // namespace
}  // namespace qvn::app
