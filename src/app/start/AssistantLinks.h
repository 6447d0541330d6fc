#pragma once

#include <QObject>

namespace qvn::app {

class Assistant;
class IslandAssistant;
class WritingStatus;

// The island and the settings window read the writing assistant through small interfaces of their
// own, so neither depends on it; these make those interfaces speak for the one assistant. Each
// link is a child of `owner` and lives as long as it.
namespace AssistantLinks {

#ifdef QVN_HAVE_ISLAND
IslandAssistant* forIsland(Assistant& assistant, QObject* owner);
#endif
#ifdef QVN_HAVE_SETTINGS_WINDOW
WritingStatus* forSettings(Assistant& assistant, QObject* owner);
#endif

}  // namespace AssistantLinks
}  // namespace qvn::app
