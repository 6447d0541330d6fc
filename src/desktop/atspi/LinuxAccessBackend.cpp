#include "desktop/atspi/LinuxAccessBackend.h"

#include "desktop/atspi/AtspiElement.h"
#include "desktop/Bridge.h"
#include "desktop/wayland/KWinWindowOrigin.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

namespace qvn::desktop {

namespace {

// Clipboard content that counts the reads made of it: the toolkit asks it for its data at each
// request of another program that it answers.
class CountedMimeData : public QMimeData {
 public:
  explicit CountedMimeData(std::shared_ptr<std::atomic<std::uint64_t>> reads)
      : reads_(std::move(reads)) {}

 protected:
  QVariant retrieveData(const QString& format, QMetaType type) const override {
    ++*reads_;
    return QMimeData::retrieveData(format, type);
  }

 private:
  std::shared_ptr<std::atomic<std::uint64_t>> reads_;
};

const AtspiElement* atspi(const ElementRef& element) {
  return dynamic_cast<const AtspiElement*>(element.get());
}

constexpr int kBusTimeoutMs = 500;

bool onGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// The screens as Qt reports them, primary first; only on the main thread.
std::vector<LinuxAccessBackend::ScreenScale> screensNow() {
  std::vector<LinuxAccessBackend::ScreenScale> screens;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) screens.push_back({primary->geometry(), primary->devicePixelRatio()});
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen != primary) screens.push_back({screen->geometry(), screen->devicePixelRatio()});
  }
  return screens;
}

// The screens as the main thread last saw them, for a backend on another thread.
struct ScreenSnapshot {
  std::mutex mutex;
  std::vector<LinuxAccessBackend::ScreenScale> screens;
  bool following = false;
};

ScreenSnapshot& snapshot() {
  static ScreenSnapshot shared;
  return shared;
}

void takeSnapshot() {
  std::vector<LinuxAccessBackend::ScreenScale> screens = screensNow();
  std::lock_guard lock(snapshot().mutex);
  snapshot().screens = std::move(screens);
}

std::vector<LinuxAccessBackend::ScreenScale> currentScreens() {
  if (onGuiThread()) return screensNow();
  std::lock_guard lock(snapshot().mutex);
  return snapshot().screens;
}

// Every accessibility call is made on the interface thread, so an application that hangs must
// not hold it for libatspi's default of most of a second per call (and 15 s for an application
// that has just started). A field read is a few calls; a healthy application answers each in well
// under this. One that has just started builds its accessible objects at the first question,
// which on a busy machine takes a second or more, so it gets longer.
constexpr int kCallTimeoutMs = 400;
constexpr int kStartingAppTimeoutMs = 5000;

DBusMessage* statusCall(const char* method) {
  return dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
                                      "org.freedesktop.DBus.Properties", method);
}

}  // namespace

LinuxAccessBackend::LinuxAccessBackend(Session session) {
  // atspi_init answers 1 when it ran before; both mean the library is usable.
  const int status = atspi_init();
  atspiReady_ = status == 0 || status == 1;
  wayland_ = session.wayland();
  // Keys change what the application holds; its events follow later.
  keyboard_.afterPress = [this] {
    windows_.takeEvents();
    forgetAnswers();
  };
  if (!atspiReady_) return;
  // The library serves its connections, and calls the listeners below, from the main context of
  // the thread that makes the backend (the accessibility thread's own, or the main thread's).
  if (GMainContext* own = g_main_context_get_thread_default()) {
    atspi_set_main_context(own);
    AtspiElement::setHome(own);
  }
  atspi_set_timeout(kCallTimeoutMs, kStartingAppTimeoutMs);
  if (session.wayland()) frames_ = std::make_unique<ActiveFrame>(ownPid());
  if (session.wayland() && session.desktop == DesktopKind::kde) {
    origin_ = std::make_unique<KWinWindowOrigin>();
    if (!origin_->start()) origin_.reset();
  }
  focusListener_ = atspi_event_listener_new(&LinuxAccessBackend::onFocusChanged, this, nullptr);
  GError* error = nullptr;
  focusEventsOn_ =
      atspi_event_listener_register(focusListener_, "object:state-changed:focused", &error);
  g_clear_error(&error);
  textListener_ = atspi_event_listener_new(&LinuxAccessBackend::onTextChanged, this, nullptr);
  for (const char* kind : {"object:text-changed", "object:text-caret-moved"}) {
    if (!atspi_event_listener_register(textListener_, kind, &error)) {
      g_clear_error(&error);
      atspi_event_listener_deregister(textListener_, "object:text-changed", &error);
      g_clear_error(&error);
      g_object_unref(textListener_);
      textListener_ = nullptr;
      break;
    }
  }
  boundsListener_ = atspi_event_listener_new(&LinuxAccessBackend::onBoundsChanged, this, nullptr);
  if (!atspi_event_listener_register(boundsListener_, "object:bounds-changed", &error)) {
    g_clear_error(&error);
    g_object_unref(boundsListener_);
    boundsListener_ = nullptr;
  }
}

