/*
 * Drives the welcome window and checks what it shows and does for trust, sign-in, key storage, the
 * shortcut and the login item. A test calls start() to set up the model and then welcome() to
 * build and show the window over it. It then reads the visible labels or clicks buttons found by
 * their text. The window reaches the outside through callbacks that read or write the fixture's
 * fields, so a test can change an outcome while the window is open. Several tests also open the
 * settings window to check that both agree.
 */
#include "SettingsFixture.h"

#include <QApplication>
#include <QKeyEvent>

#include "app/core/Notifications.h"
#include "app/settings/WelcomeView.h"
#include "app/settings/WorkspaceSettings.h"
#include "desktop/fake/FakeLoginItem.h"
#include "support/CutOff.h"

namespace qvn::app::test {
namespace {

class WelcomeTest : public SettingsFixture {
 protected:
  // Needs start() first, since the window is built over *model_. A second call builds the new
  // window before the old one is destroyed, and the state given here replaces the one the callback
  // reports.
  WelcomeView& welcome(std::optional<ShortcutState> state = std::nullopt) {
    WelcomeView::Parts parts;
    parts.loginItem = &loginItem_;
    parts.shortcutState = [this] { return shortcutState_; };
    // Stands in for asking the desktop: the backend holds its answer by the time the request
    // returns, but the model learns of it only when it reads the backend.
    parts.requestTrust = [this] {
      ++trustRequests_;
      backend_.isTrusted = grantOnRequest_;
    };
    shortcutState_ = state;
    welcome_ = std::make_unique<WelcomeView>(*model_, std::move(parts), [this] { ++dones_; });
    welcome_->show();
    return *welcome_;
  }

