/*
 * Builds icons that paint themselves in a requested colour at the size asked for. icon() picks the
 * source when it is called: an SVG from the program's resources, else the first name in the table
 * that the icon theme has, else a mark painted from lines and curves. Each source has its own icon
 * engine, handed to a QIcon. The SVG and theme engines share a base that uses the picture only as
 * a mask and fills it with the colour, while the drawn mark uses the colour directly. An invalid
 * colour stays invalid in the engine and is looked up in the palette at each paint.
 */
#include "app/look/Symbols.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>

#include <memory>

namespace qvn::app::Symbols {
namespace {

// The key is a Symbol, whose constructor runs at compile time, so a misspelt name in a row below
// does not build.
struct ThemeNames {
  Symbol symbol;
  QStringList names;
};

// Built on the first call and kept from then on. The key is the symbol's text, as Symbol has no
// hash of its own. Symbols without a row, such as "command" or "sparkles", are simply absent.
const QHash<QString, QStringList>& table() {
  static const QHash<QString, QStringList> byName = [] {
    // The order within a row counts, since icon() takes the first name the theme has.
    const ThemeNames names[] = {
        {"arrow.clockwise", {"view-refresh-symbolic", "view-refresh"}},
        {"arrow.down.circle.fill", {"software-update-available-symbolic", "go-down"}},
        {"arrow.right", {"go-next-symbolic", "go-next"}},
        {"arrow.triangle.branch", {"vcs-branch-symbolic", "vcs-branch"}},
        {"arrow.up", {"go-up-symbolic", "go-up"}},
        {"arrow.uturn.backward", {"edit-undo-symbolic", "edit-undo"}},
        {"brain", {"applications-science-symbolic", "applications-science"}},
        {"chart.bar", {"utilities-system-monitor-symbolic", "utilities-system-monitor"}},
        {"checkmark", {"object-select-symbolic", "emblem-ok-symbolic"}},
        {"checkmark.circle.fill", {"emblem-ok-symbolic", "emblem-default"}},
        {"chevron.left.forwardslash.chevron.right", {"text-x-script-symbolic", "text-x-script"}},
        {"clock.arrow.circlepath", {"document-open-recent-symbolic", "document-open-recent"}},
        {"cpu", {"computer-chip-symbolic", "cpu", "computer-symbolic"}},
        {"doc.on.clipboard", {"edit-paste-symbolic", "edit-paste"}},
        {"doc.on.doc", {"edit-copy-symbolic", "edit-copy"}},
        {"ellipsis.circle", {"view-more-symbolic", "view-more"}},
        {"exclamationmark.triangle", {"dialog-warning-symbolic", "dialog-warning"}},
        {"exclamationmark.triangle.fill", {"dialog-warning-symbolic", "dialog-warning"}},
        {"eye.slash", {"view-conceal-symbolic", "view-hidden"}},
        {"eye.slash.fill", {"view-conceal-symbolic", "view-hidden"}},
        {"hand.raised", {"action-unavailable-symbolic", "process-stop"}},
        {"hand.thumbsdown", {"thumbs-down-symbolic"}},
        {"hand.thumbsdown.fill", {"thumbs-down-symbolic"}},
        {"hand.thumbsup", {"thumbs-up-symbolic"}},
        {"hand.thumbsup.fill", {"thumbs-up-symbolic"}},
        {"info.circle", {"dialog-information-symbolic", "dialog-information"}},
        {"key.fill", {"dialog-password-symbolic", "dialog-password"}},
        {"key.horizontal", {"dialog-password-symbolic", "dialog-password"}},
        {"leaf", {"emblem-sustainable-symbolic"}},
        {"lock.fill", {"changes-prevent-symbolic", "object-locked"}},
        {"lock.open", {"changes-allow-symbolic", "object-unlocked"}},
        {"person.crop.circle", {"avatar-default-symbolic", "user-info"}},
        {"person.crop.circle.badge.checkmark", {"avatar-default-symbolic", "user-available"}},
        {"pin.fill", {"view-pin-symbolic", "window-pin"}},
        {"plus.bubble", {"mail-message-new-symbolic", "list-add"}},
        {"point.3.connected.trianglepath.dotted",
         {"network-workgroup-symbolic", "network-workgroup"}},
        {"puzzlepiece.extension", {"application-x-addon-symbolic", "application-x-addon"}},
        {"questionmark.bubble", {"help-faq-symbolic", "help-about"}},
        {"rectangle.3.group", {"view-app-grid-symbolic", "view-grid"}},
        {"rectangle.grid.2x2", {"view-grid-symbolic", "view-grid"}},
        {"slider.horizontal.3", {"preferences-system-symbolic", "preferences-system"}},
        {"square.grid.2x2", {"view-grid-symbolic", "view-grid"}},
        {"stop.fill", {"media-playback-stop-symbolic", "media-playback-stop"}},
        {"text.alignleft", {"format-justify-left-symbolic", "format-justify-left"}},
        {"text.badge.checkmark", {"tools-check-spelling-symbolic", "tools-check-spelling"}},
        {"text.badge.xmark", {"edit-clear-all-symbolic", "edit-clear"}},
        {"text.cursor", {"insert-text-symbolic", "insert-text"}},
        {"textformat.abc", {"tools-check-spelling-symbolic", "tools-check-spelling"}},
        {"wand.and.stars", {"starred-symbolic", "tools-wizard"}},
        {"waveform.path.ecg", {"utilities-system-monitor-symbolic", "utilities-system-monitor"}},
        {"xmark", {"window-close-symbolic", "window-close"}},
        {"xmark.circle.fill", {"edit-clear-symbolic", "edit-clear"}},
    };
    QHash<QString, QStringList> table;
    // insert() replaces an existing key, so if a symbol had two rows the later one would win.
    for (const ThemeNames& entry : names) table.insert(entry.symbol.text(), entry.names);
    return table;
  }();
  return byName;
}

// Draws a simple glyph for the symbol's family so that every control keeps a recognisable mark
// on desktops without an icon theme (and on the offscreen platform).
class DrawnEngine : public QIconEngine {
 public:
  DrawnEngine(QString symbol, QColor color) : symbol_(std::move(symbol)), color_(color) {}

