#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <cmath>

#include "SettingsFixture.h"
#include "app/look/ErrorBanner.h"
#include "app/settings/RouterForm.h"
#include "app/settings/WorkspaceSettings.h"
#include "support/CutOff.h"

namespace qvn::app {
namespace {

using nlohmann::json;
using qvn::test::FakeResponse;
using test::Gate;
using test::sampleAuth;
using test::SettingsFixture;

const std::string kAddressMessage(RouterForm::addressMessage);
const std::string kTenantMessage(RouterForm::tenantMessage);

AuthState authOfPlan(const std::string& plan) {
  AuthState auth = sampleAuth();
  auth.workspace->plan = plan;
  return auth;
}

class RouterTest : public SettingsFixture {
 public:
  WorkspaceSettings& tab() { return *view_->workspace(); }
  QCheckBox* onPrem() { return child<QCheckBox>(tab(), "onPrem"); }
  QLineEdit* url() { return child<QLineEdit>(tab(), "routerUrl"); }
  QLineEdit* tenant() { return child<QLineEdit>(tab(), "tenant"); }
  QComboBox* kind() { return child<QComboBox>(tab(), "kind"); }
  QPushButton* save() { return child<QPushButton>(tab(), "saveRouter"); }
  QString bannerText() {
    auto* banner = tab().findChild<ErrorBanner*>(QStringLiteral("routerError"));
    return banner ? banner->messageLabel()->text() : QString();
  }

  static Settings hosted() { return Settings::defaults(); }
  Settings ownRouter(std::string plan = "/api/v1") const { return platformSettings(plan); }