LinuxAccessBackend::~LinuxAccessBackend() {
  if (focusListener_) {
    GError* error = nullptr;
    atspi_event_listener_deregister(focusListener_, "object:state-changed:focused", &error);
    g_clear_error(&error);
    g_object_unref(focusListener_);
  }
  if (textListener_) {
    GError* error = nullptr;
    for (const char* kind : {"object:text-changed", "object:text-caret-moved"}) {
      atspi_event_listener_deregister(textListener_, kind, &error);
      g_clear_error(&error);
    }
    g_object_unref(textListener_);
  }
  if (boundsListener_) {
    GError* error = nullptr;
    atspi_event_listener_deregister(boundsListener_, "object:bounds-changed", &error);
    g_clear_error(&error);
    g_object_unref(boundsListener_);
  }
  for (auto& [pid, last] : lastFocused_) g_object_unref(last.object);
}

void LinuxAccessBackend::onFocusChanged(AtspiEvent* event, void* data) {
  auto* self = static_cast<LinuxAccessBackend*>(data);
  // Any focus event, gained or lost, anywhere: the focused element is looked up again.
  ++self->focusEvents_;
  if (event->source) {
    GError* error = nullptr;
    const auto pid =
        static_cast<std::int32_t>(atspi_accessible_get_process_id(event->source, &error));
    g_clear_error(&error);
    if (pid > 0 && pid != self->ownPid()) {
      if (event->detail1 == 1) {
        self->remember(pid, event->source);
      } else if (auto it = self->lastFocused_.find(pid);
                 it != self->lastFocused_.end() && it->second.object == event->source) {
        it->second.lost = true;
      }
    }
  }
  self->focusMoved();
  g_boxed_free(atspi_event_get_type(), event);
}

void LinuxAccessBackend::focusMoved() {
  if (watchedField_) {
    watchedField_.reset();
    windows_.followMoves(0);
  }
  if (std::function<void()> watcher = std::exchange(focusWatcher_, nullptr)) watcher();
}

namespace {

// The bus name an element's identity starts with: its application's connection.
QString busOf(const QString& id) {
  return id.left(id.indexOf(QLatin1Char(':'), 1));
}

}  // namespace

std::uint64_t LinuxAccessBackend::textSerial(const QString& id) const {
  const auto found = textSerials_.find(id);
  return found == textSerials_.end() ? 0 : found->second;
}

std::uint64_t LinuxAccessBackend::boundsSerial(const QString& bus) const {
  const auto found = boundsSerials_.find(bus);
  return found == boundsSerials_.end() ? 0 : found->second;
}

bool LinuxAccessBackend::watchFocus(std::function<void()> changed) {
  if (watchedField_) {
    watchedField_.reset();
    windows_.followMoves(0);
  }
  return listenForFocus(std::move(changed));
}

bool LinuxAccessBackend::watchField(const ElementRef& element, std::uint64_t serial,
                                    std::function<void()> changed) {
  focusWatcher_ = nullptr;
  watchedField_.reset();
  const AtspiElement* e = atspi(element);
  // In a Wayland session no client learns where another's window is, nor that it moved: there
  // the field's place is asked at every look.
  if (!e || frames_ || !textListener_ || !boundsListener_ || frontWindow_ == 0) {
    windows_.followMoves(0);
    return false;
  }
  const QString id = e->identity();
  const QString bus = busOf(id);
  // The place the watcher knows is the last one asked; a change reported since is news to it.
  const auto known = frameAnswers_.find(id);
  if (textSerial(id) != serial || known == frameAnswers_.end() ||
      known->second.textSerial != serial || known->second.boundsSerial != boundsSerial(bus)) {
    windows_.followMoves(0);
    return false;
  }
  // Moves are followed before the place is asked, so one in between is reported, not lost.
  windows_.followMoves(frontWindow_);
  if (frontWindowPosition() != known->second.window || !listenForFocus(std::move(changed))) {
    windows_.followMoves(0);
    return false;
  }
  watchedField_ = WatchedField{id, bus};
  return true;
}

bool LinuxAccessBackend::listenForFocus(std::function<void()> changed) {
  focusWatcher_ = nullptr;
  // A focus event that came during the last lookup is news it did not see: the caller looks
  // again rather than wait for the next one.
  if (std::exchange(focusEventsAsked_, focusEvents_) != focusEvents_) return false;
  // Both are needed: another window in front comes from the window manager (from the bus in a
  // Wayland session), another element in the same window from the accessibility bus.
  const auto windowMoved = [this] { focusMoved(); };
  if (!focusEventsOn_) return false;
  if (frames_ ? !frames_->onChange(windowMoved) : !windows_.onActiveChange(windowMoved)) {
    return false;
  }
  focusWatcher_ = std::move(changed);
  return true;
}

