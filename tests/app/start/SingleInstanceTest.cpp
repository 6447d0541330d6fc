#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

#include "app/core/Wait.h"
#include "app/start/SingleInstance.h"

namespace qvn::app::test {
namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  QString name(const char* leaf = "instance") const {
    return dir_.filePath(QString::fromLatin1(leaf));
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
  EXPECT_FALSE(SingleInstance::forward(name(), {}, std::chrono::milliseconds(200)));
  {
    SingleInstance first(name());
    ASSERT_TRUE(first.listen());
    SingleInstance second(name());
    EXPECT_FALSE(second.listen());
  }
  // A socket file left by an instance that died without cleaning up.
  QFile leftover(name("stale"));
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
    SingleInstance successor(name());
    tookOver = successor.listen(std::chrono::seconds(20));
  });
  QThread::msleep(200);
  old.reset();
  waiting.join();
  EXPECT_TRUE(tookOver);
}

TEST_F(SingleInstanceTest, TheSocketLivesInThePrivateRuntimeFolder) {
  EXPECT_EQ(SingleInstance::defaultName({{"XDG_RUNTIME_DIR", "/run/user/1000"}}),
            QStringLiteral("/run/user/1000/local.quorvane.mac.instance"));
  const QString fallback = SingleInstance::defaultName({{"XDG_RUNTIME_DIR", ""}});
  EXPECT_TRUE(
      fallback.startsWith(QDir::tempPath() + QStringLiteral("/local.quorvane.mac.instance-")));
}

TEST_F(SingleInstanceTest, OnlyTheSchemesArgumentsAreUrls) {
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
    received.clear();
    activations = 0;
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
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty() || activations > 0; }));
    if (arguments.isEmpty()) {
      EXPECT_EQ(activations, 1);
      EXPECT_TRUE(received.isEmpty());
    } else {
      EXPECT_EQ(received, QList<QUrl>{QUrl(QStringLiteral("qvn://ask?text=from%20the%20browser"))});
    }
  }
}

}  // namespace
}  // namespace qvn::app::test
