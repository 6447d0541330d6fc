#pragma once

#include "app/look/Chip.h"
#include "app/look/DecisionChips.h"
#include "app/look/Symbol.h"
#include "desktop/AppKind.h"
#include "desktop/FrontApp.h"
#include "qvnkit/client/PlatformError.h"
#include "qvnkit/core/ConversationInfo.h"
#include "qvnkit/core/Instant.h"

#include <QString>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qvn::app {

// What the command bar's view decides from the state it reads, kept apart from the widgets so the
// rules can be checked as plain values.
namespace BarViewRules {

// ---- frame ----

inline constexpr double cardWidth = 640;
inline constexpr double cardMargin = 18;
inline constexpr double cardRadius = 22;
inline constexpr double maxPanelHeight = 760;

// Which sections of the column show below the composer.
struct Sections {
  bool history = false;
  bool verdict = false;
  bool error = false;
  bool starters = false;
  bool transcript = false;

  bool operator==(const Sections&) const = default;
};

// The draft is tested by its length, not its trimmed text: a single space already counts.
Sections sections(bool showHistory, bool hasMessages, const std::string& draft, bool hasContext,
                  bool hasError);

// The panel height for the card's measured height (margin included), or none when the panel
// stays as it is: nothing measured yet, or within half a point of the current height.
std::optional<double> panelHeight(double measured, double currentHeight);

// The colour scheme the settings' theme asks for; only the exact words choose one.
enum class Theme { system, light, dark };
Theme themeFor(const std::string& setting);

// The recovery a banner's button performs for an error code.
enum class ErrorAction { none, tryAgain, openSettings };
ErrorAction errorActionFor(PlatformError::Code code);

// The footer's key hints, naming the shortcut chosen in the settings.
QString footerHints(const std::string& shortcutPreset);

// ---- context chip and quick prompts ----

struct QuickPrompt {
  const char* label;
  const char* prompt;
};

// The three one-tap requests that suit the kind of application in front.
std::span<const QuickPrompt, 3> quickPrompts(desktop::AppKind kind);

Symbol contextChipIcon(const QString& source);
// "Clipboard · 1,234 characters"; characters as the person sees them.
QString contextChipText(const QString& source, const QString& text);
// The chip's help text: the first 400 characters of the context.
QString contextHelp(const QString& context);

// ---- composer and verdict ----

QString composerPlaceholder(const std::optional<desktop::FrontApp>& front);
// What a send would carry: the draft, and the context on a line of its own after it.
std::string verdictText(const std::string& draft, const std::optional<QString>& context);

// One chip before it is drawn: the same record as a decision chip's.
using ChipSpec = DecisionChipItem;

// The verdict row: the chips in their order, and whether "Redact" follows the findings chip.
struct VerdictRow {
  std::optional<ChipSpec> tokens;
  std::optional<ChipSpec> findings;  // "Redact" is offered exactly when this is present
  std::optional<ChipSpec> signIn;
  std::optional<ChipSpec> target;
  bool occupied = false;  // takes its margin and least height

  bool operator==(const VerdictRow&) const = default;
};

VerdictRow verdictRow(const std::string& text, bool signedIn, bool streaming,
                      const std::optional<std::string>& target);

// ---- starters ----

struct Starter {
  const char* label;
  Symbol icon;
  const char* prompt;
  bool usesClipboard;
};

std::span<const Starter, 5> starters();

// A clipboard starter does not send at once when the draft checks find secrets or personal data
// in what it would send: the person sees the verdict and can redact or drop the context first.
bool holdForReview(const std::string& draft, const QString& context);

// ---- transcript, actions and feedback ----

inline constexpr double transcriptMin = 24;
inline constexpr double transcriptMax = 420;
inline constexpr double historyMax = 260;

// A scroll area follows its content between 24 points and its limit.
double scrollHeight(double content, double limit);

// The paste-back button: its label and help text, none when there is nothing to paste into.
struct PasteButton {
  QString label;
  QString help;
  bool operator==(const PasteButton&) const = default;
};
std::optional<PasteButton> pasteButton(const std::optional<desktop::FrontApp>& front, bool trusted);

// The chips that say what the conversation memory did on the latest turn.
std::vector<ChipSpec> memoryChips(const std::optional<ConversationInfo>& info);

}  // namespace BarViewRules
}  // namespace qvn::app
