// Quit from the tray ends the application, whatever it is doing, on a real X session with a tray
// host (run inside scripts/desktop-session): the test starts trayer, opens the tray icon's menu
// with a right click and clicks its "Quit Quorvane" item, then waits for the process to end. A
// launch while the first instance is on its way out starts an instance of its own.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <iostream>
#include <memory>
#include <vector>

#include "e2e/DesktopDriver.h"
#include "support/FakePlatform.h"

namespace qvn::e2e {
namespace {

using qvn::test::FakePlatform;
using qvn::test::FakeResponse;
using qvn::test::StreamStep;

// A tray host owns the tray selection of screen 0.
bool trayHostRunning() {
  // xcb_connect returns a connection object even when it fails, so the error is asked for
  // separately and the disconnect at the end runs on both paths.
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  bool running = false;
  if (!xcb_connection_has_error(connection)) {
    const char name[] = "_NET_SYSTEM_TRAY_S0";
    // The name goes out with its length and without the closing NUL, hence the minus one. The 0
    // lets the server create the atom when no tray host has used it yet; the selection then simply
    // has no owner. A failed request gives a null reply.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (atom != nullptr) {
      xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
          connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
      running = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
      // The caller owns xcb replies and releases them with free, which accepts the null that a
      // failed owner request leaves here.
      std::free(owner);
      std::free(atom);
    }
  }
  xcb_disconnect(connection);
  return running;
}

// A rectangle in screen pixels, with x and y at its top left corner, the same coordinates the
// pointer is moved in.
struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Reads the KEY=value lines of xdotool's shell output. All four values must turn up: a window that
// closed since it was listed gives nullopt, not a box of zeros that would be clicked at the
// screen's corner.
std::optional<Box> geometry(const QString& window) {
  const QString shell = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                        QStringLiteral("--shell"), window});
  Box box;
  int seen = 0;
  for (const QString& line : shell.split('\n')) {
    // Everything after the first equals sign: "WIDTH=24" gives "24". A line without one gives an
    // empty string, which no branch below uses.
    const QString value = line.section('=', 1);
    if (line.startsWith(QStringLiteral("X="))) box.x = value.toInt(), ++seen;
    if (line.startsWith(QStringLiteral("Y="))) box.y = value.toInt(), ++seen;
    if (line.startsWith(QStringLiteral("WIDTH="))) box.width = value.toInt(), ++seen;
    if (line.startsWith(QStringLiteral("HEIGHT="))) box.height = value.toInt(), ++seen;
  }
  if (seen != 4) return std::nullopt;
  return box;
}

// The application's tray icon: its small window that the tray host embedded.
std::optional<Box> trayIcon(std::int32_t pid) {
  const QString windows =
      run(QStringLiteral("xdotool"),
          {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
           QString::number(pid), QStringLiteral("--name"), QStringLiteral("^Quorvane$")});
  for (const QString& window : windows.split('\n', Qt::SkipEmptyParts)) {
    const auto box = geometry(window);
    // The size tells the icon from the application's other windows: in the 24 pixel high tray of
    // these tests a 24 by 24 icon passes, while a 1 by 1 helper window or an 800 by 600 one does
    // not.
    if (box && box->width >= 8 && box->width <= 64 && box->height >= 8 && box->height <= 64) {
      return box;
    }
  }
  return std::nullopt;
}

// The application's windows on screen.
QStringList shownWindows(std::int32_t pid) {
  // Skipping empty parts matters when nothing is found: the result is then an empty list, not a
  // list holding one empty window id.
  return run(QStringLiteral("xdotool"),
             {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
              QString::number(pid)})
      .split('\n', Qt::SkipEmptyParts);
}

// Moves the real pointer to the middle of the box and presses there. The button is the X button
// number as text, "1" for left and "3" for right.
void click(const Box& box, const char* button) {
  run(QStringLiteral("xdotool"),
      {QStringLiteral("mousemove"), QString::number(box.x + box.width / 2),
       QString::number(box.y + box.height / 2), QStringLiteral("click"),
       QString::fromLatin1(button)});
}

