/*
 * Decides what the badge says, which colours it uses and which controls it offers. BadgeState::of
 * copies what is needed out of the Assistant, and the other functions work on that copy or on a
 * single finding or insight, keeping nothing between calls. Colours take two steps: a rule picks a
 * BadgeColor, then resolve() turns it into a QColor for a palette. The wording is layered in the
 * same way: failureReason feeds outcomeLabel and failureLine, and pillHelp puts the failure line
 * before anything else.
 */
#include "app/assistant/BadgeRules.h"

#include "app/look/Colors.h"

#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <algorithm>

namespace qvn::app {

std::int64_t BadgeState::itemCount() const {
  // Findings and insights count alike: 2 findings and 1 insight give 3.
  return static_cast<std::int64_t>(findings.size() + insights.size());
}

// Takes copies, so the snapshot stays as it is when the assistant moves on.
BadgeState BadgeState::of(const Assistant& assistant) {
  BadgeState state;
  state.status = assistant.status();
  state.findings = assistant.findings();
  state.insights = assistant.insights();
  state.expanded = assistant.expanded();
  state.canUndo = assistant.canUndo();
  // With no watched field the name stays unset, and the card then leaves out both the app label
  // and its "Never check" item.
  if (assistant.field()) state.appName = assistant.field()->app.name;
  state.headline = assistant.headline();
  state.note = assistant.writeNote();
  // Only a failure still reported names its fix.
  if (state.status.kind == Assistant::Status::Kind::applied &&
      state.status.outcome == desktop::EditOutcome::failed) {
    // A standing note decides alone: if it names no fix, none is named, and the assistant's own
    // failed fix is not consulted.
    state.failedFix = state.note ? state.note->fix : assistant.failedFix();
  }
  return state;
}

const char* toString(BadgeColor color) {
  switch (color) {
    case BadgeColor::green:
      return "green";
    case BadgeColor::red:
      return "red";
    case BadgeColor::orange:
      return "orange";
    case BadgeColor::blue:
      return "blue";
    case BadgeColor::purple:
      return "purple";
    case BadgeColor::teal:
      return "teal";
    case BadgeColor::accent:
      return "accent";
    case BadgeColor::secondary:
      return "secondary";
  }
  // The switch has no default, so a compiler can warn about a missing colour; this line covers
  // values outside the enumeration.
  return "secondary";
}

// The result belongs to the palette passed in, so callers that keep it must ask again when the
// palette changes.
QColor resolve(BadgeColor color, const QPalette& palette) {
  switch (color) {
    case BadgeColor::green:
      return Colors::brandSuccess(palette);
    case BadgeColor::red:
      return Colors::brandDanger(palette);
    case BadgeColor::orange:
      return Colors::brandWarning(palette);
    case BadgeColor::blue:
      return Colors::brandBlue(palette);
    case BadgeColor::purple:
      return Colors::brandViolet(palette);
    case BadgeColor::teal:
      return Colors::brandCyan(palette);
    case BadgeColor::accent:
      return Colors::clay(palette);
    case BadgeColor::secondary:
      return Colors::secondaryText(palette);
  }
  return Colors::secondaryText(palette);
}

namespace BadgeRules {

using Kind = Assistant::Status::Kind;

// Gives one colour for the whole state. Only the issues status looks at the items; every other
// status settles the colour by itself.
BadgeColor tint(const BadgeState& state) {
  switch (state.status.kind) {
    case Kind::clean:
      return BadgeColor::green;
    case Kind::applied:
      return state.status.outcome == desktop::EditOutcome::failed ? BadgeColor::red
                                                                  : BadgeColor::green;
    // Stays neutral even if items from before are still in the state.
    case Kind::idle:
    case Kind::checking:
      return BadgeColor::secondary;
    case Kind::issues:
      break;
  }
  const auto sensitive = [](const Insight& insight) {
    return insight.kind == Insight::Kind::secret || insight.kind == Insight::Kind::privacy;
  };
  const auto ofKind = [&state](WritingFinding::Kind kind) {
    return std::any_of(state.findings.begin(), state.findings.end(),
                       [kind](const WritingFinding& finding) { return finding.kind == kind; });
  };
  // The tests run from most to least pressing and the first match wins: a privacy insight beside a
  // spelling finding gives purple, not red. Tone, length, intent and cost insights do not count
  // here and end in blue unless a finding decides.
  if (std::any_of(state.insights.begin(), state.insights.end(), sensitive)) {
    return BadgeColor::purple;
  }
  if (ofKind(WritingFinding::Kind::spelling)) return BadgeColor::red;
  if (ofKind(WritingFinding::Kind::grammar)) return BadgeColor::orange;
  return BadgeColor::blue;
}

// The colour of one insight's icon. It differs from tint(): a secret is red in its row but turns
// the whole badge purple.
BadgeColor color(Insight::Kind kind) {
  switch (kind) {
    case Insight::Kind::secret:
      return BadgeColor::red;
    case Insight::Kind::privacy:
      return BadgeColor::purple;
    case Insight::Kind::tone:
      return BadgeColor::orange;
    case Insight::Kind::length:
      return BadgeColor::blue;
    case Insight::Kind::intent:
      return BadgeColor::teal;
    case Insight::Kind::cost:
      return BadgeColor::accent;
  }
  return BadgeColor::accent;
}

BadgeColor findingColor(WritingFinding::Kind kind) {
  switch (kind) {
    case WritingFinding::Kind::spelling:
      return BadgeColor::red;
    case WritingFinding::Kind::grammar:
      return BadgeColor::orange;
    case WritingFinding::Kind::style:
      return BadgeColor::blue;
  }
  return BadgeColor::blue;
}

bool showsCard(const BadgeState& state) {
  // Being expanded is not enough; the card needs an item, something to undo or a note to show.
  // With 0 items and canUndo set it still opens.
  return state.expanded && (state.itemCount() > 0 || state.canUndo || state.note);
}

// The order of the tests matters. Failure comes before everything; an automatic run then reports
// its number, as in "3 fixed"; after that a count of 0 means an undo, whatever the outcome says.
QString outcomeLabel(const Assistant::Status& status) {
  if (status.outcome == desktop::EditOutcome::failed) {
    const auto reason = failureReason(status.failure);
    return reason ? QStringLiteral("Could not write: ") + *reason
                  : QStringLiteral("Could not write");
  }
  if (status.automatic) return QString::number(status.count) + QStringLiteral(" fixed");
  if (status.count == 0) return QStringLiteral("Undone");
  if (status.outcome == desktop::EditOutcome::pasted) return QStringLiteral("Pasted");
  return QStringLiteral("Fixed");
}

// No value means there is no reason to give, and callers then leave out the colon as well.
std::optional<QString> failureReason(desktop::WriteFailure failure) {
  switch (failure) {
    case desktop::WriteFailure::none:
      return std::nullopt;
    case desktop::WriteFailure::keptTyping:
      return QStringLiteral("you kept typing");
    case desktop::WriteFailure::fieldChanged:
      return QStringLiteral("the field changed");
    case desktop::WriteFailure::ignoresEdits:
      return QStringLiteral("this field ignores edits");
    case desktop::WriteFailure::lostFocus:
      return QStringLiteral("you left the field");
    case desktop::WriteFailure::editedSince:
      return QStringLiteral("you changed it since");
  }
  return std::nullopt;
}

std::optional<QString> failureLine(const BadgeState& state) {
  const Assistant::Status& status = state.status;
  const bool failed = status.kind == Kind::applied && status.outcome == desktop::EditOutcome::failed;
  // A failure the status no longer reports is still said while its note stands.
  if (!failed && !state.note) return std::nullopt;
  // The note is read only when the status reports no failure, and the return above guarantees that
  // it exists then. Keep that check ahead of these lines.
  const desktop::WriteFailure failure = failed ? status.failure : state.note->failure;
  const std::optional<WritingFinding>& fix = failed ? state.failedFix : state.note->fix;
  // A note about an undo counts here even when the failure itself comes from the status.
  const bool undo = failure == desktop::WriteFailure::editedSince || (state.note && state.note->undo);
  QString line;
  // A known fix is named before an undo is considered. For "teh" with the replacement "the" and
  // the reason keptTyping, the line reads "Could not fix teh → the: you kept typing".
  if (fix) {
    line = QStringLiteral("Could not fix ") + changeText(*fix);
  } else if (undo) {
    line = QStringLiteral("Could not undo");
  } else {
    line = QStringLiteral("Could not write");
  }
  if (const auto reason = failureReason(failure)) line += QStringLiteral(": ") + *reason;
  return line;
}

// Fields not set here stay empty, and the pill leaves out their widgets. While checking, only the
// progress lead is set, so no count shows even if there are items.
PillContent pillContent(const BadgeState& state) {
  PillContent content;
  switch (state.status.kind) {
    case Kind::checking:
      content.lead = PillContent::Lead::progress;
      break;
    case Kind::clean:
      content.lead = PillContent::Lead::check;
      break;
    case Kind::applied:
      content.lead = state.status.outcome == desktop::EditOutcome::failed
                         ? PillContent::Lead::warning
                         : PillContent::Lead::check;
      content.label = outcomeLabel(state.status);
      content.undo = state.canUndo;
      break;
    case Kind::idle:
    case Kind::issues:
      content.lead = PillContent::Lead::dot;
      // The count stays unset at zero, which leaves the bare dot.
      if (state.itemCount() > 0) content.count = QString::number(state.itemCount());
      break;
  }
  return content;
}

// A failure comes first, then the headline while there are items. A missing headline gives an
// empty text, not the closing sentence.
QString pillHelp(const BadgeState& state) {
  if (const auto failure = failureLine(state)) return *failure;
  if (state.itemCount() > 0) return state.headline.value_or(QString());
  return QStringLiteral("Checked on this computer");
}

// Zero and below read "All fixed", 1 gives "1 suggestion" and 2 gives "2 suggestions".
QString countText(std::int64_t itemCount) {
  if (itemCount <= 0) return QStringLiteral("All fixed");
  return QString::number(itemCount) +
         (itemCount == 1 ? QStringLiteral(" suggestion") : QStringLiteral(" suggestions"));
}

QString headerText(const BadgeState& state) {
  // Items come before the status: after a failed write with 2 items left, the header says "2
  // suggestions" and the failure is told by failureLine in the card.
  if (state.itemCount() > 0) return countText(state.itemCount());
  switch (state.status.kind) {
    case Kind::clean:
      return countText(0);
    case Kind::applied:
      if (state.status.outcome != desktop::EditOutcome::failed) return countText(0);
      // Only editedSince marks the failed write as an undo; other failures get the general
      // wording.
      return state.status.failure == desktop::WriteFailure::editedSince
                 ? QStringLiteral("Could not undo")
                 : QStringLiteral("Could not write");
    case Kind::checking:
      return QStringLiteral("Checking\u2026");
    case Kind::idle:
    case Kind::issues:
      break;
  }
  return QStringLiteral("No suggestions");
}

bool offersFixAll(const std::vector<WritingFinding>& findings) {
  // One finding with a replacement is enough, even if the others can only be dismissed.
  return std::any_of(findings.begin(), findings.end(),
                     [](const WritingFinding& finding) { return finding.replacement.has_value(); });
}

bool showsDivider(const BadgeState& state) {
  return !state.insights.empty() && !state.findings.empty();
}

QString displayForm(const QString& text) {
  // Starts as true, so an empty text counts as blank too. Only spaces and tabs are blank; a line
  // break is not.
  bool blank = true;
  for (const QChar c : text) {
    if (c != u' ' && c != u'\t') {
      blank = false;
      break;
    }
  }
  // Blank text is shown as U+2423, the open box, since a label of spaces would look empty.
  if (blank) return QString(QChar(0x2423));
  // Counts what a reader sees as single characters, so the cut never splits an emoji or a letter
  // from its accent. With a limit of 3, "abcde" would stop at position 3 and give "abc". A text
  // that ends before the limit is returned whole, and no ellipsis marks a cut.
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  int counted = 0;
  while (graphemes.toNextBoundary() >= 0) {
    if (++counted == displayLength) return text.left(graphemes.position());
  }
  return text;
}

const char* toString(FindingControl control) {
  switch (control) {
    case FindingControl::menu:
      return "menu";
    case FindingControl::fix:
      return "fix";
    case FindingControl::dismiss:
      return "dismiss";
  }
  return "dismiss";
}

FindingControl findingControl(const WritingFinding& finding) {
  if (!finding.replacement) return FindingControl::dismiss;
  // A single choice needs no menu, so it gets the plain Fix button just like an empty list of
  // choices.
  return finding.choices.size() >= 2 ? FindingControl::menu : FindingControl::fix;
}

QString findingLabel(const WritingFinding& finding) {
  QString label = fromUtf8(finding.message) + QLatin1Char(' ');
  // The replacement is given in full here, not in its shortened display form.
  if (finding.replacement) label += QStringLiteral("Fix: ") + fromUtf8(*finding.replacement);
  return label;
}

// Gives "teh → the" when there is a replacement, otherwise just the original. Both sides are
// shortened separately, so a long original does not push out the replacement.
QString changeText(const WritingFinding& finding) {
  QString text = displayForm(fromUtf8(finding.original));
  if (finding.replacement) {
    text += QStringLiteral(" \u2192 ") + displayForm(fromUtf8(*finding.replacement));
  }
  return text;
}

QString fixName(const WritingFinding& finding) {
  return QStringLiteral("Fix ") + changeText(finding);
}

QString moreFixesName(const WritingFinding& finding) {
  return QStringLiteral("More fixes for ") + displayForm(fromUtf8(finding.original));
}

QString dismissFindingName(const WritingFinding& finding) {
  return QStringLiteral("Dismiss ") + displayForm(fromUtf8(finding.original));
}

QString ignoreTitle(const WritingFinding& finding) {
  // Quotes the whole original, unlike the accessible names above, which shorten it.
  return QStringLiteral("Ignore \"") + fromUtf8(finding.original) + QLatin1Char('"');
}

QString insightLabel(const Insight& insight) {
  return fromUtf8(insight.title) + QStringLiteral(". ") + fromUtf8(insight.detail);
}

QString insightActionName(const Insight& insight) {
  return fromUtf8(std::string(insight.actionLabel())) + QStringLiteral(": ") +
         fromUtf8(insight.title);
}

QString dismissInsightName(const Insight& insight) {
  return QStringLiteral("Dismiss ") + fromUtf8(insight.title);
}

std::optional<Symbol> insightSymbol(Insight::Kind kind) {
  switch (kind) {
    case Insight::Kind::secret:
      return Symbol("key.fill");
    case Insight::Kind::privacy:
      return Symbol("eye.slash");
    case Insight::Kind::tone:
      return Symbol("waveform");
    case Insight::Kind::length:
      return Symbol("text.alignleft");
    case Insight::Kind::intent:
      return Symbol("questionmark.bubble");
    case Insight::Kind::cost:
      // Having no symbol is a valid answer: insightRow then draws the brand mark.
      return std::nullopt;
  }
  return std::nullopt;
}

BadgeColor insightActionColor(Insight::Kind kind) {
  // The button has just two colours, so it need not match the row's icon: a tone insight has an
  // orange icon and an accent button.
  return kind == Insight::Kind::secret || kind == Insight::Kind::privacy ? BadgeColor::purple
                                                                         : BadgeColor::accent;
}

QString literalTitle(const QString& text) {
  QString escaped = text;
  // Doubling makes a button draw the character itself: "R&D" becomes "R&&D" and shows as "R&D".
  // Titles for BadgeMenu must not pass through here, as it shows them as given.
  escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return escaped;
}

QString fromUtf8(const std::string& text) {
  // The length is passed along, so a zero byte inside the text does not end it early. Bytes that
  // are not valid UTF-8 become replacement characters.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace BadgeRules
}  // namespace qvn::app
