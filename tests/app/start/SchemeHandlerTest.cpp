/*
 * Checks how the program registers itself with a Linux desktop as the handler of qvn links. The
 * text of the desktop entry comes from entry(), and install() writes the same text under
 * fileName(), so the quoting rules tested on the text hold for the file on disk too.
 * installedBySystem() is asked whether an entry in the system's data folders already serves this
 * very program. The tests pass in their own environment map and work in temporary folders; only
 * the search for a bare command name reads the real PATH.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "app/start/SchemeHandler.h"

namespace qvn::app {
namespace {

// Returns the first Exec value exactly as it stands in the file, escapes included, by cutting the
// five characters of "Exec=". An entry without such a line gives an empty string, which matches
// none of the expected values.
QString execLine(const QString& entry) {
  for (const QString& line : entry.split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1String("Exec="))) return line.mid(5);
  }
  return {};
}

TEST(SchemeHandler, TheEntryRegistersTheSchemeForThisProgram) {
  const auto entry = SchemeHandler::entry(QStringLiteral("/opt/quorvane/quorvane"));
  ASSERT_TRUE(entry);
  EXPECT_EQ(*entry, QStringLiteral("[Desktop Entry]\n"
                                   "Type=Application\n"
                                   "Name=Quorvane\n"
                                   "Exec=/opt/quorvane/quorvane %u\n"
                                   "Terminal=false\n"
                                   "NoDisplay=true\n"
                                   "MimeType=x-scheme-handler/qvn;\n"));
  EXPECT_EQ(SchemeHandler::fileName(), QStringLiteral("local.quorvane.mac.desktop"));
}

TEST(SchemeHandler, TheProgramIsOneArgumentQuotedOnlyWhereItMustBe) {
  struct Case {
    const char* path;
    const char* exec;  // the Exec value as written in the file
  };
  // Two layers of escaping add up here. Inside the quotes a double quote, dollar, backtick or
  // backslash gets a backslash, and then the file format doubles every backslash. So one backslash
  // in a path becomes two and then four, and a dollar ends up behind two. A percent sign is
  // doubled because it would start a field code such as %u, but that alone needs no quotes, while
  // a blank or semicolon does.
  const Case cases[] = {
      {"/usr/bin/quorvane", "/usr/bin/quorvane %u"},
      {"/opt/q-1.2_x/quorvane", "/opt/q-1.2_x/quorvane %u"},
      {"/home/ada/My Apps/quorvane", "\"/home/ada/My Apps/quorvane\" %u"},
      {"/tmp/a\"b", "\"/tmp/a\\\\\"b\" %u"},
      {"/tmp/$HOME`x`", "\"/tmp/\\\\$HOME\\\\`x\\\\`\" %u"},
      {"/tmp/back\\slash", "\"/tmp/back\\\\\\\\slash\" %u"},
      {"/tmp/100%f", "/tmp/100%%f %u"},
      {"/tmp/%1/q q", "\"/tmp/%%1/q q\" %u"},
      {"/tmp/a;b", "\"/tmp/a;b\" %u"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto entry = SchemeHandler::entry(QString::fromUtf8(c.path));
    ASSERT_TRUE(entry);
    EXPECT_EQ(execLine(*entry), QString::fromUtf8(c.exec));
  }
  // Relative paths give no entry, and neither do paths with a line break: a newline would end the
  // Exec value and let the rest of the path stand as a key of its own.
  for (const char* refused : {"quorvane", "bin/quorvane", "/tmp/a\nExec=evil", "/tmp/a\rb"}) {
    EXPECT_FALSE(SchemeHandler::entry(QString::fromUtf8(refused))) << refused;
  }
}

TEST(SchemeHandler, APackagedCopyLeavesTheSystemEntryVisible) {
  QTemporaryDir dir;
  const QString bin = dir.filePath(QStringLiteral("usr/bin"));
  QDir().mkpath(bin);
  const QString program = bin + QStringLiteral("/quorvane");
  QFile made(program);
  ASSERT_TRUE(made.open(QIODevice::WriteOnly));
  made.close();
  // The execute bit matters for the bare command name below, since a search of PATH counts only
  // files that can be run.
  made.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  const QString share = dir.filePath(QStringLiteral("usr/share"));
  const Environment environment{{"XDG_DATA_DIRS", share.toStdString()}};
  // Truncates, so each call replaces the entry of the call before. The ASSERT leaves only this
  // lambda, not the test around it.
  const auto writeSystemEntry = [&](const QString& exec, const QString& types) {
    QDir().mkpath(share + QStringLiteral("/applications"));
    QFile entry(share + QStringLiteral("/applications/local.quorvane.mac.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
    entry.write(("[Desktop Entry]\nType=Application\nName=Quorvane\nExec=" + exec +
                 "\nMimeType=" + types + "\n")
                    .toUtf8());
  };

  EXPECT_FALSE(SchemeHandler::installedBySystem(environment, program)) << "no system entry";
  writeSystemEntry(program + QStringLiteral(" %u"), QStringLiteral("x-scheme-handler/qvn;"));
  EXPECT_TRUE(SchemeHandler::installedBySystem(environment, program));
  // A package names its program on the path.
  const QByteArray path = qgetenv("PATH");
  // PATH belongs to the whole process. It is narrowed to the one folder for this check and put
  // back straight after, and the check between is an EXPECT so that a failure still reaches the
  // line that restores it.
  qputenv("PATH", bin.toLocal8Bit());
  writeSystemEntry(QStringLiteral("quorvane %u"), QStringLiteral("x-scheme-handler/qvn;"));
  EXPECT_TRUE(SchemeHandler::installedBySystem(environment, program));
  qputenv("PATH", path);
  // Another copy of the program, or an entry that does not take the links, needs our own.
  EXPECT_FALSE(
      SchemeHandler::installedBySystem(environment, dir.filePath(QStringLiteral("opt/quorvane"))));
  writeSystemEntry(program + QStringLiteral(" %u"), QStringLiteral("text/plain;"));
  EXPECT_FALSE(SchemeHandler::installedBySystem(environment, program));
}

TEST(SchemeHandler, TheApplicationsFolder) {
  // XDG_DATA_HOME wins over HOME, an empty value counts as unset, and with neither there is no
  // folder to name.
  EXPECT_EQ(SchemeHandler::applicationsFolder({{"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}}),
            QStringLiteral("/d/applications"));
  EXPECT_EQ(SchemeHandler::applicationsFolder({{"XDG_DATA_HOME", ""}, {"HOME", "/h"}}),
            QStringLiteral("/h/.local/share/applications"));
  EXPECT_FALSE(SchemeHandler::applicationsFolder({}));
}

TEST(SchemeHandler, InstallingWritesOnlyWhatChanged) {
  QTemporaryDir dir;
  // Neither level of this folder exists yet, so the first install has to create both.
  const QString folder = dir.filePath(QStringLiteral("share/applications"));
  const QString file = QDir(folder).filePath(SchemeHandler::fileName());

  ASSERT_TRUE(SchemeHandler::install(folder, QStringLiteral("/opt/q/quorvane")));
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(written.readAll()),
            *SchemeHandler::entry(QStringLiteral("/opt/q/quorvane")));
  // An open QFile cannot be opened again, so it is closed here for the second read below. That
  // read opens by name and therefore sees whatever file stands there by then.
  written.close();

  // The same program again leaves the file alone (a rewrite would put a new file in place);
  // another one replaces it.
  struct stat before {};
  ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &before), 0);
  EXPECT_TRUE(SchemeHandler::install(folder, QStringLiteral("/opt/q/quorvane")));
  struct stat after {};
  ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  ASSERT_TRUE(SchemeHandler::install(folder, QStringLiteral("/usr/local/bin/quorvane")));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(
      QString::fromUtf8(written.readAll()).contains(QStringLiteral("/usr/local/bin/quorvane")));

  EXPECT_FALSE(SchemeHandler::install(folder, QStringLiteral("relative/quorvane")));
}

}  // namespace
}  // namespace qvn::app
