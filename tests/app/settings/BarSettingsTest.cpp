/*
 * Checks the bar tab of the settings view: the shortcut note, the pickers, the theme buttons and
 * the switch for starting at login. Most tests start a model, build the view and then either work
 * a control and read the stored settings, or change the settings and read the controls. The hotkey
 * state and the login item are fixture members the view reaches through SettingsParts, so a test
 * can change them while the view is open.
 */
#include <QPushButton>

#include "SettingsFixture.h"
#include "app/settings/BarSettings.h"
#include "desktop/fake/FakeLoginItem.h"

namespace qvn::app {
namespace {

using test::SettingsFixture;

class BarSettingsTest : public SettingsFixture {
 protected:
  BarSettings& tab() { return *view_->bar(); }
  // Builds the view with a login item and a hotkey source. The lambda reads hotkey_ at each call,
  // so a later assignment is seen the next time the tab asks.
  SettingsView& barView() {
    SettingsParts parts;
    parts.loginItem = &login_;
    parts.shortcutState = [this] { return hotkey_; };
    return view(parts);
  }

  desktop::fake::FakeLoginItem login_;
  // Holding no value stands for having no hotkey centre at all, which differs from a centre in its
  // default state.
  std::optional<ShortcutState> hotkey_ = ShortcutState{};
};

TEST_F(BarSettingsTest, ShortcutNoteTable) {
  // The first flag of a state means the fallback key answers, the second that no key does. With
  // the second set, cmd-shift-k yields a note naming both keys, while cmd-option-space, itself the
  // fallback, is named once as Ctrl+Alt+Space. A holder adds its own sentences or, for none,
  // replaces the text.
  struct Case {
    const char* name;
    ShortcutState state;
    std::string chosen;
    QString detail;
  } cases[] = {
      {"grabbed",
       {false, false},
       "cmd-shift-space",
       QStringLiteral("Opens the bar over whatever you are doing.")},
      {"fallback",
       {true, false},
       "cmd-shift-k",
       QStringLiteral(
           "Another program holds that key; the bar answers to Ctrl+Alt+Space instead.")},
      {"nothing",
       {false, true},
       "cmd-shift-k",
       QStringLiteral("No shortcut works: another program holds Ctrl+Shift+K and Ctrl+Alt+Space; "
                      "open the bar from the tray menu.")},
      {"nothing, the fallback chosen",
       {false, true},
       "cmd-option-space",
       QStringLiteral("No shortcut works: another program holds Ctrl+Alt+Space; open the bar from "
                      "the tray menu.")},
      {"held by KDE's shortcuts",
       {false, false, desktop::HotkeyHolder::kdeShortcuts},
       "cmd-shift-space",
       QStringLiteral("Opens the bar over whatever you are doing. KDE's global shortcuts hold it, "
                      "under Quorvane in the desktop's shortcut settings; a choice here changes "
                      "it there.")},
      {"held by GNOME's settings, fallen back",
       {true, false, desktop::HotkeyHolder::gnomeShortcuts},
       "cmd-shift-k",
       QStringLiteral("Another program holds that key; the bar answers to Ctrl+Alt+Space instead. "
                      "GNOME's keyboard settings hold it as the custom shortcut Quorvane; a choice "
                      "here changes it there. GNOME tells apps nothing of where other windows are, "
                      "so the writing badge waits in the screen's bottom-right corner, and it "
                      "shows no tray icon without an AppIndicator extension.")},
      {"a session with no shortcut service",
       {false, true, desktop::HotkeyHolder::none},
       "cmd-shift-k",
       QStringLiteral("This desktop gives apps no global shortcut: open the bar from the tray "
                      "menu.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // shortcutDetail is static and works from its two arguments alone, so the table needs neither
    // a model nor a view.
    EXPECT_EQ(BarSettings::shortcutDetail(c.state, c.chosen), c.detail);
  }
}

TEST_F(BarSettingsTest, TheNoteReadsTheHotkeyCentreWhenShownAndAfterEachRegistration) {
  start(platformSettings());
  // Set before the view is built, because the first reading is taken then.
  hotkey_ = ShortcutState{true, false};
  barView();
  EXPECT_TRUE(tab().shortcutRow()->detailLabel()->text().startsWith(
      QStringLiteral("Another program holds that key")));

  // The centre registers again and tells everyone.
  hotkey_ = ShortcutState{false, true};
  // The state is changed before the post, since the notice only prompts the tab to read again
  // through shortcutState. Draining the events lets that reading happen before the check.
  notifications_.post(QString::fromLatin1(qvnHotkeyChanged), QVariant(false));
  test::drainEvents();
  EXPECT_TRUE(
      tab().shortcutRow()->detailLabel()->text().startsWith(QStringLiteral("No shortcut works")));

  // Without a hotkey centre there is nothing to warn about.
  hotkey_ = std::nullopt;
  tab().readShortcutState();
  EXPECT_EQ(tab().shortcutRow()->detailLabel()->text(),
            QStringLiteral("Opens the bar over whatever you are doing."));
}

TEST_F(BarSettingsTest, PickersStoreTheirValues) {
  start(platformSettings());
  barView();
  // The list is searched by the text shown, while the settings keep the identifier: Ctrl+Shift+J
  // is stored as cmd-shift-j.
  choose(child<QComboBox>(tab(), "shortcut"), QStringLiteral("Ctrl+Shift+J"));
  EXPECT_EQ(model_->settings().shortcut, "cmd-shift-j");

  choose(child<QComboBox>(tab(), "prefer"), QStringLiteral("Fastest"));
  EXPECT_EQ(model_->settings().objective, Objective::fastest);

  // The system theme comes last, after light, so its click has to change the stored value too.
  for (const auto& [button, theme] :
       {std::pair{"theme-dark", "dark"}, {"theme-light", "light"}, {"theme-system", "system"}}) {
    child<QPushButton>(tab(), button)->click();
    EXPECT_EQ(model_->settings().theme, theme);
    EXPECT_TRUE(child<QPushButton>(tab(), button)->isChecked());
  }
}

TEST_F(BarSettingsTest, ACustomObjectiveShowsNoPresetUntilOneIsChosen) {
  // The second mix lies one ten-millionth off a round 0.6 and must still count as custom, so a
  // comparison with a loose tolerance would fail here.
  for (const Objective custom : {Objective{0.5, 0.5, 0.0}, Objective{0.6000001, 0.3, 0.1}}) {
    Settings settings = platformSettings();
    settings.objective = custom;
    // Starts anew for each mix, because the custom objective has to be in the settings before the
    // view reads them.
    start(settings);
    barView();
    QComboBox* prefer = child<QComboBox>(tab(), "prefer");
    EXPECT_EQ(prefer->currentIndex(), -1);
    choose(prefer, QStringLiteral("Best quality"));
    EXPECT_EQ(model_->settings().objective, Objective::bestQuality);
    EXPECT_EQ(prefer->currentText(), QStringLiteral("Best quality"));
  }
}

TEST_F(BarSettingsTest, ControlsFollowChangesMadeElsewhere) {
  start(platformSettings());
  barView();
  Settings changed = model_->settings();
  // Flipping the value, rather than setting it, makes this a change whatever the default is.
  changed.keepOpen = !changed.keepOpen;
  changed.shortcut = "ctrl-space";
  changed.theme = "dark";
  changed.objective = Objective{0.5, 0.5, 0.0};
  // No events are drained after the save, so the controls must have followed by the time it
  // returns.
  ASSERT_FALSE(model_->save(changed));
  EXPECT_EQ(child<QCheckBox>(tab(), "keepOpen")->isChecked(), changed.keepOpen);
  EXPECT_EQ(child<QComboBox>(tab(), "shortcut")->currentText(), QStringLiteral("Ctrl+Space"));
  EXPECT_EQ(child<QComboBox>(tab(), "prefer")->currentIndex(), -1);
  for (const char* button : {"theme-system", "theme-light", "theme-dark"}) {
    // One side is made a std::string so that the texts are compared, not the pointers.
    EXPECT_EQ(child<QPushButton>(tab(), button)->isChecked(), button == std::string("theme-dark"))
        << button;
  }
}

TEST_F(BarSettingsTest, StartAtLoginShowsWhatTheDesktopSays) {
  start(platformSettings());
  // Switched on before the view is built, so the checked box can only come from the login item.
  login_.isEnabled = true;
  barView();
  auto* box = child<QCheckBox>(tab(), "startAtLogin");
  EXPECT_TRUE(box->isChecked());
  box->click();
  EXPECT_FALSE(login_.isEnabled);
  EXPECT_FALSE(box->isChecked());

  // Refused: the switch goes back to the desktop's state.
  login_.refuse = true;
  box->click();
  // The count includes the refused attempt: one write for switching off, one for trying to switch
  // on again.
  EXPECT_EQ(login_.writes, 2);
  EXPECT_FALSE(box->isChecked());
}

TEST_F(BarSettingsTest, WithoutALoginItemTheRowIsLeftOut) {
  start(platformSettings());
  view();
  // Without a login item the row and its box are not created at all, rather than created and
  // hidden.
  EXPECT_EQ(tab().loginRow(), nullptr);
  EXPECT_EQ(tab().findChild<QCheckBox*>(QStringLiteral("startAtLogin")), nullptr);
}

}  // namespace
}  // namespace qvn::app