void LinuxAccessBackend::remember(std::int32_t pid, AtspiAccessible* object) {
  // The focus moved: an application that had none may have one now.
  failedLookups_.clear();
  // Applications that ended leave nothing behind.
  for (auto it = lastFocused_.begin(); it != lastFocused_.end();) {
    if (it->first != pid && !isRunning(it->first)) {
      g_object_unref(it->second.object);
      it = lastFocused_.erase(it);
    } else {
      ++it;
    }
  }
  LastFocus& slot = lastFocused_[pid];
  slot.lost = false;
  if (slot.object == object) return;
  if (slot.object) g_object_unref(slot.object);
  slot.object = static_cast<AtspiAccessible*>(g_object_ref(object));
}

void LinuxAccessBackend::onTextChanged(AtspiEvent* event, void* data) {
  auto* self = static_cast<LinuxAccessBackend*>(data);
  if (event->source) {
    const QString id = AtspiElement::identityOf(event->source);
    if (!id.isEmpty()) {
      // Objects come and go with the person's documents; forget all rather than grow forever.
      if (self->textSerials_.size() > 4096) self->textSerials_.clear();
      ++self->textSerials_[id];
      if (!self->ownChange(id, event->type, event->detail1, event->detail2)) {
        if (self->outsideSerials_.size() > 4096) self->outsideSerials_.clear();
        ++self->outsideSerials_[id];
      }
      if (self->watchedField_ && self->watchedField_->id == id) self->focusMoved();
    }
  }
  g_boxed_free(atspi_event_get_type(), event);
}

void LinuxAccessBackend::expectOwn(const QString& id,
                                   const std::vector<AtspiElement::RawEdit>& edits) {
  touchedByUs(id);
  const auto now = std::chrono::steady_clock::now();
  if (ownEdits_.size() > 64) ownEdits_.clear();
  for (const AtspiElement::RawEdit& edit : edits) ownEdits_[id].push_back({edit, now});
}

void LinuxAccessBackend::touchedByUs(const QString& id) {
  if (touchedAt_.size() > 64) touchedAt_.clear();
  touchedAt_[id] = std::chrono::steady_clock::now();
}

bool LinuxAccessBackend::ownChange(const QString& id, const char* type, std::int64_t at,
                                   std::int64_t length) {
  const auto now = std::chrono::steady_clock::now();
  const std::string_view kind = type ? type : "";
  const bool insert = kind.rfind("object:text-changed:insert", 0) == 0;
  const bool remove = kind.rfind("object:text-changed:delete", 0) == 0;
  if (insert || remove) {
    auto found = ownEdits_.find(id);
    if (found != ownEdits_.end()) {
      auto& edits = found->second;
      // An edit the application never reported is not waited for forever.
      std::erase_if(edits,
                    [&](const OwnEdit& own) { return now - own.at > std::chrono::seconds(2); });
      const auto match = std::find_if(edits.begin(), edits.end(), [&](const OwnEdit& own) {
        return own.edit.insert == insert && own.edit.at == at && own.edit.length == length;
      });
      if (match != edits.end()) {
        edits.erase(match);
        return true;
      }
    }
  }
  // Caret moves follow our edits and our own caret and selection; a whole new value comes as
  // changes of its own making.
  const auto touched = touchedAt_.find(id);
  const bool recent = touched != touchedAt_.end() && now - touched->second < kOwnEchoes;
  return recent && !insert && !remove;
}

std::optional<QString> LinuxAccessBackend::textRange(const ElementRef& element, std::int64_t start,
                                                     std::int64_t end) {
  const AtspiElement* e = atspi(element);
  return e ? e->textRange(start, end) : std::nullopt;
}

std::optional<std::uint64_t> LinuxAccessBackend::outsideChanges(const ElementRef& element) {
  const AtspiElement* e = atspi(element);
  if (!e || !textListener_) return std::nullopt;
  const auto found = outsideSerials_.find(e->identity());
  // A key held down now is the person at work, whether or not the field has reported it yet.
  if (Display* display = windows_.display()) {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    windows_.takeEvents();
    if (std::any_of(std::begin(keys), std::end(keys), [](char byte) { return byte != 0; })) {
      ++keysDown_;
    }
  }
  return (found == outsideSerials_.end() ? 0 : found->second) + keysDown_;
}

void LinuxAccessBackend::onBoundsChanged(AtspiEvent* event, void* data) {
  auto* self = static_cast<LinuxAccessBackend*>(data);
  const AtspiObject* source = event->source ? ATSPI_OBJECT(event->source) : nullptr;
  if (source && source->app && source->app->bus_name) {
    const QString bus = QString::fromUtf8(source->app->bus_name);
    if (self->boundsSerials_.size() > 256) self->boundsSerials_.clear();
    ++self->boundsSerials_[bus];
    if (self->watchedField_ && self->watchedField_->bus == bus) self->focusMoved();
  }
  g_boxed_free(atspi_event_get_type(), event);
}