  // Glyphs are laid out in fractions of a square inset by a tenth on each side. For a 20 by 20
  // rectangle at the origin, r runs from 2 to 18, the pen is 16 / 9 or about 1.8 wide, and at(0.5,
  // 0.5) is (10, 10).
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    QColor color = color_.isValid() ? color_ : QGuiApplication::palette().color(QPalette::Text);
    // This sets the alpha and does not multiply it, so a colour that was already translucent also
    // ends at 0.4.
    if (mode == QIcon::Disabled) color.setAlphaF(0.4f);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect).adjusted(rect.width() * 0.1, rect.height() * 0.1,
                                           -rect.width() * 0.1, -rect.height() * 0.1);
    // Below 9 units of inner width the stroke stops thinning, so small icons keep a visible line.
    const double w = std::max(1.0, r.width() / 9.0);
    QPen pen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // Only the warning triangle and the fallback dot look at this; "checkmark.circle.fill" gets
    // the same tick as "checkmark".
    const bool filled = symbol_.endsWith(QStringLiteral(".fill"));
    const auto at = [&r](double fx, double fy) {
      return QPointF(r.left() + fx * r.width(), r.top() + fy * r.height());
    };
    if (symbol_.startsWith(QStringLiteral("exclamationmark"))) {
      QPainterPath path;
      path.moveTo(at(0.5, 0.05));
      path.lineTo(at(0.97, 0.92));
      path.lineTo(at(0.03, 0.92));
      path.closeSubpath();
      if (filled) {
        painter->fillPath(path, color);
        // The bar and dot inside a filled triangle take the palette's base colour; in the fill's
        // own colour they would not show.
        pen.setColor(QGuiApplication::palette().color(QPalette::Base));
        painter->setPen(pen);
      } else {
        painter->drawPath(path);
      }
      painter->drawLine(at(0.5, 0.38), at(0.5, 0.62));
      // The round cap turns this single point into a disc as wide as the pen.
      painter->drawPoint(at(0.5, 0.78));
    } else if (symbol_.startsWith(QStringLiteral("checkmark"))) {
      painter->drawPolyline(QPolygonF({at(0.1, 0.55), at(0.4, 0.85), at(0.9, 0.15)}));
    } else if (symbol_.startsWith(QStringLiteral("xmark"))) {
      painter->drawLine(at(0.15, 0.15), at(0.85, 0.85));
      painter->drawLine(at(0.85, 0.15), at(0.15, 0.85));
    } else if (symbol_ == QStringLiteral("cpu")) {
      painter->drawRoundedRect(QRectF(at(0.22, 0.22), at(0.78, 0.78)), w, w);
      // Two pins on each side, running from the glyph's edge to the body's outline at 0.22 or
      // 0.78.
      for (double f : {0.38, 0.62}) {
        painter->drawLine(at(f, 0.0), at(f, 0.22));
        painter->drawLine(at(f, 0.78), at(f, 1.0));
        painter->drawLine(at(0.0, f), at(0.22, f));
        painter->drawLine(at(0.78, f), at(1.0, f));
      }
    } else if (symbol_ == QStringLiteral("leaf")) {
      QPainterPath path;
      path.moveTo(at(0.1, 0.9));
      path.cubicTo(at(0.1, 0.2), at(0.5, 0.05), at(0.95, 0.05));
      path.cubicTo(at(0.95, 0.5), at(0.8, 0.9), at(0.1, 0.9));
      painter->drawPath(path);
      painter->drawLine(at(0.1, 0.9), at(0.6, 0.4));
    } else if (symbol_.startsWith(QStringLiteral("waveform"))) {
      painter->drawPolyline(QPolygonF({at(0.0, 0.5), at(0.25, 0.5), at(0.38, 0.15), at(0.55, 0.85),
                                       at(0.68, 0.5), at(1.0, 0.5)}));
    } else if (symbol_.startsWith(QStringLiteral("arrow"))) {
      painter->drawLine(at(0.5, 0.9), at(0.5, 0.1));
      painter->drawPolyline(QPolygonF({at(0.2, 0.4), at(0.5, 0.1), at(0.8, 0.4)}));
      if (symbol_.contains(QStringLiteral("branch")))
        painter->drawLine(at(0.5, 0.6), at(0.85, 0.3));
    } else {
      // Unknown or unlisted names still get a visible mark.
      const QRectF dot(at(0.2, 0.2), at(0.8, 0.8));
      // So "stop.fill" becomes a solid dot and "brain" a ring.
      if (filled) {
        painter->setBrush(color);
      }
      painter->drawEllipse(dot);
    }
    // Gives the caller's painter back its own pen, brush and render hints.
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pm(size);
    // A new pixmap's contents are undefined until filled, and the glyph covers only part of it.
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pm;
  }

