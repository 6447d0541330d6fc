#include <QClipboard>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>

#include <fstream>

#include "SettingsFixture.h"
#include "app/look/Colors.h"
#include "app/settings/AboutSettings.h"
#include "app/update/UpdateCenter.h"
#include "qvnkit/release/Updates.h"

namespace qvn::app {

// Sets the update centre's published state directly, for the table of phases.
struct UpdateCenterProbe {
  static void set(UpdateCenter& center, UpdatePhase phase, std::optional<AvailableUpdate> update,
                  double progress) {
    // The fields are written before the signal goes out, because a slot connected directly runs
    // inside the emit and would otherwise draw the previous phase.
    center.phase_ = phase;
    center.update_ = std::move(update);
    center.progress_ = progress;
    emit center.phaseChanged();
  }
};

namespace {

using test::SettingsFixture;

class AboutSettingsTest : public SettingsFixture {
 protected:
  // A centre for a copy that runs from an unpacked folder of ours (in place) or from elsewhere.
  std::unique_ptr<UpdateCenter> makeCenter(bool inPlace) {
    // The two kinds of copy get separate folders, so a test that builds both never finds the
    // bundle-id of one beside the program of the other.
    const auto install = folder_ / (inPlace ? "opt-in-place" : "opt-elsewhere") / "Quorvane";
    std::filesystem::create_directories(install);
    // The unnamed stream closes at the end of the statement, so the file is complete on disk
    // before the centre is built.
    if (inPlace) std::ofstream(install / "bundle-id") << "local.quorvane.mac\n";
    std::ofstream(install / "quorvane") << "program";
    UpdateCenter::Services services = quietServices();
    services.executable = install / "quorvane";
    return std::make_unique<UpdateCenter>(*model_, platform_.baseUrl(), services);
  }

  // Services that leave the machine alone: launch reports failure without starting anything, and
  // the other two callbacks do nothing. The clock and the island are fixture members passed by
  // address, so a centre must not outlive the test.
  UpdateCenter::Services quietServices() {
    UpdateCenter::Services services;
    services.clock = &clock_;
    services.island = &island_;
    services.environment = Environment{{"HOME", (folder_ / "home").string()}};
    services.version = "1.3.0";
    services.launch = [](const std::string&, const std::vector<std::string>&) { return false; };
    services.openFile = [](const std::string&) {};
    services.quit = [] {};
    return services;
  }

  AboutSettings& tab() { return *view_->about(); }

