#include "app/look/DropShadow.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qvn::app {
namespace {

// Three box blurs in a row come close to a Gaussian of the same reach; only the alpha channel
// carries anything in a shadow. The alpha is blurred in a plain buffer of its own and written
// back once.
void blurAlpha(QImage& image, int radius) {
  if (radius < 1) return;
  const int w = image.width();
  const int h = image.height();
  if (w == 0 || h == 0) return;
  std::vector<int> alpha(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) alpha[static_cast<std::size_t>(y) * w + x] = qAlpha(row[x]);
  }
  std::vector<int> line(static_cast<std::size_t>(std::max(w, h)));
  // One pass along rows (step 1) or columns (step w) of the buffer.
  const auto pass = [&](int count, int length, std::size_t across, std::size_t along) {
    const int last = length - 1;
    const int span = 2 * radius + 1;
    for (int i = 0; i < count; ++i) {
      int* start = alpha.data() + static_cast<std::size_t>(i) * across;
      for (int j = 0; j < length; ++j) line[static_cast<std::size_t>(j)] = start[j * along];
      int sum = 0;
      for (int j = -radius; j <= radius; ++j)
        sum += line[static_cast<std::size_t>(std::clamp(j, 0, last))];
      for (int j = 0; j < length; ++j) {
        start[j * along] = sum / span;
        sum += line[static_cast<std::size_t>(std::min(j + radius + 1, last))] -
               line[static_cast<std::size_t>(std::max(j - radius, 0))];
      }
    }
  };
  for (int round = 0; round < 3; ++round) {
    pass(h, w, static_cast<std::size_t>(w), 1);
    pass(w, h, 1, static_cast<std::size_t>(w));
  }
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) row[x] = qRgba(0, 0, 0, alpha[static_cast<std::size_t>(y) * w + x]);
  }
}

// Splits one side of the picture into a head, a stretched middle and a tail: the head's last
// point, the middle's width in the picture and on screen.
struct Slices {
  double head = 0;
  double from = 0;  // the middle's width in the picture
  double to = 0;    // and where it is drawn
};

}  // namespace

QMargins DropShadow::reach(const Look& look) {
  const auto side = [&](double shift) {
    return static_cast<int>(std::ceil(look.blur + std::max(0.0, shift)));
  };
  return {side(-look.offset.x()), side(-look.offset.y()), side(look.offset.x()),
          side(look.offset.y())};
}

QRegion DropShadow::solidCore(const QRect& rect, double corner, int edge) {
  const int c = static_cast<int>(std::ceil(std::max(corner, 0.0)));
  QRegion core(rect.adjusted(edge, c, -edge, -c));
  core += QRegion(rect.adjusted(c, edge, -c, -edge));
  return core;
}

QImage DropShadow::picture(const QPainterPath& outline, const Look& look, qreal ratio,
                           QPoint* origin) {
  const QRect area = outline.boundingRect().toAlignedRect().marginsAdded(reach(look));
  const QPoint at = -area.topLeft();
  if (origin != nullptr) *origin = at;
  QImage image(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(at);
    painter.fillPath(outline.translated(look.offset), QColor(0, 0, 0, 255));
  }
  blurAlpha(image, static_cast<int>(std::round(look.blur * ratio / 3)));
  // Tinted to the shadow's colour and strength, and cut away under the caster itself, whose
  // translucent fill would otherwise darken over it.
  QPainter painter(&image);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(QRectF(QPointF(0, 0), QSizeF(area.size())), look.color);
  painter.setCompositionMode(QPainter::CompositionMode_Clear);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(at);
  painter.fillPath(outline, Qt::black);
  return image;
}

DropShadow::DropShadow(QWidget* caster, Shape shape, double corner, std::function<Look()> look)
    : caster_(caster),
      shape_(std::move(shape)),
      corner_(std::max(corner, 0.0)),
      look_(std::move(look)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
}

int DropShadow::stretchFrom(const Look& look) const {
  // Far enough from each corner that neither the corner's curve, moved by the offset, nor the
  // blur's reach around it touches the middle.
  return static_cast<int>(
             std::ceil(corner_ + look.blur +
                       std::max(std::abs(look.offset.x()), std::abs(look.offset.y())))) +
         2;
}

QSize DropShadow::coreSize(const Look& look) const {
  const int most = 2 * stretchFrom(look) + 1;
  const QSize size = caster_ != nullptr ? caster_->size() : QSize();
  return {std::min(size.width(), most), std::min(size.height(), most)};
}

void DropShadow::follow() {
  if (caster_ == nullptr) return;
  QWidget* parent = caster_->parentWidget();
  if (parentWidget() != parent) setParent(parent);
  if (parent == nullptr) return;
  setGeometry(caster_->geometry().marginsAdded(reach(look_())));
  // Under the caster the picture is clear: where the caster is surely solid (its rectangle less
  // its corners) the shadow is not drawn at all, so a line repainted on the caster repaints
  // nothing of the shadow.
  const QRegion shown =
      QRegion(rect()) - solidCore(QRect(caster_->pos() - pos(), caster_->size()), corner_);
  if (mask() != shown) setMask(shown);
  setVisible(caster_->isVisibleTo(parent));
  stackUnder(caster_);
}

void DropShadow::paintEvent(QPaintEvent*) {
  if (caster_ == nullptr) return;
  const Look look = look_();
  const QSize core = coreSize(look);
  const Key key{shape_(QRectF(QPointF(0, 0), QSizeF(core))), look, devicePixelRatioF()};
  if (image_.isNull() || !(key == key_)) {
    key_ = key;
    image_ = picture(key.outline, look, key.ratio, &origin_);
    ++builds_;
  }
  // The picture in nine pieces: the corners as they are, the middle of each side stretched.
  const int from = stretchFrom(look);
  const QSize size = caster_->size();
  const auto slices = [&](int whole, int made, int at) {
    Slices s;
    if (whole <= made) {
      s.head = at + made;
      return s;
    }
    s.head = at + from;
    s.from = 1;
    s.to = whole - 2 * from;
    return s;
  };
  const Slices across = slices(size.width(), core.width(), origin_.x());
  const Slices down = slices(size.height(), core.height(), origin_.y());
  const QSizeF picture = QSizeF(image_.size()) / image_.devicePixelRatio();
  const double sourceX[] = {0, across.head, across.head + across.from, picture.width()};
  const double targetX[] = {0, across.head, across.head + across.to,
                            picture.width() - across.from + across.to};
  const double sourceY[] = {0, down.head, down.head + down.from, picture.height()};
  const double targetY[] = {0, down.head, down.head + down.to,
                            picture.height() - down.from + down.to};
  QPainter painter(this);
  painter.translate(caster_->pos() - pos() - origin_);
  const qreal ratio = image_.devicePixelRatio();
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const QRectF source(QPointF(sourceX[column], sourceY[row]),
                          QPointF(sourceX[column + 1], sourceY[row + 1]));
      const QRectF target(QPointF(targetX[column], targetY[row]),
                          QPointF(targetX[column + 1], targetY[row + 1]));
      if (source.isEmpty() || target.isEmpty()) continue;
      painter.drawImage(target, image_, QRectF(source.topLeft() * ratio, source.size() * ratio));
    }
  }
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
