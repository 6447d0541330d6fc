/*
 * Checks that switching a program's start at login on and off leaves the right desktop entries on
 * disk, and that program paths survive being written into an Exec value and read back. The
 * fixture's tests work on real files under one temporary tree: they write entries there, or let a
 * login item write them, then ask an item built from an environment map pointing at that tree.
 * Items report failures through a callback that fills a shared list, so tests can tell a silent
 * success from a logged refusal. The last test uses only the static entry functions and touches no
 * files.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "desktop/DesktopEntry.h"
#include "desktop/XdgLoginItem.h"

namespace qvn::desktop {
namespace {

// A home, a system configuration folder and a program, all in a temporary folder.
class XdgLoginItemTest : public ::testing::Test {
 protected:
  // Only the home is created here. The system folder stays absent until write() makes it, so a
  // test begins with no entry in either place.
  XdgLoginItemTest() {
    home_ = dir_.filePath(QStringLiteral("home"));
    system_ = dir_.filePath(QStringLiteral("etc/xdg"));
    QDir().mkpath(home_);
    program_ = makeProgram(QStringLiteral("bin/quorvane"));
  }

  // The name may hold spaces, quotes or backslashes, and missing parent folders are made. The
  // check inside is an EXPECT because gtest's ASSERT macros need a function returning void.
  QString makeProgram(const QString& relative) {
    const QString path = dir_.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    // A newly written file has no execute permission, and the tests need a program that could be
    // started.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  }

  // XDG_CONFIG_HOME is left out on purpose: ownPath() counts on the personal folder falling back
  // to .config under HOME.
  Environment environment() const {
    return {{"HOME", home_.toStdString()}, {"XDG_CONFIG_DIRS", system_.toStdString()}};
  }

  // Tests often build a new item for each question, so the answer has to come from the files and
  // not from what an earlier item remembers. The callback holds the fixture, so an item must not
  // outlive the test.
  XdgLoginItem item(const QString& program) {
    return XdgLoginItem(environment(), program, [this](const QString& line) { log_ << line; });
  }

  // The file name is the same as in systemPath(). Under the XDG autostart rules that is what lets
  // the personal entry override the system's.
  QString ownPath() const {
    return home_ + QStringLiteral("/.config/autostart/local.quorvane.mac.desktop");
  }
  QString systemPath() const {
    return system_ + QStringLiteral("/autostart/local.quorvane.mac.desktop");
  }

  // A failed ASSERT returns from this helper only; the test that called it runs on, already marked
  // as failed.
  static void write(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
  }
  // A file that can't be opened reads as empty text, so a missing entry fails the content checks
  // instead of stopping the test.
  static QString read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  // The program must be one execProgram() accepts, an absolute path without line breaks, since the
  // result is dereferenced unchecked. Extra text needs its own closing newline.
  QString entryFor(const QString& program, const QString& extra = {}) const {
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Quorvane\nExec=") +
           *DesktopEntry::execProgram(program) + QStringLiteral("\n") + extra;
  }

  // Declared first, so it outlives the other members; its destructor deletes the whole tree.
  QTemporaryDir dir_;
  QString home_;
  QString system_;
  QString program_;
  QStringList log_;
};

TEST_F(XdgLoginItemTest, OnOnlyWhenAnEntryWouldReallyStartTheProgram) {
  struct Case {
    const char* name;
    // No value means that the file isn't written at all, which differs from an entry that is there
    // but switched off.
    std::optional<QString> own;
    std::optional<QString> system;
    bool on;
  };
  const QString good = entryFor(program_);
  const QString missing = entryFor(dir_.filePath(QStringLiteral("gone/quorvane")));
  // An older unpacked copy that still runs, and a link that leads to this program.
  const QString olderCopy = entryFor(makeProgram(QStringLiteral("Downloads/quorvane/quorvane")));
  const QString link = dir_.filePath(QStringLiteral("link-to-quorvane"));
  ASSERT_TRUE(QFile::link(program_, link));
  const QString throughLink = entryFor(link);
  const Case cases[] = {
      {"no entry", std::nullopt, std::nullopt, false},
      {"own entry", good, std::nullopt, true},
      {"own entry hidden", entryFor(program_, QStringLiteral("Hidden=true\n")), std::nullopt,
       false},
      {"own entry switched off for GNOME",
       entryFor(program_, QStringLiteral("X-GNOME-Autostart-enabled=false\n")), std::nullopt,
       false},
      {"own entry of a program that is gone", missing, std::nullopt, false},
      {"system entry alone", std::nullopt, good, true},
      {"system entry masked by the person's hidden one",
       entryFor(program_, QStringLiteral("Hidden=true\n")), good, false},
      {"the person's entry wins over a broken system one", good, missing, true},
      {"own entry of an older copy", olderCopy, std::nullopt, false},
      {"system entry of an older copy", std::nullopt, olderCopy, false},
      {"own entry naming a link to this program", throughLink, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one tree, so both files go first; otherwise an entry left by the row before
    // could decide this one.
    QFile::remove(ownPath());
    QFile::remove(systemPath());
    if (c.own) write(ownPath(), *c.own);
    if (c.system) write(systemPath(), *c.system);
    EXPECT_EQ(item(program_).enabled(), c.on);
  }
}

TEST_F(XdgLoginItemTest, OnAndOffRoundTripsWithAwkwardProgramPaths) {
  for (const char* name : {"bin/quorvane", "My Apps/quorvane", "100%/quorvane",
                           "it's \"here\"/quorvane", "$HOME/quorvane", "a\\b/quorvane"}) {
    SCOPED_TRACE(name);
    const QString program = makeProgram(QString::fromUtf8(name));
    XdgLoginItem login = item(program);
    ASSERT_TRUE(login.setEnabled(true));
    EXPECT_TRUE(login.enabled());
    // Reads the path back out of the written file, so a wrongly escaped entry is caught even if
    // enabled() were to accept it.
    EXPECT_EQ(DesktopEntry::programOf(DesktopEntry::keys(read(ownPath()))[QStringLiteral("Exec")]),
              program);
    ASSERT_TRUE(login.setEnabled(false));
    EXPECT_FALSE(login.enabled());
    EXPECT_FALSE(QFile::exists(ownPath())) << "nothing else would start it: the entry goes";
  }
  // Success is silent: no switch in the loop may have logged anything.
  EXPECT_TRUE(log_.isEmpty());
}

TEST_F(XdgLoginItemTest, TurningOnRepairsAStaleEntryAndOffMasksASystemEntry) {
  write(ownPath(), entryFor(dir_.filePath(QStringLiteral("old/quorvane"))));
  ASSERT_FALSE(item(program_).enabled());
  ASSERT_TRUE(item(program_).setEnabled(true));
  EXPECT_TRUE(item(program_).enabled());

  // Both folders now hold a working entry. Deleting the personal one would let the system's take
  // over, so switching off has to leave a hidden entry, unlike the round trip above, where the
  // file goes away.
  write(systemPath(), entryFor(program_));
  ASSERT_TRUE(item(program_).setEnabled(false));
  EXPECT_FALSE(item(program_).enabled()) << "the system's entry is masked, not left to start it";
  // The newlines on both sides make this match a whole line, not part of another key or value.
  EXPECT_TRUE(read(ownPath()).contains(QStringLiteral("\nHidden=true\n")));
  EXPECT_TRUE(read(systemPath()).contains(QStringLiteral("Exec=")))
      << "the system's own file is never touched";
}

TEST_F(XdgLoginItemTest, TurningOnOverAnotherCopysEntryMakesItStartThisOne) {
  const QString older = makeProgram(QStringLiteral("Downloads/quorvane/quorvane"));
  write(ownPath(), entryFor(older));
  ASSERT_FALSE(item(program_).enabled()) << "the older copy is what starts at login";
  EXPECT_TRUE(item(older).enabled()) << "that copy's own switch reads on";

  // Both copies share one entry file, so switching this one on must switch the other off.
  ASSERT_TRUE(item(program_).setEnabled(true));
  EXPECT_TRUE(item(program_).enabled());
  EXPECT_FALSE(item(older).enabled());
  EXPECT_EQ(DesktopEntry::programOf(DesktopEntry::keys(read(ownPath()))[QStringLiteral("Exec")]),
            program_);

  // This program, started through a link, knows its own entry.
  const QString link = dir_.filePath(QStringLiteral("bin/quorvane-link"));
  // The reverse of the link row in the first test: there the entry named the link, here the entry
  // names the program and the item is asked through the link.
  ASSERT_TRUE(QFile::link(program_, link));
  EXPECT_TRUE(item(link).enabled());
  EXPECT_TRUE(log_.isEmpty());
}

TEST_F(XdgLoginItemTest, FailuresAreOneLogLineWithTheReasonAndTheStateStaysReal) {
  // A file where the autostart folder should be blocks every write.
  write(home_ + QStringLiteral("/.config/autostart"), QStringLiteral("not a folder"));
  XdgLoginItem login = item(program_);
  EXPECT_FALSE(login.setEnabled(true));
  EXPECT_FALSE(login.enabled());
  // Exactly one line: setEnabled() logs the failure, and asking enabled() afterwards adds nothing.
  ASSERT_EQ(log_.size(), 1);
  EXPECT_TRUE(log_[0].startsWith(QStringLiteral("login item: could not make the folder ")))
      << log_[0].toStdString();
  EXPECT_TRUE(log_[0].contains(home_));

  // A path with a per cent sign reaches the log unchanged.
  log_.clear();
  XdgLoginItem odd = item(QStringLiteral("relative/100%d"));
  EXPECT_FALSE(odd.setEnabled(true));
  ASSERT_EQ(log_.size(), 1);
  EXPECT_TRUE(log_[0].endsWith(QStringLiteral("relative/100%d")));
}

TEST_F(XdgLoginItemTest, WithoutAHomeThereIsNoEntryAnywhere) {
  XdgLoginItem login({{"XDG_CONFIG_DIRS", system_.toStdString()}}, program_,
                     [this](const QString& line) { log_ << line; });
  EXPECT_FALSE(login.personalFolder());
  EXPECT_FALSE(login.setEnabled(true));
  EXPECT_EQ(log_.size(), 1);
  // XDG_CONFIG_HOME takes the home's place.
  XdgLoginItem configured({{"XDG_CONFIG_HOME", (home_ + QStringLiteral("/cfg")).toStdString()}},
                          program_, [](const QString&) {});
  // The autostart folder sits directly under XDG_CONFIG_HOME, with no .config between.
  EXPECT_EQ(configured.personalFolder(), home_ + QStringLiteral("/cfg/autostart"));
}

TEST(DesktopEntry, ProgramsAreQuotedOnlyWhereTheyMustBeAndReadBack) {
  struct Case {
    const char* path;
    const char* exec;
  };
  // Quoting and the file's string escaping add up. A backslash in the path is doubled inside the
  // quotes and doubled again for the file, giving four; a dollar or quote gets one backslash,
  // doubled to two. A per cent sign is doubled but needs no quotes.
  const Case cases[] = {
      {"/usr/bin/quorvane", "/usr/bin/quorvane"},
      {"/opt/a b/q", "\"/opt/a b/q\""},
      {"/opt/50%/q", "/opt/50%%/q"},
      {"/opt/$x/q", "\"/opt/\\\\$x/q\""},
      {"/opt/a\"b/q", "\"/opt/a\\\\\"b/q\""},
      {"/opt/a\\b/q", "\"/opt/a\\\\\\\\b/q\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DesktopEntry::execProgram(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec));
    // A field code after the program must not become part of the path.
    EXPECT_EQ(DesktopEntry::programOf(QString::fromUtf8(c.exec) + QStringLiteral(" %u")),
              QString::fromUtf8(c.path));
  }
  // A relative path is refused, and so are line breaks, which would end the Exec line early.
  for (const char* refused : {"quorvane", "/a\nb", "/a\rb"}) {
    EXPECT_FALSE(DesktopEntry::execProgram(QString::fromUtf8(refused))) << refused;
  }
  EXPECT_FALSE(DesktopEntry::programOf(QStringLiteral("\"/open/quote")));
}

}  // namespace
}  // namespace qvn::desktop