  // Version 1.4.0 is newer than the 1.3.0 that quietServices reports. The size is 150 × 1024 ×
  // 1024 bytes.
  static AvailableUpdate offer() {
    AvailableUpdate update;
    update.version = BuildVersion{1, 4, 0, "", 0};
    update.channel = "stable";
    update.file.name = "Q.tar.gz";
    update.file.ext = "tar.gz";
    update.file.size = 157286400;
    return update;
  }
};

TEST_F(AboutSettingsTest, EveryPhaseShowsItsControlProgressAndLine) {
  // The spinner takes the button's place, so in the rows with a spinner the prominent flag is not
  // looked at.
  struct Case {
    UpdatePhase phase;
    bool spinner;
    bool prominent;
    bool progress;
    bool warning;
  } cases[] = {
      {UpdatePhase::idle, false, false, false, false},
      {UpdatePhase::checking, true, false, false, false},
      {UpdatePhase::upToDate, false, false, false, false},
      {UpdatePhase::available, false, true, false, false},
      {UpdatePhase::downloading, false, false, true, false},
      {UpdatePhase::ready, false, true, false, false},
      {UpdatePhase::installing, true, false, false, false},
      {UpdatePhase::failed, false, false, false, true},
  };
  start(platformSettings());
  auto center = makeCenter(true);
  SettingsParts parts;
  parts.updates = center.get();
  view(parts);
  auto* action = child<QPushButton>(tab(), "update-action");
  auto* spinner = child<QProgressBar>(tab(), "update-spinner");
  auto* progress = child<QProgressBar>(tab(), "update-progress");
  auto* line = child<QLabel>(tab(), "update-line");
  for (const auto& c : cases) {
    SCOPED_TRACE(toString(c.phase));
    // Every row gets the same offer and the same progress, so only the phase can account for a
    // difference between rows.
    UpdateCenterProbe::set(*center, c.phase, offer(), 0.25);
    // isHidden asks about the widget's own state; isVisible would also depend on its parents being
    // on screen.
    EXPECT_EQ(spinner->isHidden(), !c.spinner);
    EXPECT_EQ(action->isHidden(), c.spinner);
    if (!c.spinner) {
      EXPECT_EQ(action->text().toStdString(), center->action());
      EXPECT_EQ(action->property("qvnButtonStyle").toString(),
                c.prominent ? QStringLiteral("borderedProminent") : QStringLiteral("bordered"));
    }
    EXPECT_EQ(progress->isHidden(), !c.progress);
    if (c.progress) {
      // The bar counts in thousandths: a progress of 0.25 reads as 250.
      EXPECT_EQ(progress->value(), 250);
    }
    EXPECT_EQ(line->text().toStdString(), center->line());
    // As plain text, any markup in the line would show as characters instead of being rendered.
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    const QColor expected =
        c.warning ? Colors::brandWarning(tab().palette()) : Colors::secondaryText(tab().palette());
    EXPECT_EQ(line->palette().color(QPalette::WindowText), expected);
  }
  // Pressing the button hands the press to the centre: a failed check starts another.
  UpdateCenterProbe::set(*center, UpdatePhase::failed, std::nullopt, 0);
  action->click();
  EXPECT_EQ(center->phase(), UpdatePhase::checking);
  // The click has started a check; it comes to rest here while the centre, a local, still exists.
  settleBackground();
}

// The detail says what is true of the running copy: a build folder the person can write was
// neither installed by an administrator nor sits where they cannot write.
TEST_F(AboutSettingsTest, VersionRowSaysHowAnUpdateArrives) {
  // The last two copies both report inPlace as false, so that flag cannot tell them apart; only
  // the detail text does.
  enum class Copy { inPlace, buildFolder, unwritable };
  const struct {
    const char* name;
    Copy copy;
    bool inPlace;
    const char* detailStart;
  } cases[] = {
      {"unpacked folder of ours", Copy::inPlace, true, "An update installs"},
      {"writable build folder", Copy::buildFolder, false, "This copy runs outside an installed"},
      {"folder that cannot be written", Copy::unwritable, false,
       "This copy was installed by an administrator"},
  };
  start(platformSettings());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<UpdateCenter> center;
    if (c.copy == Copy::unwritable) {
      // A folder that is not there cannot be written, even by root (CI), unlike one closed with
      // chmod.
      UpdateCenter::Services services = quietServices();
      services.executable = folder_ / "gone" / "Quorvane" / "quorvane";
      center = std::make_unique<UpdateCenter>(*model_, platform_.baseUrl(), services);
    } else {
      center = makeCenter(c.copy == Copy::inPlace);
    }
    // The detail is worth reading only if the folder really produced the kind of copy the row
    // names.
    ASSERT_EQ(center->inPlace(), c.inPlace);
    SettingsParts parts;
    parts.updates = center.get();
    view(parts);
    Row* row = child<Row>(tab(), "versionRow");
    EXPECT_EQ(row->titleLabel()->text(),
              QStringLiteral("Version ") + QString::fromStdString(Brand::version()));
    EXPECT_TRUE(row->detailLabel()->text().startsWith(QString::fromLatin1(c.detailStart)))
        << row->detailLabel()->text().toStdString();
    // The view goes first, since the centre it points to is destroyed at the end of this round.
    view_.reset();
  }
}

// Where no check can run, the button beside the line that says so cannot be pressed.
TEST_F(AboutSettingsTest, TheButtonIsOffWhileChecksAreOff) {
  // The two development rows share a version and differ in their feed: only the built-in feed
  // turns the button off.
  const struct {
    const char* name;
    std::string feed;
    std::string version;
    bool enabled;
    std::string line;
  } cases[] = {
      {"feed off", "off", "1.3.0", false, "Update checks are off for this run."},
      {"development build on the built-in feed", std::string(Updates::defaultFeed), "dev", false,
       "A development build never updates."},
      {"development build on another feed", "", "dev", true, "Not checked yet."},
      {"release on its feed", "", "1.3.0", true, "Not checked yet."},
  };
  start(platformSettings());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateCenter::Services services = quietServices();
    services.version = c.version;
    UpdateCenter center(*model_, c.feed.empty() ? platform_.baseUrl() : c.feed, services);
    SettingsParts parts;
    parts.updates = &center;
    view(parts);
    auto* action = child<QPushButton>(tab(), "update-action");
    EXPECT_EQ(action->text(), QStringLiteral("Check for updates"));
    EXPECT_EQ(action->isEnabled(), c.enabled);
    EXPECT_EQ(child<QLabel>(tab(), "update-line")->text().toStdString(), c.line);
    // The centre lives on this round's stack, so the view must be gone before the closing brace.
    view_.reset();
  }
}

