// quorvane: the tray application. A second launch hands its URLs (or a plain "come forward") to
// the running one and ends.

#include <QApplication>

#include <chrono>

#include "app/core/ProcessEnvironment.h"
#include "app/look/BrandMark.h"
#include "app/look/CaretRest.h"
#include "app/look/FocusRing.h"
#include "app/look/StateStyle.h"
#include "app/look/WheelGuard.h"
#include "app/start/AppDelegate.h"
#include "app/start/AssistantLinks.h"
#include "app/start/BackgroundWork.h"
#include "app/start/QuorvaneApp.h"
#include "app/start/SchemeHandler.h"
#include "app/start/SingleInstance.h"
#include "app/start/ViewText.h"
#ifdef QVN_HAVE_SETTINGS_WINDOW
#include "app/settings/SettingsView.h"
#include "app/settings/WelcomeView.h"
#endif
#include "desktop/atspi/AccessThread.h"
#include "desktop/Bridge.h"
#include "desktop/atspi/LinuxAccessBackend.h"
#include "desktop/QtScheduler.h"
#include "desktop/XdgLoginItem.h"
#include "desktop/session/HotkeyRoute.h"
#include "desktop/session/Session.h"
#include "qvnkit/core/Brand.h"
#ifdef QVN_HAVE_MAIN_WINDOW
#include "app/main/MainWindow.h"
#endif

namespace {

// Quit ends the process within two seconds, whatever is under way.
constexpr std::chrono::milliseconds kBackgroundWorkOnQuit{1500};

QStringList argumentsOf(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  return arguments;
}

#ifdef QVN_HAVE_SETTINGS_WINDOW
// How the shortcut fared, read from the hotkey centre each time: a flag kept from an earlier run
// would be stale.
std::function<std::optional<qvn::app::ShortcutState>()> shortcutStateOf(
    qvn::app::AppDelegate& delegate) {
  return [&delegate]() -> std::optional<qvn::app::ShortcutState> {
    const qvn::desktop::HotkeyCenter* hotkeys = delegate.hotkeys();
    if (!hotkeys) return std::nullopt;
    return qvn::app::ShortcutState{hotkeys->fellBack(), hotkeys->nothingGrabbed(),
                                   hotkeys->holder()};
  };
}
#endif

}  // namespace

int main(int argc, char** argv) {
  using namespace qvn::app;
  const qvn::Environment environment = processEnvironment();
  const QStringList arguments = argumentsOf(argc, argv);
  const QList<QUrl> urls = SingleInstance::urlArguments(arguments);

  // Before any window system is touched: a running instance takes over. A copy started by an
  // update waits instead for the copy it replaced, which quits once this one runs.
  const QString instanceName = SingleInstance::defaultName(environment);
  const bool updated = arguments.contains(QStringLiteral("--updated"));
  // A desktop shortcut that runs our command hands its press to the running instance.
  const bool hotkey = arguments.contains(SingleInstance::hotkeyArgument());
  if (!updated && SingleInstance::forward(instanceName, urls, std::chrono::seconds(2), hotkey)) {
    return 0;
  }
  // Learnt once, before any window system is touched: our own windows stay X11 windows, placed by
  // the compositor through Xwayland in a Wayland session too, where Qt would otherwise pick the
  // Wayland platform when it can.
  const qvn::desktop::Session session = qvn::desktop::Session::current();
  if (session.wayland() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "xcb");
  }

  QApplication application(argc, argv);
  QApplication::setApplicationName(viewText(qvn::Brand::name));
  QApplication::setDesktopFileName(viewText(qvn::Brand::bundleIdentifier));
  QApplication::setApplicationVersion(QString::fromStdString(qvn::Brand::version()));
  WheelGuard::install();
  CaretRest::install();
  StateStyle::install();
  FocusRing::markFromTheStart();

  SingleInstance instance(instanceName);
  if (!instance.listen(updated ? std::chrono::seconds(20) : std::chrono::seconds(0))) {
    // Another instance started at the same moment and won; hand over to it.
    return SingleInstance::forward(instanceName, urls, std::chrono::seconds(2), hotkey) ? 0 : 1;
  }

  const QString program = QCoreApplication::applicationFilePath();
  if (const auto folder = SchemeHandler::applicationsFolder(environment);
      folder && !SchemeHandler::installedBySystem(environment, program)) {
    SchemeHandler::install(*folder, program);
  }

  // Every question to another application runs on the accessibility thread, so one that answers
  // late never holds the interface.
  qvn::desktop::LinuxAccessBackend::followScreens();
  qvn::desktop::AccessThread access(
      [session] { return std::make_unique<qvn::desktop::LinuxAccessBackend>(session); });
  qvn::desktop::QtScheduler scheduler;
  qvn::desktop::Bridge bridge(access, scheduler);
  // The window in front is named by the X server at once, so the bar opens at the hotkey even
  // while the accessibility thread waits for an application.
  bridge.answerFrontHere(qvn::desktop::LinuxAccessBackend::frontWindowHere(session));
  // Start at login is the desktop's autostart entry, which starts this very program.
  qvn::desktop::XdgLoginItem loginItem(environment, program);

  AppDelegate::Parts parts;
  parts.environment = environment;
  parts.arguments = arguments;
  parts.makeGrabber = [session, program] {
    return qvn::desktop::makeKeyGrabber(session, program, SingleInstance::hotkeyArgument());
  };
