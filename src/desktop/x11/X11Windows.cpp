#include "desktop/x11/X11Windows.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QSettings>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextStream>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <utility>
#include <vector>

namespace qvn::desktop {

namespace {

// Reading a property of a window that went away raises BadWindow; it must not end the process.
int ignoreErrors(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

X11Windows::X11Windows() {
  display_ = XOpenDisplay(nullptr);
  if (!display_) return;
  XSetErrorHandler(ignoreErrors);
  // The window manager announces another active window on the root window: the answer is asked
  // of the server only after it changed, and a watcher learns of the change without asking.
  if (QCoreApplication::instance() == nullptr) return;
  XSelectInput(display_, DefaultRootWindow(display_), PropertyChangeMask);
  XFlush(display_);
  events_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
  QObject::connect(events_.get(), &QSocketNotifier::activated, events_.get(),
                   [this] { takeEvents(); });
}

X11Windows::~X11Windows() {
  events_.reset();
  if (display_) XCloseDisplay(display_);
}

void X11Windows::takeEvents() {
  if (!display_ || !events_) return;
  const ::Window root = DefaultRootWindow(display_);
  bool changed = false;
  bool moved = false;
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    switch (event.type) {
      case PropertyNotify:
        if (event.xproperty.window != root) break;
        // Windows came or went: an id may name another window now (the server hands the ids of a
        // client that left to the next one).
        if (event.xproperty.atom == atom("_NET_CLIENT_LIST")) described_.reset();
        if (event.xproperty.atom == atom("_NET_SUPPORTING_WM_CHECK") ||
            event.xproperty.atom == atom("_NET_SUPPORTED")) {
          reportsActive_.reset();
          changed = true;
        }
        if (event.xproperty.atom == atom("_NET_ACTIVE_WINDOW")) changed = true;
        break;
      case DestroyNotify:
        // The window manager went away and left its hints on the root.
        if (managerWindow_ != 0 && event.xdestroywindow.window == managerWindow_) {
          managerWindow_ = 0;
          reportsActive_.reset();
          changed = true;
        }
        if (followingFocus_ && event.xdestroywindow.event == root) changed = true;
        if (movesOf_ != 0 && event.xdestroywindow.window == movesOf_) {
          movesOf_ = 0;
          moved = true;
        }
        break;
      case CreateNotify:
        if (followingFocus_ && event.xcreatewindow.parent == root) {
          XSelectInput(display_, event.xcreatewindow.window, FocusChangeMask);
          changed = true;
        }
        break;
      case MapNotify:
      case UnmapNotify:
      case ReparentNotify:
        if (followingFocus_) changed = true;
        break;
      case FocusIn:
      case FocusOut:
        if (followingFocus_) changed = true;
        break;
      case ConfigureNotify:
        if (movesOf_ != 0 && event.xconfigure.window == movesOf_) moved = true;
        break;
      default:
        break;
    }
  }
  if (!changed && !moved) return;
  if (changed) {
    activeKnown_ = false;
    active_.reset();
    described_.reset();
  }
  if (std::function<void()> listener = std::exchange(activeChanged_, nullptr)) listener();
}

bool X11Windows::onActiveChange(std::function<void()> changed) {
  activeChanged_ = nullptr;
  if (!display_ || !events_) return false;
  // Only a settled answer waits for the window manager: a window not described yet (its process
  // id may come later) or a focus followed without a window manager is asked again.
  takeEvents();
  if (!activeKnown_) return false;
  activeChanged_ = std::move(changed);
  return true;
}

void X11Windows::followMoves(unsigned long window) {
  if (!display_ || !events_ || window == movesOf_) return;
  // A top-level window followed for its focus keeps those events.
  const long kept = followingFocus_ ? FocusChangeMask : NoEventMask;
  if (movesOf_ != 0) XSelectInput(display_, movesOf_, kept);
  movesOf_ = window;
  if (movesOf_ != 0) XSelectInput(display_, movesOf_, kept | StructureNotifyMask);
  XFlush(display_);
}

unsigned long X11Windows::atom(const char* name) {
  return XInternAtom(display_, name, False);
}

std::vector<unsigned long> X11Windows::longsProperty(unsigned long window, const char* name,
                                                     unsigned long type, long most) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(display_, window, atom(name), 0, most, False, type, &actual, &format,
                         &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib hands 32-bit items back as longs.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    out.assign(items, items + count);
  }
  if (data) XFree(data);
  return out;
}

std::optional<unsigned long> X11Windows::windowProperty(unsigned long window, const char* name) {
  const std::vector<unsigned long> items = longsProperty(window, name, XA_WINDOW, 1);
  if (items.size() != 1) return std::nullopt;
  return items.front();
}

std::optional<std::int32_t> X11Windows::cardinalProperty(unsigned long window, const char* name) {
  const std::vector<unsigned long> items = longsProperty(window, name, XA_CARDINAL, 1);
  if (items.size() != 1) return std::nullopt;
  return static_cast<std::int32_t>(items.front());
}

QString X11Windows::stringProperty(unsigned long window, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  QString out;
  if (XGetWindowProperty(display_, window, atom(name), 0, 1024, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 8) {
    out = QString::fromUtf8(reinterpret_cast<char*>(data), int(count));
  }
  if (data) XFree(data);
  return out;
}

unsigned long X11Windows::topLevelWithClass(unsigned long window) {
  // Walk up from the focused window to the first one that names its application.
  for (int depth = 0; window != 0 && depth < 64; ++depth) {
    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint)) {
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
      return window;
    }
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display_, window, &root, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    if (parent == root) return 0;
    window = parent;
  }
  return 0;
}