  QIconEngine* clone() const override { return new DrawnEngine(symbol_, color_); }
  QString key() const override { return QStringLiteral("qvn-drawn-symbol"); }

 private:
  QString symbol_;
  QColor color_;
};

// Both hasOwn() and OwnEngine build the path here, so the file checked is the file loaded. "cpu"
// gives ":/qvn/symbols/cpu.svg".
QString ownPath(const QString& symbol) {
  return QStringLiteral(":/qvn/symbols/") + symbol + QStringLiteral(".svg");
}

// A picture taken as a mask and filled with the colour asked for at paint time (the text colour
// when none was asked for), paler when disabled; the two kinds differ only in where the mask comes
// from.
class TintedMaskEngine : public QIconEngine {
 public:
  explicit TintedMaskEngine(QColor color) : color_(color) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    // The picture is made in the target's real pixels to stay sharp: a 16 by 16 rectangle at ratio
    // 2 is rendered as 32 by 32.
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1;
    painter->drawPixmap(rect, pixmapAt(rect.size(), ratio, mode, state));
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return pixmapAt(size, 1, mode, state);
  }

 protected:
  // Draws the mask over the whole of `painter`'s image.
  virtual void drawMask(QPainter& painter, const QSize& size, QIcon::State state) const = 0;

  // Kept as given, even when invalid, so that clones too look up the palette when they paint.
  QColor color_;

 private:
  QPixmap pixmapAt(const QSize& size, qreal ratio, QIcon::Mode mode, QIcon::State state) const {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QColor color = color_.isValid() ? color_ : QGuiApplication::palette().color(QPalette::Text);
    if (mode == QIcon::Disabled) color.setAlphaF(0.4f);
    {
      // The inner block ends this painter before the image is converted to a pixmap.
      QPainter painter(&image);
      drawMask(painter, image.size(), state);
      // SourceIn keeps the mask's alpha and replaces its colour. With the disabled alpha of 0.4, a
      // fully covered pixel ends at 0.4, a half covered edge at 0.2, and an empty one stays clear.
      painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
      painter.fillRect(image.rect(), color);
    }
    QPixmap shown = QPixmap::fromImage(image);
    // Set only after drawing, so drawMask() works in plain image pixels; from here a 32 pixel
    // image at ratio 2 counts as 16 wide.
    shown.setDevicePixelRatio(ratio);
    return shown;
  }
};

