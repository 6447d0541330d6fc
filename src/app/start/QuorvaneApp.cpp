#include "app/start/QuorvaneApp.h"

#include <algorithm>
#include <string_view>

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFont>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>
#include <QPalette>
#include <QPixmap>
#include <QShortcut>

#include "app/core/AppExit.h"
#include "app/core/Notifications.h"
#include "app/look/BrandMark.h"
#include "app/start/AppDelegate.h"
#include "app/start/TrayColor.h"
#include "app/start/ViewText.h"
#include "desktop/HotkeyCenter.h"
#include "qvnkit/core/Brand.h"
#include "qvnkit/settings/Hotkey.h"

namespace qvn::app {

namespace {}  // namespace

QuorvaneApp::QuorvaneApp(AppDelegate& delegate, Hooks hooks, QObject* parent)
    : QObject(parent), delegate_(delegate), hooks_(std::move(hooks)), menu_(new QMenu) {
  if (!hooks_.openUrl) hooks_.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  if (!hooks_.quit) hooks_.quit = [] { exitApplication(); };
  if (!hooks_.trayColor) hooks_.trayColor = [] { return trayForeground().value_or(QColor()); };
  if (!hooks_.sendToTray) hooks_.sendToTray = [] { sendToTrayNow(); };

  buildTrayMenu();
  buildCommands();
  delegate_.onMainWindowBuilt = [this](QMainWindow& window) { attach(window); };

  tray_.setContextMenu(menu_.get());
  // Some trays open the menu only on the context click, so a plain click must lead somewhere: it
  // opens the command bar.
  connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger) delegate_.bar().show();
  });
  tray_.setToolTip(viewText(Brand::name));
  tray_.setIcon(trayImage());
  // A theme change repaints the mark in the tray's new colour.
  qApp->installEventFilter(this);
}

QuorvaneApp::~QuorvaneApp() {
  qApp->removeEventFilter(this);
  delegate_.onMainWindowBuilt = nullptr;
}

void QuorvaneApp::show() {
  tray_.show();
  // The rest of the launch (the bar, the assistant, the island) takes a while before the event
  // loop first turns: the tray host docks the icon meanwhile.
  if (hooks_.sendToTray) hooks_.sendToTray();
}

QAction* QuorvaneApp::add(QMenu& menu, const QString& title, const QKeySequence& shortcut,
                          std::function<void()> action) {
  QAction* item = menu.addAction(title);
  item->setShortcut(shortcut);
  connect(item, &QAction::triggered, this, [action = std::move(action)] { action(); });
  return item;
}

void QuorvaneApp::buildTrayMenu() {
  QMenu& menu = *menu_;
  openBar_ =
      add(menu, QStringLiteral("Open command bar"), {}, [this] { delegate_.bar().toggle(); });
  add(menu, QStringLiteral("Open ") + viewText(Brand::name), {}, [this] { delegate_.showMain(); });
  menu.addSeparator();
  add(menu, QStringLiteral("New conversation"), {}, [this] { showMainThen("new-chat"); });
  assistant_ = menu.addAction(QStringLiteral("Writing assistant"));
  assistant_->setCheckable(true);
  connect(assistant_, &QAction::triggered, this, &QuorvaneApp::setAssistant);
  add(menu, QStringLiteral("Settings…"), {}, [this] { delegate_.showSettings(); });
  menu.addSeparator();
  routerLabel_ = menu.addAction(QString());
  routerLabel_->setEnabled(false);
  QFont caption = routerLabel_->font();
  caption.setPointSizeF(caption.pointSizeF() > 0 ? caption.pointSizeF() * 0.85 : 8);
  routerLabel_->setFont(caption);
  menu.addSeparator();
  add(menu, QStringLiteral("Quit ") + viewText(Brand::name), QKeySequence(Qt::CTRL | Qt::Key_Q),
      [this] { hooks_.quit(); });

  // The switch and the label read the model each time the menu opens, so a change made in the
  // settings window shows here too.
  connect(menu_.get(), &QMenu::aboutToShow, this, &QuorvaneApp::refreshTrayMenu);
  connect(&delegate_.model(), &AppModel::settingsChanged, this, &QuorvaneApp::refreshTrayMenu);
  connect(&delegate_.model(), &AppModel::authChanged, this, &QuorvaneApp::refreshTrayMenu);
  connect(&delegate_.model(), &AppModel::managedKeysChanged, this, &QuorvaneApp::refreshTrayMenu);
  // The shortcut shown beside "Open command bar" is the one that opens it from anywhere: it
  // follows each registration, a fallback or a key nobody could grab included.
  delegate_.model().notifications().observe(QString::fromLatin1(qvnHotkeyChanged), this,
                                            [this](const QVariant&) { refreshTrayMenu(); });
  refreshTrayMenu();
}

