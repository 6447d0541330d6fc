#include "app/look/Symbols.h"

#include <QPixmap>

#include <gtest/gtest.h>

namespace qvn::app {
namespace {

TEST(Symbols, EveryNameGivesAnIcon) {
  const char* names[] = {"cpu",
                         "arrow.triangle.branch",
                         "leaf",
                         "waveform.path.ecg",
                         "exclamationmark.triangle.fill",
                         "pin.fill",
                         "xmark",
                         "checkmark",
                         "doc.on.doc",
                         "no.such.symbol",
                         ""};
  for (const char* name : names) {
    const QIcon icon = Symbols::icon(QString::fromLatin1(name), Qt::red);
    EXPECT_FALSE(icon.isNull()) << name;
    const QPixmap pixmap = icon.pixmap(16, 16);
    EXPECT_FALSE(pixmap.isNull()) << name;
    EXPECT_FALSE(Symbols::drawn(QString::fromLatin1(name)).pixmap(16, 16).isNull()) << name;
  }
}

TEST(Symbols, TableNamesFreedesktopIcons) {
  EXPECT_EQ(Symbols::themeNames("exclamationmark.triangle.fill").value(0),
            QStringLiteral("dialog-warning-symbolic"));
  EXPECT_EQ(Symbols::themeNames("doc.on.doc").value(0), QStringLiteral("edit-copy-symbolic"));
  EXPECT_TRUE(Symbols::themeNames("no.such.symbol").isEmpty());
  for (const char* name : {"cpu", "leaf", "arrow.triangle.branch", "waveform.path.ecg"}) {
    EXPECT_FALSE(Symbols::themeNames(name).isEmpty()) << name;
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

// Every symbol the interface names (the bar, the island, the badge, the main window and the
// settings), drawn from our own pictures when no icon theme is installed (as here, offscreen):
// none may come out as the drawn dot that marks a name without a picture.
TEST(Symbols, EveryInterfaceSymbolIsDrawnWithoutTheFallbackDot) {
  const char* const used[] = {"arrow.clockwise",
                              "arrow.down.circle.fill",
                              "arrow.right",
                              "arrow.triangle.branch",
                              "arrow.up",
                              "arrow.uturn.backward",
                              "brain",
                              "chart.bar",
                              "checkmark",
                              "checkmark.circle.fill",
                              "chevron.left.forwardslash.chevron.right",
                              "clock.arrow.circlepath",
                              "command",
                              "cpu",
                              "doc.on.clipboard",
                              "doc.on.doc",
                              "ellipsis.circle",
                              "envelope",
                              "exclamationmark.triangle",
                              "exclamationmark.triangle.fill",
                              "eye.slash",
                              "eye.slash.fill",
                              "gearshape",
                              "hand.raised",
                              "hand.thumbsdown",
                              "hand.thumbsdown.fill",
                              "hand.thumbsup",
                              "hand.thumbsup.fill",
                              "info.circle",
                              "key.fill",
                              "key.horizontal",
                              "keyboard",
                              "leaf",
                              "lightbulb",
                              "lock",
                              "lock.fill",
                              "lock.open",
                              "person.crop.circle",
                              "person.crop.circle.badge.checkmark",
                              "pin",
                              "pin.fill",
                              "plus.bubble",
                              "point.3.connected.trianglepath.dotted",
                              "puzzlepiece.extension",
                              "questionmark.bubble",
                              "rectangle.3.group",
                              "rectangle.grid.2x2",
                              "slider.horizontal.3",
                              "sparkles",
                              "square.grid.2x2",
                              "stop.fill",
                              "text.alignleft",
                              "text.badge.checkmark",
                              "text.badge.xmark",
                              "text.cursor",
                              "textformat.abc",
                              "wand.and.stars",
                              "waveform",
                              "waveform.path.ecg",
                              "xmark",
                              "xmark.circle.fill"};
  const QImage dot = Symbols::drawn(QStringLiteral("no.such.symbol"), Qt::black)
                         .pixmap(24, 24)
                         .toImage()
                         .convertToFormat(QImage::Format_ARGB32);
  for (const char* name : used) {
    const QString symbol = QString::fromLatin1(name);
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
  // Every name of the theme table has a picture of its own too.
  for (const char* name : used) {
    if (!Symbols::themeNames(QString::fromLatin1(name)).isEmpty()) {
      EXPECT_TRUE(Symbols::hasOwn(QString::fromLatin1(name))) << name;
    }
  }
  // Our pictures take the colour they are asked for.
  const QImage red = Symbols::own(QStringLiteral("xmark"), Qt::red).pixmap(24, 24).toImage();
  EXPECT_EQ(red.pixelColor(12, 12).rgb(), QColor(Qt::red).rgb());
}

}  // namespace
}  // namespace qvn::app
