/*
 * Checks the centre that carries named notifications between parts of the application, and the two
 * functions that read what a notification carries. A post reaches slots connected to the posted
 * signal at once, while observers are queued and run when the event loop turns. The delivery test
 * therefore looks at its counters both before and after drainEvents.
 */
#include <gtest/gtest.h>
#include <QVariant>

#include <vector>

#include "Wait.h"
#include "app/core/Notifications.h"

namespace qvn::app {
namespace {

TEST(Notifications, RawNamesAreFixedText) {
  struct Case {
    const char* name;
    const char* raw;
  };
  const Case cases[] = {
      {qvnSettingsChanged, "local.quorvane.mac.settingsChanged"},
      {qvnOpenBar, "local.quorvane.mac.openBar"},
      {qvnCommand, "local.quorvane.mac.command"},
      {qvnHotkeyChanged, "local.quorvane.mac.hotkeyChanged"},
      {qvnBarFocus, "local.quorvane.mac.barFocus"},
  };
  // Compares the characters, not the addresses, of the two C strings.
  for (const auto& c : cases) EXPECT_STREQ(c.name, c.raw);
}

TEST(Notifications, ObserversHearTheirNameAfterThePosterReturned) {
  NotificationCenter centre;
  QObject receiver;
  std::vector<QVariant> commands;
  int settingsPosts = 0;
  centre.observe(qvnCommand, &receiver,
                 [&](const QVariant& object) { commands.push_back(object); });
  centre.observe(qvnSettingsChanged, &receiver, [&](const QVariant&) { ++settingsPosts; });
  std::vector<QString> direct;
  // Connected without a receiver object, so the slot runs inside post; it hears every name, while
  // observe filters by one.
  QObject::connect(&centre, &NotificationCenter::posted,
                   [&](const QString& name, const QVariant&) { direct.push_back(name); });

  centre.post(qvnCommand, QStringLiteral("settings"));
  centre.post(qvnSettingsChanged);
  centre.post(qvnSettingsChanged);
  centre.post(qvnOpenBar);

  // Direct listeners (views) act on the posting thread at once; observers come later.
  EXPECT_EQ(direct.size(), 4u);
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(settingsPosts, 0);
  test::drainEvents();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].toString(), "settings");
  // Two equal posts are delivered twice rather than merged.
  EXPECT_EQ(settingsPosts, 2);
}

TEST(Notifications, AnObserverThatIsGoneHearsNothing) {
  NotificationCenter centre;
  int heard = 0;
  {
    QObject receiver;
    centre.observe(qvnOpenBar, &receiver, [&](const QVariant&) { ++heard; });
    centre.post(qvnOpenBar);  // queued, then the receiver goes before the loop runs
  }
  // The queued call was aimed at a receiver that no longer exists, so the loop has nothing to run.
  test::drainEvents();
  EXPECT_EQ(heard, 0);
}

TEST(Notifications, CommandAndFallbackObjectsAreReadByType) {
  EXPECT_EQ(commandOf(QStringLiteral("main")), std::optional<QString>("main"));
  // Exact strings: the observers compare them as given, so another case is another word.
  EXPECT_EQ(commandOf(QStringLiteral("Settings")), std::optional<QString>("Settings"));
  EXPECT_EQ(commandOf(QVariant(42)), std::nullopt);
  EXPECT_EQ(commandOf(QVariant()), std::nullopt);

  struct Case {
    QVariant object;
    bool fellBack;
  };
  // Only a real boolean true counts. QVariant can convert the number 1 and the text "true" to
  // true, so a plain toBool would accept both.
  const Case cases[] = {
      {QVariant(true), true}, {QVariant(false), false},  {QVariant(), false},
      {QVariant(1), false},   {QVariant("true"), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hotkeyFellBack(c.object), c.fellBack) << c.object.toString().toStdString();
}

}  // namespace
}  // namespace qvn::app