#ifdef QVN_HAVE_SETTINGS_WINDOW
  parts.settingsContent = [&loginItem](AppDelegate& delegate) -> QWidget* {
    SettingsParts settings;
    settings.updates = &delegate.updates();
    settings.loginItem = &loginItem;
    settings.shortcutState = shortcutStateOf(delegate);
    settings.writing = AssistantLinks::forSettings(delegate.assistant(), &delegate);
    return new SettingsView(delegate.model(), std::move(settings));
  };
  parts.welcomeContent = [&loginItem, &bridge](AppDelegate& delegate,
                                               std::function<void()> done) -> QWidget* {
    WelcomeView::Parts welcome;
    welcome.loginItem = &loginItem;
    welcome.shortcutState = shortcutStateOf(delegate);
    welcome.requestTrust = [&bridge] { bridge.requestTrust(); };
    return new WelcomeView(delegate.model(), std::move(welcome), std::move(done));
  };
#endif
#ifdef QVN_HAVE_ISLAND
  parts.islandAssistant = [](AppDelegate& delegate) {
    return AssistantLinks::forIsland(delegate.assistant(), &delegate);
  };
#endif
#ifdef QVN_HAVE_MAIN_WINDOW
  parts.mainContent = [](AppDelegate& delegate) -> QWidget* {
    MainWindowOptions options;
    options.mark = [](QWidget* parent) { return new BrandMark(18, false, parent); };
    return new MainWindow(delegate.model(), std::move(options));
  };
#endif
  AppDelegate delegate(bridge, std::move(parts));
  QuorvaneApp app(delegate);
  app.show();

  QObject::connect(&instance, &SingleInstance::urlsReceived, &delegate, &AppDelegate::openUrls);
  QObject::connect(&instance, &SingleInstance::activated, &delegate, &AppDelegate::reopen);
  QObject::connect(&instance, &SingleInstance::hotkeyPressed, &delegate,
                   &AppDelegate::hotkeyPressed);
  QObject::connect(&application, &QCoreApplication::aboutToQuit, &instance, &SingleInstance::close);

  delegate.applicationDidFinishLaunching();
  delegate.openUrls(urls);
  // The shortcut's command started us: the press it carried opens the bar now.
  if (hotkey) delegate.hotkeyPressed();
  const int status = QApplication::exec();
  // A slow router must not keep the process alive after its tray icon is gone: the activity
  // upload started on the way out gets a second and a half.
  finishBackgroundWork(status, kBackgroundWorkOnQuit);
  return status;
}