// Our own pictures are drawn in black on transparent and take the colour asked for at paint time,
// so one file serves every tone and theme.
class OwnEngine : public TintedMaskEngine {
 public:
  OwnEngine(QString symbol, QColor color)
      : TintedMaskEngine(color),
        symbol_(std::move(symbol)),
        renderer_(std::make_shared<QSvgRenderer>(ownPath(symbol_))) {}

  // The copy loads the SVG again through the constructor; the renderer is not shared between
  // clones.
  QIconEngine* clone() const override { return new OwnEngine(symbol_, color_); }
  QString key() const override { return QStringLiteral("qvn-own-symbol"); }

 private:
  void drawMask(QPainter& painter, const QSize& size, QIcon::State) const override {
    painter.setRenderHint(QPainter::Antialiasing);
    renderer_->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  }

  // Must stay declared before renderer_: members are initialised in this order, and the renderer's
  // path is built from symbol_.
  QString symbol_;
  // Held by pointer because drawMask() is const while the renderer's render() is not.
  std::shared_ptr<QSvgRenderer> renderer_;
};

// An icon theme's picture taken as a mask and drawn in the colour asked for: themes draw their
// pictures in one colour of their own (most often black), which vanishes on a dark ground.
class TintedEngine : public TintedMaskEngine {
 public:
  TintedEngine(QIcon themed, QColor color) : TintedMaskEngine(color), themed_(std::move(themed)) {}

  QIconEngine* clone() const override { return new TintedEngine(themed_, color_); }
  QString key() const override { return QStringLiteral("qvn-tinted-symbol"); }

 private:
  void drawMask(QPainter& painter, const QSize& size, QIcon::State state) const override {
    // Asks for the normal picture even when disabled, since pixmapAt() does the dimming and a
    // theme's own paler version would be faded twice. A picture smaller than asked for is
    // stretched to the full size.
    painter.drawPixmap(QRect(QPoint(0, 0), size), themed_.pixmap(size, QIcon::Normal, state));
  }

  QIcon themed_;
};

}  // namespace

bool hasOwn(Symbol symbol) {
  return QFile::exists(ownPath(symbol.text()));
}

QIcon own(Symbol symbol, QColor color) {
  // Without this check a missing file would leave the renderer with nothing to draw and the icon
  // blank. The theme is not tried here, unlike in icon().
  if (!hasOwn(symbol)) return drawn(symbol.text(), color);
  // The QIcon takes ownership of the engine.
  return QIcon(new OwnEngine(symbol.text(), color));
}

QStringList themeNames(Symbol symbol) {
  // value() returns an empty list for a missing key and adds nothing to the table.
  return table().value(symbol.text());
}

// Takes plain text, so a name outside the symbol list works too and gets the mark of its prefix or
// the dot.
QIcon drawn(const QString& name, QColor color) {
  return QIcon(new DrawnEngine(name, color));
}

QIcon icon(Symbol symbol, QColor color) {
  // Our own picture first, whatever icon theme the desktop has: only it is drawn in the colour
  // asked for by design.
  if (hasOwn(symbol)) return own(symbol, color);
  for (const QString& name : themeNames(symbol)) {
    // A name the theme lacks must be skipped here, as tinting a null icon would give an empty
    // picture and hide the later choices.
    if (QIcon::hasThemeIcon(name)) return QIcon(new TintedEngine(QIcon::fromTheme(name), color));
  }
  // Reached when the symbol has no row in the table or the theme has none of its names.
  return drawn(symbol.text(), color);
}

}  // namespace qvn::app::Symbols