std::optional<X11Windows::Window> X11Windows::describe(unsigned long id) {
  const auto now = std::chrono::steady_clock::now();
  if (described_ && described_->id == id && now - describedAt_ < std::chrono::seconds(3)) {
    lastPid_ = described_->pid;
    lastWindow_ = id;
    return described_;
  }
  described_.reset();
  Window window;
  window.id = id;
  window.pid = cardinalProperty(id, "_NET_WM_PID").value_or(0);
  XClassHint hint{};
  if (XGetClassHint(display_, id, &hint)) {
    if (hint.res_name) window.instance = QString::fromLocal8Bit(hint.res_name);
    if (hint.res_class) window.className = QString::fromLocal8Bit(hint.res_class);
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  window.desktopId = stringProperty(id, "_GTK_APPLICATION_ID");
  if (window.desktopId.isEmpty()) window.desktopId = stringProperty(id, "_KDE_NET_WM_DESKTOP_FILE");
  if (window.pid <= 0) return std::nullopt;
  lastPid_ = window.pid;
  lastWindow_ = id;
  described_ = window;
  describedAt_ = now;
  return window;
}

std::optional<X11Windows::Window> X11Windows::activeWindow() {
  if (!display_) return std::nullopt;
  takeEvents();
  if (activeKnown_) {
    if (active_) {
      lastPid_ = active_->pid;
      lastWindow_ = active_->id;
    }
    return active_;
  }
  std::optional<Window> answer;
  bool settled = false;
  if (reportsActive()) {
    // Unset (nothing activated since the manager started) or 0: the desktop has the focus, and
    // the input focus sits on a window of the manager's own, not on an application.
    const std::optional<unsigned long> active =
        windowProperty(DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW");
    if (active && *active != 0) answer = describe(*active);
    // Not settled while the window could not be described yet (its process id may come later).
    settled = answer.has_value() || !active || *active == 0;
  } else {
    followFocus();
    ::Window focus = 0;
    answer = focusWindow(&focus);
    settled = followingFocus_ && (answer.has_value() || focus == None || focus == PointerRoot);
  }
  // Kept while the server reports its changes.
  activeKnown_ = events_ != nullptr && settled;
  active_ = answer;
  // Events read along with the replies may say the answer is already old.
  takeEvents();
  return answer;
}

std::optional<X11Windows::Window> X11Windows::focusWindow(unsigned long* focused) {
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  if (focused != nullptr) *focused = focus;
  if (focus == None || focus == PointerRoot) return std::nullopt;
  const unsigned long top = topLevelWithClass(focus);
  if (top == 0) return std::nullopt;
  return describe(top);
}

std::optional<unsigned long> X11Windows::windowManager() {
  const std::optional<unsigned long> check =
      windowProperty(DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK");
  if (!check || *check == 0 || windowProperty(*check, "_NET_SUPPORTING_WM_CHECK") != check) {
    return std::nullopt;
  }
  return check;
}

bool X11Windows::reportsActive() {
  if (reportsActive_) return *reportsActive_;
  const std::optional<unsigned long> manager = windowManager();
  bool reports = false;
  if (manager) {
    const unsigned long wanted = atom("_NET_ACTIVE_WINDOW");
    for (unsigned long hint :
         longsProperty(DefaultRootWindow(display_), "_NET_SUPPORTED", XA_ATOM, 4096)) {
      if (hint == wanted) {
        reports = true;
        break;
      }
    }
  }
  if (events_ && manager && *manager != managerWindow_) {
    // Its check window goes with it: the hints on the root then no longer speak for anyone.
    managerWindow_ = *manager;
    XSelectInput(display_, managerWindow_, StructureNotifyMask);
  }
  if (events_) reportsActive_ = reports;
  return reports;
}

void X11Windows::followFocus() {
  if (followingFocus_ || !events_) return;
  followingFocus_ = true;
  // Focus moving between top-level windows is reported on the windows it leaves and enters; a
  // window made later is followed from its creation on.
  const ::Window root = DefaultRootWindow(display_);
  XSelectInput(display_, root, PropertyChangeMask | SubstructureNotifyMask | FocusChangeMask);
  ::Window rootOut = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display_, root, &rootOut, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) XSelectInput(display_, children[i], FocusChangeMask);
    if (children) XFree(children);
  }
  XFlush(display_);
}

bool X11Windows::activate(std::int32_t pid) {
  if (!display_) return false;
  const ::Window root = DefaultRootWindow(display_);
  unsigned long target = 0;
  if (pid == lastPid_ && cardinalProperty(lastWindow_, "_NET_WM_PID") == pid) {
    target = lastWindow_;
  } else {
    for (unsigned long window : longsProperty(root, "_NET_CLIENT_LIST", XA_WINDOW, 4096)) {
      if (cardinalProperty(window, "_NET_WM_PID") == pid) {
        target = window;
        break;
      }
    }
  }
  if (target == 0) return false;
  if (windowManager()) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: not subject to focus-stealing prevention
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  } else {
    XRaiseWindow(display_, target);
    XSetInputFocus(display_, target, RevertToParent, CurrentTime);
  }
  XFlush(display_);
  takeEvents();
  return true;
}

