#include <QGuiApplication>
#include <QPushButton>

#include "SettingsFixture.h"
#include "app/settings/PrivacySettings.h"

namespace qvn::app {
namespace {

using test::SettingsFixture;

class PrivacySettingsTest : public SettingsFixture {
 protected:
  PrivacySettings& tab() { return *view_->privacy(); }
};

TEST_F(PrivacySettingsTest, GrantStateAndAllowReadsTheGrantAgainAtOnce) {
  backend_.isTrusted = false;
  start(platformSettings());
  view();
  EXPECT_FALSE(model_->accessibilityTrusted());
  auto* allow = child<QPushButton>(tab(), "allow");
  EXPECT_FALSE(allow->isHidden());
  EXPECT_TRUE(child<QWidget>(tab(), "allowed")->isHidden());
  EXPECT_TRUE(
      tab().accessibilityRow()->detailLabel()->text().startsWith(QStringLiteral("Not granted.")));

  backend_.isTrusted = true;
  allow->click();
  EXPECT_EQ(trustRequests_, 1);
  EXPECT_TRUE(model_->accessibilityTrusted());
  EXPECT_TRUE(allow->isHidden());
  EXPECT_FALSE(child<QWidget>(tab(), "allowed")->isHidden());
  EXPECT_TRUE(
      tab().accessibilityRow()->detailLabel()->text().startsWith(QStringLiteral("Granted.")));
}

TEST_F(PrivacySettingsTest, ShowingTheTabReadsTheGrant) {
  backend_.isTrusted = true;
  start(platformSettings());
  view();
  backend_.isTrusted = false;
  view_->setCurrentWidget(&tab());
  view_->show();
  QGuiApplication::processEvents();
  EXPECT_FALSE(model_->accessibilityTrusted());
  EXPECT_FALSE(child<QPushButton>(tab(), "allow")->isHidden());
}

// A grant given in the desktop's settings shows when the application comes back to the front,
// while the tab is shown; a hidden tab asks nothing (the read is a blocking bus call).
TEST_F(PrivacySettingsTest, AGrantGivenElsewhereShowsWhenTheApplicationComesBack) {
  backend_.isTrusted = false;
  start(platformSettings());
  view();
  view_->setCurrentWidget(&tab());
  view_->show();
  QGuiApplication::processEvents();
  auto* allow = child<QPushButton>(tab(), "allow");
  allow->click();
  ASSERT_FALSE(model_->accessibilityTrusted());

  backend_.isTrusted = true;
  emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_FALSE(model_->accessibilityTrusted()) << "leaving the application reads nothing";
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_TRUE(model_->accessibilityTrusted());
  EXPECT_TRUE(allow->isHidden());
  EXPECT_FALSE(child<QWidget>(tab(), "allowed")->isHidden());

  view_->hide();
  backend_.isTrusted = false;
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_TRUE(model_->accessibilityTrusted());
}

TEST_F(PrivacySettingsTest, ActivitySwitchWritesAtOnce) {
  start(platformSettings());
  view();
  auto* box = child<QCheckBox>(tab(), "logActivity");
  const bool before = model_->settings().logActivity;
  EXPECT_EQ(box->isChecked(), before);
  box->click();
  EXPECT_EQ(store_->personalSettings().logActivity, !before);
  box->click();
  EXPECT_EQ(store_->personalSettings().logActivity, before);
}

TEST_F(PrivacySettingsTest, DraftsRowNeverOffersAControl) {
  writeManaged({{"logActivity", false}});
  start(platformSettings());
  view();
  auto* drafts = child<Row>(tab(), "draftsRow");
  EXPECT_FALSE(drafts->managed());
  EXPECT_TRUE(drafts->findChildren<QAbstractButton*>().isEmpty());
  EXPECT_TRUE(child<Row>(tab(), "activityRow")->managed());
  EXPECT_FALSE(tab().accessibilityRow()->managed());
}

}  // namespace
}  // namespace qvn::app
