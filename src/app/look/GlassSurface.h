#pragma once

#include <QColor>
#include <QPalette>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "app/look/DropShadow.h"

namespace qvn::app {

// Which background a glass surface draws: translucent glass, or the opaque plain look that
// Rendering::flat() asks for.
enum class GlassVariant { material, flat };

const char* toString(GlassVariant variant);
GlassVariant glassVariant(bool flat);

// Every layer of one surface, back to front: tint wash, surface fill, (content), border stroke;
// the shadow falls behind the whole.
struct GlassLayers {
  QColor tintFill;
  QColor surfaceFill;
  QColor stroke;
  double strokeWidth = 0;
  bool shadow = false;
  QColor shadowColor;
  double shadowBlur = 0;
  QPointF shadowOffset;

  bool operator==(const GlassLayers&) const = default;
};

GlassLayers glassLayers(GlassVariant variant, const std::optional<QColor>& tint,
                        const QPalette& palette);

// What text on a glass surface is read against at worst: the surface's fill over the darkest
// (light palettes) or the brightest (dark palettes) thing that can lie behind the window.
QColor glassBackdrop(GlassVariant variant, const QPalette& palette);
// The colour of a link's text on a glass surface: the palette's accent when it reads on the
// translucent surface's backdrop, else the same hue made just dark or light enough to.
QColor glassLinkText(const QPalette& palette);

// Puts the shared glass background behind a content widget, cut to a rounded rectangle.
class GlassSurface : public QWidget {
  Q_OBJECT
 public:
  // The surface takes ownership of `content` (may be null and set later).
  explicit GlassSurface(QWidget* content = nullptr, double cornerRadius = 12,
                        std::optional<QColor> tint = std::nullopt, bool interactive = false,
                        QWidget* parent = nullptr);
  ~GlassSurface() override;

  void setContent(QWidget* content);
  QWidget* content() const { return content_; }

  double cornerRadius() const { return cornerRadius_; }
  const std::optional<QColor>& tint() const { return tint_; }
  // Kept for callers that mark reactive surfaces; the glass drawn here does not react to the
  // pointer.
  bool interactive() const { return interactive_; }
  GlassVariant variant() const { return variant_; }
  // Draws the surface in this variant from now on; the platform's choice is the default.
  void setVariant(GlassVariant variant);
  GlassLayers layers() const;

  // How many times the shadow's image was made. It is made again only when the surface's size,
  // corner or colours change, never for a repaint of what lies on it.
  int shadowBuilds() const;
  // How many times the border was stroked: again only when the surface's size, corner or colours
  // change, never for a repaint of what lies under it.
  int strokeBuilds() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Stroke;

  // Keeps the shadow under the surface, in the surface's parent, around its geometry.
  void placeShadow();
  void clipContent();
  void dropShadow();

  QWidget* content_ = nullptr;
  Stroke* stroke_ = nullptr;
  QPointer<DropShadow> shadow_;
  bool placing_ = false;
  // Pictures made by shadows since dropped.
  int pastShadowBuilds_ = 0;
  double cornerRadius_;
  std::optional<QColor> tint_;
  bool interactive_;
  GlassVariant variant_;
};

// Groups neighbouring surfaces. Glass that blends between surfaces does not exist on this desktop,
// so the group lays its content out exactly as if it were absent.
class GlassGroup : public QWidget {
  Q_OBJECT
 public:
  explicit GlassGroup(double spacing, QWidget* content, QWidget* parent = nullptr);
  double spacing() const { return spacing_; }
  QWidget* content() const { return content_; }

 private:
  double spacing_;
  QWidget* content_;
};

}  // namespace qvn::app
