// The URL-scheme registration as the desktop's own URL opener uses it: xdg-open finds the entry in
// the session's data folder and starts the registered program with the link.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "app/core/ProcessEnvironment.h"
#include "app/start/SchemeHandler.h"

namespace qvn::app {
namespace {

TEST(SchemeHandlerDesktopTest, XdgOpenStartsTheRegisteredProgramWithTheLink) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    GTEST_SKIP() << "needs a desktop session (run inside scripts/desktop-session)";
  }
  const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  ASSERT_FALSE(xdgOpen.isEmpty()) << "xdg-open is missing (scripts/setup installs xdg-utils)";
  const std::optional<QString> folder = SchemeHandler::applicationsFolder(processEnvironment());
  ASSERT_TRUE(folder);

  // A stand-in for the program that writes down the arguments it was started with.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString program = dir.filePath(QStringLiteral("handler"));
  const QString opened = dir.filePath(QStringLiteral("opened"));
  {
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + opened.toUtf8() + "'\n");
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  ASSERT_TRUE(SchemeHandler::install(*folder, program));
  struct Remove {
    QString path;
    ~Remove() { QFile::remove(path); }
  } remove{QDir(*folder).filePath(SchemeHandler::fileName())};

  const QString link = QStringLiteral("qvn://ask?text=Hello%20there");
  QProcess open;
  open.setProcessChannelMode(QProcess::ForwardedChannels);
  open.start(xdgOpen, {link});
  ASSERT_TRUE(open.waitForFinished(20000));
  EXPECT_EQ(open.exitCode(), 0);

  QDeadlineTimer deadline(10000);
  while (!QFile::exists(opened) && !deadline.hasExpired()) QThread::msleep(20);
  QFile result(opened);
  ASSERT_TRUE(result.open(QIODevice::ReadOnly)) << "the registered program was not started";
  EXPECT_EQ(QString::fromUtf8(result.readAll()).trimmed(), link);
}

}  // namespace
}  // namespace qvn::app