void LinuxAccessBackend::forgetAnswers() {
  focusAnswer_.reset();
  textAnswer_.reset();
  countAnswers_.clear();
  frameAnswers_.clear();
}

std::optional<QPoint> LinuxAccessBackend::frontWindowPosition() {
  Display* display = windows_.display();
  // A Wayland session tells no client where another's window is.
  if (frames_ || !display || frontWindow_ == 0) return std::nullopt;
  int x = 0, y = 0;
  ::Window child = 0;
  const bool placed = XTranslateCoordinates(display, frontWindow_, DefaultRootWindow(display), 0, 0,
                                            &x, &y, &child);
  windows_.takeEvents();
  if (!placed) return std::nullopt;
  return QPoint(x, y);
}

std::int32_t LinuxAccessBackend::ownPid() const {
  return static_cast<std::int32_t>(::getpid());
}

std::optional<bool> LinuxAccessBackend::accessibilityEnabled() {
  DBusConnection* bus = dbus_bus_get(DBUS_BUS_SESSION, nullptr);
  if (!bus) return std::nullopt;
  DBusMessage* call = statusCall("Get");
  const char* interface = "org.a11y.Status";
  const char* property = "IsEnabled";
  dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                           DBUS_TYPE_INVALID);
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kBusTimeoutMs, &error);
  dbus_message_unref(call);
  std::optional<bool> out;
  if (reply) {
    DBusMessageIter it, variant;
    if (dbus_message_iter_init(reply, &it) &&
        dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
      dbus_message_iter_recurse(&it, &variant);
      if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_BOOLEAN) {
        dbus_bool_t value = false;
        dbus_message_iter_get_basic(&variant, &value);
        out = value != 0;
      }
    }
    dbus_message_unref(reply);
  }
  dbus_error_free(&error);
  dbus_connection_unref(bus);
  return out;
}

bool LinuxAccessBackend::setAccessibilityEnabled(bool enabled) {
  DBusConnection* bus = dbus_bus_get(DBUS_BUS_SESSION, nullptr);
  if (!bus) return false;
  DBusMessage* call = statusCall("Set");
  const char* interface = "org.a11y.Status";
  const char* property = "IsEnabled";
  dbus_bool_t value = enabled;
  DBusMessageIter it, variant;
  dbus_message_iter_init_append(call, &it);
  dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &interface);
  dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &property);
  dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "b", &variant);
  dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &value);
  dbus_message_iter_close_container(&it, &variant);
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kBusTimeoutMs, &error);
  dbus_message_unref(call);
  const bool ok = reply != nullptr;
  if (reply) dbus_message_unref(reply);
  dbus_error_free(&error);
  dbus_connection_unref(bus);
  return ok;
}

bool LinuxAccessBackend::trusted() {
  return atspiReady_ && status_.enabled();
}

void LinuxAccessBackend::requestTrust() {
  if (setAccessibilityEnabled(true)) status_.assume(true);
  // The desktop's own accessibility settings, where the person can keep it on.
  const std::pair<const char*, const char*> panels[] = {
      {"gnome-control-center", "universal-access"},
      {"systemsettings", "kcm_access"},
      {"xfce4-accessibility-settings", nullptr},
  };
  for (const auto& [program, argument] : panels) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
    if (path.isEmpty()) continue;
    QStringList arguments;
    if (argument) arguments << QString::fromLatin1(argument);
    QProcess::startDetached(path, arguments);
    return;
  }
}

void LinuxAccessBackend::wake(std::int32_t) {
  // Toolkits start their accessibility support when the bus says assistive technologies are on.
  if (setAccessibilityEnabled(true)) status_.assume(true);
}

std::optional<WindowApp> LinuxAccessBackend::frontFromFrames() {
  const std::optional<ActiveFrame::Window> window = frames_->active();
  frontWindow_ = window ? window->id : 0;
  if (!window) return std::nullopt;
  WindowApp app;
  app.pid = window->pid;
  // The bus names the application by its program name, which desktop files match as a class.
  if (auto entry = findDesktopEntry(QString(), window->appName, window->appName)) {
    app.appId = entry->id;
    app.name = entry->name;
  } else if (!window->appName.isEmpty()) {
    app.appId = window->appName;
  }
  if (app.name.isEmpty()) app.name = window->appName;
  return app;
}

bool LinuxAccessBackend::frontIsX11() {
  if (!wayland_) return true;
  if (!frames_) return false;
  const std::optional<WindowApp> front = frontFromFrames();
  const std::optional<X11Windows::Window> x11 = windows_.activeWindow();
  return front && x11 && x11->pid == front->pid;
}

