#pragma once

#include "app/assistant/Assistant.h"
#include "app/look/Symbol.h"

#include <QColor>
#include <QPalette>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qvn::app {

// What the badge shows, read from the assistant at each redraw. The badge's pieces are built from
// this snapshot, so they can be tried with any state without a running assistant.
struct BadgeState {
  Assistant::Status status;
  std::vector<WritingFinding> findings;
  std::vector<Insight> insights;
  bool expanded = false;
  bool canUndo = false;
  // The watched field's application; none without a field.
  std::optional<QString> appName;
  std::optional<QString> headline;
  // The fix whose write failed, while the status reports that failure; none for other writes.
  std::optional<WritingFinding> failedFix;
  // The last write's failure, said on the card until the next write, another field or the card's
  // closing, whatever the status says since.
  std::optional<Assistant::WriteNote> note;

  std::int64_t itemCount() const;

  static BadgeState of(const Assistant& assistant);

  bool operator==(const BadgeState&) const = default;
};

// The badge's named colours; `resolve` turns them into the palette's colour at paint time.
enum class BadgeColor { green, red, orange, blue, purple, teal, accent, secondary };
const char* toString(BadgeColor color);
QColor resolve(BadgeColor color, const QPalette& palette);

// The badge's pure rules: colours, texts and which controls show for a state.
namespace BadgeRules {

// The one colour of the assistant's state: the pill's mark and the card's header dot.
BadgeColor tint(const BadgeState& state);
// The colour of an insight's kind.
BadgeColor color(Insight::Kind kind);
// The dot of a finding's kind.
BadgeColor findingColor(WritingFinding::Kind kind);

// The card shows while expanded with something to list or to undo; otherwise the pill.
bool showsCard(const BadgeState& state);

// What the pill holds, left to right.
struct PillContent {
  enum class Lead { progress, check, warning, dot };
  Lead lead = Lead::dot;
  std::optional<QString> label;  // the outcome of a write
  std::optional<QString> count;  // the number of items beside the dot
  bool undo = false;

  bool operator==(const PillContent&) const = default;
};
PillContent pillContent(const BadgeState& state);
// The outcome of a write, as the pill says it: a failure with its reason when one is known.
QString outcomeLabel(const Assistant::Status& status);
// Why a write left the field as it was, in a few words ("you kept typing"); none when no reason
// is known.
std::optional<QString> failureReason(desktop::WriteFailure failure);
// The card's line about a write that failed: which write it was and why ("Could not fix
// recieve → receive: you kept typing"); none unless the status reports a failed write.
std::optional<QString> failureLine(const BadgeState& state);
// The pill's hover help: a failed write's line, else the headline while there are items, else
// where the checks run.
QString pillHelp(const BadgeState& state);

// The card's header: "1 suggestion", "3 suggestions", or "All fixed" with nothing left.
QString countText(std::int64_t itemCount);
// The header of the card for a state: the count while items are listed; with none, "All fixed"
// only when the last word of the assistant is that the field is clean or was written, else what
// it is doing or what failed.
QString headerText(const BadgeState& state);
// "Fix all" shows when some finding carries a replacement.
bool offersFixAll(const std::vector<WritingFinding>& findings);
// A divider separates insights from findings when both are listed.
bool showsDivider(const BadgeState& state);

// A text of the change line: "␣" for blanks only, else its first 40 user-perceived characters.
QString displayForm(const QString& text);
inline constexpr int displayLength = 40;

// The one control of a finding row.
enum class FindingControl { menu, fix, dismiss };
const char* toString(FindingControl control);
FindingControl findingControl(const WritingFinding& finding);
// The row's accessible label: the message, a blank, and "Fix: " with the replacement if any.
QString findingLabel(const WritingFinding& finding);
// The change a finding proposes, as a person reads it: "recieve → receive", or the original alone
// for advice.
QString changeText(const WritingFinding& finding);
// The names a screen reader gives a row's controls, each telling which finding it acts on:
// "Fix recieve → receive", "More fixes for recieve", "Dismiss <original>".
QString fixName(const WritingFinding& finding);
QString moreFixesName(const WritingFinding& finding);
QString dismissFindingName(const WritingFinding& finding);
// The ignore item of the "Fix" menu, with the original in full.
QString ignoreTitle(const WritingFinding& finding);

// The insight row's accessible label: title, ". ", detail.
QString insightLabel(const Insight& insight);
// The names of an insight row's action and dismiss buttons, each with the insight's title.
QString insightActionName(const Insight& insight);
QString dismissInsightName(const Insight& insight);
// The symbol of an insight's kind; none for cost, which shows the product mark.
std::optional<Symbol> insightSymbol(Insight::Kind kind);
// The tint of the action button: purple for secrets and personal data, the accent otherwise.
BadgeColor insightActionColor(Insight::Kind kind);

// A title for a button or menu item whose `&` shows as itself instead of marking a shortcut.
QString literalTitle(const QString& text);

QString fromUtf8(const std::string& text);

}  // namespace BadgeRules
}  // namespace qvn::app
