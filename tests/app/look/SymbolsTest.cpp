#include "app/look/Symbols.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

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
// Keyboards here carry no command sign: "command" is drawn as a key, an outline closed on every
// side (the other desktop's four-looped sign leaves the middle of each side open).
TEST(Symbols, TheCommandSymbolIsAKeyOfThisDesktop) {
  const QImage image = Symbols::icon(Symbol("command"), Qt::black)
                           .pixmap(24, 24)
                           .toImage()
                           .convertToFormat(QImage::Format_ARGB32);
  const auto inked = [&](int x, int y) { return qAlpha(image.pixel(x, y)) > 64; };
  EXPECT_TRUE(inked(12, 4)) << "top edge";
  EXPECT_TRUE(inked(12, 20)) << "bottom edge";
  EXPECT_TRUE(inked(3, 12)) << "left edge";
  EXPECT_TRUE(inked(21, 12)) << "right edge";
}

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

// An icon theme of black pictures under every name the table gives, as a dark desktop may have
// installed, and the dark palette such a desktop gives the application; both undone at the end.
class BlackIconTheme {
 public:
  BlackIconTheme()
      : paths_(QIcon::themeSearchPaths()),
        name_(QIcon::themeName()),
        palette_(QApplication::palette()) {
    const QDir theme(folder_.path() + QStringLiteral("/black"));
    theme.mkpath(QStringLiteral("scalable"));
    write(theme.filePath(QStringLiteral("index.theme")),
          "[Icon Theme]\nName=black\nDirectories=scalable\n\n"
          "[scalable]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    for (const Symbol symbol : Symbol::all()) {
      for (const QString& name : Symbols::themeNames(symbol)) {
        write(theme.filePath(QStringLiteral("scalable/") + name + QStringLiteral(".svg")),
              "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
              "<rect x='1' y='1' width='14' height='14' fill='#000000'/></svg>");
      }
    }
    QIcon::setThemeSearchPaths({folder_.path()});
    QIcon::setThemeName(QStringLiteral("black"));
    QPalette dark = palette_;
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
      dark.setColor(group, QPalette::Window, QColor(0x24, 0x24, 0x24));
      dark.setColor(group, QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
      dark.setColor(group, QPalette::Text, QColor(0xee, 0xee, 0xee));
      dark.setColor(group, QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    }
    QApplication::setPalette(dark);
  }
  ~BlackIconTheme() {
    QIcon::setThemeSearchPaths(paths_);
    QIcon::setThemeName(name_);
    QApplication::setPalette(palette_);
  }
  BlackIconTheme(const BlackIconTheme&) = delete;
  BlackIconTheme& operator=(const BlackIconTheme&) = delete;

 private:
  static void write(const QString& path, const char* text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text);
  }

  QTemporaryDir folder_;
  QStringList paths_;
  QString name_;
  QPalette palette_;
};

// Whatever icon theme the desktop has, every symbol is drawn in the colour asked for, and in the
// palette's text colour when none is asked: on a dark ground none comes out black.
TEST(Symbols, EverySymbolTakesItsColourWhateverTheIconTheme) {
  const BlackIconTheme theme;
  ASSERT_TRUE(QIcon::hasThemeIcon(QStringLiteral("edit-copy-symbolic")));
  for (const Symbol symbol : Symbol::all()) {
    for (const QColor& asked : {QColor(Qt::white), QColor(0xff, 0xc0, 0x40), QColor()}) {
      const QColor wanted = asked.isValid() ? asked : QApplication::palette().color(QPalette::Text);
      const QImage image = Symbols::icon(symbol, asked)
                               .pixmap(24, 24)
                               .toImage()
                               .convertToFormat(QImage::Format_ARGB32);
      int inked = 0;
      int wrong = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          const QColor pixel = image.pixelColor(x, y);
          if (pixel.alpha() < 200) continue;
          ++inked;
          // Edges come a shade off the colour, from rounding against their coverage.
          const bool near = std::abs(pixel.red() - wanted.red()) <= 12 &&
                            std::abs(pixel.green() - wanted.green()) <= 12 &&
                            std::abs(pixel.blue() - wanted.blue()) <= 12;
          wrong += near ? 0 : 1;
        }
      }
      EXPECT_GT(inked, 12) << symbol.name() << " draws something";
      EXPECT_EQ(wrong, 0) << symbol.name() << " drawn in " << wanted.name().toStdString();
    }
  }
}

}  // namespace
}  // namespace qvn::app