KeySender& LinuxAccessBackend::keySender() {
  if (!wayland_) return keyboard_;
  if (!waylandKeys_) {
    waylandKeys_ = std::make_unique<WaylandKeySender>(keyboard_, [this] { return frontIsX11(); });
  }
  return *waylandKeys_;
}

bool LinuxAccessBackend::keysReach(std::int32_t pid) {
  if (!wayland_) return true;
  // X keys reach X windows only: the process must have the X window in front.
  const std::optional<X11Windows::Window> x11 = windows_.activeWindow();
  return x11 && x11->pid == pid;
}

KeyboardHold* LinuxAccessBackend::keyboardHold() {
  // An X keyboard grab holds back only the keys Xwayland sees, which are none while a native
  // window is in front.
  if (!frontIsX11()) return nullptr;
  return &keyboard_;
}

namespace {

WindowApp windowAppOf(const X11Windows::Window& window) {
  WindowApp app;
  app.pid = window.pid;
  app.windowClass = window.className;
  if (auto entry = findDesktopEntry(window.desktopId, window.instance, window.className)) {
    app.appId = entry->id;
    app.name = entry->name;
  } else if (!window.desktopId.isEmpty()) {
    app.appId = window.desktopId;
  } else if (!window.className.isEmpty()) {
    app.appId = window.className;
  }
  if (app.name.isEmpty()) app.name = window.className;
  return app;
}

}  // namespace

std::optional<WindowApp> LinuxAccessBackend::frontApp() {
  if (frames_) return frontFromFrames();
  const std::optional<X11Windows::Window> window = windows_.activeWindow();
  frontWindow_ = window ? window->id : 0;
  if (!window) return std::nullopt;
  return windowAppOf(*window);
}

std::function<std::optional<WindowApp>()> LinuxAccessBackend::frontWindowHere(Session session) {
  if (session.wayland()) return {};
  auto windows = std::make_shared<X11Windows>();
  if (!windows->display()) return {};
  return [windows]() -> std::optional<WindowApp> {
    const std::optional<X11Windows::Window> window = windows->activeWindow();
    if (!window) return std::nullopt;
    return windowAppOf(*window);
  };
}