void QuorvaneApp::buildCommands() {
  auto make = [this](const QString& title) {
    ownedMenus_.push_back(std::make_unique<QMenu>(title));
    commandMenus_.append(ownedMenus_.back().get());
    return ownedMenus_.back().get();
  };
  QMenu& file = *make(QStringLiteral("&File"));
  add(file, QStringLiteral("&New conversation"), QKeySequence(Qt::CTRL | Qt::Key_N),
      [this] { showMainThen("new-chat"); });
  // Not the tray's Ctrl+Shift+Space, which stays free for the global hotkey's default.
  add(file, QStringLiteral("Open command &bar"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Space),
      [this] { delegate_.bar().toggle(); });
  // Where this desktop's applications keep it, with the key they give it.
  add(file, QStringLiteral("&Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
      [this] { delegate_.showSettings(); });
  file.addSeparator();
  add(file, QStringLiteral("&Quit ") + viewText(Brand::name), QKeySequence(Qt::CTRL | Qt::Key_Q),
      [this] { hooks_.quit(); });

  QMenu& view = *make(QStringLiteral("&View"));
  add(view, QStringLiteral("&Overview"), QKeySequence(Qt::CTRL | Qt::Key_1),
      [this] { showMainThen("overview"); });
  add(view, QStringLiteral("&Models"), QKeySequence(Qt::CTRL | Qt::Key_2),
      [this] { showMainThen("models"); });
  add(view, QStringLiteral("&Usage"), QKeySequence(Qt::CTRL | Qt::Key_3),
      [this] { showMainThen("usage"); });
  view.addSeparator();
  add(view, QStringLiteral("&Refresh"), QKeySequence(Qt::CTRL | Qt::Key_R),
      [this] { post("refresh"); });

  QMenu& help = *make(QStringLiteral("&Help"));
  add(help, viewText(Brand::name) + QStringLiteral(" &Help"), {},
      [this] { hooks_.openUrl(QUrl(viewText(Brand::docsPage))); });
  add(help, QStringLiteral("&Welcome…"), {}, [this] { delegate_.showWelcome(); });
}

void QuorvaneApp::attach(QMainWindow& window) {
  QMenuBar* bar = window.menuBar();
  for (QMenu* menu : commandMenus_) bar->addMenu(menu);
  // Each menu opens with Alt and its underlined letter; F10 opens the first one, as in the other
  // applications of this desktop.
  auto* first = new QShortcut(QKeySequence(Qt::Key_F10), &window);
  first->setContext(Qt::WindowShortcut);
  connect(first, &QShortcut::activated, bar, [bar] {
    if (!bar->actions().isEmpty()) bar->setActiveAction(bar->actions().front());
  });
}

void QuorvaneApp::refreshTrayMenu() {
  assistant_->setChecked(delegate_.model().settings().assist.enabled);
  // The organisation's forced value is shown, not offered, as in the settings window.
  const auto& managed = delegate_.model().managedKeys();
  assistant_->setEnabled(std::find(managed.begin(), managed.end(), "assistEnabled") ==
                         managed.end());
  routerLabel_->setText(QString::fromStdString(delegate_.model().routerLabel()));
  openBar_->setShortcut(hotkeySequence());
}

QKeySequence QuorvaneApp::hotkeySequence() const {
  std::string_view label;
  if (const desktop::HotkeyCenter* hotkeys = delegate_.hotkeys()) {
    // Nothing grabbed: no key opens the bar, so none is named.
    if (!hotkeys->active()) return {};
    label = hotkeys->active()->label;
  } else {
    // Not registered yet: the one the settings ask for.
    label = Hotkey::named(delegate_.model().settings().shortcut).label;
  }
  return QKeySequence::fromString(
      QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())),
      QKeySequence::PortableText);
}

void QuorvaneApp::setAssistant(bool on) {
  Settings settings = delegate_.model().settings();
  settings.assist.enabled = on;
  // A failed save leaves the stored value in force, and the switch shows it again.
  (void)delegate_.model().save(settings);
  refreshTrayMenu();
}

void QuorvaneApp::showMainThen(const char* command) {
  delegate_.showMain();
  post(command);
}

void QuorvaneApp::post(const char* command) {
  delegate_.model().notifications().post(QString::fromLatin1(qvnCommand),
                                         QVariant(QString::fromLatin1(command)));
}

QColor QuorvaneApp::markColor() const {
  if (hooks_.trayColor) {
    const QColor color = hooks_.trayColor();
    if (color.isValid()) return color;
  }
  return QApplication::palette().color(QPalette::WindowText);
}

QIcon QuorvaneApp::trayImage() const {
  const QColor color = markColor();
  QIcon icon;
  for (const double ratio : {1.0, 2.0}) {
    icon.addPixmap(
        QPixmap::fromImage(BrandMark::tinted(BrandMark::menuBarImage(18, ratio), color)));
  }
  return icon;
}

bool QuorvaneApp::eventFilter(QObject* watched, QEvent* event) {
  if (watched == qApp &&
      (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)) {
    tray_.setIcon(trayImage());
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qvn::app
