#include "app/look/GlassSurface.h"

#include "app/look/Colors.h"
#include "app/look/Rendering.h"

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace qvn::app {

const char* toString(GlassVariant variant) {
  return variant == GlassVariant::flat ? "flat" : "material";
}

GlassVariant glassVariant(bool flat) {
  return flat ? GlassVariant::flat : GlassVariant::material;
}

GlassLayers glassLayers(GlassVariant variant, const std::optional<QColor>& tint,
                        const QPalette& palette) {
  GlassLayers layers;
  layers.tintFill = tint ? Colors::withOpacity(*tint, 0.18) : QColor(Qt::transparent);
  const QColor window = palette.color(QPalette::Active, QPalette::Window);
  if (variant == GlassVariant::flat) {
    // Opaque: the tint wash lies behind it and does not show.
    layers.surfaceFill = window;
    layers.stroke = palette.color(QPalette::Active, QPalette::Mid);
    layers.strokeWidth = 1;
    return layers;
  }
  // No compositor here blurs what lies behind a window, and through any translucency at all the
  // text of the window underneath reads through the surface's own: the fill is opaque, and the
  // glass keeps its soft corners, border and shadow.
  layers.surfaceFill = window;
  layers.stroke = Colors::withOpacity(QColor(Qt::white), 0.28);
  layers.strokeWidth = 0.5;
  layers.shadow = true;
  layers.shadowColor = Colors::withOpacity(QColor(Qt::black), 0.12);
  layers.shadowBlur = 14;
  layers.shadowOffset = QPointF(0, 6);
  return layers;
}

QColor glassBackdrop(GlassVariant variant, const QPalette& palette) {
  const GlassLayers layers = glassLayers(variant, std::nullopt, palette);
  const QColor behind = Colors::isDark(palette) ? QColor(Qt::white) : QColor(Qt::black);
  return Colors::composite(layers.surfaceFill, behind);
}

QColor glassLinkText(const QPalette& palette) {
  // The translucent look is the harder one to read on; a colour chosen for it reads on the flat
  // one too.
  return Colors::readable(Colors::clay(palette), glassBackdrop(GlassVariant::material, palette));
}

namespace {

QPainterPath roundedPath(const QRectF& rect, double radius) {
  QPainterPath path;
  const double r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
  path.addRoundedRect(rect, r, r);
  return path;
}

}  // namespace

// The border is drawn in front of the content, so it lives in a child above it. Any repaint of
// what lies under it repaints the border there too (a caret, an age that moves every second):
// the border is a picture, stroked again only when the surface's size, corner or colours change,
// and a repaint copies the part of it that was exposed.
class GlassSurface::Stroke : public QWidget {
 public:
  explicit Stroke(GlassSurface* surface) : QWidget(surface), surface_(surface) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

  int builds() const { return builds_; }

  // Qt's raster engine hands a copy of a hundred rows or more to its worker threads and waits for
  // them. What is exposed of the border is a strip a few pixels wide (the left edge under a column
  // whose ages move every second): it is copied in bands shorter than that, on this thread, so a
  // repaint under the border wakes no other thread.
  static constexpr int kBandRows = 64;
  static std::vector<QRect> bands(const QRect& part) {
    std::vector<QRect> bands;
    for (int top = part.top(); top <= part.bottom(); top += kBandRows) {
      bands.emplace_back(part.left(), top, part.width(), std::min(kBandRows, part.bottom() - top + 1));
    }
    return bands;
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    const GlassLayers layers = surface_->layers();
    const double ratio = devicePixelRatioF();
    const Key key{size(), ratio, layers.stroke.rgba(), layers.strokeWidth,
                  surface_->cornerRadius()};
    if (picture_.isNull() || !(key == key_)) {
      key_ = key;
      picture_ = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
      picture_.setDevicePixelRatio(ratio);
      picture_.fill(Qt::transparent);
      QPainter painter(&picture_);
      painter.setRenderHint(QPainter::Antialiasing);
      const double half = layers.strokeWidth / 2;
      const QRectF inner = QRectF(rect()).adjusted(half, half, -half, -half);
      painter.setPen(QPen(layers.stroke, layers.strokeWidth));
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(roundedPath(inner, std::max(0.0, surface_->cornerRadius() - half)));
      ++builds_;
    }
    QPainter painter(this);
    for (const QRect& part : event->region()) {
      for (const QRect& band : bands(part)) {
        painter.drawImage(band, picture_,
                          QRectF(QPointF(band.topLeft()) * ratio, QSizeF(band.size()) * ratio));
      }
    }
  }

 private:
  struct Key {
    QSize size;
    double ratio = 0;
    QRgb color = 0;
    double width = 0;
    double radius = 0;
    bool operator==(const Key&) const = default;
  };

  GlassSurface* surface_;
  Key key_;
  QImage picture_;
  int builds_ = 0;
};

GlassSurface::GlassSurface(QWidget* content, double cornerRadius, std::optional<QColor> tint,
                           bool interactive, QWidget* parent)
    : QWidget(parent),
      cornerRadius_(cornerRadius),
      tint_(std::move(tint)),
      interactive_(interactive),
      variant_(glassVariant(Rendering::flat())) {
  setAttribute(Qt::WA_TranslucentBackground, variant_ == GlassVariant::material);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  stroke_ = new Stroke(this);
  setContent(content);
  placeShadow();
}

GlassSurface::~GlassSurface() {
  dropShadow();
}

int GlassSurface::strokeBuilds() const {
  return stroke_->builds();
}

int GlassSurface::shadowBuilds() const {
  return pastShadowBuilds_ + (shadow_ != nullptr ? shadow_->builds() : 0);
}

void GlassSurface::dropShadow() {
  if (shadow_ == nullptr) return;
  pastShadowBuilds_ += shadow_->builds();
  delete shadow_;
  shadow_ = nullptr;
}

void GlassSurface::setVariant(GlassVariant variant) {
  if (variant_ == variant) return;
  variant_ = variant;
  setAttribute(Qt::WA_TranslucentBackground, variant_ == GlassVariant::material);
  placeShadow();
  update();
}

void GlassSurface::placeShadow() {
  // Restacking the shadow sends events of its own.
  if (placing_) return;
  placing_ = true;
  const struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{placing_};
  QWidget* parent = parentWidget();
  if (!layers().shadow || parent == nullptr || isWindow()) {
    dropShadow();
    return;
  }
  if (shadow_ == nullptr) {
    shadow_ = new DropShadow(
        this, [this](const QRectF& rect) { return roundedPath(rect, cornerRadius_); },
        cornerRadius_,
        [this] {
          const GlassLayers look = layers();
          return DropShadow::Look{look.shadowColor, look.shadowBlur, look.shadowOffset};
        });
  }
  shadow_->follow();
}

bool GlassSurface::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (DropShadow::movesCaster(event->type())) placeShadow();
  switch (event->type()) {
    case QEvent::PaletteChange:
      if (shadow_ != nullptr) shadow_->update();
      break;
    default:
      break;
  }
  return handled;
}

