// quorvane-mark-icon <file.png> <pixels>: draws the product mark into a square PNG, so the
// packages carry the same mark the application paints at run time.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdio>

#include "app/look/BrandMark.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <file.png> <pixels>\n", argv[0]);
    return 2;
  }
  bool ok = false;
  const int pixels = QString::fromLocal8Bit(argv[2]).toInt(&ok);
  if (!ok || pixels < 16 || pixels > 4096) {
    std::fprintf(stderr, "%s: the size must be a number of pixels from 16 to 4096\n", argv[0]);
    return 2;
  }
  // Drawing needs a GUI application but no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    qvn::app::BrandMark::paint(painter, pixels, false, Qt::black);
  }
  if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "%s: could not write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
