#include "app/look/Symbols.h"

#include <QPixmap>

#include <gtest/gtest.h>

namespace qvn::app {
namespace {

TEST(Symbols, EveryNameGivesAnIcon) {
  for (const Symbol symbol : Symbol::all()) {
    const QIcon icon = Symbols::icon(symbol, Qt::red);
    EXPECT_FALSE(icon.isNull()) << symbol.name();
    EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << symbol.name();
  }
  // The drawn mark never fails, whatever the name.
  for (const char* name : {"cpu", "no.such.symbol", ""}) {
    EXPECT_FALSE(Symbols::drawn(QString::fromLatin1(name)).pixmap(16, 16).isNull()) << name;
  }
}

TEST(Symbols, NamesAreFoundOnlyInTheList) {
  EXPECT_EQ(Symbol::named("doc.on.doc"), Symbol("doc.on.doc"));
  EXPECT_EQ(Symbol("command").name(), "command");
  EXPECT_FALSE(Symbol::named("no.such.symbol").has_value());
  EXPECT_FALSE(Symbol::named("").has_value());
}

TEST(Symbols, TableNamesFreedesktopIcons) {
  EXPECT_EQ(Symbols::themeNames("exclamationmark.triangle.fill").value(0),
            QStringLiteral("dialog-warning-symbolic"));
  EXPECT_EQ(Symbols::themeNames("doc.on.doc").value(0), QStringLiteral("edit-copy-symbolic"));
  for (const Symbol symbol : {Symbol("cpu"), Symbol("leaf"), Symbol("arrow.triangle.branch"),
                              Symbol("waveform.path.ecg")}) {
    EXPECT_FALSE(Symbols::themeNames(symbol).isEmpty()) << symbol.name();
  }
}

TEST(Symbols, DrawnFallbackPaintsSomething) {
  const QImage image = Symbols::drawn("cpu", Qt::black).pixmap(32, 32).toImage();
  int inked = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 0;
  }
  EXPECT_GT(inked, 20);
}

// Every symbol the application can show is a name of the one list the views draw from; each is
// drawn from our own picture when no icon theme is installed (as here, offscreen): none may come
// out as the drawn dot that marks a name without a picture.
TEST(Symbols, EveryInterfaceSymbolIsDrawnWithoutTheFallbackDot) {
  const QImage dot = Symbols::drawn(QStringLiteral("no.such.symbol"), Qt::black)
                         .pixmap(24, 24)
                         .toImage()
                         .convertToFormat(QImage::Format_ARGB32);
  for (const Symbol symbol : Symbol::all()) {
    const std::string name(symbol.name());
    EXPECT_TRUE(Symbols::hasOwn(symbol)) << name;
    const QImage image = Symbols::icon(symbol, Qt::black)
                             .pixmap(24, 24)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 64 ? 1 : 0;
    }
    EXPECT_GT(inked, 12) << name << " draws something";
    EXPECT_NE(image, dot) << name << " is not the fallback dot";
  }
  // Our pictures take the colour they are asked for.
  const QImage red = Symbols::own("xmark", Qt::red).pixmap(24, 24).toImage();
  EXPECT_EQ(red.pixelColor(12, 12).rgb(), QColor(Qt::red).rgb());
}

}  // namespace
}  // namespace qvn::app
