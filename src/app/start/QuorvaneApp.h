#pragma once

#include <QAction>
#include <QColor>
#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QUrl>

#include <functional>
#include <memory>

class QMainWindow;

namespace qvn::app {

class AppDelegate;

// The application as the person meets it without any window open: the product mark in the tray
// with its menu, and the application's commands (new conversation, command bar, pages, refresh,
// help), which the main window shows in its menu bar. Every action is a short call into the
// delegate or a command posted to the windows.
class QuorvaneApp : public QObject {
  Q_OBJECT

 public:
  struct Hooks {
    // Opens an address with the desktop's browser.
    std::function<void(const QUrl&)> openUrl;
    // Ends the application the normal way, so the delegate can flush on the way out.
    std::function<void()> quit;
    // The colour the tray draws its icons in; invalid when the tray names none.
    std::function<QColor()> trayColor;
    // Sends the requests waiting for the window system (the icon's dock request) at once.
    std::function<void()> sendToTray;
  };

  explicit QuorvaneApp(AppDelegate& delegate, Hooks hooks = {}, QObject* parent = nullptr);
  ~QuorvaneApp() override;

  QSystemTrayIcon& trayIcon() { return tray_; }
  QMenu& trayMenu() { return *menu_; }
  // "File", "View" and "Help", in menu-bar order.
  const QList<QMenu*>& commandMenus() const { return commandMenus_; }

  // Puts the tray icon up (when the desktop has a tray).
  void show();

  // The colour the mark is drawn in for the tray: the tray's own, else the desktop's text colour.
  QColor markColor() const;
  // The one-colour mark in that colour at the usual tray sizes.
  QIcon trayImage() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* add(QMenu& menu, const QString& title, const QKeySequence& shortcut,
               std::function<void()> action);
  void buildTrayMenu();
  void buildCommands();
  void attach(QMainWindow& window);
  void refreshTrayMenu();
  // The global shortcut registered now, as the menu shows it.
  QKeySequence hotkeySequence() const;
  void setAssistant(bool on);
  void showMainThen(const char* command);
  void post(const char* command);

  AppDelegate& delegate_;
  Hooks hooks_;
  QSystemTrayIcon tray_;
  std::unique_ptr<QMenu> menu_;
  QAction* openBar_ = nullptr;
  QAction* assistant_ = nullptr;
  QAction* routerLabel_ = nullptr;
  QList<QMenu*> commandMenus_;
  std::vector<std::unique_ptr<QMenu>> ownedMenus_;
};

}  // namespace qvn::app
