#include "app/look/DropShadow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qvn::app {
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

QMargins DropShadow::reach(const Look& look) {
  const auto side = [&](double shift) {
    return static_cast<int>(std::ceil(look.blur + std::max(0.0, shift)));
  };
  return {side(-look.offset.x()), side(-look.offset.y()), side(look.offset.x()),
          side(look.offset.y())};
}

DropShadow::DropShadow(QWidget* caster, std::function<QPainterPath()> outline,
                       std::function<Look()> look)
    : caster_(caster), outline_(std::move(outline)), look_(std::move(look)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
}

void DropShadow::follow() {
  if (caster_ == nullptr) return;
  QWidget* parent = caster_->parentWidget();
  if (parentWidget() != parent) setParent(parent);
  if (parent == nullptr) return;
  setGeometry(caster_->geometry().marginsAdded(reach(look_())));
  setVisible(caster_->isVisibleTo(parent));
  stackUnder(caster_);
}

void DropShadow::build(const Key& key) {
  const QRect area = key.outline.boundingRect().toAlignedRect().marginsAdded(reach(key.look));
  origin_ = -area.topLeft();
  image_ = QImage(area.size() * key.ratio, QImage::Format_ARGB32_Premultiplied);
  image_.setDevicePixelRatio(key.ratio);
  image_.fill(Qt::transparent);
  {
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(origin_);
    painter.fillPath(key.outline.translated(key.look.offset), QColor(0, 0, 0, 255));
  }
  blurAlpha(image_, static_cast<int>(std::round(key.look.blur * key.ratio / 3)));
  // Tinted to the shadow's colour and strength, and cut away under the caster itself, whose
  // translucent fill would otherwise darken over it.
  QPainter painter(&image_);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(QRectF(QPointF(0, 0), QSizeF(area.size())), key.look.color);
  painter.setCompositionMode(QPainter::CompositionMode_Clear);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(origin_);
  painter.fillPath(key.outline, Qt::black);
  ++builds_;
}

void DropShadow::paintEvent(QPaintEvent*) {
  if (caster_ == nullptr) return;
  const Key key{outline_(), look_(), devicePixelRatioF()};
  if (image_.isNull() || !(key == key_)) {
    key_ = key;
    build(key);
  }
  QPainter painter(this);
  painter.drawImage(caster_->pos() - pos() - origin_, image_);
}

bool DropShadow::movesCaster(QEvent::Type type) {
  switch (type) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    // A caster shown or hidden before its window was ever on screen gets these alone.
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ZOrderChange:
      return true;
    default:
      return false;
  }
}

}  // namespace qvn::app