bool LinuxAccessBackend::isRunning(std::int32_t pid) {
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

bool LinuxAccessBackend::isActive(std::int32_t pid) {
  if (frames_) {
    const std::optional<WindowApp> app = frontFromFrames();
    return app && app->pid == pid;
  }
  const std::optional<X11Windows::Window> window = windows_.activeWindow();
  frontWindow_ = window ? window->id : 0;
  return window && window->pid == pid;
}

void LinuxAccessBackend::activate(std::int32_t pid) {
  // No Wayland client may raise another's window; the compositor gives the focus back to it
  // when our window goes.
  if (frames_) return;
  windows_.activate(pid);
}

ElementRef LinuxAccessBackend::focusedElement(std::int32_t pid) {
  // Our own objects are never read: a Qt process asking itself over the bus from its GUI thread
  // stalls until the call times out.
  if (!atspiReady_ || pid == ownPid()) return nullptr;
  const Moment at = std::chrono::steady_clock::now();
  // Nothing about the focus was reported since the last answer, in the same window: it stands.
  if (focusEventsOn_ && focusAnswer_ && focusAnswer_->pid == pid &&
      focusAnswer_->window == frontWindow_ && focusAnswer_->focusEvents == focusEvents_ &&
      at - focusAnswer_->at < kAnswerLife) {
    return focusAnswer_->element;
  }
  // An answer stands only for the events counted before it was asked.
  focusEventsAsked_ = focusEvents_;
  const auto answer = [&](ElementRef element) {
    if (element) {
      focusAnswer_ = FocusAnswer{pid, frontWindow_, focusEventsAsked_, element, at};
    } else {
      focusAnswer_.reset();
    }
    return element;
  };
  std::shared_ptr<AtspiElement> remembered;
  if (auto it = lastFocused_.find(pid); it != lastFocused_.end()) {
    if (auto element = AtspiElement::ifFocused(it->second.object)) return answer(element);
    remembered = AtspiElement::ifShowing(it->second.object);
    // The application said its element lost the focus and gave it to nothing else: it has none to
    // show now (GTK while our key grab lasts), and the element is still what the person works in.
    if (remembered && it->second.lost) return answer(remembered);
  }
  // Focus events can arrive out of order with a walk, so an element that no longer says it has the
  // focus is looked for again, once until the focus or the window in front changes.
  if (failedLookups_.count({pid, frontWindow_}) > 0) return answer(remembered);
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return nullptr;
  GError* error = nullptr;
  const gint count = atspi_accessible_get_child_count(desktop, &error);
  if (error) g_clear_error(&error);
  std::shared_ptr<AtspiElement> found;
  for (gint i = 0; i < count && !found; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
    if (error) g_clear_error(&error);
    if (!app) continue;
    const guint appPid = atspi_accessible_get_process_id(app, &error);
    if (error) g_clear_error(&error);
    if (static_cast<std::int32_t>(appPid) == pid) found = AtspiElement::focusedIn(app);
    g_object_unref(app);
  }
  g_object_unref(desktop);
  if (found) {
    remember(pid, found->object());
    return answer(found);
  }
  failedLookups_.insert({pid, frontWindow_});
  return answer(remembered);
}

std::optional<QString> LinuxAccessBackend::attribute(const ElementRef& element, Attribute which) {
  const AtspiElement* e = atspi(element);
  if (!e) return std::nullopt;
  if (which == Attribute::value && textAnswer_) {
    TextAnswer kept = std::move(*textAnswer_);
    textAnswer_.reset();
    const auto serial = textSerials_.find(kept.id);
    const std::uint64_t now = serial == textSerials_.end() ? 0 : serial->second;
    if (kept.id == e->identity() && kept.serial == now &&
        std::chrono::steady_clock::now() - kept.at < kTextAnswerLife) {
      return std::move(kept.text);
    }
  }
  return e->attribute(which);
}

bool LinuxAccessBackend::isValueSettable(const ElementRef& element) {
  const AtspiElement* e = atspi(element);
  return e && e->valueSettable();
}

bool LinuxAccessBackend::hasSelectedRange(const ElementRef& element) {
  const AtspiElement* e = atspi(element);
  return e && e->hasRange();
}

std::optional<std::int64_t> LinuxAccessBackend::characterCount(const ElementRef& element) {
  const AtspiElement* e = atspi(element);
  if (!e) return std::nullopt;
  if (!textListener_) return e->characterCount();
  // Unchanged since the element last reported a text change: the count it had then.
  const QString id = e->identity();
  const auto serial = textSerials_.find(id);
  const std::uint64_t now = serial == textSerials_.end() ? 0 : serial->second;
  const Moment at = std::chrono::steady_clock::now();
  if (auto known = countAnswers_.find(id); known != countAnswers_.end() &&
                                           known->second.serial == now &&
                                           at - known->second.at < kAnswerLife) {
    return known->second.units;
  }
  const auto answer = [&](std::optional<std::int64_t> units) {
    if (countAnswers_.size() > 256) countAnswers_.clear();
    if (units) {
      countAnswers_[id] = CountAnswer{now, units, at};
    } else {
      countAnswers_.erase(id);
    }
    return units;
  };
  if (e->countsUtf16()) return answer(e->characterCount());
  const std::optional<std::int64_t> raw = e->rawCharacterCount();
  if (!raw) return answer(std::nullopt);
  auto cached = utf16Counts_.find(id);
  if (cached != utf16Counts_.end() && cached->second.raw == *raw && cached->second.serial == now) {
    return answer(cached->second.units);
  }
  if (utf16Counts_.size() > 256) utf16Counts_.clear();
  std::optional<std::int64_t> units;
  // Code points are never more than UTF-16 units, so a count above the largest text anyone reads
  // is over it in either measure and the text need not be fetched.
  constexpr std::int64_t kExactUpTo = 20000;
  if (*raw > kExactUpTo) {
    units = raw;
  } else if (std::optional<QString> whole = e->attribute(Attribute::value)) {
    units = whole->size();
    textAnswer_ = TextAnswer{id, now, std::move(*whole), at};
  }
  utf16Counts_[id] = Utf16Count{*raw, now, units};
  return answer(units);
}

bool LinuxAccessBackend::setValue(const ElementRef& element, const QString& text) {
  const AtspiElement* e = atspi(element);
  // The application reports the change later; until then the last answers are not trusted.
  forgetAnswers();
  if (!e) return false;
  // The old value's delete and the new one's insert, as the application counts them.
  if (const std::optional<std::int64_t> count = e->rawCharacterCount()) {
    std::vector<AtspiElement::RawEdit> edits;
    if (*count > 0) edits.push_back({false, 0, *count});
    const std::int64_t points = text.toUcs4().size();
    if (!text.isEmpty()) edits.push_back({true, 0, text.size()});
    if (points != text.size()) edits.push_back({true, 0, points});
    expectOwn(e->identity(), edits);
  }
  return e->setValue(text);
}

bool LinuxAccessBackend::selectRange(const ElementRef& element, std::int64_t start,
                                     std::int64_t length) {
  const AtspiElement* e = atspi(element);
  if (e) touchedByUs(e->identity());
  return e && e->selectRange(start, length);
}

InPlaceEdit LinuxAccessBackend::replaceText(const ElementRef& element, std::int64_t start,
                                            std::int64_t end, const QString& text) {
  const AtspiElement* e = atspi(element);
  // The application reports the change later; until then the last answers are not trusted.
  forgetAnswers();
  if (!e) return InPlaceEdit::refused;
  std::vector<AtspiElement::RawEdit> edits;
  const InPlaceEdit outcome = e->replaceText(start, end, text, &edits);
  expectOwn(e->identity(), edits);
  return outcome;
}

bool LinuxAccessBackend::insertText(const ElementRef& element, std::int64_t at,
                                    const QString& text) {
  const AtspiElement* e = atspi(element);
  forgetAnswers();
  if (!e) return false;
  std::vector<AtspiElement::RawEdit> edits;
  const bool ok = e->insertText(at, text, &edits);
  expectOwn(e->identity(), edits);
  return ok;
}

std::optional<TextSpan> LinuxAccessBackend::selection(const ElementRef& element) {
  const AtspiElement* e = atspi(element);
  return e ? e->selection() : std::nullopt;
}

bool LinuxAccessBackend::setCaret(const ElementRef& element, std::int64_t offset) {
  const AtspiElement* e = atspi(element);
  if (e) touchedByUs(e->identity());
  return e && e->setCaret(offset);
}

std::optional<std::uint64_t> LinuxAccessBackend::changeSerial(const ElementRef& element) {
  const AtspiElement* e = atspi(element);
  if (!e || !textListener_) return std::nullopt;
  const auto found = textSerials_.find(e->identity());
  return found == textSerials_.end() ? 0 : found->second;
}

bool LinuxAccessBackend::hasFocus(const ElementRef& element) {
  const AtspiElement* e = atspi(element);
  return e && e->focused();
}

std::optional<QPointF> LinuxAccessBackend::position(const ElementRef& element) {
  const AtspiElement* e = atspi(element);
  if (!e) return std::nullopt;
  auto extents = e->extents();
  if (!extents) return std::nullopt;
  return extents->first;
}

std::optional<QSizeF> LinuxAccessBackend::size(const ElementRef& element) {
  const AtspiElement* e = atspi(element);
  if (!e) return std::nullopt;
  auto extents = e->extents();
  if (!extents) return std::nullopt;
  return extents->second;
}

double LinuxAccessBackend::firstScreenHeight() {
  // Frames are given relative to the primary screen, which the placement space starts from.
  const std::vector<ScreenScale> screens = currentScreens();
  return screens.empty() ? 0 : screens.front().geometry.height();
}

void LinuxAccessBackend::followScreens() {
  if (!onGuiThread()) return;
  takeSnapshot();
  if (std::exchange(snapshot().following, true)) return;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;
  const auto watch = [](QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, screen, [] { takeSnapshot(); });
  };
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  QObject::connect(app, &QGuiApplication::screenAdded, app, [watch](QScreen* screen) {
    watch(screen);
    takeSnapshot();
  });
  QObject::connect(app, &QGuiApplication::screenRemoved, app, [] { takeSnapshot(); });
  QObject::connect(app, &QGuiApplication::primaryScreenChanged, app, [] { takeSnapshot(); });
}

