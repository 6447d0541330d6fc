#pragma once

// What the end-to-end tests do to a running Quorvane on a real X session (scripts/desktop-session):
// child processes read line by line, desktop tools run while this process keeps serving events,
// the hotkey probed from outside, and the application's accessible objects looked up by name.

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QJsonArray>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atspi/atspi.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/Wait.h"

namespace qvn::e2e {

using namespace std::chrono_literals;

// Runs the event loop (this process may serve the clipboard it owns) until the condition holds.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
  return qvn::app::test::waitUntil(condition, static_cast<int>(limit.count()));
}

// Runs a desktop tool to its end while this process keeps serving events; its output, trimmed.
inline QString run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  waitFor([&] { return process.state() == QProcess::NotRunning; }, 20s);
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

inline void keys(const QString& combination) {
  run(QStringLiteral("xdotool"),
      {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), combination});
}

// True while another client holds Ctrl+Shift+Space: a running application registered its
// hotkey. Our own grab of it succeeds otherwise and is let go at once.
inline bool hotkeyTaken() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return false;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 0x20 /* space */);
  const xcb_keycode_t code = codes != nullptr ? codes[0] : 0;
  std::free(codes);
  xcb_key_symbols_free(symbols);
  const auto modifiers = static_cast<uint16_t>(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
  xcb_generic_error_t* error =
      xcb_request_check(connection, xcb_grab_key_checked(connection, 1, root, modifiers, code,
                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  const bool taken = error != nullptr && error->error_code == 10;  // BadAccess
  std::free(error);
  if (error == nullptr) xcb_ungrab_key(connection, code, root, modifiers);
  xcb_flush(connection);
  xcb_disconnect(connection);
  return taken;
}

// Probes the hotkey at a slow pace until a running application holds it: each probe holds the
// shortcut for a moment, and a grab the application tries in that moment fails and sends it to
// its fallback shortcut.
inline bool waitForHotkey(std::chrono::milliseconds limit = 20s) {
  return waitFor(
      [last = std::chrono::steady_clock::time_point()]() mutable {
        const auto now = std::chrono::steady_clock::now();
        if (now - last < 250ms) return false;
        last = now;
        return hotkeyTaken();
      },
      limit);
}

// Walks `node` and everything inside it, depth first, until `visit` says it found what it looks
// for; true then.
inline bool walkTree(AtspiAccessible* node, const std::function<bool(AtspiAccessible*)>& visit,
                     int depth = 0) {
  if (depth > 40) return false;
  if (visit(node)) return true;
  const gint count = atspi_accessible_get_child_count(node, nullptr);
  for (gint i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
    if (child == nullptr) continue;
    const bool found = walkTree(child, visit, depth + 1);
    g_object_unref(child);
    if (found) return true;
  }
  return false;
}

// Walks one process's accessible objects (never this process's own: reading them from here would
// stall it) until `visit` says it found what it looks for.
inline void walkAccessible(std::int32_t pid, const std::function<bool(AtspiAccessible*)>& visit) {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  bool found = false;
  const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint i = 0; i < apps && !found; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (app == nullptr) continue;
    if (atspi_accessible_get_process_id(app, nullptr) == static_cast<guint>(pid)) {
      found = walkTree(app, visit);
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
}

inline QString accessibleName(AtspiAccessible* node) {
  gchar* name = atspi_accessible_get_name(node, nullptr);
  if (name == nullptr) return {};
  const QString text = QString::fromUtf8(name);
  g_free(name);
  return text;
}

// The name of the first of one process's accessible objects whose name starts with `prefix`.
inline std::optional<QString> accessibleNamed(std::int32_t pid, const QString& prefix) {
  std::optional<QString> found;
  walkAccessible(pid, [&](AtspiAccessible* node) {
    const QString text = accessibleName(node);
    if (!text.startsWith(prefix)) return false;
    found = text;
    return true;
  });
  return found;
}

// Where the first of one process's accessible objects whose name starts with `prefix` stands on
// the screen; none when there is none or it gives no place.
inline std::optional<QRect> accessibleExtents(std::int32_t pid, const QString& prefix) {
  std::optional<QRect> found;
  walkAccessible(pid, [&](AtspiAccessible* node) {
    if (!accessibleName(node).startsWith(prefix)) return false;
    AtspiComponent* component = atspi_accessible_get_component_iface(node);
    if (component == nullptr) return false;
    AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
    g_object_unref(component);
    if (rect == nullptr) return false;
    found = QRect(rect->x, rect->y, rect->width, rect->height);
    g_free(rect);
    return true;
  });
  return found;
}

// Presses the first of one process's accessible objects whose name starts with `prefix`, through
// its accessible action, as a screen reader would; false when there is none.
inline bool pressAccessible(std::int32_t pid, const QString& prefix) {
  bool pressed = false;
  walkAccessible(pid, [&](AtspiAccessible* node) {
    if (!accessibleName(node).startsWith(prefix)) return false;
    AtspiAction* action = atspi_accessible_get_action_iface(node);
    if (action == nullptr) return false;
    // Objects of the same name without a working action (the badge's window) are passed over.
    pressed = atspi_action_do_action(action, 0, nullptr);
    g_object_unref(action);
    return pressed;
  });
  return pressed;
}

// Whether one process has a text field the accessibility bus reports focused: a GTK or Qt
// field says so only while its window is the active one, so this is the field in front.
inline bool accessibleFieldFocused(std::int32_t pid) {
  bool focused = false;
  walkAccessible(pid, [&](AtspiAccessible* node) {
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    focused = states != nullptr && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED) &&
              atspi_state_set_contains(states, ATSPI_STATE_EDITABLE);
    if (states != nullptr) g_object_unref(states);
    return focused;
  });
  return focused;
}

// The command bar's X window while it shows; empty otherwise.
inline QString visibleBarWindow() {
  return run(QStringLiteral("xdotool"),
             {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
              QStringLiteral("Quorvane command bar")});
}

// Quorvane's main window, on its first page, while it shows; empty otherwise.
inline QString visibleMainWindow() {
  return run(QStringLiteral("xdotool"),
             {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
              QStringLiteral("^Overview$")});
}

// The X window that has the keyboard focus (none while a native Wayland window has it).
inline QString focusedXWindow() {
  return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
}

// A child process whose output is read line by line.
class Child {
 public:
  Child(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    process_.setProgram(program);
    process_.setArguments(arguments);
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
  }
  ~Child() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) process_.kill();
    process_.waitForFinished(1000);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next line that `accept` takes, read within the time given.
  std::optional<QString> line(const std::function<bool(const QString&)>& accept,
                              std::chrono::milliseconds limit = 20s) {
    std::optional<QString> taken;
    waitFor(
        [&] {
          process_.waitForReadyRead(10);
          while (process_.canReadLine()) {
            const QString text = QString::fromUtf8(process_.readLine()).trimmed();
            if (accept(text)) {
              taken = text;
              return true;
            }
          }
          return process_.state() == QProcess::NotRunning;
        },
        limit);
    return taken;
  }

  void write(const QByteArray& bytes) { process_.write(bytes); }
  std::int32_t pid() const { return static_cast<std::int32_t>(process_.processId()); }
  bool running() const { return process_.state() != QProcess::NotRunning; }
  int exitCode() const { return process_.exitCode(); }

 private:
  QProcess process_;
};

// The loopback address the fake platform says it listens on; empty when it never says so.
inline QString platformAddress(Child& platform) {
  const std::optional<QString> listening = platform.line(
      [](const QString& text) { return text.contains(QStringLiteral("listening on ")); });
  if (!listening) return {};
  return listening->section(QStringLiteral("listening on "), 1).section(' ', 0, 0);
}

// Makes `folder` a support folder signed in to the platform at `address`, onboarded, with `more`
// settings besides; false when a file cannot be written.
inline bool signedInSupport(const QString& folder, const QString& address, QJsonObject more) {
  more.insert(QStringLiteral("platformUrl"), address + QLatin1Char('/'));
  more.insert(QStringLiteral("apiPrefix"), QStringLiteral("/api/v1"));
  more.insert(QStringLiteral("onboarded"), true);
  QFile settings(folder + QStringLiteral("/settings.json"));
  if (!settings.open(QIODevice::WriteOnly)) return false;
  settings.write(QJsonDocument(more).toJson());
  QFile key(folder + QStringLiteral("/workspace-key.json"));
  if (!key.open(QIODevice::WriteOnly)) return false;
  key.write(R"({"apiKey": "qvn_e2e_key_0123456789", "signedInAt": "2026-01-01T00:00:00Z"})");
  return true;
}

// The environment Quorvane starts in on that support folder: the key in its private file, no
// update check, a quiet start, its accessibility on, on this X display.
inline QProcessEnvironment quorvaneEnvironment(const QString& folder) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QVN_MAC_SUPPORT_DIR"), folder);
  environment.insert(QStringLiteral("QVN_MAC_NO_KEYCHAIN"), QStringLiteral("1"));
  environment.insert(QStringLiteral("QVN_MAC_UPDATE_URL"), QStringLiteral("off"));
  environment.insert(QStringLiteral("QVN_MAC_QUIET_START"), QStringLiteral("1"));
  environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  return environment;
}

