/*
 * Runs the application delegate from launch to quit and checks which windows are up and what was
 * posted, logged or uploaded. Most tests first set the fixture's environment, arguments, tray and
 * taken keys, then call `launch`, which starts a delegate under those conditions; changing them
 * afterwards is too late, so table tests drop the delegate and launch again for each row. Many
 * tests start quietly, so that a window seen later comes from the action under test and not from
 * the start. Reactions to posts and saves may come in a later turn of the event loop, which is why
 * events are drained before the checks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QLayout>
#include <QTest>
#include <QTimer>

#include "StartFixture.h"
#include "app/settings/AboutSettings.h"
#include "qvnkit/core/Brand.h"
#include "support/FocusWalk.h"

namespace qvn::app::test {
namespace {

class AppDelegateTest : public StartFixture {};

TEST_F(AppDelegateTest, TheFirstWindowFollowsTheEnvironmentAndOnboarding) {
  // The last three columns tell which window must be up. The rows fix an order of precedence: a
  // show-bar value of exactly "1" wins over everything, then a person not yet onboarded gets the
  // welcome window, then a quiet start with a tray opens nothing, and otherwise the main window
  // opens. A quiet start without a tray still opens the main window, as nothing else would be
  // there to reach the application by.
  struct Case {
    const char* name;
    Environment environment;
    bool onboarded;
    bool tray;
    bool bar, welcome, main;
  };
  const Case cases[] = {
      {"onboarded", {}, true, true, false, false, true},
      {"not onboarded", {}, false, true, false, true, false},
      {"show bar wins over onboarding",
       {{"QVN_MAC_SHOW_BAR", "1"}},
       false,
       true,
       true,
       false,
       false},
      {"show bar when onboarded", {{"QVN_MAC_SHOW_BAR", "1"}}, true, true, true, false, false},
      {"show bar true", {{"QVN_MAC_SHOW_BAR", "true"}}, true, true, false, false, true},
      {"show bar 01", {{"QVN_MAC_SHOW_BAR", "01"}}, true, true, false, false, true},
      {"show bar with a space", {{"QVN_MAC_SHOW_BAR", " 1"}}, true, true, false, false, true},
      {"quiet", {{"QVN_MAC_QUIET_START", "1"}}, true, true, false, false, false},
      {"quiet yes", {{"QVN_MAC_QUIET_START", "yes"}}, true, true, false, false, true},
      {"quiet but not onboarded", {{"QVN_MAC_QUIET_START", "1"}}, false, true, false, true, false},
      {"quiet without a tray", {{"QVN_MAC_QUIET_START", "1"}}, true, false, false, false, true},
      {"bar without a tray", {{"QVN_MAC_SHOW_BAR", "1"}}, true, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the whole map, so a variable from the row before does not linger; the update
    // address is added after that or it would be lost.
    environment_ = c.environment;
    environment_["QVN_MAC_UPDATE_URL"] = "off";
    trayAvailable_ = c.tray;
    // Cleared so that the check at the end of the pass cannot act on the panel of an earlier
    // delegate.
    panel_ = nullptr;
    launch(onboarded(c.onboarded));

    EXPECT_EQ(barShown(), c.bar);
    EXPECT_EQ(welcomeShown(), c.welcome);
    EXPECT_EQ(mainShown(), c.main);
    // Windows come and go while the application lives on in the tray and behind its hotkey, so
    // Qt's default of ending with the last window has to be off in each kind of start.
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    // Whatever opened, the launch goes on: the start is recorded, the bar and the updater exist
    // and the hotkey is registered.
    const auto kinds = activityKinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "app_started"), 1);
    EXPECT_EQ(delegate_->updates().feed(), "off");
    ASSERT_NE(delegate_->hotkeys(), nullptr);
    EXPECT_TRUE(delegate_->hotkeys()->active().has_value());
    // The windows and the bar's panel are put away before the delegate goes, so the next row
    // starts with an empty screen and its checks see its own launch alone.
    closeWindows();
    if (panel_) panel_->orderOut();
    delegate_.reset();
  }
}

TEST_F(AppDelegateTest, TheApplicationWearsItsMarkAndTheAboutTabShowsIt) {
  // The window icon belongs to the whole process and could be left from an earlier test. Emptied
  // here, it can be set again only by this launch.
  QApplication::setWindowIcon(QIcon());
  launch(onboarded());
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull()) << "the window manager would draw its placeholder";
  EXPECT_FALSE(icon.pixmap(256, 256).isNull());
  ASSERT_NE(delegate_->mainWindow(), nullptr);
  EXPECT_FALSE(delegate_->mainWindow()->windowIcon().isNull());

  AboutSettings about(delegate_->model(), nullptr, {});
  about.show();
  auto* shown = about.findChild<QLabel*>(QStringLiteral("appIcon"));
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isVisibleTo(&about));
  EXPECT_EQ(shown->size(), QSize(56, 56));
  // Compared in device-independent units: on a screen with scale 2 the pixmap holds 112 by 112
  // pixels and still measures 56 by 56.
  EXPECT_EQ(shown->pixmap().deviceIndependentSize(), QSizeF(56, 56));
}

TEST_F(AppDelegateTest, TheMainWindowIsBuiltOnceAndKept) {
  auto& delegate = launch(onboarded());
  QMainWindow* window = delegate.mainWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvane"));
  EXPECT_EQ(window->objectName(), QStringLiteral("main"));
  EXPECT_EQ(window->size(), QSize(1080, 700));

  // A mark on the object itself. If closing destroyed the window, a new one could sit at the same
  // address and pass the pointer comparison, but it would not carry the 7.
  window->setProperty("kept", 7);
  window->close();
  drainEvents();
  EXPECT_FALSE(mainShown());
  delegate.showMain();
  EXPECT_EQ(delegate.mainWindow(), window);
  EXPECT_EQ(window->property("kept").toInt(), 7);
  EXPECT_TRUE(mainShown());
}

TEST_F(AppDelegateTest, TheWelcomeWindowAndItsDoneAction) {
  auto& delegate = launch(onboarded(false));
  QWidget* welcome = delegate.welcomeWindow();
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome->windowTitle(), QStringLiteral("Welcome"));
  EXPECT_EQ(welcome->width(), 560);
  // Equal minimum and maximum are how Qt expresses a fixed width. The height has only a lower
  // bound, which leaves room for a taller page.
  EXPECT_EQ(welcome->minimumWidth(), welcome->maximumWidth()) << "its width is fixed";
  EXPECT_GE(welcome->height(), 480);
  ASSERT_TRUE(welcomeDone_);

  // Calls the action the welcome page was given for its end. It has to close the welcome window
  // and open the main one; the window is kept all the same, as showing it again gives the same
  // pointer.
  welcomeDone_();
  drainEvents();
  EXPECT_FALSE(welcomeShown());
  EXPECT_TRUE(mainShown());
  delegate.showWelcome();
  EXPECT_EQ(delegate.welcomeWindow(), welcome);
}

TEST_F(AppDelegateTest, TheWelcomeWindowGrowsSoNothingIsCutOff) {
  // `make` is used in place of `launch` because the test has to exchange a part before it builds
  // the delegate itself.
  make(onboarded(false));
  // `this->` is needed: the new variable hides the method of the same name from its own
  // initialiser on.
  auto parts = this->parts();
  parts.welcomeContent = [](AppDelegate&, std::function<void()>) {
    auto* tall = new QLabel(QStringLiteral("a page with large fonts"));
    // Taller than the 480 the welcome window has at least, so the window passes only if it takes
    // its height from the page. The width must stay at 560 regardless.
    tall->setMinimumHeight(720);
    return tall;
  };
  delegate_ = std::make_unique<AppDelegate>(bridge_, std::move(parts));
  delegate_->showWelcome();
  ASSERT_NE(delegate_->welcomeWindow(), nullptr);
  EXPECT_EQ(delegate_->welcomeWindow()->width(), 560);
  EXPECT_GE(delegate_->welcomeWindow()->height(), 720);
}

TEST_F(AppDelegateTest, WithoutTheirPagesTheWelcomeAndSettingsWindowsStayAway) {
  make(onboarded());
  auto parts = this->parts();
  // An empty function means the page does not exist. Asking for its window must then do nothing,
  // neither call the empty function nor open a blank window, and the accessors go on returning
  // null.
  parts.welcomeContent = nullptr;
  parts.settingsContent = nullptr;
  delegate_ = std::make_unique<AppDelegate>(bridge_, std::move(parts));
  delegate_->showWelcome();
  delegate_->showSettings();
  EXPECT_EQ(delegate_->welcomeWindow(), nullptr);
  EXPECT_EQ(delegate_->settingsWindow(), nullptr);
}

TEST_F(AppDelegateTest, CommandsForTheDelegateOpenTheirWindows) {
  // `object` is what travels with the command, and the flags name the window it must open. The
  // match is exact and for strings only: "Main" with a capital, the number 1 and an empty variant
  // open nothing.
  struct Case {
    QVariant object;
    bool main, welcome, settings;
  };
  const Case cases[] = {
      {QStringLiteral("main"), true, false, false},
      {QStringLiteral("welcome"), false, true, false},
      {QStringLiteral("settings"), false, false, true},
      // The main window's words and anything else are not the delegate's.
      {QStringLiteral("new-chat"), false, false, false},
      {QStringLiteral("refresh"), false, false, false},
      {QStringLiteral("Main"), false, false, false},
      {QVariant(1), false, false, false},
      {QVariant(), false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object.toString().toStdString());
    // A quiet start keeps the main window away, so finding it later is the work of the posted
    // command.
    environment_["QVN_MAC_QUIET_START"] = "1";
    launch(onboarded());
    ASSERT_FALSE(mainShown());
    notifications_.post(QString::fromLatin1(qvnCommand), c.object);
    // Observers act in a later turn, never inside the post.
    EXPECT_FALSE(mainShown() || welcomeShown() || settingsShown());
    drainEvents();
    EXPECT_EQ(mainShown(), c.main);
    EXPECT_EQ(welcomeShown(), c.welcome);
    EXPECT_EQ(settingsShown(), c.settings);
    closeWindows();
    delegate_.reset();
  }
}

TEST_F(AppDelegateTest, OpenBarShowsTheBar) {
  environment_["QVN_MAC_QUIET_START"] = "1";
  launch(onboarded());
  EXPECT_FALSE(barShown());
  notifications_.post(QString::fromLatin1(qvnOpenBar));
  drainEvents();
  EXPECT_TRUE(barShown());
}

TEST_F(AppDelegateTest, TheHotkeyIsRegisteredAtLaunchAndAfterEverySave) {
  // `registered` is the preset that must be active after launch and `fellBack` what is posted
  // about it. In the third row "cmd-shift-k" is held by someone else, so "cmd-option-space" is
  // registered and true is posted.
  struct Case {
    const char* shortcut;
    bool taken;
    std::string_view registered;
    bool fellBack;
  };
  for (const Case& c : {Case{"cmd-shift-space", false, "cmd-shift-space", false},
                        Case{"cmd-shift-k", false, "cmd-shift-k", false},
                        Case{"cmd-shift-k", true, "cmd-option-space", true}}) {
    SCOPED_TRACE(c.shortcut + std::string(c.taken ? " taken" : ""));
    hotkeyPosts_.clear();
    taken_.clear();
    const Hotkey& wanted = Hotkey::named(c.shortcut);
    // Filled before the launch, because the key is grabbed during it. A key counts as taken by its
    // keysym and modifiers together.
    if (c.taken) taken_.insert({wanted.x11Keysym, wanted.x11Modifiers});
    environment_["QVN_MAC_QUIET_START"] = "1";
    Settings settings = onboarded();
    settings.shortcut = c.shortcut;
    auto& delegate = launch(settings);
    ASSERT_TRUE(delegate.hotkeys()->active());
    EXPECT_EQ(delegate.hotkeys()->active()->preset, c.registered);
    // One entry for each registration so far, true when the fallback had to be used. At this point
    // there has been just the one from the launch.
    EXPECT_EQ(hotkeyPosts_, std::vector<bool>{c.fellBack});

    // Any save registers again, whether or not the shortcut changed.
    const auto grabsBefore = grabber_->log->size();
    Settings same = delegate.model().settings();
    ASSERT_FALSE(delegate.model().save(same));
    drainEvents();
    // The same outcome is posted a second time although the settings did not change, and the
    // grabber's log has grown, so the key really was grabbed anew.
    EXPECT_EQ(hotkeyPosts_, (std::vector<bool>{c.fellBack, c.fellBack}));
    EXPECT_GT(grabber_->log->size(), grabsBefore);
    delegate_.reset();
  }
}

// What the application logs, kept while the test runs.
std::vector<std::string>* loggedLines = nullptr;
// Qt takes a plain function as message handler, which cannot capture anything; the list to fill is
// therefore reached through the global pointer. While that is null, lines are dropped.
void keepLog(QtMsgType, const QMessageLogContext&, const QString& line) {
  if (loggedLines) loggedLines->push_back(line.toStdString());
}

TEST_F(AppDelegateTest, WhenNoShortcutCanBeGrabbedTheIslandAndTheLogSaySo) {
  const Hotkey& asked = Hotkey::named("cmd-shift-k");
  const Hotkey& fallback = Hotkey::named(Hotkey::fallbackPreset);
  // Both the wanted key and the fallback are refused, which leaves nothing to register.
  taken_ = {{asked.x11Keysym, asked.x11Modifiers}, {fallback.x11Keysym, fallback.x11Modifiers}};
  std::vector<std::string> notices;
  // Connected before the launch, since the notice is posted while the delegate starts and would be
  // missed afterwards.
  auto connection =
      QObject::connect(&island_, &IslandCenter::posted, [&](const IslandEvent& event) {
        if (const auto* notice = event.as<IslandEvent::Notice>()) notices.push_back(notice->text);
      });
  std::vector<std::string> lines;
  // The pointer is set before the handler goes in and cleared after the old handler is back, so
  // `keepLog` never meets a list that is gone. The handler applies to the whole process and has to
  // be restored before the test goes on.
  loggedLines = &lines;
  const QtMessageHandler previous = qInstallMessageHandler(keepLog);
  environment_ = {{"QVN_MAC_UPDATE_URL", "off"}, {"QVN_MAC_QUIET_START", "1"}};
  Settings settings = onboarded();
  settings.shortcut = "cmd-shift-k";
  auto& delegate = launch(settings);
  qInstallMessageHandler(previous);
  loggedLines = nullptr;

  EXPECT_TRUE(delegate.hotkeys()->nothingGrabbed());
  // The notice names the key the person asked for and not the fallback, then the way that still
  // works. The log line has to name both keys.
  const std::string said = "Ctrl+Shift+K is taken: open the bar from the tray menu";
  EXPECT_EQ(notices, std::vector<std::string>{said});
  EXPECT_THAT(lines, testing::Contains(testing::AllOf(testing::HasSubstr("Ctrl+Shift+K"),
                                                      testing::HasSubstr("Ctrl+Alt+Space"))));
  // Saving again changes nothing for the person: no second notice.
  Settings same = delegate.model().settings();
  ASSERT_FALSE(delegate.model().save(same));
  drainEvents();
  EXPECT_EQ(notices.size(), 1u);
  // The slot writes to the local `notices`, while `island_` belongs to the fixture and outlives
  // it.
  QObject::disconnect(connection);
}

TEST_F(AppDelegateTest, ASessionWithoutAShortcutServiceSaysSoOnceAndBlamesNoOtherProgram) {
  // Says that the desktop has nobody who hands out global shortcuts. It must be set before the
  // launch, which decides on the wording of the notice.
  holder_ = desktop::HotkeyHolder::none;
  const Hotkey& asked = Hotkey::named("cmd-shift-k");
  const Hotkey& fallback = Hotkey::named(Hotkey::fallbackPreset);
  // The same refusals as in the test before, so the different text can come only from the holder.
  // It names no key, because choosing another one would not help.
  taken_ = {{asked.x11Keysym, asked.x11Modifiers}, {fallback.x11Keysym, fallback.x11Modifiers}};
  std::vector<std::string> notices;
  auto connection =
      QObject::connect(&island_, &IslandCenter::posted, [&](const IslandEvent& event) {
        if (const auto* notice = event.as<IslandEvent::Notice>()) notices.push_back(notice->text);
      });
  environment_ = {{"QVN_MAC_UPDATE_URL", "off"}, {"QVN_MAC_QUIET_START", "1"}};
  Settings settings = onboarded();
  settings.shortcut = "cmd-shift-k";
  auto& delegate = launch(settings);
  EXPECT_EQ(delegate.hotkeys()->holder(), desktop::HotkeyHolder::none);
  EXPECT_EQ(notices, std::vector<std::string>{"This desktop gives apps no global shortcut: open "
                                              "the bar from the tray menu"});
  // Another key changes nothing: no second notice.
  Settings other = delegate.model().settings();
  // Unlike the test before, the key really changes here and is tried anew. The answer to the
  // person would be the same, so nothing more is posted.
  other.shortcut = "cmd-shift-j";
  ASSERT_FALSE(delegate.model().save(other));
  drainEvents();
  EXPECT_EQ(notices.size(), 1u);
  QObject::disconnect(connection);
}

TEST_F(AppDelegateTest, APressThatArrivesAsTheShortcutsCommandTogglesTheBar) {
  holder_ = desktop::HotkeyHolder::gnomeShortcuts;
  environment_["QVN_MAC_QUIET_START"] = "1";
  auto& delegate = launch(onboarded());
  // Here the press comes as a direct call on the delegate and not through the grabber. Both ways
  // must end in the same toggle: the first press shows the bar, the second hides it.
  delegate.hotkeyPressed();
  drainEvents();
  EXPECT_TRUE(barShown());
  delegate.hotkeyPressed();
  drainEvents();
  EXPECT_FALSE(barShown());
}

TEST_F(AppDelegateTest, TheHotkeyTogglesTheBar) {
  environment_["QVN_MAC_QUIET_START"] = "1";
  launch(onboarded());
  // The grabber is there only once the launch has made it, so it is checked before it is pressed.
  ASSERT_NE(grabber_, nullptr);
  grabber_->press();
  drainEvents();
  EXPECT_TRUE(barShown());
  grabber_->press();
  drainEvents();
  EXPECT_FALSE(barShown());
}

TEST_F(AppDelegateTest, NoticesForAnUpdateAndTheDemo) {
  // `notices` lists the texts in the order they must be posted. The argument has to be exactly
  // "--updated", at any place after the program's name: behind "--verbose" it counts, as
  // "--updated=1" it does not.
  struct Case {
    const char* name;
    QStringList arguments;
    bool demo;
    std::vector<std::string> notices;
  };
  const std::string updated = "Updated to " + Brand::version();
  const Case cases[] = {
      {"plain", {QStringLiteral("quorvane")}, false, {}},
      {"updated",
       {QStringLiteral("quorvane"), QStringLiteral("--verbose"), QStringLiteral("--updated")},
       false,
       {updated}},
      {"updated with a value",
       {QStringLiteral("quorvane"), QStringLiteral("--updated=1")},
       false,
       {}},
      {"demo", {QStringLiteral("quorvane")}, true, {"Quorvane is ready"}},
      {"both, demo last",
       {QStringLiteral("quorvane"), QStringLiteral("--updated")},
       true,
       {updated, "Quorvane is ready"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<IslandEvent> posted;
    auto connection = QObject::connect(&island_, &IslandCenter::posted,
                                       [&](const IslandEvent& event) { posted.push_back(event); });
    arguments_ = c.arguments;
    environment_ = {{"QVN_MAC_UPDATE_URL", "off"}, {"QVN_MAC_QUIET_START", "1"}};
    if (c.demo) environment_["QVN_MAC_ISLAND_DEMO"] = "1";
    launch(onboarded());
    std::vector<std::string> notices;
    for (const IslandEvent& event : posted) {
      // Other kinds of island events may be posted as well; `as` gives null for them and they are
      // passed over.
      if (const auto* notice = event.as<IslandEvent::Notice>()) notices.push_back(notice->text);
    }
    EXPECT_EQ(notices, c.notices);
    if (!c.notices.empty()) {
      ASSERT_TRUE(island_.current());
      // The island shows one event at a time, so after two notices the later one has to be
      // current. With both an update and the demo that is "Quorvane is ready".
      EXPECT_EQ(island_.current()->as<IslandEvent::Notice>()->text, c.notices.back());
    }
    if (c.demo) {
      EXPECT_EQ(posted.back().as<IslandEvent::Notice>()->icon,
                Symbol("point.3.connected.trianglepath.dotted"));
    } else if (!c.notices.empty()) {
      EXPECT_EQ(posted.back().as<IslandEvent::Notice>()->icon, Symbol("checkmark.circle.fill"));
    }
    QObject::disconnect(connection);
    // The island's centre outlives the delegate. Without this the last notice of one row would
    // still be current in the next.
    island_.setCurrent(std::nullopt);
    delegate_.reset();
  }
}

#ifdef QVN_HAVE_ISLAND
TEST_F(AppDelegateTest, TheIslandStartsWithTheApplicationAndShowsTheUpdateNotice) {
  arguments_ = {QStringLiteral("quorvane"), QStringLiteral("--updated")};
  environment_ = {{"QVN_MAC_UPDATE_URL", "off"}, {"QVN_MAC_QUIET_START", "1"}};
  AppDelegate& delegate = launch(onboarded());
  IslandController& island = delegate.island();
  ASSERT_NE(island.panel(), nullptr);
  EXPECT_TRUE(island.panel()->isShown());
  // Compares addresses: the island has to work on the delegate's own bar, as a second bar would
  // have a draft and a session of its own.
  EXPECT_EQ(&island.bar(), &delegate.bar());
  EXPECT_EQ(island.event(),
            IslandEvent::notice("Updated to " + Brand::version(), "checkmark.circle.fill"));
  EXPECT_EQ(island.mode(), IslandMode::compact);
}
#endif

TEST_F(AppDelegateTest, TheApplicationsUrls) {
  // Of a repeated parameter the first counts: "send=0&send=1" does not send and "text=a&text=b"
  // gives "a". Only the value "1" sends. A plus sign stays a plus, so "1+2%3D3" becomes "1+2=3".
  // "text" without an equals sign leaves the draft alone while "text=" empties it. "qvn:ask" has
  // no host and opens the main window, as an unknown host does; another scheme opens nothing.
  struct Case {
    const char* url;
    std::string draft;  // after the URL; "earlier" is the draft before it
    bool sent;
    bool bar, main, welcome, settings;
  };
  const Case cases[] = {
      {"qvn://ask?text=hello&send=1", "hello", true, true, false, false, false},
      {"qvn://ask?text=%20%09&send=1", " \t", false, true, false, false, false},
      {"qvn://ask?text=%0A&send=1", "\n", true, true, false, false, false},
      {"qvn://ask?text=hi&send=yes", "hi", false, true, false, false, false},
      {"qvn://ask?text=hi", "hi", false, true, false, false, false},
      {"qvn://ask?send=1", "earlier", false, true, false, false, false},
      {"qvn://ask?text&send=1", "earlier", false, true, false, false, false},
      {"qvn://ask?text=&send=1", "", false, true, false, false, false},
      {"qvn://ask?text=a&text=b", "a", false, true, false, false, false},
      {"qvn://ask?text=x&send=0&send=1", "x", false, true, false, false, false},
      {"qvn://ask?text=1+2%3D3&send=1", "1+2=3", true, true, false, false, false},
      {"qvn://ask", "earlier", false, true, false, false, false},
      {"qvn:ask", "earlier", false, false, true, false, false},
      {"qvn://other", "earlier", false, false, true, false, false},
      {"qvn://", "earlier", false, false, true, false, false},
      {"qvn://settings", "earlier", false, false, false, false, true},
      {"qvn://welcome", "earlier", false, false, false, true, false},
      {"https://ask?text=hello&send=1", "earlier", false, false, false, false, false},
      {"qvnx://ask?text=hello", "earlier", false, false, false, false, false},
  };
  platform_.serveDemoWorkspace();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    environment_["QVN_MAC_QUIET_START"] = "1";
    panel_ = nullptr;
    auto& delegate = launch(onboarded());
    // Puts selected text in front for the bar to attach. It has to be there before the URL is
    // opened, because the bar picks it up when it comes up.
    frontEditor(QStringLiteral("selected words"));
    // A draft of its own tells "left alone" from "emptied": the first leaves "earlier", the second
    // "".
    delegate.bar().session().setDraft("earlier");
    delegate.openUrls({QUrl(QString::fromLatin1(c.url))});
    // The selection is read on the turn after the bar came up (a send reads it at once).
    clock_.advance(std::chrono::milliseconds(1));

    // Sending takes the attached selection along, so the chip is gone exactly when the bar sent;
    // the session itself passes over a draft of line breaks only.
    if (c.bar) {
      EXPECT_EQ(!delegate.bar().context().has_value(), c.sent);
    }
    const auto& messages = delegate.bar().session().messages();
    // For a draft of "\n" `sent` is true, as the bar let go of its selection, but the session took
    // no message. So this is false there, the message list stays empty and the draft must still be
    // "\n".
    const bool reachedSession = c.sent && c.draft != "\n";
    EXPECT_EQ(!messages.empty(), reachedSession);
    if (reachedSession) {
      ASSERT_FALSE(messages.empty());
      // Only the start is compared, since the attached selection is sent along with the draft.
      EXPECT_THAT(messages.front().content, ::testing::StartsWith(c.draft));
    } else {
      EXPECT_EQ(delegate.bar().session().draft(), c.draft);
    }
    EXPECT_EQ(barShown(), c.bar);
    EXPECT_EQ(mainShown(), c.main);
    EXPECT_EQ(welcomeShown(), c.welcome);
    EXPECT_EQ(settingsShown(), c.settings);
    // A reply may still be under way after a send; it is stopped before the delegate that owns the
    // session goes.
    delegate.bar().session().stop();
    closeWindows();
    delegate_.reset();
  }
}

TEST_F(AppDelegateTest, SeveralUrlsAreHandledInOrder) {
  environment_["QVN_MAC_QUIET_START"] = "1";
  auto& delegate = launch(onboarded());
  delegate.openUrls({QUrl(QStringLiteral("qvn://settings")),
                     QUrl(QStringLiteral("qvn://ask?text=one")),
                     QUrl(QStringLiteral("qvn://ask?text=two"))});
  EXPECT_TRUE(settingsShown());
  EXPECT_TRUE(barShown());
  // Each URL takes effect on its own: the settings window stays open, and of the two drafts the
  // later one replaces "one".
  EXPECT_EQ(delegate.bar().session().draft(), "two");
}

TEST_F(AppDelegateTest, ReopeningShowsTheMainWindowOnlyWhenNothingIsOnScreen) {
  environment_["QVN_MAC_QUIET_START"] = "1";
  auto& delegate = launch(onboarded());
  // The command bar is a panel: it does not count as a window on screen.
  delegate.bar().show();
  delegate.reopen();
  EXPECT_TRUE(mainShown());

  // Puts the main window away again, so that the settings window is the only one that can keep
  // `reopen` from showing it.
  closeWindows();
  delegate.showSettings();
  delegate.reopen();
  EXPECT_FALSE(mainShown());
}

TEST_F(AppDelegateTest, ClosingTheLastWindowDoesNotQuit) {
  auto& delegate = launch(onboarded());
  ASSERT_TRUE(mainShown());
  // Close the only window inside the running loop, then end the loop ourselves; had the closing
  // ended the application, the loop would have returned before our own exit code.
  QTimer::singleShot(0, delegate.mainWindow(), [&] { delegate.mainWindow()->close(); });
  // The code 7 tells the two endings apart, as a quit would return 0. The delay gives the closed
  // window time to end the loop first, if it were going to.
  QTimer::singleShot(50, qApp, [] { QCoreApplication::exit(7); });
  EXPECT_EQ(QApplication::exec(), 7);
  EXPECT_FALSE(mainShown());
}

TEST_F(AppDelegateTest, EndingTheApplicationFlushesTheActivity) {
  platform_.serveDemoWorkspace();
  environment_["QVN_MAC_QUIET_START"] = "1";
  auto& delegate = launch(onboarded());
  ASSERT_EQ(activityKinds(), std::vector<std::string>{"app_started"});

  // Set on a timer because the loop has to be running: a quit requested before `exec` has no
  // effect.
  QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
  QApplication::exec();  // aboutToQuit runs on the way out
  EXPECT_TRUE(delegate.model().activity().queued().empty());
  // The queue is already empty while the upload may still be on its way to the test server, so the
  // request is waited for.
  ASSERT_TRUE(
      waitUntil([&] { return !platform_.requestsTo("POST", "/api/v1/usage/activity").empty(); }));
  const auto upload = platform_.requestsTo("POST", "/api/v1/usage/activity").front().json();
  ASSERT_EQ(upload["items"].size(), 1u);
  EXPECT_EQ(upload["items"][0]["kind"], "app_started");
}

TEST_F(AppDelegateTest, AScreenReaderIsToldEachWindowIsAWindow) {
  environment_["QVN_MAC_QUIET_START"] = "1";
  auto& delegate = launch(onboarded());
  delegate.showSettings();
  delegate.showWelcome();
  delegate.showMain();
  drainEvents();
  // The main window is cast because the elements of a braced list must have one type, and its
  // accessor returns a `QMainWindow*`.
  for (QWidget* window : {delegate.settingsWindow(), delegate.welcomeWindow(),
                          static_cast<QWidget*>(delegate.mainWindow())}) {
    ASSERT_NE(window, nullptr);
    SCOPED_TRACE(window->windowTitle().toStdString());
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(window);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Window) << "role " << face->role();
    // The spoken name has to be the title, which is what tells the three windows apart for someone
    // who cannot see them.
    EXPECT_EQ(face->text(QAccessible::Name), window->windowTitle());
  }
  closeWindows();
}

TEST_F(AppDelegateTest, EscapeAndCtrlWCloseTheSettingsAndTheWelcomeButNotTheMainWindow) {
  environment_["QVN_MAC_QUIET_START"] = "1";
  auto& delegate = launch(onboarded());
  struct Case {
    const char* window;
    int key;
    Qt::KeyboardModifiers modifiers;
  };
  const Case cases[] = {
      {"settings", Qt::Key_Escape, Qt::NoModifier},
      {"settings", Qt::Key_W, Qt::ControlModifier},
      {"welcome", Qt::Key_Escape, Qt::NoModifier},
      {"welcome", Qt::Key_W, Qt::ControlModifier},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.window) + (c.modifiers ? " Ctrl+W" : " Escape"));
    const bool settings = std::string(c.window) == "settings";
    // Closing only hides these windows, so the second key of each pair meets the same window shown
    // again.
    settings ? delegate.showSettings() : delegate.showWelcome();
    QWidget* window = settings ? delegate.settingsWindow() : delegate.welcomeWindow();
    ASSERT_NE(window, nullptr);
    // Qt delivers shortcuts to the active window only, so a window that is merely visible would
    // not react to the key.
    qvn::test::activate(window);
    ASSERT_TRUE(window->isVisible());
    qvn::test::typeKey(window, c.key, c.modifiers);
    EXPECT_FALSE(window->isVisible());
  }

  delegate.showMain();
  qvn::test::activate(delegate.mainWindow());
  qvn::test::typeKey(delegate.mainWindow(), Qt::Key_Escape);
  EXPECT_TRUE(mainShown()) << "the main window stays";
  closeWindows();
}

TEST_F(AppDelegateTest, EscapeWithADropDownsListOpenClosesOnlyTheList) {
  environment_["QVN_MAC_QUIET_START"] = "1";
  auto& delegate = launch(onboarded());
  for (const bool settings : {true, false}) {
    SCOPED_TRACE(settings ? "settings" : "welcome");
    settings ? delegate.showSettings() : delegate.showWelcome();
    QWidget* window = settings ? delegate.settingsWindow() : delegate.welcomeWindow();
    ASSERT_NE(window, nullptr);
    // A drop-down of the test's own, placed in the real window, so the test does not depend on
    // what the fixture's pages contain.
    auto* dropDown = new QComboBox(window);
    dropDown->addItems({QStringLiteral("English"), QStringLiteral("French")});
    window->layout()->addWidget(dropDown);
    qvn::test::activate(window);
    dropDown->setFocus(Qt::TabFocusReason);
    // Alt+Down opens the list, as a person opens it by keyboard.
    QTest::keyClick(dropDown, Qt::Key_Down, Qt::AltModifier);
    QApplication::processEvents();
    ASSERT_TRUE(dropDown->view()->isVisible());
    // Sent to the list and not to the box, because an open popup is what receives the keyboard. If
    // the key also reached the window, both would close at once.
    QTest::keyClick(dropDown->view(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(dropDown->view()->isVisible()) << "the list is closed";
    EXPECT_TRUE(window->isVisible()) << "the window stays";
    EXPECT_EQ(dropDown->currentIndex(), 0) << "nothing was chosen";
    // With the list closed, Escape closes the window.
    QTest::keyClick(dropDown, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    // The delegate keeps the window after it is closed, and the drop-down would stay in it.
    // Deleting it also takes it out of the window's layout.
    delete dropDown;
  }
}

}  // namespace
}  // namespace qvn::app::test