QRectF LinuxAccessBackend::pointsOf(const QRectF& device, const std::vector<ScreenScale>& screens) {
  if (screens.empty()) return device;
  const ScreenScale* holder = &screens.front();
  for (const ScreenScale& screen : screens) {
    const double ratio = screen.ratio > 0 ? screen.ratio : 1;
    const QRectF native(screen.geometry.topLeft(), QSizeF(screen.geometry.size()) * ratio);
    if (native.contains(device.topLeft())) {
      holder = &screen;
      break;
    }
  }
  const double ratio = holder->ratio > 0 ? holder->ratio : 1;
  const QPointF origin = holder->geometry.topLeft();
  const QPointF topLeft = origin + (device.topLeft() - origin) / ratio;
  return QRectF(topLeft - QPointF(screens.front().geometry.topLeft()), device.size() / ratio);
}

std::optional<QPoint> LinuxAccessBackend::nativeWindowOrigin(std::int32_t pid) {
  if (!origin_) return std::nullopt;
  const std::optional<KWinWindowOrigin::Window> window = origin_->active();
  if (!window || window->pid != pid) return std::nullopt;
  return window->geometry.topLeft();
}

std::pair<QPointF, QSizeF> LinuxAccessBackend::cornerFrame(const std::vector<ScreenScale>& screens,
                                                       QSizeF size) {
  if (screens.empty()) return {QPointF(0, 0), size};
  const QRect primary = screens.front().geometry;
  return {QPointF(primary.width(), primary.height()), size};
}

