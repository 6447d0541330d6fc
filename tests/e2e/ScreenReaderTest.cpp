// Our windows as a screen reader meets them on a real session (run inside scripts/desktop-session):
// the application's accessible objects read over the accessibility bus from this process, and the
// island's keyboard way in tried with real keys over another application's field.
#include <gtest/gtest.h>

#include "e2e/DesktopDriver.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <atspi/atspi.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace qvn::e2e;

// One of the application's top-level objects as a screen reader lists them.
struct TopLevel {
  QString name;
  AtspiRole role = ATSPI_ROLE_INVALID;
  // How many objects inside it say its name again.
  int repeats = 0;
};

int countNamed(AtspiAccessible* window, const QString& name) {
  int found = 0;
  walkTree(window, [&](AtspiAccessible* node) {
    if (node != window && accessibleName(node) == name) ++found;
    return false;
  });
  return found;
}

// The application's top-level objects: its shown windows.
std::vector<TopLevel> topLevels(std::int32_t pid) {
  std::vector<TopLevel> found;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint i = 0; i < apps; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (app == nullptr) continue;
    if (atspi_accessible_get_process_id(app, nullptr) == static_cast<guint>(pid)) {
      const gint windows = atspi_accessible_get_child_count(app, nullptr);
      for (gint w = 0; w < windows; ++w) {
        AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
        if (window == nullptr) continue;
        TopLevel top;
        top.name = accessibleName(window);
        top.role = atspi_accessible_get_role(window, nullptr);
        top.repeats = top.name.isEmpty() ? 0 : countNamed(window, top.name);
        found.push_back(top);
        g_object_unref(window);
      }
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return found;
}

std::optional<TopLevel> topLevel(std::int32_t pid, const QString& name) {
  for (const TopLevel& top : topLevels(pid)) {
    if (top.name == name) return top;
  }
  return std::nullopt;
}

// The name and role of the object inside the process's window of that name that says it holds the
// focus, if one does.
std::optional<std::pair<QString, AtspiRole>> focusedIn(std::int32_t pid, const QString& window) {
  std::optional<std::pair<QString, AtspiRole>> found;
  const auto holds = [&](AtspiAccessible* node) {
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    const bool focused = states != nullptr && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
    if (states != nullptr) g_object_unref(states);
    if (focused)
      found = std::make_pair(accessibleName(node), atspi_accessible_get_role(node, nullptr));
    return focused;
  };
  AtspiAccessible* desktop = atspi_get_desktop(0);
  const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint i = 0; i < apps && !found; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (app == nullptr) continue;
    if (atspi_accessible_get_process_id(app, nullptr) == static_cast<guint>(pid)) {
      const gint windows = atspi_accessible_get_child_count(app, nullptr);
      for (gint w = 0; w < windows && !found; ++w) {
        AtspiAccessible* top = atspi_accessible_get_child_at_index(app, w, nullptr);
        if (top == nullptr) continue;
        if (accessibleName(top) == window) walkTree(top, holds);
        g_object_unref(top);
      }
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return found;
}

// A window as the desktop's accessibility bus says it: Qt's bridge says "frame" for a window.
bool isWindow(AtspiRole role) {
  return role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG;
}

// The process of the window the window manager calls active.
std::int32_t activePid() {
  return run(QStringLiteral("xdotool"),
             {QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")})
      .toInt();
}

class ScreenReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") {
      GTEST_SKIP() << "needs an X display (run inside scripts/desktop-session)";
    }
  }
};

TEST_F(ScreenReaderTest, OurWindowsAreWindowsNamedOnceAndTheIslandKeyLeadsInAndBack) {
  SignedInQuorvane workspace(QStringLiteral(QVN_FAKE_PLATFORM), QStringLiteral(QVN_APP),
                             QJsonObject{{"island", true}});
  ASSERT_TRUE(workspace.error().isEmpty()) << workspace.error().toStdString();
  Child& quorvane = workspace.app();
  ASSERT_TRUE(waitForHotkey()) << "Quorvane never registered its hotkey";

  // Another application's field in front.
  Child field(QStringLiteral(QVN_FIELD_APP), {QStringLiteral("--text"), QStringLiteral("hello")});
  ASSERT_TRUE(field.line([](const QString& text) { return text == QStringLiteral("ready"); }));
  const QString fieldWindow =
      run(QStringLiteral("xdotool"),
          {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
           QStringLiteral("--pid"), QString::number(field.pid())})
          .section('\n', 0, 0);
  ASSERT_FALSE(fieldWindow.isEmpty());
  run(QStringLiteral("xdotool"),
      {QStringLiteral("windowactivate"), QStringLiteral("--sync"), fieldWindow});
  ASSERT_TRUE(waitFor([&] { return activePid() == field.pid(); }, 10s));

  // The island: a window, said once.
  const QString islandName = QStringLiteral("Quorvane island");
  ASSERT_TRUE(waitFor([&] { return topLevel(quorvane.pid(), islandName).has_value(); }, 20s))
      << "the island is not on the accessibility bus";
  std::optional<TopLevel> island = topLevel(quorvane.pid(), islandName);
  EXPECT_TRUE(isWindow(island->role)) << island->role;
  EXPECT_EQ(island->repeats, 0);

  // The command bar: a window, said once.
  const QString barName = QStringLiteral("Quorvane command bar");
  keys(QStringLiteral("ctrl+shift+space"));
  ASSERT_TRUE(waitFor([&] { return topLevel(quorvane.pid(), barName).has_value(); }, 10s))
      << "the bar did not open";
  const std::optional<TopLevel> bar = topLevel(quorvane.pid(), barName);
  EXPECT_TRUE(isWindow(bar->role)) << bar->role;
  EXPECT_EQ(bar->repeats, 0) << "the bar's name is said again inside it";
  for (const TopLevel& top : topLevels(quorvane.pid())) {
    EXPECT_NE(top.role, ATSPI_ROLE_FILLER) << "\"" << top.name.toStdString() << "\"";
  }
  keys(QStringLiteral("Escape"));
  ASSERT_TRUE(waitFor(
      [&] {
        return run(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), barName})
            .isEmpty();
      },
      10s))
      << "the bar did not hide";
  run(QStringLiteral("xdotool"),
      {QStringLiteral("windowactivate"), QStringLiteral("--sync"), fieldWindow});
  ASSERT_TRUE(waitFor([&] { return activePid() == field.pid(); }, 10s));

  // Ctrl+Alt+I from the field: the island takes the keyboard, on one of its buttons.
  keys(QStringLiteral("ctrl+alt+i"));
  ASSERT_TRUE(waitFor([&] { return activePid() == quorvane.pid(); }, 10s))
      << "the island did not take the keyboard";
  std::optional<std::pair<QString, AtspiRole>> holder;
  EXPECT_TRUE(waitFor(
      [&] {
        holder = focusedIn(quorvane.pid(), islandName);
        return holder && holder->second == ATSPI_ROLE_PUSH_BUTTON;
      },
      10s))
      << "no button of the island holds the focus; the focus is on \""
      << (holder ? holder->first.toStdString() : std::string("nothing")) << "\" of role "
      << (holder ? static_cast<int>(holder->second) : -1);

  // Escape: the field's window has the keyboard again.
  keys(QStringLiteral("Escape"));
  EXPECT_TRUE(waitFor([&] { return activePid() == field.pid(); }, 10s))
      << "the keyboard did not go back to the field";
}

}  // namespace