// Right-clicks the tray icon and clicks "Quit Quorvane" in the menu it opens: the menu's last
// item, at its bottom edge.
::testing::AssertionResult quitFromTheTray(std::int32_t pid) {
  std::optional<Box> icon;
  // The lambda stores the box as it tests it, so the icon's place from the successful poll is the
  // one every later click uses.
  if (!waitFor([&] { return (icon = trayIcon(pid)).has_value(); }, 20s)) {
    return ::testing::AssertionFailure() << "no tray icon";
  }
  std::optional<Box> menu;
  // A click that lands while the icon is still being embedded opens nothing: click again.
  const bool shown = waitFor(
      [&] {
        // The menu is recognised as a window that was not on screen before the click, so the list
        // is taken anew for each attempt, ahead of its click.
        const QStringList before = shownWindows(pid);
        click(*icon, "3");
        // The short inner wait sits inside the longer outer one: a click that opens nothing is
        // repeated after about three seconds, until the thirty are used up.
        return waitFor(
            [&] {
              for (const QString& window : shownWindows(pid)) {
                if (before.contains(window)) continue;
                menu = geometry(window);
                // A new window of 40 pixels or less in height is not taken for the menu, and one
                // that closed before it could be measured is passed over.
                if (menu && menu->height > 40) return true;
              }
              return false;
            },
            3s);
      },
      30s);
  if (!shown) return ::testing::AssertionFailure() << "the tray menu did not open";
  constexpr int kLastItemMiddle = 12;
  // A strip 24 pixels high along the menu's bottom edge, whose middle is clicked. For a menu at y
  // 30 with height 200 the strip starts at 206 and the click lands at 218, 12 above the bottom
  // edge at 230.
  click(Box{menu->x, menu->y + menu->height - 2 * kLastItemMiddle, menu->width,
            2 * kLastItemMiddle},
        "1");
  // Success means only that the click was sent. Callers wait for the process to end themselves.
  return ::testing::AssertionSuccess();
}

// One launch of Quorvane with a support folder of its own.
class Launch {
 public:
  // Writes the support folder first and starts the process last, so the application finds complete
  // files from its first read. Without signedIn there is no key file at all.
  Launch(const QJsonObject& settings, bool signedIn, const QStringList& arguments = {},
         const std::vector<std::pair<QString, QString>>& variables = {}) {
    QFile file(folder_.filePath(QStringLiteral("settings.json")));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(settings).toJson());
    // Closed here so the contents are on disk before the process starts; the key file below is
    // closed by its destructor at the end of its block.
    file.close();
    if (signedIn) {
      QFile key(folder_.filePath(QStringLiteral("workspace-key.json")));
      key.open(QIODevice::WriteOnly);
      key.write(R"({"apiKey": "qvn_e2e_key_0123456789", "signedInAt": "2026-01-01T00:00:00Z"})");
    }
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert(QStringLiteral("QVN_MAC_SUPPORT_DIR"), folder_.path());
    environment_.insert(QStringLiteral("QVN_MAC_NO_KEYCHAIN"), QStringLiteral("1"));
    environment_.insert(QStringLiteral("QVN_MAC_UPDATE_URL"), QStringLiteral("off"));
    environment_.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // The platform plugin chosen for the test process must not carry over to the application,
    // which picks its own.
    environment_.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Inserted last, so a case can replace any of the values set above.
    for (const auto& [name, value] : variables) environment_.insert(name, value);
    app_ = std::make_unique<Child>(QStringLiteral(QVN_APP), arguments, environment_);
  }

  Child& app() { return *app_; }
  const QProcessEnvironment& environment() const { return environment_; }
  QString folder() const { return folder_.path(); }

 private:
  // Declared before app_, so that on destruction the Child goes first and the folder is removed
  // after it.
  QTemporaryDir folder_;
  QProcessEnvironment environment_;
  std::unique_ptr<Child> app_;
};

