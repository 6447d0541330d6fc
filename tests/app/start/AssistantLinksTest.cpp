#include "StartFixture.h"

#include "app/assistant/Assistant.h"
#include "app/island/IslandAssistant.h"
#include "app/settings/WritingStatus.h"
#include "app/start/AssistantLinks.h"

namespace qvn::app::test {
namespace {

using AssistantLinksTest = StartFixture;

// The island and the settings window see the one assistant the launch made, and hear of its
// changes.
TEST_F(AssistantLinksTest, TheIslandAndTheSettingsWindowSpeakForTheLaunchedAssistant) {
  auto& delegate = launch(onboarded());
  Assistant& assistant = delegate.assistant();
  IslandAssistant* island = AssistantLinks::forIsland(assistant, &delegate);
  WritingStatus* writing = AssistantLinks::forSettings(assistant, &delegate);
  ASSERT_EQ(island->parent(), &delegate);
  ASSERT_EQ(writing->parent(), &delegate);

  int islandHeard = 0;
  int settingsHeard = 0;
  QObject::connect(island, &IslandAssistant::changed, [&] { ++islandHeard; });
  QObject::connect(writing, &WritingStatus::changed, [&] { ++settingsHeard; });
  assistant.setExpanded(!assistant.expanded());
  EXPECT_EQ(islandHeard, 1);
  EXPECT_EQ(settingsHeard, 1);

  EXPECT_EQ(writing->diagnostic(), assistant.diagnostic());
  EXPECT_FALSE(writing->diagnostic().isEmpty());
  EXPECT_EQ(writing->visible(), assistant.visible());
  EXPECT_EQ(island->canUndo(), assistant.canUndo());
  EXPECT_EQ(island->findings().size(), assistant.findings().size());

  // An action with nothing to act on still ends, once.
  int ended = 0;
  island->undo([&] { ++ended; });
  drainEvents();
  EXPECT_EQ(ended, 1);
}

}  // namespace
}  // namespace qvn::app::test