namespace {

QStringList applicationFolders() {
  return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

struct EntryFile {
  QString id;
  QString name;
  QString wmClass;
};

std::optional<EntryFile> readEntry(const QString& path, const QString& id) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
  EntryFile entry{id, {}, {}};
  bool inMain = false;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inMain = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inMain) continue;
    if (line.startsWith(QLatin1String("Name="))) entry.name = line.mid(5).trimmed();
    if (line.startsWith(QLatin1String("StartupWMClass="))) entry.wmClass = line.mid(15).trimmed();
  }
  return entry;
}

// Every desktop file, by id; the first folder in XDG order wins.
const QList<EntryFile>& allEntries() {
  static const QList<EntryFile> entries = [] {
    QList<EntryFile> out;
    QSet<QString> seen;
    for (const QString& folder : applicationFolders()) {
      QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files,
                      QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString path = it.next();
        QString id = QDir(folder).relativeFilePath(path);
        id.chop(8);
        id.replace(QLatin1Char('/'), QLatin1Char('-'));
        if (seen.contains(id)) continue;
        seen.insert(id);
        if (auto entry = readEntry(path, id)) out.push_back(*entry);
      }
    }
    return out;
  }();
  return entries;
}

}  // namespace

std::optional<DesktopEntry> findDesktopEntry(const QString& desktopId, const QString& instance,
                                             const QString& className) {
  static QHash<QString, std::optional<DesktopEntry>> cache;
  const QString key = desktopId + QLatin1Char('\n') + instance + QLatin1Char('\n') + className;
  if (auto it = cache.find(key); it != cache.end()) return *it;
  std::optional<DesktopEntry> found;
  auto pick = [&](auto&& matches) {
    for (const EntryFile& e : allEntries()) {
      if (!found && matches(e)) found = DesktopEntry{e.id, e.name};
    }
  };
  if (!desktopId.isEmpty()) pick([&](const EntryFile& e) { return e.id == desktopId; });
  if (!className.isEmpty()) {
    pick(
        [&](const EntryFile& e) { return e.wmClass.compare(className, Qt::CaseInsensitive) == 0; });
  }
  for (const QString& name : {className, instance}) {
    if (!name.isEmpty()) {
      pick([&](const EntryFile& e) { return e.id.compare(name, Qt::CaseInsensitive) == 0; });
    }
  }
  cache.insert(key, found);
  return found;
}

}  // namespace qvn::desktop