QJsonObject settingsFor(const QString& address, bool onboarded = true) {
  return QJsonObject{{"platformUrl", address + "/"},
                     {"apiPrefix", "/api/v1"},
                     {"onboarded", onboarded},
                     {"logActivity", true}};
}

class QuitTest : public ::testing::Test {
 protected:
  // Each test gets its own trayer. A skip returns before it is started, and a tray that is not
  // taken in time fails the test before its body runs.
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") {
      GTEST_SKIP() << "needs an X display (run inside scripts/desktop-session)";
    }
    tray_ = std::make_unique<Child>(
        QStringLiteral("trayer"),
        QStringList{QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                    QStringLiteral("right"), QStringLiteral("--widthtype"),
                    QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24"),
                    QStringLiteral("--SetDockType"), QStringLiteral("true")});
    ASSERT_TRUE(waitFor(trayHostRunning, 20s)) << "trayer did not take the tray";
  }

  std::unique_ptr<Child> tray_;
};

TEST_F(QuitTest, QuitFromTheTrayEndsTheProcessInEveryState) {
  FakePlatform platform;
  platform.serveDemoWorkspace();
  // The answer to a request starts, then nothing more comes while the connection stays open.
  platform.on("POST", "/v1/chat/completions", [](const qvn::test::RecordedRequest&) {
    // One piece of content followed by silence keeps the request open, so the quit has to cut
    // through an answer that would not finish by itself.
    return FakeResponse::sse(
        {StreamStep::event(R"({"choices":[{"delta":{"content":"Thinking"}}]})"),
         StreamStep::silence()});
  });
  const QString address = QString::fromStdString(platform.baseUrl());
  // A router that takes every connection and never answers.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  // Declared after the server, so the sockets are deleted first. Each is also a child of the
  // server, which would otherwise delete them before these pointers did so again.
  std::vector<std::unique_ptr<QTcpSocket>> held;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* socket = silent.nextPendingConnection()) held.emplace_back(socket);
  });
  const QString silentAddress = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());

  struct Case {
    const char* name;
    QJsonObject settings;
    bool signedIn;
    QStringList arguments;
    std::vector<std::pair<QString, QString>> variables;
    // Brings the running application into the state before the quit; none when launching did.
    std::function<bool(Launch&)> then;
  };
  // The first two cases differ only in this variable: with it just the tray icon is expected,
  // without it the main window.
  const auto quiet = std::pair{QStringLiteral("QVN_MAC_QUIET_START"), QStringLiteral("1")};
  const Case cases[] = {
      {"only the tray icon", settingsFor(address), true, {}, {quiet}, {}},
      {"the main window open", settingsFor(address), true, {}, {}, {}},
      {"the welcome window open", settingsFor(address, false), false, {}, {}, {}},
      {"the settings window open",
       settingsFor(address),
       true,
       {},
       {quiet},
       [](Launch& launch) {
         // A second launch with the settings address asks the running one to open them.
         Child second(QStringLiteral(QVN_APP), {QStringLiteral("qvn://settings")},
                      launch.environment());
         // The second process has to be gone before the running one is searched for its Settings
         // window; both waits must succeed for the state to count as reached.
         return waitFor([&] { return !second.running(); }) && waitFor([&] {
                  return !run(QStringLiteral("xdotool"),
                              {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                               QStringLiteral("--pid"), QString::number(launch.app().pid()),
                               QStringLiteral("--name"), QStringLiteral("^Settings$")})
                              .isEmpty();
                });
       }},
      {"the command bar and the island on screen",
       settingsFor(address),
       true,
       {},
       {quiet,
        {QStringLiteral("QVN_MAC_SHOW_BAR"), QStringLiteral("1")},
        {QStringLiteral("QVN_MAC_ISLAND_DEMO"), QStringLiteral("1")}},
       {}},
      {"an answer streaming",
       settingsFor(address),
       true,
       {QStringLiteral("qvn://ask?text=Hello&send=1")},
       {quiet},
       [&](Launch&) {
         // The request's arrival is the sign that the answer is under way, since the platform
         // replies to it with the opening event and then stays silent.
         return waitFor(
             [&] { return !platform.requestsTo("POST", "/v1/chat/completions").empty(); });
       }},
      {"every platform call waiting on a silent router",
       settingsFor(silentAddress),
       true,
       {},
       {},
       [&](Launch&) { return waitFor([&] { return !held.empty(); }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests of an earlier case would make a wait for a new one succeed at once. The held
    // connections need no such reset, as only the last case uses the silent router.
    platform.clearRequests();
    Launch launch(c.settings, c.signedIn, c.arguments, c.variables);
    // A fatal assertion here or below ends the whole test, leaving later cases unrun, while a
    // process that outlives its quit is only recorded and the loop goes on.
    ASSERT_TRUE(waitForHotkey()) << "Quorvane never registered its hotkey";
    if (c.then) {
      ASSERT_TRUE(c.then(launch)) << "the state was not reached";
    }
    ASSERT_TRUE(quitFromTheTray(launch.app().pid()));
    QElapsedTimer ended;
    ended.start();
    EXPECT_TRUE(waitFor([&] { return !launch.app().running(); }, 20s))
        << "the process is still running after Quit";
    // Printed on failure as well, where it shows roughly the full 20 seconds of the wait.
    std::cout << c.name << ": ended " << ended.elapsed() << " ms after the click\n";
  }
}

TEST_F(QuitTest, ALaunchWhileTheFirstInstanceEndsStartsANewOne) {
  FakePlatform platform;
  platform.serveDemoWorkspace();
  // The activity upload the first instance sends on its way out is slow, so its end takes a while.
  platform.on("POST", "/api/v1/usage/activity",
              FakeResponse::json(nlohmann::json::object()).after(10s));
  const QString address = QString::fromStdString(platform.baseUrl());
  const auto quiet = std::pair{QStringLiteral("QVN_MAC_QUIET_START"), QStringLiteral("1")};

  auto first =
      std::make_unique<Launch>(settingsFor(address), true, QStringList{}, std::vector{quiet});
  ASSERT_TRUE(waitForHotkey()) << "the first instance never registered its hotkey";
  ASSERT_TRUE(quitFromTheTray(first->app().pid()));
  // The upload's arrival proves the first instance has begun to end, and the ten second answer
  // keeps it there. Launching before this point could meet an instance that is still fully at
  // work.
  ASSERT_TRUE(waitFor([&] {
    return !platform.requestsTo("POST", "/api/v1/usage/activity").empty();
  })) << "the first instance never started to end";

  // Started while the first one is still on its way out.
  Launch second(settingsFor(address), true, {}, {quiet});
  // This wait comes before the hotkey is looked at: once the first process is gone, a taken hotkey
  // can no longer be its own.
  EXPECT_TRUE(waitFor([&] { return !first->app().running(); })) << "the first instance stays";
  // Stops at either outcome, the second process exiting or the hotkey being taken, so a launch
  // that handed over is reported at once with its exit code.
  ASSERT_TRUE(waitFor([&] { return !second.app().running() || hotkeyTaken(); }, 20s));
  EXPECT_TRUE(second.app().running())
      << "the launch handed over to the instance that was ending (exit code "
      << second.app().exitCode() << ")";
  EXPECT_TRUE(waitForHotkey()) << "the new instance holds the shortcut";
  EXPECT_TRUE(waitFor([&] { return trayIcon(second.app().pid()).has_value(); }))
      << "the new instance has a tray icon";
}

}  // namespace
}  // namespace qvn::e2e
