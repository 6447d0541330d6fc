/*
 * Builds the Debian package once, then examines it from outside with dpkg-deb: its control fields,
 * its file listing, and an unpacked copy whose desktop entry and icon are read. The dpkg-deb calls
 * go through runProgram, which records a failure itself, so callers need only stop or carry on.
 */
#include "PackageFixture.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace qvn::test {
namespace {

// A failed call gives an empty string, which then fails the caller's comparison too; trimming
// drops the newline dpkg-deb prints after the value.
QString field(const QString& deb, const char* name) {
  const auto value = runProgram(QStringLiteral("dpkg-deb"),
                                {QStringLiteral("-f"), deb, QString::fromLatin1(name)});
  return value ? QString::fromUtf8(*value).trimmed() : QString();
}

TEST(DebianPackage, ControlDataAndFilesInTheStandardPlaces) {
  QTemporaryDir dir;
  const auto deb = makePackage("DEB", dir.path().toStdString(), QVN_DEB_FILE);
  ASSERT_TRUE(deb);
  const QString path = QString::fromStdString(deb->string());

  EXPECT_EQ(field(path, "Package"), QStringLiteral("quorvane"));
  EXPECT_EQ(field(path, "Version"), QStringLiteral(QVN_VERSION));
  EXPECT_EQ(field(path, "Architecture"), QStringLiteral(QVN_DEBIAN_ARCH));
  // Computed from the program's libraries by the packaging tool, not written by hand.
  const QString depends = field(path, "Depends");
  // Matched as substrings, so version bounds after a name do not matter. libicu72 carries ICU's
  // major version, which ties this list to the distribution the package is built on.
  for (const char* library : {"libqt6widgets6", "libcurl4", "libarchive13", "libsecret-1-0",
                              "libatspi2.0-0", "libicu72", "libc6"}) {
    EXPECT_TRUE(depends.contains(QString::fromLatin1(library)))
        << library << " in " << depends.toStdString();
  }

  const auto listing = runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), path});
  ASSERT_TRUE(listing);
  const QString files = QString::fromUtf8(*listing);
  // The leading space and closing newline pin the whole path, so a longer path or a symlink's
  // arrow would not match.
  for (const char* file :
       {" ./usr/bin/quorvane\n", " ./usr/share/applications/local.quorvane.mac.desktop\n",
        " ./usr/share/icons/hicolor/256x256/apps/local.quorvane.mac.png\n"}) {
    EXPECT_TRUE(files.contains(QString::fromLatin1(file))) << file;
  }
  EXPECT_FALSE(files.contains(QStringLiteral("bundle-id")))
      << "a packaged copy is updated by the next package, never in place";
  EXPECT_TRUE(files.contains(QStringLiteral("-rwxr-xr-x root/root")));

  // The entry starts the program on the path and registers it for the product's links.
  const QString unpacked = dir.filePath(QStringLiteral("root"));
  ASSERT_TRUE(runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), path, unpacked}));
  QFile entry(unpacked + QStringLiteral("/usr/share/applications/local.quorvane.mac.desktop"));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(entry.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("\nExec=quorvane %u\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("\nMimeType=x-scheme-handler/qvn;\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=local.quorvane.mac\n")));
  EXPECT_FALSE(text.contains(QStringLiteral("NoDisplay")));
  QImage icon(unpacked +
              QStringLiteral("/usr/share/icons/hicolor/256x256/apps/local.quorvane.mac.png"));
  // A missing or undecodable PNG leaves a null image of size 0x0, so this covers presence and
  // format as well.
  EXPECT_EQ(icon.size(), QSize(256, 256));
}

}  // namespace
}  // namespace qvn::test
