// The badge bound to a running writing assistant over the scripted desktop.
#include "AssistantFixture.h"
#include "app/assistant/BadgeMenu.h"
#include "app/assistant/BadgeView.h"
#include "app/core/Notifications.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qvn::app {
namespace {

// Drives the view with synthetic events over the assistant the base fixture builds, so each test
// can compare the widgets on show with the assistant's state and the model's settings.
class BadgeBindingTest : public test::AssistantFixture {
 protected:
  // The assistant watching a field with one misspelling and the badge showing it.
  void watchMisspelling() {
    // The misspelling is scripted before the assistant starts, and ticking runs until the check is
    // done, so the single finding exists before the view is built over it. The ASSERTs return from
    // this helper only; the calling test carries on after a failure.
    misspell(QStringLiteral("teh"), {QStringLiteral("the"), QStringLiteral("ten")});
    startAssistant();
    focusField(QStringLiteral("I saw teh cat today."));
    tickUntilChecked();
    ASSERT_EQ(assistant_->findings().size(), 1u);
    ASSERT_TRUE(assistant_->visible());
    view_ = std::make_unique<BadgeView>(assistant_.get());
  }

  void openCard() {
    // The enter event goes straight to the view, so no real pointer is needed, and sendEvent
    // returns only after it was handled, which lets the next line read the result at once.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(view_.get(), &enter);
    ASSERT_TRUE(assistant_->expanded());
    // The card shows the dictionary's guesses once they arrive.
    ASSERT_TRUE(test::waitUntil([this] { return !assistant_->guessing(); }, 5000));
    ASSERT_EQ(view_->shown()->objectName(), QStringLiteral("card"));
  }

  template <typename T = QWidget>
  T* part(const QString& name) const {
    // Searches whichever widget is shown now, pill or card, so a part has to be fetched again
    // after the view switches. A name absent there gives null.
    return view_->shown()->findChild<T*>(name);
  }
  BadgeMenu* menuOf(const QString& opener) const {
    return part<QToolButton>(opener)->findChild<BadgeMenu*>();
  }

  std::unique_ptr<BadgeView> view_;
};

TEST_F(BadgeBindingTest, ThePillCountsTheAssistantsItemsAndHoverOpensTheCard) {
  watchMisspelling();
  ASSERT_EQ(view_->shown()->objectName(), QStringLiteral("pill"));
  EXPECT_EQ(part<QLabel>(QStringLiteral("count"))->text(), QStringLiteral("1"));
  EXPECT_EQ(view_->shown()->toolTip(), assistant_->headline().value_or(QString()));
  openCard();
  EXPECT_EQ(part<QLabel>(QStringLiteral("app"))->text(), QStringLiteral("· Scribe"));

  part<QToolButton>(QStringLiteral("collapse"))->click();
  EXPECT_FALSE(assistant_->expanded());
  EXPECT_EQ(view_->shown()->objectName(), QStringLiteral("pill"));
  EXPECT_EQ(assistant_->findings().size(), 1u) << "collapsing touches nothing else";
}

TEST_F(BadgeBindingTest, IgnoringFromTheFixMenuEmptiesTheCard) {
  watchMisspelling();
  openCard();
  BadgeMenu* menu = part<QToolButton>(QStringLiteral("fixMenu"))->findChild<BadgeMenu*>();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->titles().last(), QStringLiteral("Ignore \"teh\""));
  // Indexed from the end: the ignore entry is last however many entries stand before it.
  menu->item(static_cast<int>(menu->titles().size()) - 1)->click();
  EXPECT_TRUE(assistant_->findings().empty());
  const auto& ignored = model_->settings().assist.ignore;
  EXPECT_NE(std::find(ignored.begin(), ignored.end(), "teh"), ignored.end());
  EXPECT_EQ(view_->shown()->objectName(), QStringLiteral("pill")) << "nothing left to list or undo";
}

TEST_F(BadgeBindingTest, TheMoreMenuActsOnTheSettings) {
  watchMisspelling();
  openCard();
  std::vector<std::pair<QString, QVariant>> posts;
  QObject::connect(
      &NotificationCenter::shared(), &NotificationCenter::posted, view_.get(),
      [&posts](const QString& name, const QVariant& object) { posts.emplace_back(name, object); });
  // Entry 1 goes first because entry 0, clicked below, hides the badge. Only the last post is
  // compared, so earlier ones do not matter.
  menuOf(QStringLiteral("more"))->item(1)->click();
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(posts.back().first, QString::fromLatin1(qvnCommand));
  EXPECT_EQ(posts.back().second.toString(), QStringLiteral("settings"));

  menuOf(QStringLiteral("more"))->item(0)->click();
  // The rule is keyed by the lower-case name although the card reads Scribe; at() would throw if
  // the click had stored no rule.
  EXPECT_EQ(model_->settings().assist.appRules.at("scribe"), false);
  EXPECT_FALSE(assistant_->visible());
  EXPECT_FALSE(badgePanel_->shown);
}

TEST_F(BadgeBindingTest, TurningTheAssistantOffSavesAndHidesTheBadge) {
  watchMisspelling();
  openCard();
  menuOf(QStringLiteral("more"))->item(2)->click();
  test::drainEvents();
  EXPECT_FALSE(model_->settings().assist.enabled);
  EXPECT_FALSE(assistant_->visible());
  EXPECT_FALSE(badgePanel_->shown);
}

}  // namespace
}  // namespace qvn::app