// The messages of the first conversation in a support folder's local history; empty before it
// has one.
inline QJsonArray firstThreadMessages(const QString& folder) {
  QFile file(folder + QStringLiteral("/threads.json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QJsonArray list = QJsonDocument::fromJson(file.readAll()).array();
  if (list.isEmpty()) return {};
  return list.first().toObject().value(QStringLiteral("messages")).toArray();
}

// The fake platform on a free loopback port, and Quorvane started signed in to it on a support
// folder of its own with `more` settings besides. `error()` says what did not start.
class SignedInQuorvane {
 public:
  SignedInQuorvane(const QString& platformProgram, const QString& appProgram,
                   const QJsonObject& more = {})
      : platform_(platformProgram, {}) {
    address_ = platformAddress(platform_);
    if (address_.isEmpty()) {
      error_ = QStringLiteral("the fake platform did not start");
    } else if (!support_.isValid() || !signedInSupport(support_.path(), address_, more)) {
      error_ = QStringLiteral("the support folder could not be written");
    } else {
      environment_ = quorvaneEnvironment(support_.path());
      app_ = std::make_unique<Child>(appProgram, QStringList{}, environment_);
    }
  }

  // Empty when the platform and the application started.
  const QString& error() const { return error_; }
  Child& app() { return *app_; }
  std::int32_t pid() const { return app_ ? app_->pid() : 0; }
  QString support() const { return support_.path(); }
  const QString& address() const { return address_; }
  // The environment the application runs in, for a second launch on the same folder.
  const QProcessEnvironment& environment() const { return environment_; }

 private:
  Child platform_;
  QString address_;
  QTemporaryDir support_;
  QProcessEnvironment environment_;
  std::unique_ptr<Child> app_;
  QString error_;
};

}  // namespace qvn::e2e
