#include "app/start/AppDelegate.h"

#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

#include "app/bar/BarView.h"
#include "app/core/ProcessEnvironment.h"
#include "app/look/BrandMark.h"
#include "app/look/WindowRole.h"
#include "app/start/ViewText.h"
#include "desktop/Bridge.h"
#include "desktop/x11/X11KeyGrabber.h"
#include "qvnkit/core/Brand.h"

namespace qvn::app {

namespace {

constexpr std::chrono::milliseconds kPrepareBarAfter{400};

// Exactly "1"; an absent variable or any other value is not set.
bool isOne(const Environment& environment, std::string_view name) {
  const auto it = environment.find(name);
  return it != environment.end() && it->second == "1";
}

// Only spaces and tabs count as blank for sending: a line break is text.
bool blank(const QString& value) {
  for (const QChar c : value) {
    if (c != QLatin1Char('\t') && c.category() != QChar::Separator_Space) return false;
  }
  return true;
}

void centre(QWidget& window) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    window.move(screen->availableGeometry().center() - window.rect().center());
  }
}

// Tells whether the Escape being handled was pressed while a popup (a drop-down's list, a menu) was
// open. A drop-down's list closes itself as soon as it is offered the key, before a window's
// shortcut sees the key, so the shortcut cannot ask whether a popup is open: it asks this.
class EscapeWatch : public QObject {
 public:
  static EscapeWatch& instance() {
    static QPointer<EscapeWatch> watch;
    if (!watch) {
      watch = new EscapeWatch(QCoreApplication::instance());
      QCoreApplication::instance()->installEventFilter(watch);
    }
    return *watch;
  }

  // Whether the Escape now handled closed a popup; answers once per key.
  bool takeClosedPopup() {
    const bool closed = popupAtEscape_;
    popupAtEscape_ = false;
    return closed;
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::ShortcutOverride || type == QEvent::KeyRelease) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      // The key is offered first while the popup is still open; its release ends it.
      if (type == QEvent::KeyRelease) {
        popupAtEscape_ = false;
      } else if (QApplication::activePopupWidget() != nullptr) {
        popupAtEscape_ = true;
      }
    }
    return false;
  }

 private:
  using QObject::QObject;
  bool popupAtEscape_ = false;
};

// Escape and the desktop's close key (Ctrl+W) close a window that is not the main one, as its
// close button does; the window manager's own close key is not the only way out. An Escape that
// closes a drop-down's list (or another popup) over the window closes only that.
void closesByKeyboard(QWidget& window) {
  EscapeWatch& escapes = EscapeWatch::instance();
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
  escape->setContext(Qt::WindowShortcut);
  QObject::connect(escape, &QShortcut::activated, &window, [&window, &escapes] {
    if (escapes.takeClosedPopup()) {
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      return;
    }
    window.close();
  });
  auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), &window);
  close->setContext(Qt::WindowShortcut);
  QObject::connect(close, &QShortcut::activated, &window, &QWidget::close);
}

// A window of its own that shows `content` filling it.
void fill(QWidget& window, QWidget* content) {
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
}

}  // namespace

