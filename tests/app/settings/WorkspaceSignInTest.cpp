/*
 * Exercises the workspace tab's ways of signing in and out: the device flow in the browser, a
 * pasted key, and the sign-out button. A test scripts the platform's answers, calls start() to set
 * up the model and view() to build the window, then finds widgets by object name and acts on them.
 * Network answers arrive later, so tests wait on the model's or the tab's state before checking
 * the result. The tab shows one of three blocks, signed out, device flow or signed in, and the
 * tests check that texts, errors and stored sign-in agree with it.
 */
#include <QPushButton>

#include "SettingsFixture.h"
#include "app/look/ErrorBanner.h"
#include "app/settings/SettingsLook.h"
#include "app/settings/WorkspaceSettings.h"

namespace qvn::app {
namespace {

using nlohmann::json;
using qvn::test::FakeResponse;
using test::sampleAuth;
using test::SettingsFixture;
using Block = WorkspaceSettings::Block;

// The body for a successful key check. The nested braces become JSON objects, because each inner
// list is a pair that starts with a string.
json whoAnswer() {
  return {{"account", {{"id", "ws_9"}, {"name", "lab"}, {"plan", "pro"}}},
          {"user", {{"email", "grace@example.com"}, {"name", "Grace"}}}};
}

class WorkspaceSignInTest : public SettingsFixture {
 protected:
  // Valid only after view() has been called, which sets view_.
  WorkspaceSettings& tab() { return *view_->workspace(); }
};

// The title names the product only when both the address and the prefix are the hosted ones. A
// trailing slash on the address makes no difference, but the hosted address with an empty prefix
// counts as a router of one's own.
TEST_F(WorkspaceSignInTest, SignedOutTitleNamesTheProductOnlyOnTheHostedPlatform) {
  struct Case {
    const char* name;
    std::string url;
    std::string prefix;
    QString title;
  } cases[] = {
      {"hosted", std::string(Brand::hostedURL), "/api/v1", QStringLiteral("Sign in to Quorvane")},
      {"hosted with a slash", std::string(Brand::hostedURL) + "/", "/api/v1",
       QStringLiteral("Sign in to Quorvane")},
      {"hosted address at the root", std::string(Brand::hostedURL), "",
       QStringLiteral("Sign in to your router")},
      {"own router", "http://127.0.0.1:9", "/api/v1", QStringLiteral("Sign in to your router")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings;
    settings.platformUrl = c.url;
    settings.apiPrefix = c.prefix;
    start(settings);
    view();
    EXPECT_EQ(tab().block(), Block::signedOut);
    EXPECT_EQ(child<QLabel>(tab(), "signInTitle")->text(), c.title);
    // The key store here is a keyring; the sign-in text says so.
    EXPECT_TRUE(child<QLabel>(tab(), "signInText")->text().contains(QStringLiteral("keyring")));
    // The placeholder depends on the prefix alone: "own router" with /api/v1 still asks for a qvn_
    // key, and only an empty prefix asks for a serve token.
    EXPECT_EQ(child<QLineEdit>(tab(), "token")->placeholderText(),
              c.prefix.empty() ? QStringLiteral("Serve token") : QStringLiteral("qvn_\u2026"));
  }
}

TEST_F(WorkspaceSignInTest, WithoutAKeyringTheTextSaysTheKeyIsKeptInAFile) {
  // The store is replaced before start(), so that the model and the tab are set up with the one
  // that has the keyring turned off.
  secrets_ = std::make_shared<SecretStore>(folder_ / "support", "local.quorvane.mac",
                                           Environment{{"QVN_MAC_NO_KEYCHAIN", "1"}}, keyStore_);
  start(platformSettings());
  view();
  const QString text = child<QLabel>(tab(), "signInText")->text();
  EXPECT_FALSE(text.contains(QStringLiteral("keyring")));
  EXPECT_TRUE(text.contains(QStringLiteral("private file")));
}

TEST_F(WorkspaceSignInTest, SignedInBlockShowsWhomTheKeyBelongsTo) {
  AuthState auth = sampleAuth();
  auth.workspace->name = "acme labs";
  auth.workspace->plan = "free";
  auth.edition = "self-hosted";
  start(platformSettings(), auth);
  view();
  EXPECT_EQ(tab().block(), Block::signedIn);
  EXPECT_TRUE(shown(child<QWidget>(tab(), "signedIn"), &tab()));
  EXPECT_FALSE(shown(child<QWidget>(tab(), "signedOut"), &tab()));
  // While signed in there is no place to paste another key; the section returns after the sign-out
  // below.
  EXPECT_FALSE(shown(child<QWidget>(tab(), "keySection"), &tab()));
  EXPECT_EQ(child<QLabel>(tab(), "avatar")->text(), QStringLiteral("A"));
  EXPECT_EQ(child<QLabel>(tab(), "authLabel")->text(), QStringLiteral("acme labs"));
  // The line joins e-mail, plan and edition with middle dots, and capitalises the stored "free"
  // and "self-hosted" for display.
  EXPECT_EQ(child<QLabel>(tab(), "authDetail")->text(),
            QStringLiteral("ada@example.com \u00B7 Free \u00B7 Self-Hosted"));

  child<QPushButton>(tab(), "signOut")->click();
  EXPECT_FALSE(model_->auth());
  EXPECT_EQ(tab().block(), Block::signedOut);
  EXPECT_TRUE(shown(child<QWidget>(tab(), "keySection"), &tab()));
}

// A missing value must leave no separator behind, and no values at all must give an empty line.
// Capitalising also lowers the other letters, so "TEAM plan" becomes "Team Plan".
TEST_F(WorkspaceSignInTest, DetailLineAndAvatarLetter) {
  struct Case {
    const char* name;
    std::optional<std::string> email;
    std::optional<std::string> plan;
    std::optional<std::string> edition;
    QString line;
  } cases[] = {
      {"e-mail alone", "a@b.example", std::nullopt, std::nullopt, QStringLiteral("a@b.example")},
      {"all three", "a@b.example", "free", "self-hosted",
       QStringLiteral("a@b.example \u00B7 Free \u00B7 Self-Hosted")},
      {"plan alone", std::nullopt, "TEAM plan", std::nullopt, QStringLiteral("Team Plan")},
      {"none", std::nullopt, std::nullopt, std::nullopt, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AuthState auth;
    if (c.email) auth.user = AuthState::User{*c.email, ""};
    // Name and id are filled in but must not appear, since the detail line uses only the plan from
    // the workspace.
    if (c.plan) auth.workspace = AuthState::Workspace{"w", "W", *c.plan};
    auth.edition = c.edition;
    EXPECT_EQ(WorkspaceSettings::detailLine(auth), c.line);
  }
  EXPECT_EQ(WorkspaceSettings::avatarLetter(QStringLiteral("acme")), QStringLiteral("A"));
  EXPECT_EQ(WorkspaceSettings::avatarLetter(QString()), QString());
  // This letter lies outside the basic plane and takes two QChars. Taking only the first would
  // leave half a character, so the avatar has to keep the pair; the letter has no capital form and
  // stays as it is.
  EXPECT_EQ(WorkspaceSettings::avatarLetter(QStringLiteral("\U0001D4B6x")),
            QStringLiteral("\U0001D4B6"));
}

TEST_F(WorkspaceSignInTest, ServerTextsAreShownAsPlainText) {
  AuthState auth = sampleAuth();
  auth.workspace->name = "<b>Acme</b>";
  auth.user->email = "<img src=x>@example.com";
  start(platformSettings(), auth);
  view();
  for (const char* name : {"authLabel", "authDetail"}) {
    // A QLabel's default format guesses, and would render text that looks like HTML. The format
    // has to be checked itself, because text() returns the same string either way.
    EXPECT_EQ(child<QLabel>(tab(), name)->textFormat(), Qt::PlainText) << name;
  }
  EXPECT_EQ(child<QLabel>(tab(), "authLabel")->text(), QStringLiteral("<b>Acme</b>"));
}

TEST_F(WorkspaceSignInTest, DeviceFlowBlockThenCancelLeavesNoStatusLine) {
  scriptDeviceStart();
  // An answer of authorization_pending means the user has not yet approved, so the flow stays open
  // until the test cancels it.
  platform_.on("POST", "/api/v1/auth/device/token",
               FakeResponse::json({{"error", "authorization_pending"}}, 400));
  start(platformSettings());
  view();
  child<QPushButton>(tab(), "signIn")->click();
  // At once: the contacting line beside the button.
  EXPECT_TRUE(child<QLabel>(tab(), "flowStatus")->text().startsWith(QStringLiteral("Contacting ")));
  // The code exists only once the platform has answered the start request, so the block cannot be
  // checked straight after the click.
  ASSERT_TRUE(test::waitUntil([&] { return model_->deviceFlow().has_value(); }));

  EXPECT_EQ(tab().block(), Block::deviceFlow);
  EXPECT_TRUE(shown(child<QWidget>(tab(), "deviceFlow"), &tab()));
  EXPECT_FALSE(shown(child<QWidget>(tab(), "signedOut"), &tab()));
  QLabel* code = child<QLabel>(tab(), "userCode");
  EXPECT_EQ(code->text(), QStringLiteral("WXYZ-1234"));
  EXPECT_TRUE(code->textInteractionFlags() & Qt::TextSelectableByMouse);

  // The link opens the address it shows.
  QLabel* link = child<QLabel>(tab(), "verificationLink");
  const QString address =
      QString::fromStdString(platform_.baseUrl() + "/device?user_code=WXYZ-1234");
  // The label holds rich text, so the address is looked for in its escaped form.
  EXPECT_TRUE(link->text().contains(address.toHtmlEscaped()));
  // The signal carries "#", yet the full address must open: the tab uses the address it was given
  // and not the link's own target.
  emit link->linkActivated(QStringLiteral("#"));
  ASSERT_EQ(openedUrls_.size(), 1u);
  EXPECT_EQ(openedUrls_[0], QUrl(address));

  child<QPushButton>(tab(), "cancelFlow")->click();
  EXPECT_EQ(tab().block(), Block::signedOut);
  EXPECT_FALSE(shown(child<QLabel>(tab(), "flowStatus"), &tab()));
}

// The shown text and the opened address are checked apart. The text gets markup added to prove it
// is escaped, and the address opens only for http or https with a host. Upper-case "HTTP" passes,
// because QUrl lowers the scheme.
TEST_F(WorkspaceSignInTest, LinksShowTheirAddressEscapedAndOpenOnlyWebAddresses) {
  struct Case {
    QString address;
    bool opens;
  } cases[] = {
      {QStringLiteral("https://r.example/device?code=A&b=<i>"), true},
      {QStringLiteral("HTTP://r.example/device"), true},
      {QStringLiteral("file:///etc/passwd"), false},
      {QStringLiteral("javascript:alert(1)"), false},
      {QStringLiteral("https:///no-host"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address.toStdString());
    std::vector<QUrl> opened;
    // The label has no parent here, so the test owns it.
    std::unique_ptr<QLabel> link(
        SettingsLook::linkLabel(c.address + QStringLiteral("\"><b>x</b>"), QUrl(c.address),
                                [&](const QUrl& url) { opened.push_back(url); }));
    EXPECT_FALSE(link->text().contains(QStringLiteral("<b>")));
    // If the label opened links itself, Qt would bypass the callback and with it the choice of
    // addresses.
    EXPECT_FALSE(link->openExternalLinks());
    emit link->linkActivated(c.address);
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
  }
}

TEST_F(WorkspaceSignInTest, ADeniedCodeLeavesTheModelsMessageBesideTheButton) {
  scriptDeviceStart();
  platform_.on(
      "POST", "/api/v1/auth/device/token",
      FakeResponse::json(
          {{"error", "access_denied"}, {"error_description", "The request was refused"}}, 400));
  start(platformSettings());
  view();
  child<QPushButton>(tab(), "signIn")->click();
  ASSERT_TRUE(test::waitUntil([&] { return model_->deviceFlow().has_value(); }));
  // The test clock is moved by hand, so the poll that brings the refusal needs no real waiting.
  clock_.advance(std::chrono::seconds(5));
  ASSERT_TRUE(test::waitUntil([&] { return !model_->deviceFlowRunning(); }));
  EXPECT_EQ(tab().block(), Block::signedOut);
  QLabel* status = child<QLabel>(tab(), "flowStatus");
  EXPECT_TRUE(shown(status, &tab()));
  // Only the start is compared; the reason that follows is the model's and is printed on failure.
  EXPECT_TRUE(status->text().startsWith(QStringLiteral("Sign-in did not complete: ")))
      << status->text().toStdString();
}

TEST_F(WorkspaceSignInTest, UseKeyIsDisabledForABlankKey) {
  start(platformSettings());
  view();
  QLineEdit* token = child<QLineEdit>(tab(), "token");
  QPushButton* use = child<QPushButton>(tab(), "useKey");
  EXPECT_EQ(token->echoMode(), QLineEdit::Password);
  // Only spaces and tabs count as blank here: the field with "  \t " keeps the button off, while a
  // lone newline turns it on.
  struct Case {
    QString typed;
    bool enabled;
  } cases[] = {{QString(), false},
               {QStringLiteral("  \t "), false},
               {QStringLiteral("\n"), true},
               {QStringLiteral(" qvn_abc "), true}};
  for (const auto& c : cases) {
    type(token, c.typed);
    EXPECT_EQ(use->isEnabled(), c.enabled) << c.typed.toStdString();
  }
}

TEST_F(WorkspaceSignInTest, AcceptedKeyShowsCheckingThenEmptiesTheField) {
  // The gate holds back the platform's answer, so the state during the check can be seen without a
  // race. Nothing completes until open() is called.
  auto gate = holdKeyCheck(whoAnswer());
  start(platformSettings());
  view();
  QLineEdit* token = child<QLineEdit>(tab(), "token");
  QPushButton* use = child<QPushButton>(tab(), "useKey");
  type(token, QStringLiteral("  qvn_key_1\n"));
  use->click();
  EXPECT_EQ(use->text(), QStringLiteral("Checking\u2026"));
  EXPECT_FALSE(use->isEnabled());
  EXPECT_TRUE(tab().checking());

  gate->open();
  ASSERT_TRUE(test::waitUntil([&] { return !tab().checking(); }));
  ASSERT_TRUE(model_->auth());
  // The key was typed as "  qvn_key_1\n"; the surrounding spaces and the newline are gone both in
  // the saved sign-in and in the header sent for the check.
  EXPECT_EQ(model_->auth()->apiKey, "qvn_key_1");
  EXPECT_EQ(platform_.requestsTo("GET", "/api/v1/me").at(0).header("Authorization"),
            "Bearer qvn_key_1");
  EXPECT_TRUE(token->text().isEmpty());
  EXPECT_EQ(tab().block(), Block::signedIn);
  EXPECT_FALSE(shown(child<QWidget>(tab(), "keySection"), &tab()));
  EXPECT_EQ(use->text(), QStringLiteral("Use key"));
}

TEST_F(WorkspaceSignInTest, RefusedKeyStaysInTheFieldWithTheBanner) {
  platform_.on("GET", "/api/v1/me", FakeResponse::json({{"detail", "Invalid API key"}}, 401));
  start(platformSettings());
  view();
  QLineEdit* token = child<QLineEdit>(tab(), "token");
  QPushButton* use = child<QPushButton>(tab(), "useKey");
  type(token, QStringLiteral("qvn_wrong"));
  use->click();
  ASSERT_TRUE(test::waitUntil([&] { return !tab().checking(); }));
  EXPECT_FALSE(model_->auth());
  // The refused key stays so that the user can correct it, unlike an accepted one, which is
  // cleared from the field.
  EXPECT_EQ(token->text(), QStringLiteral("qvn_wrong"));
  EXPECT_TRUE(use->isEnabled());
  ASSERT_TRUE(tab().tokenError());
  auto* banner = tab().findChild<ErrorBanner*>(QStringLiteral("tokenError"));
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->messageLabel()->text(), QString::fromStdString(tab().tokenError()->message));
  // A wrong key offers no recovery action, so the banner has a message only.
  EXPECT_EQ(banner->recoveryButton(), nullptr);

  // The next check clears the banner at once.
  use->click();
  EXPECT_EQ(tab().findChild<ErrorBanner*>(QStringLiteral("tokenError")), nullptr);
  // The second check is waited out, so it does not run on into the teardown.
  ASSERT_TRUE(test::waitUntil([&] { return !tab().checking(); }));
}

// A pasted key longer than a key may be is refused whole with a message, and nothing is sent; one
// at the limit is taken whole and checked.
TEST_F(WorkspaceSignInTest, APasteLongerThanAKeyIsRefusedNotCut) {
  platform_.on("GET", "/api/v1/me", FakeResponse::json({{"detail", "Invalid API key"}}, 401));
  start(platformSettings());
  view();
  QLineEdit* token = child<QLineEdit>(tab(), "token");
  QPushButton* use = child<QPushButton>(tab(), "useKey");

  // The prefix takes 4 characters, so the rest is keyLimit - 4 and the whole is exactly keyLimit
  // long.
  const QString longest = QStringLiteral("qvn_") + QString(AppModel::keyLimit - 4, QLatin1Char('k'));
  token->clear();
  // insert() obeys a field's maximum length, so the comparison below would catch a limit on the
  // field that cuts a paste short.
  token->insert(longest);
  EXPECT_EQ(token->text(), longest);
  emit token->textEdited(token->text());
  use->click();
  ASSERT_TRUE(test::waitUntil([&] { return !tab().checking(); }));
  ASSERT_TRUE(tab().tokenError());
  // The 401 also gives an error, so having one proves nothing. It must differ from the length
  // message to show that the key passed the length check.
  EXPECT_NE(*tab().tokenError(), AppModel::keyTooLong()) << "the platform was asked";
  const std::size_t asked = platform_.requests().size();

  token->clear();
  // 4 + 40000 characters, far enough over the limit to be refused before any request.
  token->insert(QStringLiteral("qvn_") + QString(40000, QLatin1Char('k')));
  emit token->textEdited(token->text());
  use->click();
  ASSERT_TRUE(test::waitUntil([&] { return !tab().checking(); }));
  // The total was noted after the first check had finished, so any request for the long key would
  // raise it.
  EXPECT_EQ(platform_.requests().size(), asked) << "nothing more was sent";
  EXPECT_FALSE(model_->auth());
  ASSERT_TRUE(tab().tokenError());
  EXPECT_EQ(*tab().tokenError(), AppModel::keyTooLong());
  auto* banner = tab().findChild<ErrorBanner*>(QStringLiteral("tokenError"));
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->messageLabel()->text(), QString::fromStdString(AppModel::keyTooLong().message));
  EXPECT_TRUE(use->isEnabled());
}

TEST_F(WorkspaceSignInTest, ReturnInTheKeyFieldChecksNothing) {
  start(platformSettings());
  view();
  QLineEdit* token = child<QLineEdit>(tab(), "token");
  type(token, QStringLiteral("qvn_key"));
  emit token->returnPressed();
  // Handling the pending events first gives a check that was only queued the chance to start and
  // be noticed.
  test::drainEvents();
  EXPECT_FALSE(tab().checking());
  EXPECT_TRUE(platform_.requestsTo("GET", "/api/v1/me").empty());
}

TEST_F(WorkspaceSignInTest, ASignOutThatLeavesTheKeyBehindSaysSo) {
  start(platformSettings(), sampleAuth());
  view();
  // Set after the start, so only the removal made by the sign-out is refused. The tab still goes
  // to signed out; the banner tells that the stored key remains.
  keyStore_->refuseRemoval = true;
  child<QPushButton>(tab(), "signOut")->click();
  EXPECT_EQ(tab().block(), Block::signedOut);
  auto* banner = tab().findChild<ErrorBanner*>(QStringLiteral("signOutError"));
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->messageLabel()->text().contains(QStringLiteral("could not be removed")));
}

TEST_F(WorkspaceSignInTest, TheSignOutBannerTellsOnlyOfTheLastSignOut) {
  platform_.serveDemoWorkspace();
  // Searches anew at each call, since a banner may be removed or replaced between steps and a kept
  // pointer could dangle.
  const auto banner = [&] { return tab().findChild<ErrorBanner*>(QStringLiteral("signOutError")); };
  // An ASSERT inside a lambda leaves only the lambda, and needs it to return nothing; the test
  // itself goes on after a failure.
  const auto signOut = [&] {
    ASSERT_EQ(tab().block(), Block::signedIn);
    child<QPushButton>(tab(), "signOut")->click();
    ASSERT_EQ(tab().block(), Block::signedOut);
  };

  // A sign-out that left the key behind, a sign-in, then a clean sign-out.
  start(platformSettings(), sampleAuth());
  view();
  keyStore_->refuseRemoval = true;
  signOut();
  ASSERT_NE(banner(), nullptr);
  keyStore_->refuseRemoval = false;
  // Signing in through the model and not the tab shows that the tab drops its banner on the
  // model's change alone.
  ASSERT_FALSE(model_->useAuth(sampleAuth("qvn_second")).has_value());
  EXPECT_EQ(banner(), nullptr) << "the sign-in ends the last sign-out's story";
  signOut();
  EXPECT_EQ(banner(), nullptr) << "the key is gone: nothing to warn of";
  settleBackground();

  // A refresh the router refused, then a clean sign-out.
  platform_.on("GET", "/api/v1/models",
               FakeResponse::json({{"detail", "The router is down for maintenance."}}, 503));
  start(platformSettings(), sampleAuth());
  view();
  bool refreshed = false;
  model_->refreshAll([&] { refreshed = true; });
  ASSERT_TRUE(test::waitUntil([&] { return refreshed; }));
  // Makes sure that there is an error in the model before the sign-out, otherwise the last check
  // would pass without testing anything.
  ASSERT_TRUE(model_->loadError().has_value());
  signOut();
  EXPECT_EQ(banner(), nullptr) << "the refresh's error is no sign-out problem";
}

}  // namespace
}  // namespace qvn::app
