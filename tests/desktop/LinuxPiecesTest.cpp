// Pieces of the Linux backend that need no desktop: offsets between UTF-16 units and code points,
// and finding an application's desktop file.
#include "desktop/atspi/AtspiElement.h"
#include "desktop/atspi/LinuxAccessBackend.h"
#include "desktop/x11/X11Windows.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace qvn::desktop {
namespace {

// Runs tables of cases through the offset conversion, the desktop-file lookup and the mapping from
// device pixels to points, each row carrying its expected result. The conversion and the mapping
// work on values passed in. The lookup takes its folders from the environment, so its test sets
// the XDG variables and writes its files before the first call.
TEST(LinuxPiecesTest, CodePointOffsets) {
  // "a😀b🎉": UTF-16 units a=0, 😀=1..2, b=3, 🎉=4..5.
  const QString text = QString::fromUtf8(
      "a\xF0\x9F\x98\x80"
      "b\xF0\x9F\x8E\x89");
  struct Case {
    std::int64_t utf16;
    std::optional<std::int64_t> points;
  };
  // Offset 3 has "a" and the first emoji before it, so it gives 2. Offsets 2 and 5 fall between
  // the halves of a surrogate pair and have no code point offset. 6 is the end of the text and
  // still valid; 7 and -1 lie outside it.
  const Case cases[] = {{0, 0},
                        {1, 1},
                        {2, std::nullopt},
                        {3, 2},
                        {4, 3},
                        {5, std::nullopt},
                        {6, 4},
                        {7, std::nullopt},
                        {-1, std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(AtspiElement::codePointOffset(text, c.utf16), c.points) << c.utf16;
  }
}

// Must return void, as ASSERT_TRUE needs. A failed open ends only this helper, not the calling
// test. The parent folders are made first because QFile does not create them, and the file is
// flushed and closed on return.
void writeFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

TEST(LinuxPiecesTest, FindsTheDesktopFile) {
  QTemporaryDir home;
  QTemporaryDir system;
  ASSERT_TRUE(home.isValid() && system.isValid());
  setenv("XDG_DATA_HOME", home.path().toUtf8().constData(), 1);
  setenv("XDG_DATA_DIRS", system.path().toUtf8().constData(), 1);
  // The second Name belongs to an action group, so the entry must still be called "Thing".
  writeFile(system.filePath("applications/org.example.Thing.desktop"),
            "[Desktop Entry]\nName=Thing\nStartupWMClass=ThingWindow\n[Desktop Action New]\n"
            "Name=New Thing\n");
  // A subfolder becomes part of the id, joined by a dash: vendor/writer.desktop is found as
  // "vendor-writer".
  writeFile(system.filePath("applications/vendor/writer.desktop"),
            "[Desktop Entry]\nName=Vendor Writer\n");
  writeFile(system.filePath("applications/xterm.desktop"), "[Desktop Entry]\nName=XTerm\n");
  // The person's own folder comes first for the same id.
  writeFile(home.filePath("applications/xterm.desktop"), "[Desktop Entry]\nName=My XTerm\n");

  struct Case {
    const char* hint;
    const char* instance;
    const char* className;
    std::optional<std::pair<QString, QString>> expected;
  };
  const Case cases[] = {
      {"org.example.Thing", "", "", std::pair{QString("org.example.Thing"), QString("Thing")}},
      {"", "thing", "ThingWindow", std::pair{QString("org.example.Thing"), QString("Thing")}},
      {"", "xterm", "XTerm", std::pair{QString("xterm"), QString("My XTerm")}},
      {"", "", "vendor-writer", std::pair{QString("vendor-writer"), QString("Vendor Writer")}},
      {"", "nothing", "Nothing", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto entry = findDesktopEntry(c.hint, c.instance, c.className);
    // Asserted, because the block below reads c.expected whenever an entry was found.
    ASSERT_EQ(entry.has_value(), c.expected.has_value()) << c.className;
    if (entry) {
      EXPECT_EQ(entry->id, c.expected->first);
      EXPECT_EQ(entry->name, c.expected->second);
    }
  }
}

TEST(LinuxPiecesTest, FieldFramesGoFromDevicePixelsToPointsOfThePrimaryScreen) {
  using Scale = LinuxAccessBackend::ScreenScale;
  struct Case {
    const char* what;
    // The primary screen comes first. Each origin is in device pixels, and only the distance from
    // it is divided by the scale: in the last case x 1480 gives 1280 + 200 / 2 = 1380. The
    // primary's origin is then subtracted, so x 10 with a primary at 1920 gives -1910.
    std::vector<Scale> screens;
    QRectF device;
    QRectF points;
  };
  const std::vector<Case> cases = {
      {"one plain screen", {{QRect(0, 0, 1280, 800), 1}}, {100, 200, 400, 120}, {100, 200, 400, 120}},
      {"a doubled screen", {{QRect(0, 0, 1280, 800), 2}}, {200, 400, 800, 240}, {100, 200, 400, 120}},
      {"the primary screen right of another",
       {{QRect(1920, 0, 1280, 800), 1}, {QRect(0, 0, 1920, 1080), 1}},
       {2020, 100, 300, 50},
       {100, 100, 300, 50}},
      {"a field on the other screen, left of the primary",
       {{QRect(1920, 0, 1280, 800), 1}, {QRect(0, 0, 1920, 1080), 1}},
       {10, 20, 300, 50},
       {-1910, 20, 300, 50}},
      {"a doubled screen beside a plain primary",
       {{QRect(0, 0, 1280, 800), 1}, {QRect(1280, 0, 960, 600), 2}},
       {1280 + 200, 100, 400, 80},
       {1380, 50, 200, 40}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinuxAccessBackend::pointsOf(c.device, c.screens), c.points) << c.what;
  }
}

}  // namespace
}  // namespace qvn::desktop