AppDelegate::AppDelegate(desktop::Bridge& bridge, Parts parts, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      environment_(parts_.environment ? *parts_.environment : processEnvironment()),
      arguments_(parts_.arguments ? *parts_.arguments : QCoreApplication::arguments()) {
  std::shared_ptr<Store> store =
      parts_.store ? parts_.store
                   : std::make_shared<Store>(std::nullopt, std::nullopt, environment_);
  AppModelServices services = parts_.modelServices;
  if (!services.environment) services.environment = environment_;
  model_ = std::make_unique<AppModel>(std::move(store), parts_.secrets, bridge, services);
  // Every window the delegate builds is said to be a window by screen readers.
  WindowRole::install();
}

AppDelegate::~AppDelegate() {
  // Windows and controllers go before the model they show.
  settingsWindow_.reset();
  welcomeWindow_.reset();
  mainWindow_.reset();
  updates_.reset();
#ifdef QVN_HAVE_ISLAND
  // The island acts on the command bar; it goes first.
  island_.reset();
#endif
  assistant_.reset();
  bar_.reset();
  hotkeys_.reset();
}

BarController& AppDelegate::bar() {
  if (!bar_) {
    // The panel hosts the bar's view, with the product mark in its header.
    const auto content = [](BarController& controller) -> QWidget* {
      BarViewOptions options;
      options.mark = [](QWidget* parent) { return new BrandMark(16, false, parent); };
      return new BarView(controller, options);
    };
    bar_ = std::make_unique<BarController>(
        *model_, parts_.barDesk ? parts_.barDesk() : BarDesk::qt(content));
  }
  return *bar_;
}

Assistant& AppDelegate::assistant() {
  if (!assistant_) {
    assistant_ = std::make_unique<Assistant>(*model_, parts_.assistantParts);
    assistant_->setBar(&bar());
  }
  return *assistant_;
}

UpdateCenter& AppDelegate::updates() {
  if (!updates_) {
    UpdateCenterServices services = parts_.updateServices;
    if (!services.environment) services.environment = environment_;
    updates_ = std::make_unique<UpdateCenter>(*model_, std::nullopt, std::move(services));
  }
  return *updates_;
}

#ifdef QVN_HAVE_ISLAND
IslandController& AppDelegate::island() {
  if (!island_) {
    IslandAssistant* assistant = parts_.islandAssistant ? parts_.islandAssistant(*this) : nullptr;
    island_ = std::make_unique<IslandController>(
        *model_, bar(), assistant, parts_.islandDesk ? parts_.islandDesk() : IslandDesk::qt());
  }
  return *island_;
}
#endif

void AppDelegate::applicationDidFinishLaunching() {
  // Every window, the About tab and the window manager's switcher show the mark.
  QGuiApplication::setWindowIcon(BrandMark::applicationIcon());
  // A tray application: closing its last window never ends it, and however it ends, the waiting
  // activity goes out first.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate,
          Qt::UniqueConnection);

  auto grabber =
      parts_.makeGrabber
          ? parts_.makeGrabber()
          : std::unique_ptr<desktop::KeyGrabber>(std::make_unique<desktop::X11KeyGrabber>());
  QPointer<AppDelegate> self(this);
  hotkeys_ = std::make_unique<desktop::HotkeyCenter>(
      [self] {
        if (self) self->bar().toggle();
      },
      std::move(grabber));
  registerHotkey();

  NotificationCenter& notifications = model_->notifications();
  notifications.observe(QString::fromLatin1(qvnSettingsChanged), this,
                        [this](const QVariant&) { registerHotkey(); });
  notifications.observe(QString::fromLatin1(qvnOpenBar), this,
                        [this](const QVariant&) { bar().show(); });
  notifications.observe(QString::fromLatin1(qvnCommand), this, [this](const QVariant& object) {
    const auto command = commandOf(object);
    if (!command) return;
    if (*command == QLatin1String("settings")) {
      showSettings();
    } else if (*command == QLatin1String("main")) {
      showMain();
    } else if (*command == QLatin1String("welcome")) {
      showWelcome();
    }
  });

  if (isOne(environment_, "QVN_MAC_SHOW_BAR")) {
    bar().show();
  } else if (!model_->settings().onboarded) {
    showWelcome();
  } else if (!isOne(environment_, "QVN_MAC_QUIET_START")) {
    showMain();
  }
  // Without a tray icon nothing would be left to reach the application by.
  const bool tray =
      parts_.trayAvailable ? parts_.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
  const bool barShown = bar_ && bar_->panel() && bar_->panel()->isShown();
  if (!tray && !barShown && !anyWindowShown()) showMain();

  model_->activity().track("app_started");

  // The command bar is made now so the hotkey and the URLs find it ready; the writing assistant
  // starts watching (or waits for the tray's switch) and hands fields over to that bar.
  bar();
  assistant();
#ifdef QVN_HAVE_ISLAND
  island();
#endif
  // The bar's window is built once the launch has settled (the tray icon is up by then), not at
  // the first press, which would otherwise wait for it.
  QTimer::singleShot(kPrepareBarAfter, this, [this] { bar().prepare(); });

  if (arguments_.contains(QStringLiteral("--updated"))) {
    model_->island().post(
        IslandEvent::notice("Updated to " + Brand::version(), "checkmark.circle.fill"));
  }
  updates().start();
  if (isOne(environment_, "QVN_MAC_ISLAND_DEMO")) {
    model_->island().post(IslandEvent::notice(std::string(Brand::name) + " is ready",
                                              "point.3.connected.trianglepath.dotted"));
  }
}

void AppDelegate::registerHotkey() {
  bool fellBack = true;
  if (hotkeys_) {
    hotkeys_->registerPreset(model_->settings().shortcut);
    fellBack = hotkeys_->fellBack();
    if (!hotkeys_->nothingGrabbed()) {
      toldNoShortcut_ = false;
    } else if (hotkeys_->holder() == desktop::HotkeyHolder::none) {
      // Said once: the session has no service to ask, so no choice of key changes it.
      if (!toldNoShortcut_) {
        toldNoShortcut_ = true;
        model_->island().post(IslandEvent::notice(
            "This desktop gives apps no global shortcut: open the bar from the tray menu",
            "exclamationmark.triangle.fill"));
      }
    } else if (!toldNoShortcut_) {
      // Another program holds both the chosen shortcut and the fallback: without a word the
      // person would press it and wonder.
      toldNoShortcut_ = true;
      const Hotkey& asked = Hotkey::named(model_->settings().shortcut);
      const Hotkey& fallback = Hotkey::named(Hotkey::fallbackPreset);
      qWarning().noquote() << QStringLiteral(
                                  "No global shortcut: another program holds %1 and the fallback "
                                  "%2; the command bar opens from the tray menu")
                                  .arg(QString::fromUtf8(asked.label.data(), asked.label.size()),
                                       QString::fromUtf8(fallback.label.data(),
                                                         fallback.label.size()));
      model_->island().post(IslandEvent::notice(
          std::string(asked.label) + " is taken: open the bar from the tray menu",
          "exclamationmark.triangle.fill"));
    }
  }
  model_->notifications().post(QString::fromLatin1(qvnHotkeyChanged), QVariant(fellBack));
}