  // A key check that waits at the platform until the gate opens.
  std::shared_ptr<Gate> holdKeyCheck() {
    return SettingsFixture::holdKeyCheck(
        {{"account", {{"id", "w"}, {"name", "Late"}, {"plan", "pro"}}}});
  }
};

TEST_F(RouterTest, SaveRouterTable) {
  struct Case {
    const char* name;
    QString url;
    std::optional<QString> kind;  // a choice picked, else the loaded prefix stays
    QString tenant;
    std::string prefixInFile = "/api/v1";
    std::optional<Settings> saved;  // none: refused with `message`
    std::string message;
  };
  auto savedAs = [](std::string url, std::string prefix, std::string tenant) {
    Settings s = Settings::defaults();
    s.platformUrl = std::move(url);
    s.apiPrefix = std::move(prefix);
    s.tenant = std::move(tenant);
    return s;
  };
  const Case cases[] = {
      {"spaces, tab and slashes trimmed", QStringLiteral("  http://127.0.0.1:8080///\t"),
       std::nullopt, QString(), "/api/v1", savedAs("http://127.0.0.1:8080", "/api/v1", ""), ""},
      {"no-break space and path kept", QStringLiteral("\u00A0https://router.example.com/base/"),
       QStringLiteral("qvn serve (routes at the root)"), QString(), "/api/v1",
       savedAs("https://router.example.com/base", "", ""), ""},
      {"tenant trimmed of spaces and tabs", QStringLiteral("https://r.example"), std::nullopt,
       QStringLiteral(" acme\t"), "/api/v1", savedAs("https://r.example", "/api/v1", "acme"), ""},
      {"hand-written prefix kept", QStringLiteral("https://r.example"), std::nullopt, QString(),
       "/custom", savedAs("https://r.example", "/custom", ""), ""},
      {"user and password allowed", QStringLiteral("https://u:p@r.example"), std::nullopt,
       QString(), "/api/v1", savedAs("https://u:p@r.example", "/api/v1", ""), ""},
      {"empty", QString(), std::nullopt, QString(), "/api/v1", std::nullopt, kAddressMessage},
      {"host and port only", QStringLiteral("127.0.0.1:8080"), std::nullopt, QString(), "/api/v1",
       std::nullopt, kAddressMessage},
      {"name and port only", QStringLiteral("router.example.com:8080"), std::nullopt, QString(),
       "/api/v1", std::nullopt, kAddressMessage},
      {"other scheme", QStringLiteral("ftp://files.example.com"), std::nullopt, QString(),
       "/api/v1", std::nullopt, kAddressMessage},
      {"no host", QStringLiteral("file:///etc/router"), std::nullopt, QString(), "/api/v1",
       std::nullopt, kAddressMessage},
      {"query", QStringLiteral("https://r.example/?via=x"), std::nullopt, QString(), "/api/v1",
       std::nullopt, kAddressMessage},
      {"fragment", QStringLiteral("https://r.example#top"), std::nullopt, QString(), "/api/v1",
       std::nullopt, kAddressMessage},
      {"trailing line break", QStringLiteral("https://r.example\n"), std::nullopt, QString(),
       "/api/v1", std::nullopt, kAddressMessage},
      {"tenant with a line break", QStringLiteral("https://r.example"), std::nullopt,
       QStringLiteral("acme\r\nX-Evil: 1"), "/api/v1", std::nullopt, kTenantMessage},
      {"tenant with a trailing line break", QStringLiteral("https://r.example"), std::nullopt,
       QStringLiteral("acme\n"), "/api/v1", std::nullopt, kTenantMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings before = hosted();
    before.apiPrefix = c.prefixInFile;
    start(before, sampleAuth());
    view();
    const std::string file = settingsFile();
    if (!onPrem()->isChecked()) onPrem()->click();
    type(url(), c.url);
    if (c.kind) choose(kind(), *c.kind);
    tenant()->setText(c.tenant);
    save()->click();

    if (c.saved) {
      EXPECT_EQ(tab().routerError(), std::nullopt);
      EXPECT_EQ(model_->settings().platformUrl, c.saved->platformUrl);
      EXPECT_EQ(model_->settings().apiPrefix, c.saved->apiPrefix);
      EXPECT_EQ(model_->settings().tenant, c.saved->tenant);
      EXPECT_FALSE(model_->auth()) << "every save of a router signs out";
      // The fields keep the text as typed.
      EXPECT_EQ(url()->text(), c.url);
    } else {
      ASSERT_TRUE(tab().routerError());
      EXPECT_EQ(tab().routerError()->code, PlatformError::Code::validation);
      EXPECT_EQ(tab().routerError()->message, c.message);
      EXPECT_EQ(bannerText().toStdString(), c.message);
      EXPECT_EQ(settingsFile(), file);
      EXPECT_TRUE(model_->auth()) << "a refused address signs nobody out";
      EXPECT_EQ(url()->text(), c.url);
    }
  }
}

// The router's message appears below the form, which sits low on a tab taller than the window: a
// refused save scrolls the page until the message is in view.
TEST_F(RouterTest, ARefusedSaveScrollsItsMessageIntoView) {
  const struct {
    const char* name;
    QString url;
    QString tenant;
    std::string message;
  } cases[] = {
      {"other scheme", QStringLiteral("ftp://x"), QString(), kAddressMessage},
      {"no host", QStringLiteral("http://"), QString(), kAddressMessage},
      {"tenant with a line break", QStringLiteral("https://r.example"),
       QStringLiteral("acme\nX-Evil: 1"), kTenantMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(hosted(), sampleAuth());
    // The window as it opens on a fresh start, over the hosted router, as tall as its tab.
    SettingsView& window = view();
    window.adjustSize();
    window.show();
    test::drainEvents();
    onPrem()->click();
    type(url(), c.url);
    tenant()->setText(c.tenant);
    save()->click();
    test::drainEvents();

    auto* banner = tab().findChild<ErrorBanner*>(QStringLiteral("routerError"));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->messageLabel()->text().toStdString(), c.message);
    const QRect inView(banner->mapTo(tab().viewport(), QPoint(0, 0)), banner->size());
    EXPECT_TRUE(tab().viewport()->rect().contains(inView))
        << "the message lies at " << inView.top() << ".." << inView.bottom() << " of a view 0.."
        << tab().viewport()->height();
  }
}

TEST_F(RouterTest, SavingTheSameRouterTwiceSignsOutEachTime) {
  start(ownRouter(), sampleAuth());
  view();
  save()->click();
  EXPECT_FALSE(model_->auth());
  ASSERT_FALSE(model_->useAuth(sampleAuth()));
  save()->click();
  EXPECT_FALSE(model_->auth());
  EXPECT_EQ(tab().routerError(), std::nullopt);
}

TEST_F(RouterTest, AFailedSaveShowsItsErrorAndSignsNobodyOut) {
  start(ownRouter(), sampleAuth());
  view();
  blockSaves();
  type(url(), QStringLiteral("https://other.example"));
  save()->click();
  ASSERT_TRUE(tab().routerError());
  EXPECT_TRUE(bannerText().startsWith(QStringLiteral("Settings could not be saved: ")));
  EXPECT_TRUE(model_->auth());
  EXPECT_EQ(model_->settings().baseURL(), platform_.baseUrl());
  // The next press clears the last outcome first.
  std::filesystem::remove_all(store_->folder() / "settings.json");
  save()->click();
  EXPECT_EQ(tab().routerError(), std::nullopt);
  EXPECT_EQ(bannerText(), QString());
}

TEST_F(RouterTest, ResetToHostedTable) {
  struct Case {
    const char* name;
    bool ownRouterBefore;
    std::string plan;
    bool signedOut;
  } cases[] = {
      {"own router, plan free", true, "free", true},
      {"own router, plan self-hosted", true, "self-hosted", true},
      {"own router, plan team", true, "team", true},
      {"hosted, plan self-hosted", false, "self-hosted", true},
      {"hosted, plan free", false, "free", false},
      {"hosted, plan Self-hosted", false, "Self-hosted", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings before = c.ownRouterBefore ? ownRouter() : hosted();
    before.tenant = "acme";
    start(before, authOfPlan(c.plan));
    view();
    // Hosted saved: the switch is turned on and at once off again, without saving.
    if (!onPrem()->isChecked()) onPrem()->click();
    ASSERT_TRUE(onPrem()->isChecked());
    onPrem()->click();

    EXPECT_TRUE(model_->settings().isHostedRouter());
    EXPECT_EQ(model_->settings().tenant, "");
    EXPECT_EQ(model_->auth().has_value(), !c.signedOut);
    EXPECT_FALSE(onPrem()->isChecked());
    EXPECT_FALSE(shown(child<QWidget>(tab(), "routerGroup"), &tab()));
    EXPECT_TRUE(url()->text().isEmpty());
    EXPECT_TRUE(tenant()->text().isEmpty());
    EXPECT_EQ(kind()->currentData().toString(), QStringLiteral("/api/v1"));
  }
}

TEST_F(RouterTest, AKeyCheckUnderWayIsNeverAdoptedAfterTheRouterChanges) {
  struct Case {
    const char* name;
    std::function<void(RouterTest&)> change;
  } cases[] = {
      {"reset to hosted", [](RouterTest& t) { t.onPrem()->click(); }},
      {"save another router",
       [](RouterTest& t) {
         type(t.url(), QStringLiteral("https://other.example"));
         t.save()->click();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto gate = holdKeyCheck();
    start(ownRouter());
    view();
    type(child<QLineEdit>(tab(), "token"), QStringLiteral("qvn_made_for_the_old_router"));
    child<QPushButton>(tab(), "useKey")->click();
    ASSERT_TRUE(platform_.waitForRequests(1, std::chrono::seconds(10)));
    c.change(*this);
    gate->open();
    ASSERT_TRUE(test::waitUntil([&] { return !tab().checking(); }));
    settleBackground();
    EXPECT_FALSE(model_->auth());
    EXPECT_FALSE(secrets_->readBytes(SecretStore::Item::auth));
    // Overtaken, not refused: no banner, and the key is still there to use again.
    EXPECT_EQ(tab().tokenError(), std::nullopt);
    platform_.clearRequests();
  }
}

TEST_F(RouterTest, AKeyRefusedByAWrongRouterLeavesNoBannerOnceTheRouterIsMended) {
  struct Case {
    const char* name;
    std::function<void(RouterTest&, const QString& address)> mend;
  } cases[] = {
      {"the address mended and saved",
       [](RouterTest& t, const QString& address) {
         type(t.url(), address);
         t.save()->click();
       }},
      {"back to the hosted router", [](RouterTest& t, const QString&) { t.onPrem()->click(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A router address where nothing answers.
    Settings wrong = ownRouter();
    wrong.platformUrl = "http://127.0.0.1:9";
    start(wrong);
    view();
    type(child<QLineEdit>(tab(), "token"), QStringLiteral("qvn_key"));
    child<QPushButton>(tab(), "useKey")->click();
    ASSERT_TRUE(test::waitUntil([&] { return !tab().checking(); }));
    ASSERT_TRUE(tab().tokenError());
    ASSERT_NE(tab().findChild<ErrorBanner*>(QStringLiteral("tokenError")), nullptr);

    c.mend(*this, QString::fromStdString(platform_.baseUrl()));
    settleBackground();
    EXPECT_EQ(tab().tokenError(), std::nullopt);
    EXPECT_EQ(tab().findChild<ErrorBanner*>(QStringLiteral("tokenError")), nullptr)
        << "the banner still speaks of the router left behind";
  }
}

TEST_F(RouterTest, AWaitingDeviceSignInEndsWhenTheRouterChanges) {
  scriptDeviceStart();
  start(ownRouter());
  view();
  child<QPushButton>(tab(), "signIn")->click();
  ASSERT_TRUE(test::waitUntil([&] { return model_->deviceFlow().has_value(); }));
  onPrem()->click();
  EXPECT_FALSE(model_->deviceFlowRunning());
  EXPECT_FALSE(model_->deviceFlow());
  EXPECT_EQ(tab().block(), WorkspaceSettings::Block::signedOut);
}

TEST_F(RouterTest, AFailedResetShowsItsErrorAndKeepsTheGroup) {
  start(ownRouter(), authOfPlan("free"));
  view();
  blockSaves();
  onPrem()->click();
  ASSERT_TRUE(tab().routerError());
  EXPECT_TRUE(bannerText().startsWith(QStringLiteral("Settings could not be saved: ")));
  EXPECT_FALSE(model_->settings().isHostedRouter());
  EXPECT_TRUE(onPrem()->isChecked());
  EXPECT_TRUE(shown(child<QWidget>(tab(), "routerGroup"), &tab()));
  // The key stays with the router that is still in force.
  EXPECT_TRUE(model_->auth());
}

TEST_F(RouterTest, LoaderFillsTheFieldsEachTimeTheTabIsShown) {
  Settings settings = hosted();
  settings.tenant = "acme";
  start(settings);
  view();
  EXPECT_FALSE(onPrem()->isChecked());
  EXPECT_FALSE(shown(child<QWidget>(tab(), "routerGroup"), &tab()));
  onPrem()->click();
  EXPECT_TRUE(shown(child<QWidget>(tab(), "routerGroup"), &tab()));
  EXPECT_TRUE(url()->text().isEmpty());
  EXPECT_EQ(kind()->currentData().toString(), QStringLiteral("/api/v1"));
  EXPECT_EQ(tenant()->text(), QStringLiteral("acme"));

  // A router saved elsewhere shows the next time the tab comes up.
  Settings other = model_->settings();
  other.platformUrl = "https://r.example/";
  other.apiPrefix = "/v9";
  ASSERT_FALSE(model_->save(other));
  tab().loadRouter();
  EXPECT_EQ(url()->text(), QStringLiteral("https://r.example/"));
  EXPECT_EQ(kind()->currentIndex(), -1);
  EXPECT_TRUE(onPrem()->isChecked());
}

// The switch turned on and left without a save is off again when the tab comes back over the
// hosted router; that is the switch turning off, so the reset and its sign-out rule apply.
TEST_F(RouterTest, TheSwitchFoundOffWhenTheTabComesBackRunsTheReset) {
  struct Case {
    std::string plan;
    bool signedOut;
  } cases[] = {{"self-hosted", true}, {"free", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    Settings settings = hosted();
    settings.tenant = "acme";
    start(settings, authOfPlan(c.plan));
    view().show();
    onPrem()->click();
    ASSERT_TRUE(onPrem()->isChecked());
    type(url(), QStringLiteral("https://r.example"));

    view_->setCurrentIndex(1);
    view_->setCurrentIndex(0);

    EXPECT_FALSE(onPrem()->isChecked());
    EXPECT_FALSE(shown(child<QWidget>(tab(), "routerGroup"), &tab()));
    EXPECT_TRUE(model_->settings().isHostedRouter());
    EXPECT_EQ(model_->settings().tenant, "");
    EXPECT_EQ(!model_->auth(), c.signedOut);
  }
}

TEST_F(RouterTest, InsecureWarningFollowsTheTyping) {
  start(ownRouter());
  view();
  QLabel* warning = child<QLabel>(tab(), "insecureWarning");
  // The open lock stands before the warning's text.
  QLabel* lock = nullptr;
  for (QLabel* label : child<QWidget>(tab(), "insecureRow")->findChildren<QLabel*>()) {
    if (label->property("qvnSymbol").toString() == QLatin1String("lock.open")) lock = label;
  }
  ASSERT_NE(lock, nullptr);
  EXPECT_FALSE(lock->pixmap().isNull());
  struct Case {
    QString typed;
    std::optional<std::string> shows;
  } cases[] = {
      {QStringLiteral("https://r.example"), std::nullopt},
      {QStringLiteral("http://localhost:8080"), std::nullopt},
      {QStringLiteral("http://10.0.0.5:8080"), Settings::insecureWarning("http://10.0.0.5")},
      {QStringLiteral(" https://r.example"), "The router address is not a valid URL."},
      // Saving refuses another scheme with its own message; it is not plain http.
      {QStringLiteral("ftp://x"), std::nullopt},
      {QStringLiteral("FTP://files.example.com"), std::nullopt},
      {QStringLiteral("HTTP://10.0.0.5"), Settings::insecureWarning("http://10.0.0.5")},
      {QString(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    type(url(), c.typed);
    EXPECT_EQ(shown(warning, &tab()), c.shows.has_value());
    EXPECT_EQ(shown(lock, &tab()), c.shows.has_value());
    if (c.shows) {
      EXPECT_EQ(warning->text().toStdString(), *c.shows);
      // The text stands beside its lock in a window wider than both need.
      view_->resize(1000, 700);
      view_->show();
      QApplication::processEvents();
      // Where the lock's picture ends: it is drawn at the start of its label.
      const int lockEnd =
          lock->mapTo(view_.get(), QPoint()).x() +
          static_cast<int>(std::ceil(lock->pixmap().deviceIndependentSize().width()));
      EXPECT_LE(warning->mapTo(view_.get(), QPoint()).x() - lockEnd, 12);
    }
  }
}

TEST_F(RouterTest, ManagedRouterKeysLockTheirControls) {
  struct Case {
    const char* name;
    json managed;
    bool urlLocked, kindLocked, tenantLocked, footer;
  } cases[] = {
      {"address", {{"platformUrl", "https://corp.example"}}, true, false, false, true},
      {"prefix only", {{"apiPrefix", ""}}, false, true, false, false},
      {"tenant only", {{"tenant", "corp"}}, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeManaged(c.managed);
    start(ownRouter());
    view();
    EXPECT_EQ(!onPrem()->isEnabled(), c.urlLocked);
    EXPECT_EQ(!url()->isEnabled(), c.urlLocked);
    EXPECT_EQ(!save()->isEnabled(), c.urlLocked);
    EXPECT_EQ(!kind()->isEnabled(), c.kindLocked);
    EXPECT_EQ(!tenant()->isEnabled(), c.tenantLocked);
    QLabel* footer = child<QLabel>(tab(), "routerFooter");
    EXPECT_EQ(shown(footer, &tab()), c.footer);
    if (c.footer) {
      EXPECT_EQ(footer->text(), QStringLiteral("Your organisation set the router (") +
                                    QString::fromStdString((folder_ / "managed.json").string()) +
                                    QStringLiteral(")."));
    }
  }
}

// The model itself keeps a key from a server it was not made for, whoever saves the settings.
TEST_F(RouterTest, AnySaveThatChangesTheRouterSignsOut) {
  struct Case {
    const char* name;
    std::function<void(Settings&)> change;
    bool signedOut;
  } cases[] = {
      {"address", [](Settings& s) { s.platformUrl = "https://other.example"; }, true},
      {"prefix", [](Settings& s) { s.apiPrefix = ""; }, true},
      {"a trailing slash only", [](Settings& s) { s.platformUrl += "/"; }, false},
      {"tenant", [](Settings& s) { s.tenant = "acme"; }, false},
      {"another setting", [](Settings& s) { s.keepOpen = !s.keepOpen; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(ownRouter(), sampleAuth());
    Settings changed = model_->settings();
    c.change(changed);
    ASSERT_FALSE(model_->save(changed));
    EXPECT_EQ(!model_->auth(), c.signedOut);
  }
}

TEST_F(RouterTest, DiagnosticsNeverShowAPassword) {
  struct Case {
    std::string url;
    std::string line;
  } cases[] = {
      {"https://ada:hunter2@r.example:8443/base/", "router: https://r.example:8443/base/api/v1"},
      {"https://hunter2@r.example", "router: https://r.example/api/v1"},
      {"https://r.example", "router: https://r.example/api/v1"},
      {"https://ada:hun ter2@r.example/x", "router: https://r.example/x/api/v1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Settings settings = hosted();
    settings.platformUrl = c.url;
    start(settings);
    const std::string report = model_->diagnostics();
    EXPECT_NE(report.find(c.line + " (on-premises)"), std::string::npos) << report;
    EXPECT_EQ(report.find("hunter2"), std::string::npos);
    EXPECT_EQ(report.find("hun ter2"), std::string::npos);
  }
}

// Where the group's rect lies in the page's view.
QRect inView(const QScrollArea& page, const QWidget* widget) {
  return {widget->mapTo(page.viewport(), QPoint(0, 0)), widget->size()};
}

// The fields the switch adds lie at the foot of the tab, below the window as it opens: the tick
// brings them into view, down to the save button.
TEST_F(RouterTest, TickingTheSwitchShowsTheFieldsItAdds) {
  start(hosted(), sampleAuth());
  SettingsView& window = view();
  window.adjustSize();
  window.show();
  test::drainEvents();
  onPrem()->click();
  test::drainEvents();
  for (QWidget* added : std::initializer_list<QWidget*>{url(), kind(), tenant(), save()}) {
    SCOPED_TRACE(added->objectName().toStdString());
    const QRect at = inView(tab(), added);
    EXPECT_TRUE(tab().viewport()->rect().contains(at))
        << "at " << at.top() << ".." << at.bottom() << " of a view 0.."
        << tab().viewport()->height();
  }
}

// Return in the address field does what the save button does, refusal included.
TEST_F(RouterTest, ReturnInTheAddressSaves) {
  const struct {
    const char* name;
    QString url;
    std::optional<std::string> saved;  // none: refused
  } cases[] = {
      {"an address", QStringLiteral("https://r.example/"), "https://r.example"},
      {"another scheme", QStringLiteral("ftp://x"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(hosted(), sampleAuth());
    view();
    onPrem()->click();
    type(url(), c.url);
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
      QApplication::sendEvent(url(), &key);
    }
    if (c.saved) {
      EXPECT_EQ(model_->settings().platformUrl, *c.saved);
      EXPECT_FALSE(model_->auth());
      EXPECT_EQ(tab().routerError(), std::nullopt);
    } else {
      EXPECT_TRUE(model_->settings().isHostedRouter());
      EXPECT_TRUE(model_->auth());
      EXPECT_EQ(bannerText().toStdString(), kAddressMessage);
    }
  }
}

// The banner's icon stands beside the first line of its text, and the text has every line it
// needs at the width the window gives it, short or long.
TEST_F(RouterTest, TheBannerShowsItsIconBesideItsWholeText) {
  const struct {
    const char* name;
    bool blocked;
    QString url;
  } cases[] = {
      {"refused address", false, QStringLiteral("ftp://x")},
      {"failed save", true, QStringLiteral("https://r.example")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(hosted(), sampleAuth());
    SettingsView& window = view();
    window.adjustSize();
    window.show();
    test::drainEvents();
    onPrem()->click();
    if (c.blocked) blockSaves();
    type(url(), c.url);
    save()->click();
    test::drainEvents();
    auto* banner = tab().findChild<ErrorBanner*>(QStringLiteral("routerError"));
    ASSERT_NE(banner, nullptr);
    QLabel* message = banner->messageLabel();
    QLabel* icon = nullptr;
    for (QLabel* label : banner->findChildren<QLabel*>()) {
      if (label != message) icon = label;
    }
    ASSERT_NE(icon, nullptr);
    const int line = message->fontMetrics().lineSpacing();
    // Where the label draws its first line: a block of text centred in spare room starts lower.
    const int spare = message->contentsRect().height() - message->heightForWidth(message->width());
    const int textTop = message->mapTo(banner, QPoint(0, 0)).y() + message->contentsRect().top() +
                        ((message->alignment() & Qt::AlignVCenter) ? spare / 2 : 0);
    const int iconMiddle = icon->geometry().center().y();
    EXPECT_GE(iconMiddle, textTop);
    EXPECT_LE(iconMiddle, textTop + line) << "the icon's middle lies outside the first line";
    EXPECT_EQ(test::cutOffTexts(window), std::vector<std::string>{});
    EXPECT_LE(message->height(), message->heightForWidth(message->width()) + line / 2)
        << "room for lines it does not have";
  }
}

}  // namespace
}  // namespace qvn::app
