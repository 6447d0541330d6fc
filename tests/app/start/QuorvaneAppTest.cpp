/*
 * Runs the desktop app's tray menu, command menus and tray icon on top of a launched delegate, and
 * checks what each action leaves behind. A test calls start(), which makes the delegate and the
 * app and drains the event queue, then triggers a menu action, sends a key or emits a tray signal
 * by hand. Results are read from the fixture's state, such as shown windows and received commands,
 * and from members that the app's hooks write to. The app is built on the delegate, so it is
 * destroyed first, and a test that starts several times resets both between rounds.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QSet>
#include <QTest>

#include <fstream>

#include "StartFixture.h"
#include "app/start/QuorvaneApp.h"
#include "support/FocusWalk.h"

namespace qvn::app::test {
namespace {

// A menu's or an item's text as the person reads it, without the marks of its underlined letter.
QString shown(QString text) {
  // A doubled ampersand is a literal one, so it is parked as \x01 while the single marks are
  // removed. "&Save && Quit" becomes "&Save \x01 Quit", then "Save \x01 Quit", then "Save & Quit".
  // Without the parking, the removal would take the literal ampersand too.
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

// The actions of a menu as "title | shortcut", separators as "---".
std::vector<std::string> describe(const QMenu& menu) {
  std::vector<std::string> lines;
  for (const QAction* action : menu.actions()) {
    if (action->isSeparator()) {
      lines.push_back("---");
      continue;
    }
    std::string line = shown(action->text()).toStdString();
    // An action without a shortcut gives an empty string here, and its line is then the title
    // alone, with no bar.
    const QString shortcut = action->shortcut().toString(QKeySequence::NativeText);
    if (!shortcut.isEmpty()) line += " | " + shortcut.toStdString();
    lines.push_back(line);
  }
  return lines;
}

// Compares the cleaned text exactly and returns the first match among the menu's own actions,
// without looking into submenus. No match gives nullptr, so callers check before they trigger.
QAction* find(const QMenu& menu, const QString& title) {
  for (QAction* action : menu.actions()) {
    if (shown(action->text()) == title) return action;
  }
  return nullptr;
}

class QuorvaneAppTest : public StartFixture {
 protected:
  // Makes the delegate first, then the app on it, and only then reports the launch as finished, so
  // the app is in place when that step runs. The returned reference is good until app_ is reset or
  // start() is called again.
  QuorvaneApp& start(Settings settings, bool signedIn = true) {
    environment_["QVN_MAC_QUIET_START"] = "1";
    make(std::move(settings), signedIn);
    QuorvaneApp::Hooks hooks;
    // Links and quits are only recorded, so a test can trigger those items without a browser
    // opening or the test process ending.
    hooks.openUrl = [this](const QUrl& url) { links_.push_back(url.toString().toStdString()); };
    hooks.quit = [this] { ++quits_; };
    hooks.trayColor = [this] { return trayColor_; };
    // This hook reads app_, which is assigned only once the constructor has returned. It can
    // therefore serve calls made after construction, not from within it.
    hooks.sendToTray = [this] { sentWithIconShown_.push_back(app_->trayIcon().isVisible()); };
    app_ = std::make_unique<QuorvaneApp>(*delegate_, hooks);
    delegate_->applicationDidFinishLaunching();
    drainEvents();
    return *app_;
  }

  // The hooks write to members declared after app_, which would be destroyed before it if the app
  // were left to the fixture's destructor. Resetting here ends the app while they still exist.
  void TearDown() override {
    app_.reset();
    delegate_.reset();
  }

  std::unique_ptr<QuorvaneApp> app_;
  std::vector<std::string> links_;
  int quits_ = 0;
  // Starts as an invalid colour, which stands for a tray that gives none. A test that wants a
  // colour sets it before start().
  QColor trayColor_;
  // Whether the icon was shown each time the waiting requests were sent to the window system.
  std::vector<bool> sentWithIconShown_;
};

// The tray host docks the icon while the rest of the launch goes on: showing it sends its request
// at once, not when the event loop first turns after everything else was made.
TEST_F(QuorvaneAppTest, ShowingTheTrayIconSendsItsDockRequestAtOnce) {
  auto& app = start(onboarded());
  EXPECT_TRUE(sentWithIconShown_.empty());
  // No events are drained between this call and the check, so the request has to go out within
  // show() itself. The single true also says that the icon was already visible at that moment.
  app.show();
  EXPECT_EQ(sentWithIconShown_, std::vector<bool>{true});
}

TEST_F(QuorvaneAppTest, TheTrayMenuAndTheCommandsInThisDesktopsWords) {
  auto& app = start(onboarded());
  EXPECT_EQ(describe(app.trayMenu()), (std::vector<std::string>{
                                          "Open command bar | Ctrl+Shift+Space",
                                          "Open Quorvane",
                                          "---",
                                          "New conversation",
                                          "Writing assistant",
                                          "Settings…",
                                          "---",
                                          "Acme · on-premises",
                                          "---",
                                          "Quit Quorvane | Ctrl+Q",
                                      }));
  // An assertion that stops the test, because the lines below index the list up to 2.
  ASSERT_EQ(app.commandMenus().size(), 3);
  EXPECT_EQ(shown(app.commandMenus()[0]->title()), QStringLiteral("File"));
  // The same item carries different keys in the two places: the tray shows the registered global
  // shortcut, Ctrl+Shift+Space here, while the File menu shows Ctrl+Alt+Space.
  EXPECT_EQ(
      describe(*app.commandMenus()[0]),
      (std::vector<std::string>{"New conversation | Ctrl+N", "Open command bar | Ctrl+Alt+Space",
                                "Settings… | Ctrl+,", "---", "Quit Quorvane | Ctrl+Q"}));
  EXPECT_EQ(shown(app.commandMenus()[1]->title()), QStringLiteral("View"));
  EXPECT_EQ(describe(*app.commandMenus()[1]),
            (std::vector<std::string>{"Overview | Ctrl+1", "Models | Ctrl+2", "Usage | Ctrl+3",
                                      "---", "Refresh | Ctrl+R"}));
  EXPECT_EQ(shown(app.commandMenus()[2]->title()), QStringLiteral("Help"));
  EXPECT_EQ(describe(*app.commandMenus()[2]),
            (std::vector<std::string>{"Quorvane Help", "Welcome…"}));

  // The router line is text, not a command.
  QAction* label = app.trayMenu().actions()[7];
  // Position 7 counts the separators at 2 and 6, so adding or moving a tray item shifts it. The
  // sign-in test below relies on the same position.
  EXPECT_FALSE(label->isEnabled());
  EXPECT_EQ(label->text(), QStringLiteral("Acme · on-premises"));
  EXPECT_EQ(app.trayIcon().toolTip(), QStringLiteral("Quorvane"));

  // The main window carries the commands in its menu bar.
  delegate_->showMain();
  QList<QString> titles;
  for (QAction* action : delegate_->mainWindow()->menuBar()->actions())
    titles.append(shown(action->text()));
  EXPECT_EQ(titles, (QList<QString>{"File", "View", "Help"}));
}

// Every menu and every command in it has a letter of its own to reach it by (shown underlined);
// Alt with a menu's letter opens that menu, F10 the first one.
TEST_F(QuorvaneAppTest, TheMenuBarIsReachedByKeyboard) {
  auto& app = start(onboarded());
  // For "&File" the mnemonic is Alt+F; key() drops the Alt and the result is 'f'. Lower case makes
  // letters comparable, and a text without a mark gives a null character.
  const auto letterOf = [](const QString& text) -> QChar {
    const QKeySequence mnemonic = QKeySequence::mnemonic(text);
    return mnemonic.isEmpty() ? QChar() : QChar(mnemonic[0].key()).toLower();
  };
  QSet<QChar> menuLetters;
  for (const QMenu* menu : app.commandMenus()) {
    SCOPED_TRACE(menu->title().toStdString());
    const QChar letter = letterOf(menu->title());
    EXPECT_FALSE(letter.isNull()) << "the menu has a letter";
    EXPECT_FALSE(menuLetters.contains(letter)) << "no other menu has it";
    menuLetters.insert(letter);
    // Made anew for each menu: a letter must be unique within its menu, but two menus may use the
    // same one for their items.
    QSet<QChar> itemLetters;
    for (const QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      SCOPED_TRACE(action->text().toStdString());
      const QChar item = letterOf(action->text());
      EXPECT_FALSE(item.isNull());
      EXPECT_FALSE(itemLetters.contains(item));
      itemLetters.insert(item);
    }
  }

  delegate_->showMain();
  QMainWindow* window = delegate_->mainWindow();
  // Qt matches a menu's Alt letter as a shortcut of the active window, so the window has to be
  // active before the keys are sent.
  qvn::test::activate(window);
  QMenuBar* bar = window->menuBar();
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    int menu;
  };
  const Case cases[] = {
      {"F10", Qt::Key_F10, Qt::NoModifier, 0},
      {"Alt+F", Qt::Key_F, Qt::AltModifier, 0},
      {"Alt+V", Qt::Key_V, Qt::AltModifier, 1},
      {"Alt+H", Qt::Key_H, Qt::AltModifier, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTest::keyClick(window, static_cast<Qt::Key>(c.key), c.modifiers);
    drainEvents();
    QMenu* open = app.commandMenus()[c.menu];
    EXPECT_TRUE(open->isVisible()) << "the menu is open";
    EXPECT_EQ(bar->activeAction(), open->menuAction());
    // Each case has to begin with the menu closed and no title active. F10 and Alt+F both expect
    // menu 0, so a menu left open by the first would let the second pass without doing anything.
    open->close();
    bar->setActiveAction(nullptr);
    drainEvents();
  }
  closeWindows();
}

TEST_F(QuorvaneAppTest, EachItemDoesItsOneThing) {
  // One row per item, with everything it may affect, so a row also proves what the item leaves
  // alone. The settings flag comes last with a default, which lets the other rows omit it.
  struct Case {
    const char* menu;  // "tray" or a command menu's title
    const char* item;
    std::vector<std::string> commands;
    bool main;
    bool bar;
    bool welcome;
    std::vector<std::string> links;
    int quits;
    bool settings = false;
  };
  const Case cases[] = {
      {"tray", "Open command bar", {}, false, true, false, {}, 0},
      {"tray", "Open Quorvane", {}, true, false, false, {}, 0},
      {"tray", "New conversation", {"new-chat"}, true, false, false, {}, 0},
      {"tray", "Quit Quorvane", {}, false, false, false, {}, 1},
      {"File", "New conversation", {"new-chat"}, true, false, false, {}, 0},
      {"File", "Open command bar", {}, false, true, false, {}, 0},
      {"View", "Overview", {"overview"}, true, false, false, {}, 0},
      {"View", "Models", {"models"}, true, false, false, {}, 0},
      {"View", "Usage", {"usage"}, true, false, false, {}, 0},
      // Refresh only asks; it opens nothing, even when the main window never existed.
      {"View", "Refresh", {"refresh"}, false, false, false, {}, 0},
      {"Help",
       "Quorvane Help",
       {},
       false,
       false,
       false,
       {"https://quorvane.example/docs/desktop"},
       0},
      {"Help", "Welcome…", {}, false, false, true, {}, 0},
      {"tray", "Settings…", {}, false, false, false, {}, 0, true},
      {"File", "Settings…", {}, false, false, false, {}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.menu) + " > " + c.item);
    // These belong to the fixture and outlive the app of the previous row, so what that row
    // recorded would count against this one.
    commands_.clear();
    links_.clear();
    quits_ = 0;
    panel_ = nullptr;
    auto& app = start(onboarded());
    // "tray" equals no command menu's title, so the pointer stays on the tray menu; "File", "View"
    // or "Help" replaces it in the loop.
    const QMenu* menu = &app.trayMenu();
    for (QMenu* candidate : app.commandMenus()) {
      if (shown(candidate->title()) == QLatin1String(c.menu)) menu = candidate;
    }
    // Read as UTF-8 because titles such as "Settings…" hold a character outside ASCII.
    QAction* action = find(*menu, QString::fromUtf8(c.item));
    ASSERT_NE(action, nullptr);
    action->trigger();
    // The window is forward before the command goes out; the command arrives in a later turn.
    EXPECT_EQ(mainShown(), c.main);
    drainEvents();
    EXPECT_EQ(commands_, c.commands);
    EXPECT_EQ(barShown(), c.bar);
    EXPECT_EQ(welcomeShown(), c.welcome);
    EXPECT_EQ(links_, c.links);
    EXPECT_EQ(quits_, c.quits);
    EXPECT_EQ(settingsShown(), c.settings);
    // Windows close while the delegate still exists, then the app goes, then the delegate, so the
    // next row launches from nothing.
    closeWindows();
    app_.reset();
    delegate_.reset();
  }
}

TEST_F(QuorvaneAppTest, BothOpenCommandBarItemsToggleTheBar) {
  auto& app = start(onboarded());
  // The bar is closed again after the second trigger, so the File item starts from the same state
  // as the tray's.
  const std::vector<const QMenu*> menus = {&app.trayMenu(), app.commandMenus()[0]};
  for (const QMenu* menu : menus) {
    QAction* open = find(*menu, QStringLiteral("Open command bar"));
    open->trigger();
    EXPECT_TRUE(barShown());
    open->trigger();
    EXPECT_FALSE(barShown());
  }
}

// The tray names the shortcut that opens the bar from anywhere: the one registered after each
// change in the settings, the fallback when the chosen one is taken, none when nothing could be
// grabbed.
TEST_F(QuorvaneAppTest, TheTrayNamesTheShortcutRegisteredLast) {
  auto& app = start(onboarded());
  QAction* open = find(app.trayMenu(), QStringLiteral("Open command bar"));
  ASSERT_NE(open, nullptr);
  // Hides the file's shown() inside this test and reads the action afresh at each call, so it
  // follows later changes.
  const auto shown = [&] { return open->shortcut().toString(QKeySequence::NativeText); };
  EXPECT_EQ(shown(), QStringLiteral("Ctrl+Shift+Space"));

  const Hotkey& k = Hotkey::named("cmd-shift-k");
  const Hotkey& fallback = Hotkey::named(Hotkey::fallbackPreset);
  // The rows run in order on one running app. Ctrl+Alt+Space is reached in two ways: chosen in the
  // first row, and as the fallback in the fourth, where the chosen keys are taken. The fifth
  // changes only what is taken, and the last shows that a shortcut comes back after none could be
  // had.
  const struct {
    const char* preset;
    std::set<std::pair<std::uint32_t, std::uint16_t>> taken;
    const char* shown;
  } cases[] = {
      {"cmd-option-space", {}, "Ctrl+Alt+Space"},
      {"cmd-shift-k", {}, "Ctrl+Shift+K"},
      {"cmd-shift-space", {}, "Ctrl+Shift+Space"},
      {"cmd-shift-k", {{k.x11Keysym, k.x11Modifiers}}, "Ctrl+Alt+Space"},
      {"cmd-shift-k",
       {{k.x11Keysym, k.x11Modifiers}, {fallback.x11Keysym, fallback.x11Modifiers}},
       ""},
      {"ctrl-space", {}, "Ctrl+Space"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    // Set before the save, since saving the changed settings is what leads to the new
    // registration.
    grabber_->taken = c.taken;
    Settings changed = delegate_->model().settings();
    changed.shortcut = c.preset;
    ASSERT_FALSE(delegate_->model().save(changed));
    drainEvents();
    EXPECT_EQ(shown(), QString::fromUtf8(c.shown));
  }
}

TEST_F(QuorvaneAppTest, TheWritingAssistantSwitchSavesTheSetting) {
  auto& app = start(onboarded());
  QAction* toggle = find(app.trayMenu(), QStringLiteral("Writing assistant"));
  ASSERT_NE(toggle, nullptr);
  ASSERT_TRUE(toggle->isCheckable());
  const bool initial = delegate_->model().settings().assist.enabled;
  EXPECT_EQ(toggle->isChecked(), initial);

  int saves = 0;
  notifications_.observe(QString::fromLatin1(qvnSettingsChanged), &observer_,
                         [&](const QVariant&) { ++saves; });
  // Switches away from the initial value and back, so both directions are covered whatever the
  // default is. The tick, the model and the stored settings must agree after each.
  for (const bool wanted : {!initial, initial}) {
    toggle->trigger();
    EXPECT_EQ(toggle->isChecked(), wanted);
    EXPECT_EQ(delegate_->model().settings().assist.enabled, wanted);
    EXPECT_EQ(store_->personalSettings().assist.enabled, wanted);
  }
  drainEvents();
  // One notification for each of the two triggers, counted after draining so that late ones are
  // included.
  EXPECT_EQ(saves, 2);

  // A change made elsewhere shows the next time the menu opens.
  Settings changed = delegate_->model().settings();
  changed.assist.enabled = !initial;
  ASSERT_FALSE(delegate_->model().save(changed));
  // Emitted by hand, so the menu need not pop up. The loop above ended on the initial value, which
  // makes this save a real change.
  emit app.trayMenu().aboutToShow();
  EXPECT_EQ(toggle->isChecked(), !initial);
}

TEST_F(QuorvaneAppTest, AForcedWritingAssistantStaysAsTheOrganisationSaysWhenSwitched) {
  // Written before start(), so the organisation's value is already in force when the app builds
  // its menu.
  writeManaged({{"assistEnabled", false}});
  auto& app = start(onboarded());
  QAction* toggle = find(app.trayMenu(), QStringLiteral("Writing assistant"));
  ASSERT_FALSE(toggle->isChecked());
  EXPECT_FALSE(toggle->isEnabled());
  toggle->trigger();
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_FALSE(delegate_->model().settings().assist.enabled);
}

TEST_F(QuorvaneAppTest, TheRouterLineFollowsTheSignIn) {
  auto& app = start(onboarded(), false);
  QAction* label = app.trayMenu().actions()[7];
  // The fixture's router is on loopback, not the hosted one.
  EXPECT_EQ(label->text(), QStringLiteral("Router on this machine"));
  // The label pointer was taken before the sign-in and no events are drained after it, so the same
  // action has to change its text within this call.
  ASSERT_FALSE(delegate_->model().useAuth(sampleAuth()));
  EXPECT_EQ(label->text(), QStringLiteral("Acme · on-premises"));
}

TEST_F(QuorvaneAppTest, AClickOnTheTrayIconOpensTheCommandBar) {
  auto& app = start(onboarded());
  ASSERT_FALSE(barShown());
  // The context click belongs to the menu; a middle or double click does nothing of its own.
  for (const auto why : {QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick}) {
    // Events are drained before the check, so a bar opened in a later turn would be caught too.
    emit app.trayIcon().activated(why);
    drainEvents();
    EXPECT_FALSE(barShown()) << why;
  }
  emit app.trayIcon().activated(QSystemTrayIcon::Trigger);
  drainEvents();
  EXPECT_TRUE(barShown());
}

TEST_F(QuorvaneAppTest, TheTrayMarkIsPaintedInTheTraysColour) {
  for (const QColor color : {QColor(Qt::white), QColor(250, 200, 10)}) {
    trayColor_ = color;
    auto& app = start(onboarded());
    EXPECT_EQ(app.markColor(), color);
    const QImage image =
        app.trayImage().pixmap(QSize(20, 20)).toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        // Partly transparent edge pixels are skipped, as their colour may be rounded; only fully
        // opaque ones must match exactly.
        if (pixel.alpha() < 255) continue;
        ++opaque;
        EXPECT_EQ(pixel.rgb(), color.rgb());
      }
    }
    // Keeps an empty image from passing, since the loop would then have compared nothing.
    EXPECT_GT(opaque, 0);
    app_.reset();
    delegate_.reset();
  }
  // Without a colour from the tray, the desktop's text colour.
  trayColor_ = QColor();
  auto& app = start(onboarded());
  EXPECT_EQ(app.markColor(), QApplication::palette().color(QPalette::WindowText));
}

}  // namespace
}  // namespace qvn::app::test
