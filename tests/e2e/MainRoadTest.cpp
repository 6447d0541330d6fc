// The main road of the product, end to end on a real X server with a window manager, the
// accessibility bus and a compositor (run inside scripts/desktop-session): the hotkey opens the
// bar over a small application of our own whose field holds selected text, a typed request is
// routed by the fake platform and streamed with its decision, and the answer is pasted back into
// the field while the clipboard keeps what it held.
#include <gtest/gtest.h>

#include "e2e/DesktopDriver.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <atspi/atspi.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <functional>
#include <optional>

namespace {

using namespace qvn::e2e;

class MainRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") {
      GTEST_SKIP() << "needs an X display (run inside scripts/desktop-session)";
    }
  }
};

TEST_F(MainRoadTest, HotkeyAskStreamAndPasteBack) {
  // The workspace (the fake platform on a free loopback port) and Quorvane, signed in to it,
  // with a support folder of its own and the key in a private file.
  SignedInQuorvane workspace(QStringLiteral(QVN_FAKE_PLATFORM), QStringLiteral(QVN_APP),
                             QJsonObject{{"readSelection", true}, {"attachClipboard", false}});
  ASSERT_TRUE(workspace.error().isEmpty()) << workspace.error().toStdString();
  Child& quorvane = workspace.app();
  ASSERT_TRUE(waitForHotkey()) << "Quorvane never registered its hotkey";

  // The clipboard holds something of the person's, served by this process.
  const QString before = QStringLiteral("what the person copied earlier");
  QGuiApplication::clipboard()->setText(before);

  // The test application in front, with "quick" selected in its field.
  Child field(QStringLiteral(QVN_FIELD_APP),
              {QStringLiteral("--text"), QStringLiteral("The quick brown fox"),
               QStringLiteral("--select"), QStringLiteral("4,9")});
  ASSERT_TRUE(field.line([](const QString& text) { return text == QStringLiteral("ready"); }));
  const QString window =
      run(QStringLiteral("xdotool"),
          {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
           QStringLiteral("--pid"), QString::number(field.pid())})
          .section('\n', 0, 0);
  ASSERT_FALSE(window.isEmpty());
  run(QStringLiteral("xdotool"),
      {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});

  // The hotkey opens the bar over it, with the focus in the request field.
  keys(QStringLiteral("ctrl+shift+space"));
  ASSERT_TRUE(waitFor([&] { return !visibleBarWindow().isEmpty(); }, 10s)) << "the bar did not open";
  ASSERT_TRUE(waitFor(
      [&] {
        return accessibleNamed(quorvane.pid(), QStringLiteral("Selection from ")).has_value();
      },
      10s))
      << "the selection is not offered as context";
  QThread::msleep(300);

  run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                  QStringLiteral("20"), QStringLiteral("Summarise this")});
  keys(QStringLiteral("Return"));

  // The streamed answer ends in the local history, with its routing decision; the bar shows the
  // decision chips.
  QJsonObject answer;
  ASSERT_TRUE(waitFor(
      [&] {
        const QJsonArray messages = firstThreadMessages(workspace.support());
        if (messages.size() < 2) return false;
        answer = messages.last().toObject();
        return !answer.value(QStringLiteral("content")).toString().isEmpty() &&
               answer.contains(QStringLiteral("decision"));
      },
      30s))
      << "no answer arrived";
  const QJsonArray messages = firstThreadMessages(workspace.support());
  EXPECT_TRUE(messages.first().toObject().value("content").toString().startsWith("Summarise this"))
      << "the request with the selection after it";
  EXPECT_TRUE(messages.first().toObject().value("content").toString().endsWith("quick"));
  const QString text = answer.value(QStringLiteral("content")).toString();
  const QString target = answer.value("decision").toObject().value("target").toString();
  EXPECT_FALSE(target.isEmpty());
  std::optional<QString> chips;
  ASSERT_TRUE(waitFor(
      [&] {
        chips = accessibleNamed(quorvane.pid(), QStringLiteral("Decision: "));
        return chips.has_value();
      },
      10s))
      << "no decision chips on screen";
  EXPECT_TRUE(chips->startsWith(QStringLiteral("Decision: ") + target));

  // A screenshot of the bar with its answer, kept beside the test.
  QDir().mkpath(QStringLiteral(QVN_E2E_ARTIFACTS));
  const QString shot = QStringLiteral(QVN_E2E_ARTIFACTS) + QStringLiteral("/bar-with-answer.png");
  QFile::remove(shot);
  QThread::msleep(300);
  run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
  EXPECT_TRUE(QFile::exists(shot));

  // Paste it back: the answer replaces the selection in the field, the bar steps aside, and the
  // clipboard holds what it held before.
  keys(QStringLiteral("ctrl+shift+Return"));
  std::optional<QString> fieldText;
  EXPECT_TRUE(waitFor(
      [&] {
        field.write("text\n");
        const auto line =
            field.line([](const QString& l) { return l.startsWith(QStringLiteral("text:")); }, 2s);
        if (!line) return false;
        fieldText = QJsonDocument::fromJson(line->mid(5).toUtf8()).array().at(0).toString();
        return fieldText->contains(text);
      },
      20s))
      << "the field holds: " << fieldText.value_or(QString()).toStdString();
  EXPECT_EQ(fieldText, QStringLiteral("The ") + text + QStringLiteral(" brown fox"));
  EXPECT_TRUE(waitFor([&] { return visibleBarWindow().isEmpty(); }, 10s)) << "the bar did not hide";
  EXPECT_TRUE(waitFor([&] { return QGuiApplication::clipboard()->text() == before; }, 10s))
      << "the clipboard holds: " << QGuiApplication::clipboard()->text().toStdString();
}

}  // namespace
