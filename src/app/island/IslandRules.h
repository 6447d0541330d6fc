#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/IslandEvent.h"
#include "app/look/Symbol.h"
#include "desktop/FrontApp.h"
#include "qvnkit/checks/Insight.h"
#include "qvnkit/core/UsageReport.h"
#include "qvnkit/settings/Settings.h"
#include "qvnkit/writing/WritingFinding.h"

namespace qvn::app {

// The island's three shapes: only a small black block at the top edge, a one-line strip, or a
// card with the event's detail (or the dashboard) and the action row.
enum class IslandMode { folded, compact, expanded };

const char* toString(IslandMode mode);

// What the island shows for each event and state, as plain values the view draws and the tests
// read. Nothing here touches a widget, the clock or the desktop.
namespace IslandRules {

// The colours the island names; the view turns them into the palette's colours.
enum class Tint { white, green, orange, purple, accent, inherit };

const char* toString(Tint tint);

// How long an event keeps the island open without the pointer over it; none for the events of
// work still going on, which keep it open until something else arrives.
std::optional<std::chrono::seconds> holdTime(IslandEvent::Kind kind);
bool ongoing(IslandEvent::Kind kind);

// The confidence as a whole percentage, halves away from zero; none for a value that is not a
// finite number a percentage can be written of.
std::optional<std::int64_t> confidencePercent(double confidence);

// The compact strip's one line.
QString line(const IslandEvent& event);

// The compact strip's leading icon: a spinner, or a symbol in a colour.
struct Icon {
  bool spinner = false;
  std::optional<Symbol> symbol;
  Tint tint = Tint::white;
  bool operator==(const Icon&) const = default;
};
Icon icon(const IslandEvent& event, const std::vector<Insight>& insights);

// The expanded card's row for an event: no icon shows the product mark; an empty detail shows no
// second line.
struct Row {
  std::optional<Symbol> icon;
  QString title;
  QString detail;
  Tint tint = Tint::white;
  bool operator==(const Row&) const = default;
};
Row row(const IslandEvent& event, const Settings& settings);

// The buttons under an event's row.
enum class Action { stop, copyAnswer, pasteInto, insight, fixAll, improve, undo, update };

struct Button {
  Action action = Action::stop;
  QString title;
  std::optional<Symbol> symbol;  // none: the title alone
  bool prominent = false;
  Tint tint = Tint::accent;
  int insight = -1;        // for Action::insight, its place in the assistant's list
  bool dismisses = false;  // the island is dismissed once the action has run
  bool operator==(const Button&) const = default;
};

// What the buttons depend on besides the event.
struct ButtonContext {
  std::optional<desktop::FrontApp> frontApp;  // the application the command bar was opened over
  bool barsOwnAnswer = true;                  // the answer came from the command bar's session
  std::vector<Insight> insights;
  std::vector<WritingFinding> findings;
  bool canUndo = false;
  // Findings whose replacements are asked for when "Fix all" is pressed.
  bool fixesOffered = false;
};

std::vector<Button> buttons(const IslandEvent& event, const ButtonContext& context);
// Spacing of the button row: 8 for answers and the assistant's findings, else the default (-1).
int buttonSpacing(const IslandEvent& event);

// The card shown without an event.
struct Dashboard {
  QString router;
  std::optional<QString> usage;  // the usage line, or the sign-in hint, or nothing
  QString assistant;             // "Assistant on" or "Assistant off"
  Symbol assistantSymbol = "text.badge.xmark";
  QString shortcut;
  bool operator==(const Dashboard&) const = default;
};
Dashboard dashboard(const std::string& routerLabel, const std::optional<UsageReport>& usage,
                    bool signedIn, const Settings& settings);

// The bottom corner radius of the island's shape.
double bottomRadius(IslandMode mode, bool notch);

// "1 item", "2 items", "0 items": the noun takes an s for every count but exactly 1.
QString counted(std::int64_t count, const QString& noun);

}  // namespace IslandRules
}  // namespace qvn::app
