#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include "app/assistant/Assistant.h"
#include "app/bar/BarController.h"
#include "app/core/AppModel.h"
#include "app/update/UpdateCenter.h"
#include "desktop/HotkeyCenter.h"
#include "desktop/KeyGrabber.h"
#include "qvnkit/settings/Environment.h"

#ifdef QVN_HAVE_ISLAND
#include "app/island/IslandController.h"
#endif

#include <QMainWindow>
#include <QWidget>

namespace qvn::desktop {
class Bridge;
}

namespace qvn::app {

class AppDelegate;

// What the delegate reaches outside itself. Every member has a working default for the running
// application; tests put their own in.
struct AppDelegateParts {
  // The process environment and arguments, read once; the real ones when none are given.
  std::optional<Environment> environment;
  std::optional<QStringList> arguments;
  // The support folder's store; one from the environment when none is given.
  std::shared_ptr<Store> store;
  // The key store; the model makes its own when none is given.
  std::shared_ptr<SecretStore> secrets;
  AppModelServices modelServices;
  UpdateCenterServices updateServices;
  // The writing assistant's spell engine, badge window and diagnostic file; the real ones when
  // none are given.
  AssistantParts assistantParts;
  // The global shortcut service; the X11 key grab when none is made.
  std::function<std::unique_ptr<desktop::KeyGrabber>()> makeGrabber;
  // The command bar's window and screens; the real ones when none are made.
  std::function<BarDesk()> barDesk;
  // What fills each window. The main window has an empty page until it is given one; the
  // welcome and settings windows are not shown at all without their content.
  std::function<QWidget*(AppDelegate&)> mainContent;
  std::function<QWidget*(AppDelegate&, std::function<void()> done)> welcomeContent;
  std::function<QWidget*(AppDelegate&)> settingsContent;
  // Whether the desktop shows tray icons; without a tray the person needs a window.
  std::function<bool()> trayAvailable;
#ifdef QVN_HAVE_ISLAND
  // The island's window, screens and pointer; the real ones when none are made.
  std::function<IslandDesk()> islandDesk;
  // What the island reads of the writing assistant and calls on it, kept by the caller for the
  // life of the delegate; the island shows no findings without one.
  std::function<IslandAssistant*(AppDelegate&)> islandAssistant;
#endif
};

// Builds the model, and at launch wires the hotkey, the command bar, the updater and the windows
// together; afterwards it opens windows on request, answers the application's URLs and flushes
// the activity log when the application ends. Lives on the main thread for the whole process.
class AppDelegate : public QObject {
  Q_OBJECT

 public:
  using Parts = AppDelegateParts;

  // Reads the settings, the sign-in and the history; shows nothing. The bridge is the owner's and
  // outlives the delegate.
  AppDelegate(desktop::Bridge& bridge, Parts parts = {}, QObject* parent = nullptr);
  ~AppDelegate() override;

  AppModel& model() const { return *model_; }
  const Environment& environment() const { return environment_; }
  const QStringList& arguments() const { return arguments_; }

  // Made on first use, then kept for the life of the process.
  BarController& bar();
  UpdateCenter& updates();
  Assistant& assistant();
  desktop::HotkeyCenter* hotkeys() const { return hotkeys_.get(); }
  // None until first shown.
  QMainWindow* mainWindow() const { return mainWindow_.get(); }
  QWidget* welcomeWindow() const { return welcomeWindow_.get(); }
  QWidget* settingsWindow() const { return settingsWindow_.get(); }
#ifdef QVN_HAVE_ISLAND
  // Made on first use over the command bar, then kept for the life of the process.
  IslandController& island();
#endif

  // Everything that runs once the application is up, in order (hotkey, observers, first window,
  // start record, components, update notice, updater, demo notice).
  void applicationDidFinishLaunching();

  void showMain();
  void showWelcome();
  void showSettings();

  // The application was started again while running: the main window comes forward when no
  // window is on screen.
  void reopen();

  // The desktop's shortcut for the command bar was pressed and reached us as a command (a second
  // launch): the same as a press the hotkey centre heard.
  void hotkeyPressed();

  // Handles URLs of the application's scheme one after another; others are ignored.
  void openUrls(const QList<QUrl>& urls);

  // The application is ending: hands the waiting activity to the upload, without waiting for it.
  void applicationWillTerminate();

  // The main window is built: the application's commands join it.
  std::function<void(QMainWindow&)> onMainWindowBuilt;

  // Values of a URL query in order, each percent-decoded; none for an item without "=".
  struct QueryItem {
    QString name;
    std::optional<QString> value;
  };
  static QList<QueryItem> queryItems(const QUrl& url);

 private:
  void registerHotkey();
  void handle(const QUrl& url);
  bool anyWindowShown() const;
  static void bringForward(QWidget& window);

  Parts parts_;
  Environment environment_;
  QStringList arguments_;
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<Assistant> assistant_;
  std::unique_ptr<BarController> bar_;
  std::unique_ptr<UpdateCenter> updates_;
#ifdef QVN_HAVE_ISLAND
  std::unique_ptr<IslandController> island_;
#endif
  std::unique_ptr<desktop::HotkeyCenter> hotkeys_;
  // The person was told that no shortcut could be grabbed; told again only after a registration
  // succeeded in between.
  bool toldNoShortcut_ = false;
  std::unique_ptr<QMainWindow> mainWindow_;
  std::unique_ptr<QWidget> welcomeWindow_;
  std::unique_ptr<QWidget> settingsWindow_;
};

}  // namespace qvn::app