void AppDelegate::bringForward(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
}

void AppDelegate::showMain() {
  if (!mainWindow_) {
    mainWindow_ = std::make_unique<QMainWindow>();
    QMainWindow& window = *mainWindow_;
    window.setObjectName(QStringLiteral("main"));
    window.setWindowTitle(viewText(Brand::name));
    window.setCentralWidget(parts_.mainContent ? parts_.mainContent(*this) : new QWidget);
    window.resize(1080, 700);
    if (onMainWindowBuilt) onMainWindowBuilt(window);
    centre(window);
  }
  bringForward(*mainWindow_);
}

void AppDelegate::showWelcome() {
  if (!parts_.welcomeContent) return;
  if (!welcomeWindow_) {
    QPointer<AppDelegate> self(this);
    auto done = [self] {
      if (!self) return;
      if (self->welcomeWindow_) self->welcomeWindow_->close();
      self->showMain();
    };
    welcomeWindow_ =
        std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint |
                                               Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QWidget& window = *welcomeWindow_;
    window.setWindowTitle(QStringLiteral("Welcome"));
    fill(window, parts_.welcomeContent(*this, done));
    closesByKeyboard(window);
    // 560 wide and at least 480 high, taller when this desktop's fonts need it, so no detail or
    // button is ever cut off.
    window.setFixedWidth(560);
    window.setMinimumHeight(std::max(480, window.minimumSizeHint().height()));
    window.resize(560, window.minimumHeight());
    centre(window);
  }
  bringForward(*welcomeWindow_);
}

void AppDelegate::showSettings() {
  if (!parts_.settingsContent) return;
  if (!settingsWindow_) {
    settingsWindow_ = std::make_unique<QWidget>(nullptr, Qt::Window);
    QWidget& window = *settingsWindow_;
    window.setWindowTitle(QStringLiteral("Settings"));
    fill(window, parts_.settingsContent(*this));
    closesByKeyboard(window);
    window.adjustSize();
    centre(window);
  }
  bringForward(*settingsWindow_);
}

bool AppDelegate::anyWindowShown() const {
  // Panels (the command bar and the like) are tool windows and do not count.
  for (const QWidget* widget : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = widget->windowType();
    if (widget->isVisible() && (type == Qt::Window || type == Qt::Dialog)) return true;
  }
  return false;
}

void AppDelegate::reopen() {
  if (!anyWindowShown()) showMain();
}

void AppDelegate::hotkeyPressed() {
  if (hotkeys_) {
    hotkeys_->pressedElsewhere();
  } else {
    bar().toggle();
  }
}

QList<AppDelegate::QueryItem> AppDelegate::queryItems(const QUrl& url) {
  QList<QueryItem> items;
  if (!url.hasQuery()) return items;
  const QString query = url.query(QUrl::FullyEncoded);
  for (const QString& piece : query.split(QLatin1Char('&'))) {
    const qsizetype equals = piece.indexOf(QLatin1Char('='));
    QueryItem item;
    if (equals < 0) {
      item.name = QUrl::fromPercentEncoding(piece.toUtf8());
    } else {
      item.name = QUrl::fromPercentEncoding(piece.left(equals).toUtf8());
      item.value = QUrl::fromPercentEncoding(piece.mid(equals + 1).toUtf8());
    }
    items.append(std::move(item));
  }
  return items;
}

void AppDelegate::openUrls(const QList<QUrl>& urls) {
  for (const QUrl& url : urls) handle(url);
}

void AppDelegate::handle(const QUrl& url) {
  if (url.scheme() != viewText(Brand::urlScheme)) return;
  const QString host = url.host();
  if (host == QLatin1String("ask")) {
    std::optional<QString> draft;
    std::optional<QString> send;
    bool sawText = false;
    bool sawSend = false;
    for (const QueryItem& item : queryItems(url)) {
      if (!sawText && item.name == QLatin1String("text")) {
        sawText = true;
        draft = item.value;
      } else if (!sawSend && item.name == QLatin1String("send")) {
        sawSend = true;
        send = item.value;
      }
    }
    bar().show(draft);
    if (send == QLatin1String("1") && draft && !blank(*draft)) bar().send();
  } else if (host == QLatin1String("settings")) {
    showSettings();
  } else if (host == QLatin1String("welcome")) {
    showWelcome();
  } else {
    showMain();
  }
}

void AppDelegate::applicationWillTerminate() {
  model_->activity().flush();
  model_->stopPlatformCalls();
  // The last history handed to the file is written before the process may end.
  model_->finishSaving();
  // The shortcut is let go at once, so a launch started while this one ends can grab it.
  hotkeys_.reset();
}

}  // namespace qvn::app