std::optional<std::pair<QPointF, QSizeF>> LinuxAccessBackend::frame(const ElementRef& element) {
  const AtspiElement* e = atspi(element);
  if (!e) return std::nullopt;
  // The primary screen first; the screens change rarely, and asking Qt costs no bus message.
  const std::vector<ScreenScale> screens = currentScreens();
  // A native Wayland window gives its positions from its own corner: the window's place is
  // added where the compositor tells it; where it does not, the field is put at a fixed corner
  // of the screen rather than at a place that looks right and is not.
  std::optional<QPoint> nativeOrigin;
  if (wayland_ && !frontIsX11()) {
    GError* error = nullptr;
    const auto pid =
        static_cast<std::int32_t>(atspi_accessible_get_process_id(e->object(), &error));
    g_clear_error(&error);
    nativeOrigin = nativeWindowOrigin(pid);
    if (!nativeOrigin) {
      const std::optional<std::pair<QPointF, QSizeF>> inWindow = e->extents();
      if (!inWindow) return std::nullopt;
      return cornerFrame(screens, inWindow->second);
    }
  }
  // A field moves when its text reflows it, when its application lays it out again (bounds
  // reported by any of its objects) or when its window moves (asked of the X server, or as the
  // compositor reported it).
  std::optional<std::pair<QPointF, QSizeF>> extents;
  const QString id = e->identity();
  const Moment at = std::chrono::steady_clock::now();
  const std::uint64_t textNow = textSerial(id);
  const std::uint64_t boundsNow = boundsSerial(busOf(id));
  const std::optional<QPoint> window = nativeOrigin ? nativeOrigin : frontWindowPosition();
  auto known = frameAnswers_.find(id);
  if (textListener_ && boundsListener_ && window && known != frameAnswers_.end() &&
      known->second.textSerial == textNow && known->second.boundsSerial == boundsNow &&
      known->second.window == window && at - known->second.at < kAnswerLife) {
    extents = known->second.frame;
  } else {
    extents = e->extents();
    if (frameAnswers_.size() > 256) frameAnswers_.clear();
    if (extents) {
      frameAnswers_[id] = FrameAnswer{textNow, boundsNow, window, extents, at};
    } else {
      frameAnswers_.erase(id);
    }
  }
  if (!extents) return std::nullopt;
  if (nativeOrigin) extents->first += QPointF(*nativeOrigin);
  const QRectF points = pointsOf(QRectF(extents->first, extents->second), screens);
  return std::make_pair(points.topLeft(), points.size());
}

std::optional<QString> LinuxAccessBackend::primarySelection() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard->supportsSelection()) return std::nullopt;
  const QString text = clipboard->text(QClipboard::Selection);
  if (text.isEmpty()) return std::nullopt;
  return text;
}

std::optional<std::uint64_t> LinuxAccessBackend::primarySelectionOwner() {
  Display* display = windows_.display();
  if (!display) return std::nullopt;
  return static_cast<std::uint64_t>(XGetSelectionOwner(display, XA_PRIMARY));
}

std::optional<QString> LinuxAccessBackend::clipboardText() {
  // A look of this process's own is not a read by another program.
  const std::uint64_t reads = *clipboardReads_;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  std::optional<QString> text;
  if (data && data->hasText()) text = data->text();
  *clipboardReads_ = reads;
  return text;
}

ClipboardContent LinuxAccessBackend::clipboardContent() {
  const std::uint64_t reads = *clipboardReads_;
  ClipboardContent content;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (data) {
    for (const QString& format : data->formats()) {
      content.formats.emplace_back(format, data->data(format));
    }
  }
  *clipboardReads_ = reads;
  return content;
}

std::optional<std::uint64_t> LinuxAccessBackend::clipboardReads() {
  return clipboardReads_->load();
}

void LinuxAccessBackend::setClipboardContent(const ClipboardContent& content) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (content.empty()) {
    // Nothing at all, not an empty text: the clipboard was empty.
    clipboard->clear(QClipboard::Clipboard);
    clipboardOwner_ = 0;
    return;
  }
  auto* data = new CountedMimeData(clipboardReads_);
  if (content.formats.size() == 1 && content.formats.front().first == QLatin1String("text/plain")) {
    data->setText(QString::fromUtf8(content.formats.front().second));
  } else {
    for (const auto& [format, bytes] : content.formats) data->setData(format, bytes);
  }
  clipboard->setMimeData(data, QClipboard::Clipboard);
  noteClipboardOwner();
}

void LinuxAccessBackend::noteClipboardOwner() {
  Display* display = windows_.display();
  clipboardOwner_ =
      display ? XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False)) : 0;
}

bool LinuxAccessBackend::ownsClipboard() {
  if (!QGuiApplication::clipboard()->ownsClipboard()) return false;
  // The toolkit learns of a new owner only when its event comes; the display server knows now.
  Display* display = windows_.display();
  if (!display || !clipboardOwner_) return true;
  return XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False)) == clipboardOwner_;
}

}  // namespace qvn::desktop
