/*
 * Tests that a second launch hands its links, a plain activation or a shortcut press to the
 * instance already running, through a local socket. The running side calls listen() and then emits
 * signals from its event loop; the launching side calls forward(), which tells whether the
 * hand-over worked. Both sides meet only if they work out the same socket name, so the tests share
 * one temporary folder as the place for it. Because listener and test mostly share a thread, they
 * wait with waitUntil, which lets events run, and clear their counters before each launch.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>

#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <thread>

#include "app/core/Wait.h"
#include "app/start/SingleInstance.h"

namespace qvn::app::test {
namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  // Each leaf is a separate socket path in this test's own folder, so tests running side by side
  // do not meet, and two leaves within one test are independent.
  QString name(const char* leaf = "instance") const {
    return dir_.filePath(QString::fromLatin1(leaf));
  }
  // Starts the program as a second launch with these arguments and waits until it handed over and
  // ended well.
  void launchSecond(const QStringList& arguments) {
    QProcess second;
    QProcessEnvironment processEnvironment = QProcessEnvironment::systemEnvironment();
    // Should the hand-over fail, the program would start for real: keep it out of the person's
    // folders.
    for (const char* variable :
         {"XDG_RUNTIME_DIR", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
      processEnvironment.insert(QString::fromLatin1(variable), dir_.path());
    }
    processEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(processEnvironment);
    second.start(QStringLiteral(QVN_QUORVANE_PROGRAM), arguments);
    ASSERT_TRUE(second.waitForStarted());
    // Waiting must keep this thread's events running: the first instance usually lives here and
    // has to answer the launched program while it is still alive. A blocking wait for the process
    // would hold that up.
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
  }

  QTemporaryDir dir_;
};

TEST_F(SingleInstanceTest, AForwardedLaunchArrivesAsUrlsOrAsAnActivation) {
  SingleInstance first(name());
  ASSERT_TRUE(first.listen());
  QList<QList<QUrl>> received;
  int activations = 0;
  QObject::connect(&first, &SingleInstance::urlsReceived,
                   [&](const QList<QUrl>& urls) { received.append(urls); });
  QObject::connect(&first, &SingleInstance::activated, [&] { ++activations; });

  struct Case {
    QList<QUrl> sent;
    QList<QUrl> arrives;  // empty: a plain activation
  };
  // An empty list is how forward() says "just come to the front": it arrives as one activation and
  // no URLs. Two URLs sent together arrive together, in one signal and in the same order.
  const Case cases[] = {
      {{QUrl(QStringLiteral("qvn://ask?text=hello&send=1"))},
       {QUrl(QStringLiteral("qvn://ask?text=hello&send=1"))}},
      {{}, {}},
      {{QUrl(QStringLiteral("qvn://settings")), QUrl(QStringLiteral("qvn://ask?text=a%0Ab"))},
       {QUrl(QStringLiteral("qvn://settings")), QUrl(QStringLiteral("qvn://ask?text=a%0Ab"))}},
      // A line break inside a URL travels encoded and cannot split it.
      {{QUrl(QStringLiteral("qvn://ask?text=a\nb"))},
       {QUrl(QStringLiteral("qvn://ask?text=a%0Ab"))}},
      {{QUrl(QStringLiteral("qvn://ask?text=%C3%A9t%C3%A9"))},
       {QUrl(QStringLiteral("qvn://ask?text=%C3%A9t%C3%A9"))}},
  };
  for (const Case& c : cases) {
    received.clear();
    activations = 0;
    ASSERT_TRUE(SingleInstance::forward(name(), c.sent));
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty() || activations > 0; }));
    // The wait ends at the first signal. Draining afterwards gives a surplus one the chance to
    // show up, so that the counts of exactly one and zero below mean something.
    drainEvents();
    if (c.arrives.isEmpty()) {
      EXPECT_TRUE(received.isEmpty());
      EXPECT_EQ(activations, 1);
    } else {
      ASSERT_EQ(received.size(), 1);
      EXPECT_EQ(received.front(), c.arrives);
      EXPECT_EQ(activations, 0);
    }
  }
}

TEST_F(SingleInstanceTest, OneListenerPerNameAndLeftoversAreReplaced) {
  // Nobody listens yet, so the hand-over fails; the short limit bounds how long that may take.
  EXPECT_FALSE(SingleInstance::forward(name(), {}, std::chrono::milliseconds(200)));
  {
    SingleInstance first(name());
    ASSERT_TRUE(first.listen());
    SingleInstance second(name());
    EXPECT_FALSE(second.listen());
  }
  // A socket file left by an instance that died without cleaning up.
  QFile leftover(name("stale"));
  // A plain file is enough to stand in for a dead socket, since binding fails on any path that
  // already exists. listen() has to clear it first.
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.close();
  SingleInstance revived(name("stale"));
  EXPECT_TRUE(revived.listen());
}

TEST_F(SingleInstanceTest, APatientListenerTakesOverOnceTheOldOneIsGone) {
  // The old one stays: patience runs out.
  auto old = std::make_unique<SingleInstance>(name());
  ASSERT_TRUE(old->listen());
  SingleInstance impatient(name());
  EXPECT_FALSE(impatient.listen(std::chrono::milliseconds(300)));

  // The old one quits while the new one waits (on a thread of its own, as the new process would).
  std::atomic<bool> tookOver = false;
  std::thread waiting([&] {
    // The successor is created, used and destroyed on this thread, as a Qt object with an
    // event-driven server belongs to the thread that made it.
    SingleInstance successor(name());
    tookOver = successor.listen(std::chrono::seconds(20));
  });
  // Gives the new thread time to find the name taken before the old instance goes. Without the
  // pause it might start late, find the name free at once, and the test would show nothing about
  // waiting. The 20 seconds of patience far exceed these 200 ms.
  QThread::msleep(200);
  old.reset();
  waiting.join();
  EXPECT_TRUE(tookOver);
}

TEST_F(SingleInstanceTest, TheSocketLivesInAFolderOfThePersonsOwn) {
  EXPECT_EQ(SingleInstance::defaultName({{"XDG_RUNTIME_DIR", "/run/user/1000"}}),
            QStringLiteral("/run/user/1000/local.quorvane.mac.instance"));
  // Without a runtime folder: never a shared folder such as /tmp, but one under the person's
  // cache folder that only they may enter, even when it was there before with wider modes.
  const QString home = dir_.filePath(QStringLiteral("home"));
  const QString cache = dir_.filePath(QStringLiteral("cache"));
  ASSERT_TRUE(QDir().mkpath(cache + QStringLiteral("/local.quorvane.mac")));
  // The mode is set explicitly because the one mkpath gives depends on the umask. The call to
  // defaultName() must then narrow 0755 to 0700.
  ASSERT_EQ(::chmod(QFile::encodeName(cache + QStringLiteral("/local.quorvane.mac")), 0755), 0);
  // An empty XDG_RUNTIME_DIR counts as unset, and a relative XDG_CACHE_HOME is passed over in
  // favour of .cache under HOME. The home folder does not exist beforehand, so asking for the name
  // also creates the folders on the way.
  const struct {
    const char* name;
    Environment environment;
    QString expected;
  } cases[] = {
      {"cache folder",
       {{"XDG_RUNTIME_DIR", ""}, {"XDG_CACHE_HOME", cache.toStdString()}},
       cache + QStringLiteral("/local.quorvane.mac/local.quorvane.mac.instance")},
      {"home",
       {{"HOME", home.toStdString()}, {"XDG_CACHE_HOME", "relative"}},
       home + QStringLiteral("/.cache/local.quorvane.mac/local.quorvane.mac.instance")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString socket = SingleInstance::defaultName(c.environment);
    EXPECT_EQ(socket, c.expected);
    struct stat folder {};
    // lstat looks at the entry itself, so a symbolic link to a folder would fail the check below
    // instead of passing as its target.
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(socket).path()), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    // The mask keeps the set-id and sticky bits as well, so the mode must be 0700 and nothing
    // more.
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(folder.st_uid, ::geteuid());
  }
}

// A listener of another user (only root can make one here): it is sent nothing, and the name is
// taken over.
TEST_F(SingleInstanceTest, AListenerOfAnotherUserIsSentNothingAndReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  QTemporaryDir shared;
  // A temporary folder is open to its owner only; the other user needs write access to create a
  // socket in it.
  ASSERT_EQ(::chmod(QFile::encodeName(shared.path()), 0777), 0);
  const QByteArray path = QFile::encodeName(shared.filePath(QStringLiteral("instance")));
  // The report pipe carries back whatever bytes reach the other user's listener, and the ready
  // pipe carries one byte once it listens.
  int report[2];
  int ready[2];
  ASSERT_EQ(::pipe(report), 0);
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child stays in this block until it is killed or leaves by _exit, so it runs neither the
  // remaining tests nor the parent's cleanup.
  if (child == 0) {
    // As "nobody": listen, and report every byte that arrives.
    ::close(report[0]);
    ::close(ready[0]);
    // The group is given up first: once the user id is dropped, the process no longer has the
    // right to change its group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts out all zeros and the last byte is left alone, so the path stays
    // terminated whatever its length.
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0) {
      ::_exit(3);
    }
    (void)!::write(ready[1], "r", 1);
    for (;;) {
      const int peer = ::accept(listener, nullptr, nullptr);
      if (peer < 0) continue;
      char buffer[256];
      ssize_t got = 0;
      while ((got = ::read(peer, buffer, sizeof buffer)) > 0)
        (void)!::write(report[1], buffer, got);
      ::close(peer);
    }
  }
  ::close(report[1]);
  ::close(ready[1]);
  char signal = 0;
  // Blocks until the child listens. The parent has closed its own write end, so if the child exits
  // early this read returns 0 and the test fails rather than hangs.
  ASSERT_EQ(::read(ready[0], &signal, 1), 1);

  const QString name = QFile::decodeName(path);
  EXPECT_FALSE(SingleInstance::forward(name, {QUrl(QStringLiteral("qvn://ask?text=secret"))}));
  // The same name now goes to a listener of this user, and the next forward() must reach it.
  SingleInstance mine(name);
  EXPECT_TRUE(mine.listen());
  QList<QUrl> received;
  QObject::connect(&mine, &SingleInstance::urlsReceived,
                   [&](const QList<QUrl>& urls) { received.append(urls); });
  EXPECT_TRUE(SingleInstance::forward(name, {QUrl(QStringLiteral("qvn://settings"))}));
  EXPECT_TRUE(waitUntil([&] { return !received.isEmpty(); }));

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::fcntl(report[0], F_SETFL, O_NONBLOCK);
  char leaked[64];
  // With the child gone, an empty pipe reads as 0 at its end. Bytes it passed on before it died
  // would still be in the pipe and give a positive count.
  EXPECT_LE(::read(report[0], leaked, sizeof leaked), 0) << "the other user was sent data";
  ::close(report[0]);
  ::close(ready[0]);
}

TEST_F(SingleInstanceTest, OnlyTheSchemesArgumentsAreUrls) {
  // The whole scheme has to match, so "qvnx" is left out although it begins the same way, while
  // "qvn:settings" counts without slashes. The first argument is the program's own name and is
  // skipped even when it looks like a link.
  const QStringList arguments = {QStringLiteral("quorvane"),          QStringLiteral("--updated"),
                                 QStringLiteral("qvn://ask?text=hi"), QStringLiteral("https://x"),
                                 QStringLiteral("qvn:settings"),      QStringLiteral("qvnx://a")};
  EXPECT_EQ(SingleInstance::urlArguments(arguments),
            (QList<QUrl>{QUrl(QStringLiteral("qvn://ask?text=hi")),
                         QUrl(QStringLiteral("qvn:settings"))}));
  EXPECT_TRUE(
      SingleInstance::urlArguments({QStringLiteral("qvn://as-the-program-name")}).isEmpty());
}

TEST_F(SingleInstanceTest, ASecondLaunchOfTheProgramHandsItsUrlToTheFirst) {
  // launchSecond() gives the started program the same folder as XDG_RUNTIME_DIR, so both sides
  // arrive at the same socket name.
  const Environment environment{{"XDG_RUNTIME_DIR", dir_.path().toStdString()}};
  SingleInstance first(SingleInstance::defaultName(environment));
  ASSERT_TRUE(first.listen());
  QList<QUrl> received;
  int activations = 0;
  QObject::connect(&first, &SingleInstance::urlsReceived,
                   [&](const QList<QUrl>& urls) { received.append(urls); });
  QObject::connect(&first, &SingleInstance::activated, [&] { ++activations; });

  for (const QStringList& arguments :
       {QStringList{QStringLiteral("qvn://ask?text=from%20the%20browser")}, QStringList{}}) {
    // Cleared before the launch and not after it, because the signals may already arrive while
    // launchSecond() waits for the program to end.
    received.clear();
    activations = 0;
    launchSecond(arguments);
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty() || activations > 0; }));
    if (arguments.isEmpty()) {
      EXPECT_EQ(activations, 1);
      EXPECT_TRUE(received.isEmpty());
    } else {
      EXPECT_EQ(received, QList<QUrl>{QUrl(QStringLiteral("qvn://ask?text=from%20the%20browser"))});
    }
  }
}

TEST_F(SingleInstanceTest, ALaunchByTheDesktopsShortcutArrivesAsAPressNotAnActivation) {
  // What a desktop shortcut that runs our command starts: the program with the press argument.
  const Environment environment{{"XDG_RUNTIME_DIR", dir_.path().toStdString()}};
  SingleInstance first(SingleInstance::defaultName(environment));
  ASSERT_TRUE(first.listen());
  QList<QUrl> received;
  int activations = 0;
  int presses = 0;
  QObject::connect(&first, &SingleInstance::urlsReceived,
                   [&](const QList<QUrl>& urls) { received.append(urls); });
  QObject::connect(&first, &SingleInstance::activated, [&] { ++activations; });
  QObject::connect(&first, &SingleInstance::hotkeyPressed, [&] { ++presses; });

  struct Case {
    QStringList arguments;
    QList<QUrl> urls;
  };
  // The press argument alone gives a press. With a link beside it the one launch gives both a
  // press and the link, and in neither case an activation.
  const Case cases[] = {
      {{SingleInstance::hotkeyArgument()}, {}},
      {{SingleInstance::hotkeyArgument(), QStringLiteral("qvn://settings")},
       {QUrl(QStringLiteral("qvn://settings"))}},
  };
  for (const Case& c : cases) {
    received.clear();
    activations = 0;
    presses = 0;
    launchSecond(c.arguments);
    ASSERT_TRUE(waitUntil([&] { return presses > 0; }));
    // The wait above looks only at the press, so the links get this extra round of events to
    // arrive before they are compared.
    drainEvents();
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(received, c.urls);
  }
}

}  // namespace
}  // namespace qvn::app::test
