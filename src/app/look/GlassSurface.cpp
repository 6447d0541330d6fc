#include "app/look/GlassSurface.h"

#include "app/look/Colors.h"
#include "app/look/Rendering.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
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
  // Nothing blurs what lies behind the window on this desktop: the fill alone has to keep
  // windows and text underneath from competing with the surface's own text.
  layers.surfaceFill = Colors::withOpacity(window, 0.97);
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

namespace {

QPainterPath roundedPath(const QRectF& rect, double radius) {
  QPainterPath path;
  const double r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
  path.addRoundedRect(rect, r, r);
  return path;
}

}  // namespace

// The border is drawn in front of the content, so it lives in a child above it.
class GlassSurface::Stroke : public QWidget {
 public:
  explicit Stroke(GlassSurface* surface) : QWidget(surface), surface_(surface) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const GlassLayers layers = surface_->layers();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double half = layers.strokeWidth / 2;
    const QRectF inner = QRectF(rect()).adjusted(half, half, -half, -half);
    painter.setPen(QPen(layers.stroke, layers.strokeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedPath(inner, std::max(0.0, surface_->cornerRadius() - half)));
  }

 private:
  GlassSurface* surface_;
};

namespace {

// Three box blurs in a row come close to a Gaussian of the same reach; only the alpha channel
// carries anything in a shadow.
void blurAlpha(QImage& image, int radius) {
  if (radius < 1) return;
  const int w = image.width();
  const int h = image.height();
  std::vector<int> line(static_cast<std::size_t>(std::max(w, h)));
  const auto pass = [&](bool horizontal) {
    const int count = horizontal ? h : w;
    const int length = horizontal ? w : h;
    for (int i = 0; i < count; ++i) {
      const auto at = [&](int j) -> QRgb& {
        return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(i))[j]
                          : reinterpret_cast<QRgb*>(image.scanLine(j))[i];
      };
      for (int j = 0; j < length; ++j) line[static_cast<std::size_t>(j)] = qAlpha(at(j));
      int sum = 0;
      for (int j = -radius; j <= radius; ++j) {
        sum += line[static_cast<std::size_t>(std::clamp(j, 0, length - 1))];
      }
      for (int j = 0; j < length; ++j) {
        const int a = sum / (2 * radius + 1);
        at(j) = qRgba(0, 0, 0, a);
        sum += line[static_cast<std::size_t>(std::min(j + radius + 1, length - 1))] -
               line[static_cast<std::size_t>(std::max(j - radius, 0))];
      }
    }
  };
  for (int round = 0; round < 3; ++round) {
    pass(true);
    pass(false);
  }
}

}  // namespace

// The shadow lies under the surface, in its parent, as a picture made once: drawing it as an
// effect over the surface would render and blur the whole surface with its children again for
// every repaint of any of them (a caret's blink included).
class GlassSurface::Shadow : public QWidget {
 public:
  explicit Shadow(GlassSurface* surface) : surface_(surface) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }

  // Room the blur takes around the surface on every side.
  static int reach(const GlassLayers& look) {
    return static_cast<int>(std::ceil(look.shadowBlur)) +
           static_cast<int>(std::ceil(
               std::max(std::abs(look.shadowOffset.x()), std::abs(look.shadowOffset.y()))));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (surface_ == nullptr) return;
    const GlassLayers look = surface_->layers();
    const qreal ratio = devicePixelRatioF();
    const Key key{surface_->size(),  look.shadowColor.rgba(),  look.shadowBlur,
                  look.shadowOffset, surface_->cornerRadius(), ratio};
    if (image_.isNull() || !(key == key_)) {
      key_ = key;
      build(look, ratio);
      ++surface_->shadowBuilds_;
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), image_);
  }

 private:
  struct Key {
    QSize size;
    QRgb color = 0;
    double blur = 0;
    QPointF offset;
    double radius = 0;
    qreal ratio = 1;
    bool operator==(const Key&) const = default;
  };

  void build(const GlassLayers& look, qreal ratio) {
    const int margin = reach(look);
    const QSize full = surface_->size() + QSize(2 * margin, 2 * margin);
    image_ = QImage(full * ratio, QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(ratio);
    image_.fill(Qt::transparent);
    {
      QPainter painter(&image_);
      painter.setRenderHint(QPainter::Antialiasing);
      const QRectF card(QPointF(margin, margin), QSizeF(surface_->size()));
      painter.fillPath(roundedPath(card.translated(look.shadowOffset), surface_->cornerRadius()),
                       QColor(0, 0, 0, 255));
    }
    blurAlpha(image_, static_cast<int>(std::round(look.shadowBlur * ratio / 3)));
    // Tinted to the shadow's colour and strength, and cut away under the surface itself, whose
    // translucent fill would otherwise darken over it.
    QPainter painter(&image_);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(full)), look.shadowColor);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedPath(QRectF(QPointF(margin, margin), QSizeF(surface_->size())),
                                 surface_->cornerRadius()),
                     Qt::black);
  }

  QPointer<GlassSurface> surface_;
  QImage image_;
  Key key_;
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
  delete shadow_;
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
  const GlassLayers look = layers();
  if (!look.shadow || parent == nullptr || isWindow()) {
    delete shadow_;
    shadow_ = nullptr;
    return;
  }
  if (shadow_ == nullptr || shadow_->parentWidget() != parent) {
    delete shadow_;
    shadow_ = new Shadow(this);
    shadow_->setParent(parent);
  }
  const int margin = Shadow::reach(look);
  shadow_->setGeometry(geometry().adjusted(-margin, -margin, margin, margin));
  shadow_->setVisible(isVisibleTo(parent));
  shadow_->stackUnder(this);
}

bool GlassSurface::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
      placeShadow();
      break;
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
}

GlassLayers GlassSurface::layers() const {
  return glassLayers(variant_, tint_, palette());
}

void GlassSurface::paintEvent(QPaintEvent*) {
  const GlassLayers look = layers();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPainterPath path = roundedPath(QRectF(rect()), cornerRadius_);
  painter.fillPath(path, look.tintFill);
  painter.fillPath(path, look.surfaceFill);
}

void GlassSurface::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  stroke_->setGeometry(rect());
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