  // The texts of the labels in a view, in order, for finding what a step says.
  static QStringList shownTexts(const QWidget& view) {
    QStringList texts;
    for (const QLabel* label : view.findChildren<QLabel*>()) {
      // isVisibleTo(&view) asks whether the label would show if the view did, so labels on hidden
      // parts are left out even though findChildren returns them.
      if (label->isVisibleTo(&view) && !label->text().isEmpty()) texts << label->text();
    }
    return texts;
  }
  // Gives the first button with exactly this text, hidden ones included, or null when there is
  // none. Use shownButton to learn whether the user would see it.
  static QAbstractButton* button(const QWidget& view, const QString& text) {
    for (QAbstractButton* b : view.findChildren<QAbstractButton*>()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }
  static bool shownButton(const QWidget& view, const QString& text) {
    QAbstractButton* b = button(view, text);
    return b && b->isVisibleTo(&view);
  }

  desktop::fake::FakeLoginItem loginItem_;
  std::optional<ShortcutState> shortcutState_;
  // Declared after the login item and the shortcut state, so it is destroyed before the things its
  // parts point to.
  std::unique_ptr<WelcomeView> welcome_;
  // While false, a trust request leaves the backend untrusted, as when the user has yet to grant
  // it in the desktop's settings.
  bool grantOnRequest_ = false;
  int dones_ = 0;
};

// The workspace tab, the sign-in step and the diagnostics each report where the key is, and they
// have to agree. Each case checks them right after the sign-in and again after a fresh start.
TEST_F(WelcomeTest, EveryWindowSaysWhereTheKeyReallyIs) {
  struct Case {
    const char* name;
    bool keyringOff;
    bool keyringRefusesWrites;
    bool inFile;
  };
  const Case cases[] = {
      {"the keyring takes the key", false, false, false},
      {"the keyring refuses the key, which goes to the private file", false, true, true},
      {"the keyring is turned off", true, false, true},
  };
  const std::string file = (folder_ / "support" / "workspace-key.json").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Environment environment;
    if (c.keyringOff) environment["QVN_MAC_NO_KEYCHAIN"] = "1";
    // The environment is given to the store when it is built, so each case needs a new one. The
    // key store behind it is shared by the cases, which is why the saved sign-in is removed next.
    secrets_ = std::make_shared<SecretStore>(folder_ / "support", "local.quorvane.mac", environment,
                                             keyStore_);
    secrets_->remove(SecretStore::Item::auth);
    keyStore_->refuseWrites = c.keyringRefusesWrites;
    welcome_.reset();
    start(platformSettings());
    // Before the sign-in, where the key will go.
    const QString ahead = shownTexts(welcome()).filter(QStringLiteral("A browser page")).join('|');
    // Before a sign-in the text follows the setting and not the outcome. In the second case it
    // still names the keyring, because the refusal comes only with the write, and the key then
    // ends up in the file.
    EXPECT_EQ(ahead.contains(QStringLiteral("keyring")), !c.keyringOff) << ahead.toStdString();
    for (int launch = 0; launch < 2; ++launch) {
      SCOPED_TRACE(launch == 0 ? "just signed in" : "at the next launch");
      if (launch == 0) {
        ASSERT_FALSE(model_->useAuth(sampleAuth()).has_value());
      } else {
        welcome_.reset();
        // No sign-in is passed to start(), so the one asserted below has to come back from the
        // secret store.
        start(platformSettings());
      }
      ASSERT_TRUE(model_->auth().has_value());
      const QString workspace = child<QLabel>(*view().workspace(), "keyPlace")->text();
      const QString step = shownTexts(welcome()).filter(QStringLiteral("Signed in as ")).join('|');
      const QStringList diagnostics = QString::fromStdString(model_->diagnostics()).split('\n');
      for (const QString& said : {workspace, step}) {
        SCOPED_TRACE(said.toStdString());
        EXPECT_EQ(said.contains(QStringLiteral("keyring")), !c.inFile);
        EXPECT_EQ(said.contains(QStringLiteral("private file: ") + QString::fromStdString(file)),
                  c.inFile);
      }
      // The diagnostics were split into lines, so this matches one whole line, path included, and
      // not a part of a longer one.
      EXPECT_TRUE(diagnostics.contains(c.inFile ? QString::fromStdString("secrets: file " + file)
                                                : QStringLiteral("secrets: keyring")))
          << diagnostics.join('\n').toStdString();
    }
    settleBackground();
  }
}

// Runs all four combinations, so that neither step's text can come to depend on the other's state.
TEST_F(WelcomeTest, TheThreeStepsFollowTrustAndSignIn) {
  struct Case {
    bool trusted;
    bool signedIn;
  };
  for (const Case c :
       {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "trusted " << c.trusted << ", signed in " << c.signedIn);
    backend_.isTrusted = c.trusted;
    start(platformSettings(), c.signedIn ? std::optional(sampleAuth()) : std::nullopt);
    // Copies the backend's trust into the model. Setting isTrusted alone would leave the window
    // showing the model's earlier answer.
    model_->checkAccessibility();
    WelcomeView& view = welcome();
    const QStringList texts = shownTexts(view);
    EXPECT_TRUE(texts.contains(QStringLiteral("Welcome to Quorvane")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Press Ctrl+Shift+Space")));
    EXPECT_TRUE(shownButton(view, QStringLiteral("Try it")));

    EXPECT_EQ(shownButton(view, QStringLiteral("Allow…")), !c.trusted);
    EXPECT_EQ(texts.contains(QStringLiteral("Allowed")), c.trusted);
    EXPECT_EQ(
        texts.contains(QStringLiteral(
            "Granted. The bar can read what you selected and paste the answer straight back.")),
        c.trusted);

    EXPECT_EQ(shownButton(view, QStringLiteral("Sign in")), !c.signedIn);
    // The list is searched for a whole label, so the short mark "Signed in" is not satisfied by
    // the sentence "Signed in as Acme. …".
    EXPECT_EQ(texts.contains(QStringLiteral("Signed in")), c.signedIn);
    EXPECT_EQ(
        texts.contains(QStringLiteral("Signed in as Acme. The key is sealed in your keyring.")),
        c.signedIn);
    EXPECT_EQ(texts.contains(QStringLiteral(
                  "A browser page opens; approve the code and the key is sealed in your keyring.")),
              !c.signedIn);
  }
}

// The sign-in step names whom the key belongs to only when the platform said so.
TEST_F(WelcomeTest, TheSignInStepNamesOnlyWhatThePlatformNamed) {
  struct Case {
    const char* name;
    std::optional<AuthState::Workspace> workspace;
    std::optional<AuthState::User> user;
    const char* said;
  };
  const Case cases[] = {
      {"a workspace", AuthState::Workspace{"ws_1", "Acme", "team"},
       AuthState::User{"ada@example.com", "Ada"}, "Signed in as Acme."},
      {"a person only", std::nullopt, AuthState::User{"ada@example.com", "Ada"},
       "Signed in as ada@example.com."},
      {"nobody named", std::nullopt, std::nullopt, "Signed in."},
      {"a workspace without a name", AuthState::Workspace{"ws_1", "", "team"}, std::nullopt,
       "Signed in."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AuthState auth = sampleAuth();
    auth.workspace = c.workspace;
    auth.user = c.user;
    start(platformSettings(), auth);
    // This filter matches substrings, so it finds both the mark and the sentence. The order of the
    // two labels is left open, and the sentence is whichever one is not exactly "Signed in".
    const QStringList step = shownTexts(welcome()).filter(QStringLiteral("Signed in"));
    ASSERT_EQ(step.size(), 2) << step.join('|').toStdString();  // the sentence and the mark
    EXPECT_TRUE(step.contains(QStringLiteral("Signed in")));
    const QString sentence = step.at(step.at(0) == QStringLiteral("Signed in") ? 1 : 0);
    const QString said = QString::fromUtf8(c.said);
    // The sentence may go on after the expected words, but only after a space. "Signed in."
    // followed by more text passes, while "Signed in as Acme." does not pass for it, because the
    // full stop is part of the match.
    EXPECT_TRUE(sentence == said || sentence.startsWith(said + QLatin1Char(' ')))
        << sentence.toStdString();
    welcome_.reset();
    settleBackground();
  }
}

TEST_F(WelcomeTest, TheFirstStepNamesTheShortcutThatReallyAnswers) {
  struct Case {
    const char* preset;
    std::optional<ShortcutState> state;
    const char* title;
  };
  // The flags are fellBack and nothingGrabbed, in that order. Without a state, or with both flags
  // false, the title follows the preset, and an unknown preset gets the title of Ctrl+Shift+Space.
  const Case cases[] = {
      {"cmd-shift-space", std::nullopt, "Press Ctrl+Shift+Space"},
      {"cmd-shift-k", ShortcutState{}, "Press Ctrl+Shift+K"},
      {"no-such-preset", ShortcutState{}, "Press Ctrl+Shift+Space"},
      {"cmd-shift-space", ShortcutState{true, false}, "Press Ctrl+Alt+Space"},
      {"cmd-shift-space", ShortcutState{false, true}, "Open the bar from the tray menu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    EXPECT_EQ(WelcomeView::shortcutTitle(c.preset, c.state), QString::fromUtf8(c.title));
  }
  start(platformSettings());
  WelcomeView& view = welcome(ShortcutState{false, true});
  EXPECT_TRUE(shownTexts(view).contains(QStringLiteral("Open the bar from the tray menu")));

  // The centre registers again while the window stays open; step 1 follows each outcome.
  const Case changes[] = {
      {"freed", ShortcutState{}, "Press Ctrl+Shift+Space"},
      {"taken", ShortcutState{true, false}, "Press Ctrl+Alt+Space"},
      {"both taken", ShortcutState{false, true}, "Open the bar from the tray menu"},
  };
  for (const Case& c : changes) {
    // In this second table the preset field is only a label for the trace; the model's shortcut
    // does not change.
    SCOPED_TRACE(c.preset);
    // The new state has to be in place before the post, because the window asks the callback again
    // when it handles the notification.
    shortcutState_ = c.state;
    notifications_.post(QString::fromLatin1(qvnHotkeyChanged), QVariant(c.state->fellBack));
    drainEvents();
    EXPECT_TRUE(shownTexts(view).contains(QString::fromUtf8(c.title)))
        << shownTexts(view).join(QStringLiteral(" | ")).toStdString();
  }
}

TEST_F(WelcomeTest, TheButtonsHandOverToTheBarTheSettingsAndTheDesktop) {
  backend_.isTrusted = false;
  start(platformSettings());
  WelcomeView& view = welcome();
  ASSERT_FALSE(model_->accessibilityTrusted());
  ASSERT_TRUE(shownButton(view, QStringLiteral("Allow…")));
  std::vector<std::pair<QString, QVariant>> posts;
  QObject::connect(
      &notifications_, &NotificationCenter::posted,
      [&](const QString& name, const QVariant& object) { posts.emplace_back(name, object); });
  button(view, QStringLiteral("Try it"))->click();
  button(view, QStringLiteral("Sign in"))->click();
  // Exactly two posts in click order: the first button asks for the bar, the second sends a
  // command that opens the settings.
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].first, QString::fromLatin1(qvnOpenBar));
  EXPECT_EQ(posts[1].first, QString::fromLatin1(qvnCommand));
  EXPECT_EQ(commandOf(posts[1].second), QStringLiteral("settings"));

  // Without a settings program to open no activation comes back: the grant is read at once.
  grantOnRequest_ = true;
  button(view, QStringLiteral("Allow…"))->click();
  EXPECT_EQ(trustRequests_, 1);
  EXPECT_TRUE(model_->accessibilityTrusted());
  EXPECT_TRUE(shownTexts(view).contains(QStringLiteral("Allowed")));
  EXPECT_EQ(dones_, 0) << "nothing closes the window but Done";
}

// "Allow…" opened the desktop's settings: the grant given there shows when the application comes
// back to the front, and only then (the read is a blocking bus call).
TEST_F(WelcomeTest, AGrantGivenElsewhereShowsWhenTheApplicationComesBack) {
  backend_.isTrusted = false;
  start(platformSettings());
  WelcomeView& view = welcome();
  button(view, QStringLiteral("Allow…"))->click();
  // grantOnRequest_ is still false, so the click asked for trust but the backend did not give it.
  ASSERT_FALSE(model_->accessibilityTrusted());

  backend_.isTrusted = true;
  // The signal is emitted by hand, so the test does not depend on a window manager moving the
  // focus.
  emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_FALSE(model_->accessibilityTrusted()) << "leaving the application reads nothing";
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_TRUE(model_->accessibilityTrusted());
  EXPECT_TRUE(shownTexts(view).contains(QStringLiteral("Allowed")));
  EXPECT_FALSE(shownButton(view, QStringLiteral("Allow…")));

  // A closed window asks nothing.
  view.hide();
  backend_.isTrusted = false;
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  // The backend now says no, so a read would have turned this false. That it stays true shows the
  // hidden window did not ask.
  EXPECT_TRUE(model_->accessibilityTrusted());
}

TEST_F(WelcomeTest, DoneSavesOnboardedAndClosesEvenWhenTheSaveFails) {
  Settings fresh = platformSettings();
  fresh.onboarded = false;
  start(fresh);
  welcome();
  // Return presses Done wherever the focus is.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // The event goes to the window itself and not to a focused child. sendEvent delivers it before
  // returning, so the results can be checked at once.
  QApplication::sendEvent(welcome_.get(), &enter);
  EXPECT_EQ(dones_, 1);
  EXPECT_TRUE(model_->settings().onboarded);
  EXPECT_NE(settingsFile().find("\"onboarded\": true"), std::string::npos);

  // Starts again with onboarded false, this time with saves failing. dones_ belongs to the fixture
  // and keeps counting, hence the 2 below.
  start(fresh);
  blockSaves();
  welcome();
  button(*welcome_, QStringLiteral("Done"))->click();
  EXPECT_EQ(dones_, 2) << "the window closes whatever the save did";
  // The failed save must not leave the model claiming what the file does not hold, so the welcome
  // is still due.
  EXPECT_FALSE(model_->settings().onboarded);
}

TEST_F(WelcomeTest, TheLoginSwitchShowsWhatTheDesktopHoldsAndAgreesWithTheSettings) {
  start(platformSettings());
  WelcomeView& view = welcome();
  SettingsParts parts;
  parts.loginItem = &loginItem_;
  // The local variable named view hides the fixture's method, so this-> is needed to reach it.
  SettingsView& settings = this->view(std::move(parts));
  auto* other = child<QCheckBox>(settings, "startAtLogin");
  ASSERT_NE(other, nullptr);

  settings.show();
  settings.setCurrentIndex(1);  // Command bar
  EXPECT_FALSE(other->isChecked());

  view.loginSwitch()->click();
  EXPECT_TRUE(loginItem_.isEnabled);
  EXPECT_TRUE(view.loginSwitch()->isChecked());
  // Hiding and showing makes the settings window read the login item again; the click in the other
  // window did not go through it.
  settings.hide();
  settings.show();
  EXPECT_TRUE(other->isChecked()) << "the settings window reads the same item";

  // A refused change leaves the switch showing the real state.
  loginItem_.refuse = true;
  view.loginSwitch()->click();
  EXPECT_TRUE(view.loginSwitch()->isChecked());
  // The count includes the refused attempt: one write that turned the item on and one that was
  // turned down.
  EXPECT_EQ(loginItem_.writes, 2);

  // And a change in the settings window shows in the welcome window.
  loginItem_.refuse = false;
  other->click();
  EXPECT_FALSE(loginItem_.isEnabled);
  view.hide();
  view.show();
  EXPECT_FALSE(view.loginSwitch()->isChecked());
}

TEST_F(WelcomeTest, NothingIsCutOffWithThisDesktopsFonts) {
  start(platformSettings());
  WelcomeView& view = welcome();
  view.adjustSize();
  // Sizes are measured only after the layouts have settled; before that, labels could still have
  // provisional geometry.
  WidgetKit::settleLayouts();
  EXPECT_EQ(view.width(), WelcomeView::fixedWidth);
  EXPECT_GE(view.height(), WelcomeView::leastHeight);
  // Compares against an empty list instead of testing emptiness, so a failure prints the texts
  // that do not fit.
  EXPECT_EQ(cutOffTexts(view), std::vector<std::string>{});
}

}  // namespace
}  // namespace qvn::app::test
