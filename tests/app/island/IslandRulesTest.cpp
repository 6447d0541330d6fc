/*
 * Pins the pure rules that turn an island event into what is shown: how long it stays, its
 * one-line text, its icon, its expanded row, its buttons, and the dashboard. The helpers build
 * decisions, insights and errors with fixed contents, and most tests walk a table of events and
 * expected values, naming the case in a trace so that a failure points at its row. The rules get
 * everything as arguments (event, insights, settings, button context), so no controller, clock or
 * window is needed and the tests share no state. Texts are compared exactly, including separators
 * and plurals, so a change of wording has to be made here too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/island/IslandRules.h"

namespace qvn::app {
namespace {

using desktop::EditOutcome;
using IslandRules::Action;
using IslandRules::Tint;
using Kind = IslandEvent::Kind;

// Confidence is a fraction, shown as a percentage, so 0.88 stands for 88%. Latency and cost may be
// absent. The fixed target is the name that the expected lines begin with.
Decision decision(double confidence, std::optional<double> latency, std::optional<double> cost) {
  Decision d;
  d.requestId = "req-7";
  d.target = "swift-mini";
  d.confidence = confidence;
  d.latencyMs = latency;
  d.costUsd = cost;
  return d;
}

// The title is a filler: the expected buttons take their titles from the action, not from the
// insight.
Insight insight(Insight::Kind kind, Insight::Action action, std::string title = "t") {
  Insight result;
  result.kind = kind;
  result.title = std::move(title);
  result.action = std::move(action);
  return result;
}

// The default message comes back as the title of the failed rows below, so changing it here means
// changing it there.
PlatformError error(PlatformError::Code code, std::string message = "It broke") {
  return PlatformError::local(code, std::move(message));
}

TEST(IslandRules, HoldTimes) {
  // No value means that the event has no time limit of its own. The numbers are seconds.
  const std::pair<Kind, std::optional<int>> table[] = {{Kind::routing, std::nullopt},
                                                       {Kind::answering, std::nullopt},
                                                       {Kind::deviceCode, std::nullopt},
                                                       {Kind::answered, 8},
                                                       {Kind::update, 8},
                                                       {Kind::failed, 6},
                                                       {Kind::assistant, 6},
                                                       {Kind::fixed, 4},
                                                       {Kind::redacted, 4},
                                                       {Kind::signedIn, 4},
                                                       {Kind::notice, 4}};
  for (const auto& [kind, seconds] : table) {
    SCOPED_TRACE(std::string(toString(kind)));
    const auto hold = IslandRules::holdTime(kind);
    // The hold time is a duration, so its count is unpacked to compare it with a plain number, and
    // an absent one stays absent.
    EXPECT_EQ(hold ? std::optional<int>(static_cast<int>(hold->count())) : std::nullopt, seconds);
    // The two functions must agree: an event is ongoing exactly when it has no hold time. A new
    // kind that is added to one of them and not the other would break this.
    EXPECT_EQ(IslandRules::ongoing(kind), !seconds.has_value());
  }
}

TEST(IslandRules, TheLineOfEveryEvent) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    IslandEvent event;
    QString line;
  };
  // Percentages round half away from zero: 0.125 is 12.5 and shows as 13%, 0.005 shows as 1% and
  // -0.005 as -1%. A confidence that is not finite, or is too large like 1e300, shows a dash in
  // place of a number. Latency appears when it is known, while the cost stays off the line even
  // when it is given. The query of a routing event is left out too, so 500 characters cannot
  // stretch the island. For an edit, a failed outcome replaces the count and the automatic flag
  // with its own text.
  const std::vector<Case> cases = {
      {IslandEvent::routing(std::string(500, 'q')), QStringLiteral("Routing\u2026")},
      {IslandEvent::answering("atlas-large"), QStringLiteral("Answering with atlas-large")},
      {IslandEvent::answered(decision(0.125, std::nullopt, 0.01), "p"),
       QStringLiteral("swift-mini \u00B7 13%")},
      {IslandEvent::answered(decision(0.125, 840, std::nullopt), "p"),
       QStringLiteral("swift-mini \u00B7 13% \u00B7 840 ms")},
      {IslandEvent::answered(decision(0, std::nullopt, std::nullopt), "p"),
       QStringLiteral("swift-mini \u00B7 0%")},
      {IslandEvent::answered(decision(1, std::nullopt, std::nullopt), "p"),
       QStringLiteral("swift-mini \u00B7 100%")},
      {IslandEvent::answered(decision(0.005, std::nullopt, std::nullopt), "p"),
       QStringLiteral("swift-mini \u00B7 1%")},
      {IslandEvent::answered(decision(-0.005, std::nullopt, std::nullopt), "p"),
       QStringLiteral("swift-mini \u00B7 -1%")},
      {IslandEvent::answered(decision(nan, std::nullopt, std::nullopt), "p"),
       QStringLiteral("swift-mini \u00B7 \u2014")},
      {IslandEvent::answered(decision(inf, std::nullopt, std::nullopt), "p"),
       QStringLiteral("swift-mini \u00B7 \u2014")},
      {IslandEvent::answered(decision(1e300, std::nullopt, std::nullopt), "p"),
       QStringLiteral("swift-mini \u00B7 \u2014")},
      {IslandEvent::failed(error(PlatformError::Code::network, "No route")),
       QStringLiteral("No route")},
      {IslandEvent::failed(error(PlatformError::Code::api, "")), QString()},
      {IslandEvent::assistant("2 slips", 2, "Mail"), QStringLiteral("2 slips \u00B7 Mail")},
      {IslandEvent::fixed(3, true, "Mail", EditOutcome::written),
       QStringLiteral("Auto-fixed 3 in Mail")},
      {IslandEvent::fixed(3, false, "Mail", EditOutcome::pasted),
       QStringLiteral("Fixed 3 in Mail")},
      {IslandEvent::fixed(3, true, "Mail", EditOutcome::failed),
       QStringLiteral("Could not write into Mail")},
      {IslandEvent::redacted(1234, "Mail", EditOutcome::written),
       QStringLiteral("Redacted 1234 in Mail")},
      {IslandEvent::redacted(0, "Mail", EditOutcome::failed),
       QStringLiteral("Could not redact in Mail")},
      {IslandEvent::signedIn("Acme"), QStringLiteral("Signed in to Acme")},
      {IslandEvent::deviceCode("WXYZ-1234"), QStringLiteral("Approve WXYZ-1234 in the browser")},
      {IslandEvent::notice("Copied", "doc.on.doc"), QStringLiteral("Copied")},
      {IslandEvent::update("2.1.0"), QStringLiteral("Version 2.1.0 is available")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(toString(c.event.kind())));
    // An empty QString equals a null one, so the failure without a message passes whichever of the
    // two is returned.
    EXPECT_EQ(IslandRules::line(c.event), c.line);
  }
}

TEST(IslandRules, TheIconOfEveryEvent) {
  using Icon = IslandRules::Icon;
  // Icons with a symbol have the first member false. Routing and answering are the reverse, true
  // with an empty symbol; a device code is ongoing as well but has a symbol.
  const auto symbol = [](Symbol name, Tint tint) { return Icon{false, name, tint}; };
  // The two insights differ in kind, and the assistant cases use them to show that a privacy
  // insight changes the icon wherever it stands in the list.
  const Insight privacy = insight(Insight::Kind::privacy, Insight::Redact{{PiiType::email}});
  const Insight tone = insight(Insight::Kind::tone, Insight::None{});
  struct Case {
    const char* name;
    IslandEvent event;
    std::vector<Insight> insights;
    Icon icon;
  };
  // The assistant's icon depends on the insights passed beside the event: none, or tone alone,
  // gives the orange badge, while tone followed by privacy gives the purple eye. For edits the
  // outcome decides, so a paste counts as success just as a direct write does. A notice brings its
  // own symbol and leaves the tint to be inherited.
  const std::vector<Case> cases = {
      {"routing", IslandEvent::routing("q"), {}, Icon{true, {}, Tint::white}},
      {"answering", IslandEvent::answering("m"), {}, Icon{true, {}, Tint::white}},
      {"answered",
       IslandEvent::answered(decision(1, {}, {}), "p"),
       {},
       symbol("checkmark.circle.fill", Tint::green)},
      {"failed",
       IslandEvent::failed(error(PlatformError::Code::server)),
       {},
       symbol("exclamationmark.triangle.fill", Tint::orange)},
      {"assistant, no insights",
       IslandEvent::assistant("h", 1, "Mail"),
       {},
       symbol("text.badge.checkmark", Tint::orange)},
      {"assistant, tone only",
       IslandEvent::assistant("h", 1, "Mail"),
       {tone},
       symbol("text.badge.checkmark", Tint::orange)},
      {"assistant, privacy second",
       IslandEvent::assistant("h", 1, "Mail"),
       {tone, privacy},
       symbol("eye.slash.fill", Tint::purple)},
      {"fixed",
       IslandEvent::fixed(1, false, "Mail", EditOutcome::pasted),
       {},
       symbol("checkmark.circle.fill", Tint::green)},
      {"fixed, failed",
       IslandEvent::fixed(1, false, "Mail", EditOutcome::failed),
       {},
       symbol("exclamationmark.triangle", Tint::orange)},
      {"redacted",
       IslandEvent::redacted(1, "Mail", EditOutcome::written),
       {},
       symbol("checkmark.circle.fill", Tint::green)},
      {"redacted, failed",
       IslandEvent::redacted(0, "Mail", EditOutcome::failed),
       {},
       symbol("exclamationmark.triangle", Tint::orange)},
      {"signed in",
       IslandEvent::signedIn("Acme"),
       {},
       symbol("person.crop.circle.badge.checkmark", Tint::green)},
      {"device code", IslandEvent::deviceCode("C"), {}, symbol("key.horizontal", Tint::accent)},
      {"notice", IslandEvent::notice("Hi", "lightbulb"), {}, symbol("lightbulb", Tint::inherit)},
      {"update", IslandEvent::update("2"), {}, symbol("arrow.down.circle.fill", Tint::accent)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IslandRules::icon(c.event, c.insights), c.icon);
  }
}

TEST(IslandRules, TheRowOfEveryEvent) {
  using Row = IslandRules::Row;
  // Two sets of settings, because the signed-in row names the service for the default address and
  // spells out the address for any other router tried here.
  Settings hosted = Settings::defaults();
  Settings router = Settings::defaults();
  // Both trailing slashes must be gone from the row, where the address is followed directly by a
  // full stop.
  router.platformUrl = "https://router.example.com//";
  // Wraps the symbol in an optional, since a row can go without one, as routing does.
  const auto named = [](Symbol symbol) { return std::optional(symbol); };
  struct Case {
    const char* name;
    IslandEvent event;
    // Held by reference, so the settings must outlive the table; both are locals declared before
    // it.
    const Settings& settings;
    Row row;
  };
  // The row does not simply repeat the icon's look: a redaction has a purple eye here and a green
  // tick there, and a notice is white instead of inheriting its tint. Counts choose the wording,
  // with the singular for 1 and the plural for 0 and 2. A failed edit says what became of the
  // text: after a fix it is on the clipboard, after a redaction it is unchanged. The answered
  // title is computed with summary(), so its format is not pinned here.
  const std::vector<Case> cases = {
      {"routing", IslandEvent::routing("Why is the sky blue?"), hosted,
       Row{std::nullopt, QStringLiteral("Routing"), QStringLiteral("Why is the sky blue?"),
           Tint::white}},
      {"answering", IslandEvent::answering("atlas"), hosted,
       Row{named("cpu"), QStringLiteral("Answering with atlas"),
           QStringLiteral("Streaming into the bar. Ctrl+. stops it."), Tint::white}},
      {"answered", IslandEvent::answered(decision(0.88, 850, 0.002), "The start"), hosted,
       Row{named("checkmark.circle.fill"),
           QString::fromStdString(decision(0.88, 850, 0.002).summary()),
           QStringLiteral("The start"), Tint::green}},
      {"failed, network", IslandEvent::failed(error(PlatformError::Code::network)), hosted,
       Row{named("exclamationmark.triangle.fill"), QStringLiteral("It broke"),
           QStringLiteral("Try again"), Tint::orange}},
      {"failed, authentication", IslandEvent::failed(error(PlatformError::Code::authentication)),
       hosted,
       Row{named("exclamationmark.triangle.fill"), QStringLiteral("It broke"),
           QStringLiteral("Open Settings"), Tint::orange}},
      {"assistant, 1", IslandEvent::assistant("One slip", 1, "Mail"), hosted,
       Row{named("text.badge.checkmark"), QStringLiteral("One slip"),
           QStringLiteral("1 item in Mail. The badge beside the field has the details."),
           Tint::orange}},
      {"assistant, 2", IslandEvent::assistant("Two slips", 2, "Mail"), hosted,
       Row{named("text.badge.checkmark"), QStringLiteral("Two slips"),
           QStringLiteral("2 items in Mail. The badge beside the field has the details."),
           Tint::orange}},
      {"fixed, 1", IslandEvent::fixed(1, false, "Mail", EditOutcome::written), hosted,
       Row{named("checkmark.circle.fill"), QStringLiteral("Fixed 1 in Mail"),
           QStringLiteral("1 change written into Mail."), Tint::green}},
      {"fixed, 0", IslandEvent::fixed(0, false, "Mail", EditOutcome::written), hosted,
       Row{named("checkmark.circle.fill"), QStringLiteral("Fixed 0 in Mail"),
           QStringLiteral("0 changes written into Mail."), Tint::green}},
      {"fixed, auto", IslandEvent::fixed(1, true, "Mail", EditOutcome::written), hosted,
       Row{named("checkmark.circle.fill"), QStringLiteral("Auto-fixed 1 in Mail"),
           QStringLiteral("Autopilot corrected the sure slips while you paused."), Tint::green}},
      {"fixed, failed", IslandEvent::fixed(2, true, "Mail", EditOutcome::failed), hosted,
       Row{named("exclamationmark.triangle"), QStringLiteral("Could not write into Mail"),
           QStringLiteral("The control refused the edit; the text is on the clipboard."),
           Tint::orange}},
      {"redacted, 1", IslandEvent::redacted(1, "Mail", EditOutcome::pasted), hosted,
       Row{named("eye.slash.fill"), QStringLiteral("Redacted 1 in Mail"),
           QStringLiteral("1 placeholder now stand where the data was in Mail. Undo puts it back."),
           Tint::purple}},
      {"redacted, failed", IslandEvent::redacted(0, "Mail", EditOutcome::failed), hosted,
       Row{named("exclamationmark.triangle"), QStringLiteral("Could not redact in Mail"),
           QStringLiteral("The control refused the edit; the text is unchanged."), Tint::orange}},
      {"signed in, hosted", IslandEvent::signedIn("Acme"), hosted,
       Row{named("person.crop.circle.badge.checkmark"), QStringLiteral("Signed in to Acme"),
           QStringLiteral("Connected to Quorvane."), Tint::green}},
      {"signed in, own router", IslandEvent::signedIn("Acme"), router,
       Row{named("person.crop.circle.badge.checkmark"), QStringLiteral("Signed in to Acme"),
           QStringLiteral("Connected to your router at https://router.example.com."), Tint::green}},
      {"device code", IslandEvent::deviceCode("WXYZ"), hosted,
       Row{named("key.horizontal"), QStringLiteral("WXYZ"),
           QStringLiteral("Approve this code on the page that opened in your browser."),
           Tint::accent}},
      {"notice", IslandEvent::notice("Copied", "doc.on.doc"), hosted,
       Row{named("doc.on.doc"), QStringLiteral("Copied"), QString(), Tint::white}},
      {"update", IslandEvent::update("2.1"), hosted,
       Row{named("arrow.down.circle.fill"), QStringLiteral("Version 2.1 is available"),
           QStringLiteral("Download it from Settings \u203A About; your settings and key stay."),
           Tint::accent}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IslandRules::row(c.event, c.settings), c.row);
  }
  // Only these codes carry a hint.
  for (const auto code : {PlatformError::Code::permission, PlatformError::Code::notFound,
                          PlatformError::Code::validation, PlatformError::Code::api,
                          PlatformError::Code::cancelled}) {
    // The event carries a message as before; it is the second line that must stay empty for these
    // codes.
    EXPECT_EQ(IslandRules::row(IslandEvent::failed(error(code)), hosted).detail, QString());
  }
  // These share the hint of the network case in the table; authentication is the one code tested
  // that points to the settings instead.
  for (const auto code : {PlatformError::Code::rateLimit, PlatformError::Code::upstream,
                          PlatformError::Code::server}) {
    EXPECT_EQ(IslandRules::row(IslandEvent::failed(error(code)), hosted).detail,
              QStringLiteral("Try again"));
  }
}

// Reduces the buttons to their titles, so the table below pins which ones appear and in what
// order. ButtonLooks checks the remaining members on a few of them.
std::vector<QString> titles(const std::vector<IslandRules::Button>& buttons) {
  std::vector<QString> result;
  for (const auto& b : buttons) result.push_back(b.title);
  return result;
}

TEST(IslandRules, TheButtonsOfEachEvent) {
  // Two front apps that differ in kind, because an answer is offered for pasting into a chat but
  // not into a terminal.
  const desktop::FrontApp chat{QStringLiteral("Chatter"), std::nullopt, 5, desktop::AppKind::chat};
  const desktop::FrontApp terminal{QStringLiteral("Terminal"), std::nullopt, 6,
                                   desktop::AppKind::terminal};
  // A finding counts as fixable when it has a replacement. The other one is left without and
  // stands for mere advice.
  WritingFinding fixable;
  fixable.replacement = "their";
  WritingFinding advice;
  const Insight redact = insight(Insight::Kind::secret, Insight::Redact{{PiiType::email}});
  const Insight none = insight(Insight::Kind::length, Insight::None{});
  const Insight ask = insight(Insight::Kind::tone, Insight::Ask{"Kinder"});
  const Insight route = insight(Insight::Kind::intent, Insight::Route{});
  const IslandEvent answeredEvent = IslandEvent::answered(decision(1, {}, {}), "p");
  const IslandEvent assistant = IslandEvent::assistant("h", 2, "Mail");
  struct Case {
    const char* name;
    IslandEvent event;
    IslandRules::ButtonContext context;
    std::vector<QString> titles;
  };
  // Fills the first five members and leaves the last at its default. The case about replacements
  // asked for on Fix all writes the context out in full to set that one.
  const auto context = [](std::optional<desktop::FrontApp> front, bool own,
                          std::vector<Insight> insights, std::vector<WritingFinding> findings,
                          bool undo) {
    return IslandRules::ButtonContext{std::move(front), own, std::move(insights),
                                      std::move(findings), undo};
  };
  // Pasting needs both a suitable front app and an answer from this session, so the same chat in
  // front gives no paste button for another session's answer. With redact, none and ask, the third
  // insight gets no button although the second has none to show, whereas two insights with actions
  // get one each. Fix all needs a finding with a replacement, or the flag that asks for
  // replacements on demand; Improve closes every assistant list. Routing, failed, signed in,
  // device code and notice are given a context that would offer buttons elsewhere and must still
  // show none.
  const std::vector<Case> cases = {
      {"answering", IslandEvent::answering("m"), context({}, true, {}, {}, false), {"Stop"}},
      {"answered, no front app", answeredEvent, context({}, true, {}, {}, false), {"Copy answer"}},
      {"answered, terminal in front",
       answeredEvent,
       context(terminal, true, {}, {}, false),
       {"Copy answer"}},
      {"answered, chat in front",
       answeredEvent,
       context(chat, true, {}, {}, false),
       {"Copy answer", "Paste into Chatter"}},
      {"answered by another session",
       answeredEvent,
       context(chat, false, {}, {}, false),
       {"Copy answer"}},
      {"assistant, redact, none, ask",
       assistant,
       context({}, true, {redact, none, ask}, {advice}, false),
       {"Redact", "Improve"}},
      {"assistant, ask and route",
       assistant,
       context({}, true, {ask, route}, {}, false),
       {"Ask", "Route it", "Improve"}},
      {"assistant, fixable, no insights",
       assistant,
       context({}, true, {}, {advice, fixable}, false),
       {"Fix all", "Improve"}},
      {"assistant, advice only", assistant, context({}, true, {}, {advice}, false), {"Improve"}},
      {"assistant, replacements asked for on Fix all",
       assistant,
       IslandRules::ButtonContext{{}, true, {}, {advice}, false, true},
       {"Fix all", "Improve"}},
      {"fixed, undo",
       IslandEvent::fixed(1, false, "Mail", EditOutcome::written),
       context({}, true, {}, {}, true),
       {"Undo"}},
      {"fixed, no undo",
       IslandEvent::fixed(1, false, "Mail", EditOutcome::written),
       context({}, true, {}, {}, false),
       {}},
      {"redacted, undo",
       IslandEvent::redacted(1, "Mail", EditOutcome::written),
       context({}, true, {}, {}, true),
       {"Undo"}},
      {"redacted, failed, no undo",
       IslandEvent::redacted(0, "Mail", EditOutcome::failed),
       context({}, true, {}, {}, false),
       {}},
      {"update", IslandEvent::update("2"), context({}, true, {}, {}, true), {"Update"}},
      {"routing", IslandEvent::routing("q"), context(chat, true, {redact}, {fixable}, true), {}},
      {"failed",
       IslandEvent::failed(error(PlatformError::Code::network)),
       context(chat, true, {redact}, {fixable}, true),
       {}},
      {"signed in", IslandEvent::signedIn("A"), context(chat, true, {}, {}, true), {}},
      {"device code", IslandEvent::deviceCode("C"), context(chat, true, {}, {}, true), {}},
      {"notice", IslandEvent::notice("n", "info.circle"), context(chat, true, {}, {}, true), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing whole lists checks the order as well, and an extra button fails just as a missing
    // one does.
    EXPECT_EQ(titles(IslandRules::buttons(c.event, c.context)), c.titles);
  }
}

TEST(IslandRules, ButtonLooks) {
  WritingFinding fixable;
  fixable.replacement = "their";
  const Insight privacy = insight(Insight::Kind::privacy, Insight::Redact{{PiiType::phone}});
  const Insight ask = insight(Insight::Kind::tone, Insight::Ask{"Kinder"});
  const IslandEvent assistant = IslandEvent::assistant("h", 2, "Mail");

  // Two insights, then Fix all for the fixable finding, then Improve: four buttons, in that order.
  const auto withInsights =
      IslandRules::buttons(assistant, {std::nullopt, true, {ask, privacy}, {fixable}, false});
  // Stops here on a wrong size, since the indexed reads that follow would run past the end.
  ASSERT_EQ(withInsights.size(), 4u);
  // The number before the last flag is the position of the insight the button acts on: 0 for Ask
  // and 1 for Redact, following the list passed in. It lets a press find its insight again, so it
  // must follow that list's order.
  EXPECT_EQ(withInsights[0],
            (IslandRules::Button{Action::insight, QStringLiteral("Ask"), Symbol("sparkles"), false,
                                 Tint::accent, 0, true}));
  EXPECT_EQ(withInsights[1],
            (IslandRules::Button{Action::insight, QStringLiteral("Redact"), Symbol("eye.slash"),
                                 true, Tint::purple, 1, true}));
  EXPECT_EQ(withInsights[2].title, QStringLiteral("Fix all"));
  EXPECT_FALSE(withInsights[2].prominent);  // insights come first
  // Improve belongs to no insight and therefore carries -1 in place of a position.
  EXPECT_EQ(withInsights[3],
            (IslandRules::Button{Action::improve, QStringLiteral("Improve"), Symbol("sparkles"),
                                 false, Tint::accent, -1, true}));
  // The same finding with no insights: Fix all now comes first and takes the prominence that it
  // gave up above.
  const auto alone = IslandRules::buttons(assistant, {std::nullopt, true, {}, {fixable}, false});
  EXPECT_TRUE(alone[0].prominent);
  EXPECT_EQ(alone[0].symbol, Symbol("wand.and.stars"));

  const desktop::FrontApp chat{QStringLiteral("Chatter"), std::nullopt, 5, desktop::AppKind::chat};
  // Copy and paste differ in two ways: pasting is the prominent one, and it closes the island,
  // while copying leaves it open.
  const auto answered = IslandRules::buttons(IslandEvent::answered(decision(1, {}, {}), "p"),
                                             {chat, true, {}, {}, false});
  ASSERT_EQ(answered.size(), 2u);
  EXPECT_FALSE(answered[0].prominent);
  EXPECT_FALSE(answered[0].dismisses);  // copying leaves the island to its notice
  EXPECT_TRUE(answered[1].prominent);
  EXPECT_TRUE(answered[1].dismisses);
  EXPECT_EQ(answered[1].symbol, Symbol("arrow.uturn.backward"));
  // Stop needs nothing from the context, so a default one will do. It has no symbol and does not
  // dismiss the island.
  const auto stop = IslandRules::buttons(IslandEvent::answering("m"), {});
  EXPECT_FALSE(stop[0].symbol.has_value());
  EXPECT_FALSE(stop[0].dismisses);
  // The spacing depends on the event alone; no context or button list is passed.
  EXPECT_EQ(IslandRules::buttonSpacing(IslandEvent::answering("m")), -1);
  EXPECT_EQ(IslandRules::buttonSpacing(assistant), 8);
}

TEST(IslandRules, TheDashboard) {
  Settings settings = Settings::defaults();
  UsageReport report;
  report.today = 12;
  report.total = 340;
  report.days = 30;
  // The cost on the usage line is the sum of the daily rows, 1.00 + 0.27 = 1.27. The request
  // counts come from the report's own fields: the rows would add up to 2, not to 12 or 340.
  report.daily = {UsageReport::Day{"d1", 1, 1, 1, 1.0, 0},
                  UsageReport::Day{"d2", 1, 1, 1, 0.27, 0}};
  UsageReport empty;
  struct Case {
    const char* name;
    std::optional<UsageReport> usage;
    bool signedIn;
    std::optional<QString> line;
  };
  // No report means two different things: signed out it gives the invitation to sign in, signed in
  // it gives no line at all, because the numbers are still loading. A report without rows is
  // neither of these and shows zeros, with the cost as a plain $0.
  const Case cases[] = {
      {"signed out", std::nullopt, false,
       QStringLiteral("Sign in to route requests; drafts are checked here meanwhile.")},
      {"signed in, loading", std::nullopt, true, std::nullopt},
      {"a report", report, true, QStringLiteral("12 today \u00B7 340 in 30 days \u00B7 $1.27")},
      {"no daily rows", empty, true, QStringLiteral("0 today \u00B7 0 in 0 days \u00B7 $0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The name is passed through as the router's, whatever the state of the sign-in or the report.
    const auto board = IslandRules::dashboard("Acme", c.usage, c.signedIn, settings);
    EXPECT_EQ(board.router, QStringLiteral("Acme"));
    EXPECT_EQ(board.usage, c.line);
  }
  // The default settings have the assistant enabled; the state switched off is checked below on
  // the same object.
  EXPECT_EQ(IslandRules::dashboard("", {}, true, settings).assistant,
            QStringLiteral("Assistant on"));
  settings.assist.enabled = false;
  // A shortcut preset that is not known must still give a readable label, so the dashboard falls
  // back to Ctrl+Shift+Space.
  settings.shortcut = "no-such-preset";
  const auto off = IslandRules::dashboard("", {}, true, settings);
  EXPECT_EQ(off.assistant, QStringLiteral("Assistant off"));
  // The symbol follows the assistant's switch together with the text, so both are checked after it
  // is turned off.
  EXPECT_EQ(off.assistantSymbol, Symbol("text.badge.xmark"));
  EXPECT_EQ(off.shortcut, QStringLiteral("Ctrl+Shift+Space"));
}

}  // namespace
}  // namespace qvn::app