void GlassSurface::setContent(QWidget* content) {
  if (content_ == content) return;
  if (content_ != nullptr) {
    layout()->removeWidget(content_);
    content_->deleteLater();
  }
  content_ = content;
  if (content_ != nullptr) layout()->addWidget(content_);
  stroke_->raise();
  clipContent();
}

void GlassSurface::clipContent() {
  // Content that paints its own background would show a square corner behind the curve; it is
  // cut to the rounded shape, whose smooth edge the surface and its border draw.
  if (content_ == nullptr || size().isEmpty()) return;
  const QPolygon shape = roundedPath(QRectF(rect()), cornerRadius_).toFillPolygon().toPolygon();
  content_->setMask(QRegion(shape).translated(-content_->pos()));
}

GlassLayers GlassSurface::layers() const {
  return glassLayers(variant_, tint_, palette());
}

void GlassSurface::paintEvent(QPaintEvent* event) {
  const GlassLayers look = layers();
  QPainter painter(this);
  // A line repainted inside the surface (a keystroke, a streamed chunk) is a plain rectangle of
  // its fill; the rounded outline is drawn only where a corner is repainted.
  if ((event->region() - DropShadow::solidCore(rect(), cornerRadius_)).isEmpty()) {
    for (const QRect& part : event->region()) {
      if (look.tintFill.alpha() > 0) painter.fillRect(part, look.tintFill);
      painter.fillRect(part, look.surfaceFill);
    }
    return;
  }
  painter.setRenderHint(QPainter::Antialiasing);
  const QPainterPath path = roundedPath(QRectF(rect()), cornerRadius_);
  if (look.tintFill.alpha() > 0) painter.fillPath(path, look.tintFill);
  painter.fillPath(path, look.surfaceFill);
}

void GlassSurface::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  clipContent();
  stroke_->setGeometry(rect());
  // The border lies along the edges: a repaint inside them paints nothing of it.
  constexpr int borderRoom = 2;
  stroke_->setMask(QRegion(rect()) - DropShadow::solidCore(rect(), cornerRadius_, borderRoom));
  stroke_->raise();
}

GlassGroup::GlassGroup(double spacing, QWidget* content, QWidget* parent)
    : QWidget(parent), spacing_(spacing), content_(content) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (content_ != nullptr) layout->addWidget(content_);
}

}  // namespace qvn::app
