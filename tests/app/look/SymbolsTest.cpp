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

}  // namespace
}  // namespace qvn::app
