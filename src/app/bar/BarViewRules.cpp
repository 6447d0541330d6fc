/*
 * Turns the bar's state, such as the draft, the context, the application in front and the sign-in,
 * into plain values that widgets can draw: section flags, heights, labels, prompts and chips. The
 * functions keep nothing between calls, so the same input can be judged again at any time. Fixed
 * wording sits in constant tables at the top, handed out as spans. verdictText() joins draft and
 * context for the checks; holdForReview() calls it itself, while verdictRow() judges the text it
 * is given.
 */
#include "app/bar/BarViewRules.h"

#include "desktop/Bridge.h"
#include "qvnkit/checks/Verdict.h"
#include "qvnkit/core/Format.h"
#include "qvnkit/settings/Hotkey.h"

#include <algorithm>
#include <cmath>

namespace qvn::app::BarViewRules {
namespace {

QString fromStd(const std::string& text) {
  return QString::fromStdString(text);
}

QString fromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

using Prompts = std::array<QuickPrompt, 3>;

// Each table holds exactly three prompts because quickPrompts() returns a span of that fixed
// length. The tables last as long as the program, so a span to one stays valid after the call.
constexpr Prompts codePrompts{{{"Explain", "Explain this code:"},
                               {"Fix", "Find the bug and fix it:"},
                               {"Tests", "Write tests for this:"}}};
constexpr Prompts readingPrompts{{{"Explain", "Explain this:"},
                                  {"Summarise", "Summarise this in three bullet points:"},
                                  {"Translate", "Translate this to English:"}}};
constexpr Prompts writingPrompts{{{"Improve", "Improve the writing, keep the meaning:"},
                                  {"Shorten", "Make this half as long:"},
                                  {"Summarise", "Summarise this:"}}};
constexpr Prompts chatPrompts{{{"Answer", "Draft a short reply to this message:"},
                               {"Summarise", "Summarise this thread:"},
                               {"Polish", "Rewrite this to read clearly and politely:"}}};
constexpr Prompts mailPrompts{
    {{"Reply", "Draft a reply to this message:"},
     {"Summarise", "Summarise this in three bullet points:"},
     {"Fix writing", "Fix spelling and grammar, keep the meaning and tone:"}}};
constexpr Prompts promptPrompts{
    {{"Tighten", "Rewrite this prompt so a model answers it precisely, keep every requirement:"},
     {"Shorten", "Make this prompt half as long, keep every requirement:"},
     {"Explain", "Explain what this prompt asks for and what is missing from it:"}}};

// The first three prompts end in a colon and use the clipboard as the text that follows. The last
// two are marked false and end in an open phrase with a trailing space, ready to be completed.
constexpr std::array<Starter, 5> starterTable{{
    {"Summarise the clipboard", "text.alignleft", "Summarise this in three bullet points:", true},
    {"Fix the writing", "textformat.abc",
     "Fix spelling and grammar, keep the meaning and tone:", true},
    {"Explain the clipboard", "lightbulb", "Explain this plainly:", true},
    {"Draft an e-mail", "envelope", "Draft a short, polite e-mail that ", false},
    {"Write code", "chevron.left.forwardslash.chevron.right", "Write a function that ", false},
}};

}  // namespace

// History shuts out all the other sections, even an error. Otherwise exactly one of starters and
// transcript shows: with no messages and an empty draft the starters do, but a context alone is
// enough to bring up the transcript.
Sections sections(bool showHistory, bool hasMessages, const std::string& draft, bool hasContext,
                  bool hasError) {
  Sections shown;
  shown.history = showHistory;
  if (showHistory) return shown;
  shown.verdict = true;
  shown.error = hasError;
  shown.starters = !hasMessages && draft.empty() && !hasContext;
  shown.transcript = !shown.starters;
  return shown;
}

std::optional<double> panelHeight(double measured, double currentHeight) {
  if (!(measured > 0)) return std::nullopt;  // also refuses a measurement that is not a number
  const double target = std::min(std::ceil(measured), maxPanelHeight);
  if (std::abs(currentHeight - target) <= 0.5) return std::nullopt;
  return target;
}

// Any other word, such as "Dark" with a capital or an empty setting, falls back to the system's
// scheme.
Theme themeFor(const std::string& setting) {
  if (setting == "light") return Theme::light;
  if (setting == "dark") return Theme::dark;
  return Theme::system;
}

// The first four kinds can pass by themselves, so the same request is worth repeating; a refused
// sign-in needs a change in the settings. Any further code gets no recovery.
ErrorAction errorActionFor(PlatformError::Code code) {
  switch (code) {
    case PlatformError::Code::network:
    case PlatformError::Code::rateLimit:
    case PlatformError::Code::upstream:
    case PlatformError::Code::server:
      return ErrorAction::tryAgain;
    case PlatformError::Code::authentication:
      return ErrorAction::openSettings;
    default:
      return ErrorAction::none;
  }
}

QString footerHints(const std::string& shortcutPreset) {
  return QStringLiteral("Return to send \u00B7 Esc to step back \u00B7 ") +
         fromView(Hotkey::named(shortcutPreset).label);
}

std::span<const QuickPrompt, 3> quickPrompts(desktop::AppKind kind) {
  using desktop::AppKind;
  switch (kind) {
    case AppKind::terminal:
    case AppKind::editor:
      return codePrompts;
    case AppKind::office:
    case AppKind::notes:
      return writingPrompts;
    case AppKind::chat:
      return chatPrompts;
    case AppKind::mail:
      return mailPrompts;
    case AppKind::ai:
      return promptPrompts;
    case AppKind::browser:
    case AppKind::other:
      break;
  }
  // Browsers, other applications and any kind the switch does not name get the reading prompts.
  return readingPrompts;
}

// The source is matched as text, so a caller has to pass exactly "Clipboard" to get the clipboard
// symbol.
Symbol contextChipIcon(const QString& source) {
  return source == QStringLiteral("Clipboard") ? Symbol("doc.on.clipboard") : Symbol("text.cursor");
}

// QString::size() would not do for this number: it counts UTF-16 units, two or more for a single
// emoji.
QString contextChipText(const QString& source, const QString& text) {
  return source + QStringLiteral(" \u00B7 ") +
         fromStd(Format::count(desktop::Bridge::characterCount(text))) +
         QStringLiteral(" characters");
}

QString contextHelp(const QString& context) {
  return desktop::Bridge::firstCharacters(context, 400);
}

QString composerPlaceholder(const std::optional<desktop::FrontApp>& front) {
  if (!front) return QStringLiteral("Ask the router\u2026");
  return QStringLiteral("Ask about ") + front->name + QStringLiteral(", or anything\u2026");
}

// A context that is present but empty still adds the line break: draft "Hi" gives "Hi" and a
// newline, while no context at all gives just "Hi".
std::string verdictText(const std::string& draft, const std::optional<QString>& context) {
  if (!context) return draft;
  return draft + "\n" + context->toStdString();
}

// The chips are decided independently of each other. Signed out, with about 12 tokens of harmless
// text and no answer streaming, the row holds the token chip and the sign-in chip and counts as
// occupied.
VerdictRow verdictRow(const std::string& text, bool signedIn, bool streaming,
                      const std::optional<std::string>& target) {
  const Verdict verdict = Verdict::of(text);
  VerdictRow row;
  if (verdict.tokens > 0) {
    row.tokens = ChipSpec{
        QStringLiteral("~") + fromStd(Format::count(verdict.tokens)) + QStringLiteral(" tokens"),
        std::nullopt, Chip::Tone::plain, true};
  }
  if (const std::optional<std::string> sentence = verdict.sentence()) {
    // A secret outranks other findings: a text with both gets the key symbol and the danger tone,
    // and the sentence stays the verdict's own.
    const bool secret = verdict.hasSecret();
    row.findings = ChipSpec{fromStd(*sentence), secret ? Symbol("key.fill") : Symbol("eye.slash"),
                            secret ? Chip::Tone::danger : Chip::Tone::warn, false};
  }
  if (!signedIn && verdict.tokens > 0) {
    row.signIn = ChipSpec{QStringLiteral("Checked here \u00B7 sign in to send"), Symbol("lock"),
                          Chip::Tone::plain, false};
  }
  // While an answer streams without a known target there is no chip, yet the row still counts as
  // occupied below.
  if (streaming && target) {
    row.target = ChipSpec{QStringLiteral("Answering with ") + fromStd(*target), Symbol("cpu"),
                          Chip::Tone::balanced, true};
  }
  row.occupied = verdict.tokens > 0 || streaming;
  return row;
}

std::span<const Starter, 5> starters() {
  return starterTable;
}

// Draft and context are judged as one text, so a finding in either is enough.
bool holdForReview(const std::string& draft, const QString& context) {
  return Verdict::of(verdictText(draft, context)).hasPii();
}

// With a limit of 260, content of 10 gives 24, 100 stays 100 and 500 gives 260. The limit should
// not be below 24, because it is applied last and would win over the minimum.
double scrollHeight(double content, double limit) {
  if (!(content > transcriptMin)) return transcriptMin;  // a height not yet measured counts as 0
  return std::min(content, limit);
}

std::optional<PasteButton> pasteButton(const std::optional<desktop::FrontApp>& front,
                                       bool trusted) {
  // A shell would run a pasted answer line by line: in front of a terminal the answer is only
  // copied.
  if (!front || front->kind == desktop::AppKind::terminal) return std::nullopt;
  // Without that trust the button still appears, but its label offers a copy and its help names
  // the permission that pasting needs.
  if (trusted) {
    return PasteButton{QStringLiteral("Paste into ") + front->name,
                       QStringLiteral("Put the answer where the cursor was")};
  }
  return PasteButton{QStringLiteral("Copy for ") + front->name,
                     QStringLiteral("Allow Accessibility in Settings to paste straight back")};
}

// The order is fixed: three remembered items and a topic shift give "Remembered 3", then "New
// subject". No info, or info with neither, gives an empty list.
std::vector<ChipSpec> memoryChips(const std::optional<ConversationInfo>& info) {
  std::vector<ChipSpec> chips;
  if (!info) return chips;
  if (!info->remembered.empty()) {
    chips.push_back(
        ChipSpec{QStringLiteral("Remembered ") + QString::number(info->remembered.size()),
                 Symbol("brain"), Chip::Tone::reasoning, false});
  }
  if (info->topicShift) {
    chips.push_back(ChipSpec{QStringLiteral("New subject"), Symbol("arrow.triangle.branch"),
                             Chip::Tone::warn, false});
  }
  return chips;
}

}  // namespace qvn::app::BarViewRules
