#pragma once

#include "app/look/Symbol.h"
#include "qvnkit/core/Instant.h"

#include <QString>

#include <chrono>
#include <optional>
#include <string>

namespace qvn::app {

// What the command bar and the main window's conversation pane say and offer alike.
namespace ConversationRules {

// Send is offered once the draft holds more than spaces and tabs (line breaks count as text).
bool canSend(const QString& draft);

// The line shown while an answer has no text yet.
QString progressText(const std::optional<std::string>& target);

// The symbol of a feedback button: filled once the answer was rated this way.
Symbol thumbSymbol(bool up, std::optional<bool> rated);

// The elapsed time as a short relative phrase ("3 min, 5 sec ago").
QString relativeAge(Instant then, Instant now);

// How long `relativeAge(then, now)` keeps reading the same, so a shown age is drawn again only
// when its text changes; at most `longestAgeWait`, in case the computer's clock is set meanwhile.
constexpr std::chrono::milliseconds longestAgeWait{60000};
std::chrono::milliseconds untilAgeChanges(Instant then, Instant now);

}  // namespace ConversationRules
}  // namespace qvn::app
