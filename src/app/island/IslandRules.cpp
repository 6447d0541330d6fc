/*
 * Turns an event and some plain state into the values a view draws: a one-line text, an icon, a
 * card row, buttons, a hold time and a dashboard for when there is no event. Most functions switch
 * on the event's kind and then read the payload through as<T>(), dereferencing the pointer
 * unchecked, so the type named in a case has to match its label. The longer card texts in row()
 * reuse line() for several titles, so a change there shows in both places. No function here
 * changes shared state; what varies comes in through the arguments.
 */
#include "app/island/IslandRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qvnkit/core/Brand.h"
#include "qvnkit/core/Format.h"
#include "qvnkit/settings/Hotkey.h"

namespace qvn::app {

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a mode is added. The return after it covers a value outside the enumerators, which would
// otherwise run off the end of the function.
const char* toString(IslandMode mode) {
  switch (mode) {
    case IslandMode::folded:
      return "folded";
    case IslandMode::compact:
      return "compact";
    case IslandMode::expanded:
      return "expanded";
  }
  return "folded";
}

namespace IslandRules {
namespace {

using Kind = IslandEvent::Kind;
using desktop::EditOutcome;

// fromStdString() reads the bytes as UTF-8, so the strings handed in must be UTF-8 for non-ASCII
// names and messages to come out right.
QString text(const std::string& value) {
  return QString::fromStdString(value);
}

QString number(std::int64_t value) {
  return QString::number(value);
}

const QString dot = QStringLiteral(" \u00B7 ");

// Shared by icon() and buttons(), so both treat the same kinds as sensitive: a kind added here
// changes the strip's icon and turns that insight's button into "Redact".
bool sensitive(const Insight& insight) {
  return insight.kind == Insight::Kind::secret || insight.kind == Insight::Kind::privacy;
}

}  // namespace

const char* toString(Tint tint) {
  switch (tint) {
    case Tint::white:
      return "white";
    case Tint::green:
      return "green";
    case Tint::orange:
      return "orange";
    case Tint::purple:
      return "purple";
    case Tint::accent:
      return "accent";
    case Tint::inherit:
      return "inherit";
  }
  return "white";
}

// An empty result means no time limit, not a time of zero. ongoing() is derived from this table,
// so moving a kind into or out of the first group also changes whether it counts as ongoing.
std::optional<std::chrono::seconds> holdTime(IslandEvent::Kind kind) {
  switch (kind) {
    case Kind::routing:
    case Kind::answering:
    case Kind::deviceCode:
      return std::nullopt;
    case Kind::answered:
    case Kind::update:
      return std::chrono::seconds(8);
    case Kind::failed:
    case Kind::assistant:
      return std::chrono::seconds(6);
    case Kind::fixed:
    case Kind::redacted:
    case Kind::signedIn:
    case Kind::notice:
      return std::chrono::seconds(4);
  }
  return std::chrono::seconds(4);
}

bool ongoing(IslandEvent::Kind kind) {
  return !holdTime(kind).has_value();
}

std::optional<std::int64_t> confidencePercent(double confidence) {
  // Rounding comes before the range check, so the value tested is the very one converted. A
  // confidence of 0.874 becomes 87.4 and then 87; 0.875 becomes 87.5 and then 88.
  const double percent = std::round(confidence * 100.0);
  // Outside this range the conversion to an integer is undefined.
  constexpr double limit = 1e15;
  // The finiteness test is needed for NaN: both comparisons with it are false, so it would
  // otherwise reach the cast. Negative values and values above 100 are not clamped; 1.2 gives 120.
  if (!std::isfinite(percent) || percent > limit || percent < -limit) return std::nullopt;
  return static_cast<std::int64_t>(percent);
}

QString counted(std::int64_t count, const QString& noun) {
  return number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

QString line(const IslandEvent& event) {
  switch (event.kind()) {
    case Kind::routing:
      return QStringLiteral("Routing\u2026");
    case Kind::answering:
      return QStringLiteral("Answering with ") + text(event.as<IslandEvent::Answering>()->target);
    case Kind::answered: {
      const Decision& decision = event.as<IslandEvent::Answered>()->decision;
      // The target and the percentage are always present, with a dash standing in when
      // confidencePercent() gives none. A confidence of 0.874 gives "target · 87%".
      const auto percent = confidencePercent(decision.confidence);
      QString result = text(decision.target) + dot +
                       (percent ? number(*percent) + QLatin1Char('%') : QStringLiteral("\u2014"));
      // This tests whether a latency is present, not its value, so a latency of 0 is still
      // appended.
      if (decision.latencyMs) result += dot + text(Format::ms(*decision.latencyMs));
      return result;
    }
    case Kind::failed:
      return text(event.as<IslandEvent::Failed>()->error.message);
    case Kind::assistant: {
      const auto* a = event.as<IslandEvent::Assistant>();
      return text(a->headline) + dot + text(a->app);
    }
    case Kind::fixed: {
      const auto* f = event.as<IslandEvent::Fixed>();
      // Failure is tested first because the texts below state a completed edit; the count is left
      // out of the failure text.
      if (f->outcome == EditOutcome::failed) {
        return QStringLiteral("Could not write into ") + text(f->app);
      }
      return (f->automatic ? QStringLiteral("Auto-fixed ") : QStringLiteral("Fixed ")) +
             number(f->count) + QStringLiteral(" in ") + text(f->app);
    }
    case Kind::redacted: {
      const auto* r = event.as<IslandEvent::Redacted>();
      if (r->outcome == EditOutcome::failed) {
        return QStringLiteral("Could not redact in ") + text(r->app);
      }
      return QStringLiteral("Redacted ") + number(r->count) + QStringLiteral(" in ") + text(r->app);
    }
    case Kind::signedIn:
      return QStringLiteral("Signed in to ") + text(event.as<IslandEvent::SignedIn>()->who);
    case Kind::deviceCode:
      return QStringLiteral("Approve ") + text(event.as<IslandEvent::DeviceCode>()->userCode) +
             QStringLiteral(" in the browser");
    case Kind::notice:
      return text(event.as<IslandEvent::Notice>()->text);
    case Kind::update:
      return QStringLiteral("Version ") + text(event.as<IslandEvent::Update>()->version) +
             QStringLiteral(" is available");
  }
  return {};
}

// The insights come from the caller, not from the event, and are read only for the assistant kind;
// other events give the same icon whatever the list holds.
Icon icon(const IslandEvent& event, const std::vector<Insight>& insights) {
  const auto symbol = [](Symbol name, Tint tint) { return Icon{false, name, tint}; };
  switch (event.kind()) {
    case Kind::routing:
    case Kind::answering:
      // The spinner takes the symbol's place, so the symbol stays empty.
      return Icon{true, {}, Tint::white};
    case Kind::answered:
      return symbol("checkmark.circle.fill", Tint::green);
    case Kind::failed:
      return symbol("exclamationmark.triangle.fill", Tint::orange);
    case Kind::assistant:
      // One sensitive insight anywhere in the list is enough, whatever its position; an empty list
      // falls through to the plain badge.
      for (const Insight& insight : insights) {
        if (sensitive(insight)) return symbol("eye.slash.fill", Tint::purple);
      }
      return symbol("text.badge.checkmark", Tint::orange);
    case Kind::fixed:
    case Kind::redacted: {
      // Fixed and Redacted are separate payload types, so the outcome has to be read through the
      // one that matches the kind before the shared test can follow.
      const EditOutcome outcome = event.kind() == Kind::fixed
                                      ? event.as<IslandEvent::Fixed>()->outcome
                                      : event.as<IslandEvent::Redacted>()->outcome;
      if (outcome == EditOutcome::failed) return symbol("exclamationmark.triangle", Tint::orange);
      return symbol("checkmark.circle.fill", Tint::green);
    }
    case Kind::signedIn:
      return symbol("person.crop.circle.badge.checkmark", Tint::green);
    case Kind::deviceCode:
      return symbol("key.horizontal", Tint::accent);
    case Kind::notice:
      // A notice brings its own symbol, and the inherit tint leaves the colour to the view; row()
      // uses white for the same event.
      return Icon{false, event.as<IslandEvent::Notice>()->icon, Tint::inherit};
    case Kind::update:
      return symbol("arrow.down.circle.fill", Tint::accent);
  }
  return {};
}

Row row(const IslandEvent& event, const Settings& settings) {
  const auto named = [](Symbol symbol) { return std::optional(symbol); };
  switch (event.kind()) {
    case Kind::routing:
      // The title is fixed and the question goes into the detail, unlike in line(), which leaves
      // the question out.
      return Row{std::nullopt, QStringLiteral("Routing"),
                 text(event.as<IslandEvent::Routing>()->question), Tint::white};
    case Kind::answering:
      return Row{named("cpu"), line(event),
                 QStringLiteral("Streaming into the bar. Ctrl+. stops it."), Tint::white};
    case Kind::answered: {
      const auto* a = event.as<IslandEvent::Answered>();
      return Row{named("checkmark.circle.fill"), text(a->decision.summary()), text(a->preview),
                 Tint::green};
    }
    case Kind::failed: {
      const PlatformError& error = event.as<IslandEvent::Failed>()->error;
      QString hint;
      // Only these codes get a hint. For the others hint stays empty, so the card shows the
      // message without a second line.
      switch (error.code) {
        case PlatformError::Code::network:
        case PlatformError::Code::rateLimit:
        case PlatformError::Code::upstream:
        case PlatformError::Code::server:
          hint = QStringLiteral("Try again");
          break;
        case PlatformError::Code::authentication:
          hint = QStringLiteral("Open Settings");
          break;
        default:
          break;
      }
      return Row{named("exclamationmark.triangle.fill"), text(error.message), hint, Tint::orange};
    }
    case Kind::assistant: {
      const auto* a = event.as<IslandEvent::Assistant>();
      return Row{named("text.badge.checkmark"), text(a->headline),
                 counted(a->count, QStringLiteral("item")) + QStringLiteral(" in ") + text(a->app) +
                     QStringLiteral(". The badge beside the field has the details."),
                 Tint::orange};
    }
    case Kind::fixed: {
      const auto* f = event.as<IslandEvent::Fixed>();
      // The detail speaks of the clipboard, but nothing here writes to it. Whoever reports a
      // failed fix has to have put the text there for this sentence to hold.
      if (f->outcome == EditOutcome::failed) {
        return Row{named("exclamationmark.triangle"), line(event),
                   QStringLiteral("The control refused the edit; the text is on the clipboard."),
                   Tint::orange};
      }
      // The automatic text has no count of its own, as the title from line() already carries it:
      // "Auto-fixed 2 in Editor". A fix by hand gives "Fixed 2 in Editor" over "2 changes written
      // into Editor."
      const QString detail =
          f->automatic ? QStringLiteral("Autopilot corrected the sure slips while you paused.")
                       : counted(f->count, QStringLiteral("change")) +
                             QStringLiteral(" written into ") + text(f->app) + QLatin1Char('.');
      return Row{named("checkmark.circle.fill"), line(event), detail, Tint::green};
    }
    case Kind::redacted: {
      const auto* r = event.as<IslandEvent::Redacted>();
      if (r->outcome == EditOutcome::failed) {
        // Nothing was replaced: the row says so instead of promising placeholders.
        return Row{named("exclamationmark.triangle"), line(event),
                   QStringLiteral("The control refused the edit; the text is unchanged."),
                   Tint::orange};
      }
      return Row{named("eye.slash.fill"), line(event),
                 counted(r->count, QStringLiteral("placeholder")) +
                     QStringLiteral(" now stand where the data was in ") + text(r->app) +
                     QStringLiteral(". Undo puts it back."),
                 Tint::purple};
    }
    case Kind::signedIn: {
      // Only the wording depends on the settings. For a router of the user's own the trailing
      // slashes are cut, so the closing full stop follows the address directly.
      const QString detail =
          settings.isHostedRouter()
              ? QStringLiteral("Connected to ") + text(std::string(Brand::name)) + QLatin1Char('.')
              : QStringLiteral("Connected to your router at ") +
                    text(trimmingTrailingSlashes(settings.platformUrl)) + QLatin1Char('.');
      return Row{named("person.crop.circle.badge.checkmark"),
                 QStringLiteral("Signed in to ") + text(event.as<IslandEvent::SignedIn>()->who),
                 detail, Tint::green};
    }
    case Kind::deviceCode:
      return Row{named("key.horizontal"), text(event.as<IslandEvent::DeviceCode>()->userCode),
                 QStringLiteral("Approve this code on the page that opened in your browser."),
                 Tint::accent};
    case Kind::notice: {
      const auto* n = event.as<IslandEvent::Notice>();
      return Row{n->icon, text(n->text), {}, Tint::white};
    }
    case Kind::update:
      return Row{named("arrow.down.circle.fill"), line(event),
                 QStringLiteral("Download it from Settings \u203A About; your settings and key "
                                "stay."),
                 Tint::accent};
  }
  return {};
}

// Buttons are appended in a fixed order within each case. An empty result is normal: it is what
// the last group of kinds gives, and also an edit that cannot be undone.
std::vector<Button> buttons(const IslandEvent& event, const ButtonContext& context) {
  std::vector<Button> result;
  switch (event.kind()) {
    case Kind::answering:
      // These lists fill Button by position: action, title, symbol, prominent, tint, insight,
      // dismisses. Reordering the struct's fields would break them, and swapping the two bools
      // would still compile.
      result.push_back({Action::stop, QStringLiteral("Stop"), {}, false, Tint::accent, -1, false});
      break;
    case Kind::answered:
      result.push_back({Action::copyAnswer, QStringLiteral("Copy answer"), Symbol("doc.on.doc"),
                        false, Tint::accent, -1, false});
      // Only the command bar's answer can go back where the bar was opened.
      if (context.barsOwnAnswer && context.frontApp &&
          context.frontApp->kind != desktop::AppKind::terminal) {
        // The condition tests that frontApp is present before reading its kind, since the context
        // may hold none. A terminal gets only the copy button. Pasting dismisses the island, while
        // copying leaves it open.
        result.push_back({Action::pasteInto, QStringLiteral("Paste into ") + context.frontApp->name,
                          Symbol("arrow.uturn.backward"), true, Tint::accent, -1, true});
      }
      break;
    case Kind::assistant: {
      // The limit applies to the insights looked at, not to the buttons made. With three insights
      // of which the first has no action, only the second gets a button; the third does not move
      // up.
      const std::size_t looked = std::min<std::size_t>(2, context.insights.size());
      for (std::size_t i = 0; i < looked; ++i) {
        const Insight& insight = context.insights[i];
        if (std::holds_alternative<Insight::None>(insight.action)) continue;
        const bool secret = sensitive(insight);
        // The index stored is the place in context.insights, not in the button row, so a skipped
        // insight leaves a gap in the numbers. Whoever runs the action must look it up in a list
        // of the same order. The label is passed with its length, so it need not end in a zero
        // byte.
        result.push_back(
            {Action::insight,
             secret ? QStringLiteral("Redact")
                    : QString::fromUtf8(insight.actionLabel().data(),
                                        static_cast<qsizetype>(insight.actionLabel().size())),
             secret ? Symbol("eye.slash") : Symbol("sparkles"), secret,
             secret ? Tint::purple : Tint::accent, static_cast<int>(i), true});
      }
      // Either source is enough: replacements that are fetched on demand, or at least one finding
      // that already has its replacement.
      bool fixable = context.fixesOffered;
      for (const WritingFinding& finding : context.findings) {
        if (finding.replacement) fixable = true;
      }
      if (fixable) {
        // "Fix all" is prominent only when the list of insights is empty. An insight without an
        // action counts here too, although it gets no button above.
        result.push_back({Action::fixAll, QStringLiteral("Fix all"), Symbol("wand.and.stars"),
                          context.insights.empty(), Tint::accent, -1, true});
      }
      // Added without a condition, so an assistant event has at least this one button.
      result.push_back({Action::improve, QStringLiteral("Improve"), Symbol("sparkles"), false,
                        Tint::accent, -1, true});
      break;
    }
    case Kind::fixed:
    case Kind::redacted:
      // canUndo alone decides; the event's outcome is not looked at, so the caller has to set the
      // flag to match what was really written.
      if (context.canUndo) {
        result.push_back({Action::undo, QStringLiteral("Undo"), {}, false, Tint::accent, -1, true});
      }
      break;
    case Kind::update:
      result.push_back(
          {Action::update, QStringLiteral("Update"), {}, true, Tint::accent, -1, false});
      break;
    case Kind::routing:
    case Kind::failed:
    case Kind::signedIn:
    case Kind::deviceCode:
    case Kind::notice:
      break;
  }
  return result;
}

int buttonSpacing(const IslandEvent& event) {
  return event.kind() == Kind::answered || event.kind() == Kind::assistant ? 8 : -1;
}

Dashboard dashboard(const std::string& routerLabel, const std::optional<UsageReport>& usage,
                    bool signedIn, const Settings& settings) {
  Dashboard result;
  result.router = text(routerLabel);
  // A usage report wins over the sign-in state and is shown even when signedIn is false. Signed in
  // without a report leaves usage empty, so there is no line at all. Three requests today and 120
  // in 30 days read "3 today · 120 in 30 days", followed by the cost.
  if (usage) {
    result.usage = number(usage->today) + QStringLiteral(" today") + dot + number(usage->total) +
                   QStringLiteral(" in ") + number(usage->days) + QStringLiteral(" days") + dot +
                   text(Format::usd(usage->costUsd()));
  } else if (!signedIn) {
    result.usage = QStringLiteral("Sign in to route requests; drafts are checked here meanwhile.");
  }
  const bool on = settings.assist.enabled;
  result.assistant = on ? QStringLiteral("Assistant on") : QStringLiteral("Assistant off");
  result.assistantSymbol = on ? Symbol("text.badge.checkmark") : Symbol("text.badge.xmark");
  // The label is copied into a std::string because that is what text() takes.
  result.shortcut = text(std::string(Hotkey::named(settings.shortcut).label));
  return result;
}

// The notch matters only while folded; the other modes ignore it. The return after the switch
// repeats the radius of the folded shape without a notch.
double bottomRadius(IslandMode mode, bool notch) {
  switch (mode) {
    case IslandMode::folded:
      return notch ? 10 : 6;
    case IslandMode::compact:
      return 18;
    case IslandMode::expanded:
      return 24;
  }
  return 6;
}

}  // namespace IslandRules
}  // namespace qvn::app
