#pragma once

// What the desktop tests need of a real X session (scripts/desktop-session): waiting on the event
// loop, our field applications started as processes of their own, and what the window manager
// says through the root window's properties.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <utility>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/Bridge.h"

namespace qvn::test {

// Runs the event loop until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  QDeadlineTimer deadline(limit);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// One of our test applications with a text field (the Qt one, or its GTK counterpart), started
// as its own process. It says "ready" once its window is up, answers "text" (or another question
// about its field) with the text as a JSON array, and leaves on "quit".
class FieldApp {
 public:
  explicit FieldApp(
      QStringList arguments, const char* program,
      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    process_.setProgram(QString::fromLocal8Bit(program));
    process_.setArguments(arguments);
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    // A GTK application on a cold accessibility bus takes longer than the Qt one.
    ready_ = waitFor([this] { return readLine() == "ready"; }, std::chrono::seconds(15));
  }
#ifdef QVN_FIELD_APP
  // The Qt one, where the test target names it.
  explicit FieldApp(QStringList arguments) : FieldApp(std::move(arguments), QVN_FIELD_APP) {}
#endif
  ~FieldApp() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.write("quit\n");
    if (!process_.waitForFinished(3000)) process_.kill();
    process_.waitForFinished(1000);
  }
  FieldApp(const FieldApp&) = delete;
  FieldApp& operator=(const FieldApp&) = delete;

  bool ready() const {
    return ready_;
  }
  std::int32_t pid() const {
    return static_cast<std::int32_t>(process_.processId());
  }

  // The field's text as the application has it; none when it did not answer.
  std::optional<QString> text(const char* which = "text") {
    process_.write(QByteArray(which) + "\n");
    std::optional<QString> out;
    waitFor([&] {
      const QByteArray line = readLine();
      if (!line.startsWith("text:")) return false;
      out = QJsonDocument::fromJson(line.mid(5)).array().at(0).toString();
      return true;
    });
    return out;
  }

  // The main field's selection as the application has it, in code points (start and end equal
  // for a caret); none when it did not answer.
  std::optional<std::pair<int, int>> selection() {
    process_.write("selection\n");
    std::optional<std::pair<int, int>> out;
    waitFor([&] {
      const QByteArray line = readLine();
      if (!line.startsWith("selection:")) return false;
      const QList<QByteArray> ends = line.mid(10).split(',');
      if (ends.size() == 2) out = std::pair{ends[0].toInt(), ends[1].toInt()};
      return true;
    });
    return out;
  }

 private:
  QByteArray readLine() {
    process_.waitForReadyRead(10);
    if (!process_.canReadLine()) return {};
    return process_.readLine().trimmed();
  }

  QProcess process_;
  bool ready_ = false;
};

// Waits until the application's text field is the focused element in front (the window itself
// holds the focus for a moment before its field takes it).
inline std::optional<desktop::FocusedField> focusedFieldOf(desktop::Bridge& bridge,
                                                           const FieldApp& app) {
  if (!app.ready()) return std::nullopt;
  std::optional<desktop::FocusedField> field;
  waitFor([&] {
    field = bridge.focusedField(20000);
    return field && field->app.pid == app.pid() && field->isTextControl() && field->frame.width > 0;
  });
  if (!field || field->app.pid != app.pid()) return std::nullopt;
  return field;
}

// The connection Qt's own windows live on.
inline xcb_connection_t* qtConnection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

inline xcb_window_t rootOf(xcb_connection_t* connection = qtConnection()) {
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

inline xcb_atom_t atom(const std::string& name, xcb_connection_t* connection = qtConnection()) {
  auto* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()),
      nullptr);
  const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return value;
}

// A window's property of 32-bit values (atoms, windows, numbers); empty when it has none.
inline std::vector<uint32_t> property(xcb_window_t window, const std::string& name,
                                      xcb_connection_t* connection = qtConnection()) {
  auto* reply = xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, window, atom(name, connection), XCB_ATOM_ANY, 0, 1024),
      nullptr);
  std::vector<uint32_t> values;
  if (reply != nullptr && reply->format == 32) {
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

// Whether a list of atoms (a window's type or state) holds the named one.
inline bool holds(const std::vector<uint32_t>& values, const std::string& name,
                  xcb_connection_t* connection = qtConnection()) {
  return std::find(values.begin(), values.end(), atom(name, connection)) != values.end();
}

// The window the window manager has made active.
inline xcb_window_t activeWindow(xcb_connection_t* connection = qtConnection()) {
  const auto values = property(rootOf(connection), "_NET_ACTIVE_WINDOW", connection);
  return values.empty() ? xcb_window_t{XCB_WINDOW_NONE} : xcb_window_t{values[0]};
}

// The first key code of a key symbol.
inline xcb_keycode_t keycodeOf(xcb_connection_t* connection, xcb_keysym_t symbol) {
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, symbol);
  xcb_key_symbols_free(symbols);
  const xcb_keycode_t code = codes ? codes[0] : 0;
  std::free(codes);
  return code;
}

}  // namespace qvn::test