// Steps the fixture's clock by hand along one timeline. The label goes back when the first wait
// ends, at 1500 + 499 + 1 = 2000 ms; the press at 1.5 s does not extend it.
TEST_F(AboutSettingsTest, CopiedShowsForTwoSecondsAfterEachPress) {
  start(platformSettings());
  view();
  auto* copy = child<QPushButton>(tab(), "copyDiagnostics");
  EXPECT_EQ(copy->text(), QStringLiteral("Copy diagnostics"));

  copy->click();  // at 0 s
  EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), model_->diagnostics());

  clock_.advance(std::chrono::milliseconds(1500));
  // Changes a setting between the presses, so the second press has a new state to report. The
  // clipboard is compared at the end with the diagnostics taken after this change.
  Settings changed = model_->settings();
  changed.autoUpdate = !changed.autoUpdate;
  ASSERT_FALSE(model_->save(changed));
  EXPECT_TRUE(copy->isEnabled());
  copy->click();  // at 1.5 s
  EXPECT_EQ(copy->text(), QStringLiteral("Copied"));

  clock_.advance(std::chrono::milliseconds(499));
  EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
  clock_.advance(std::chrono::milliseconds(1));  // 2 s
  EXPECT_EQ(copy->text(), QStringLiteral("Copy diagnostics"));
  clock_.advance(std::chrono::milliseconds(1500));  // 3.5 s: the second wait ends quietly
  EXPECT_EQ(copy->text(), QStringLiteral("Copy diagnostics"));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), model_->diagnostics());
  EXPECT_NE(QGuiApplication::clipboard()->text().indexOf(QStringLiteral("updates: automatic ")),
            -1);
}

TEST_F(AboutSettingsTest, LinksOpenTheProductPages) {
  start(platformSettings());
  view();
  // Raises the link signal directly instead of aiming a mouse click at the words. The address
  // passed is just "#", so the pages opened must come from the tab's own handlers.
  for (QLabel* label : tab().findChildren<QLabel*>()) {
    if (label->textFormat() == Qt::RichText && label->text().contains(QStringLiteral("<a"))) {
      emit label->linkActivated(QStringLiteral("#"));
    }
  }
  // Stops here unless exactly two pages were opened, which also keeps the indexing below in range.
  // The product page comes first because findChildren returns the labels in a fixed order.
  ASSERT_EQ(openedUrls_.size(), 2u);
  EXPECT_EQ(openedUrls_[0], QUrl(QString::fromUtf8(Brand::productPage.data())));
  EXPECT_EQ(openedUrls_[1], QUrl(QString::fromUtf8(Brand::docsPage.data())));
}

}  // namespace
}  // namespace qvn::app
