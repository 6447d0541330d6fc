/*
 * Pins down the rules behind the main window: what a section change does to the chat session,
 * which command words are understood, how titles, tiles, log cells and usage figures read, how
 * models are filtered and sorted, and which links may open. The functions take plain values and
 * return plain values, so no window or platform is started here. Several tests run a table of
 * cases, with a trace that names the failing row. Small builders for model cards and usage days
 * fill in the fields a case does not care about.
 */
#include <gtest/gtest.h>

#include <QUrl>

#include <cmath>
#include <limits>

#include "app/links/LinkPolicy.h"
#include "app/main/MainRules.h"
#include "qvnkit/core/Format.h"

namespace qvn::app {
namespace {

using namespace MainRules;
using Step = SessionStep;

TEST(MainRulesTest, SectionChangeResetsLoadsOrLeavesTheSession) {
  struct Case {
    const char* name;
    std::optional<MainSection> next;
    bool sessionHasConversation;
    Step expected;
  };
  // The flag matters for the new conversation alone: it resets a session that holds a workspace
  // conversation but leaves one still in progress, so a draft is not lost. Choosing a workspace
  // conversation loads it whatever the flag says, and pages leave the session as it is.
  const Case cases[] = {
      {"new conversation over a workspace one", MainSection::conversation(), true, Step::reset},
      {"new conversation still in progress", MainSection::conversation(), false, Step::nothing},
      {"a workspace conversation", MainSection::conversation("c1"), false, Step::load},
      {"a workspace conversation again", MainSection::conversation("c1"), true, Step::load},
      {"overview", MainSection::overview(), true, Step::nothing},
      {"models", MainSection::models(), true, Step::nothing},
      {"usage", MainSection::usage(), false, Step::nothing},
      {"nothing selected", std::nullopt, true, Step::nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sessionStep(c.next, c.sessionHasConversation), c.expected);
  }
}

TEST(MainRulesTest, SectionsAreEqualByCaseAndId) {
  EXPECT_EQ(MainSection::conversation(), MainSection::conversation(std::nullopt));
  // An empty id is still an id: it names a workspace conversation, whereas no id means a new one.
  EXPECT_NE(MainSection::conversation(), MainSection::conversation(""));
  EXPECT_NE(MainSection::conversation("a"), MainSection::conversation("b"));
  EXPECT_NE(MainSection::overview(), MainSection::models());
}

TEST(MainRulesTest, CommandTable) {
  using Kind = Command::Kind;
  struct Case {
    QVariant object;
    Command expected;
  };
  // Words match exactly, letter case included, so "Overview" gives the same empty command as an
  // unknown word. Objects that are not strings, such as 3 or an invalid QVariant, give the empty
  // command too.
  const Case cases[] = {
      {QStringLiteral("new-chat"), {Kind::newChat, MainSection::conversation()}},
      {QStringLiteral("overview"), {Kind::select, MainSection::overview()}},
      {QStringLiteral("models"), {Kind::select, MainSection::models()}},
      {QStringLiteral("usage"), {Kind::select, MainSection::usage()}},
      {QStringLiteral("refresh"), {Kind::refresh, std::nullopt}},
      {QStringLiteral("settings"), {}},
      {QStringLiteral("main"), {}},
      {QStringLiteral("Overview"), {}},
      {QVariant(3), {}},
      {QVariant(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object.toString().toStdString());
    EXPECT_EQ(command(c.object), c.expected);
  }
}

TEST(MainRulesTest, PageTitles) {
  // The second argument is the conversation's title. It is used for a conversation section and
  // ignored for pages; no section at all reads as the overview.
  EXPECT_EQ(pageTitle(std::nullopt, "x"), "Overview");
  EXPECT_EQ(pageTitle(MainSection::models(), "x"), "Models");
  EXPECT_EQ(pageTitle(MainSection::usage(), "x"), "Usage");
  EXPECT_EQ(pageTitle(MainSection::conversation("c"), "Plan a trip"), "Plan a trip");
}

TEST(MainRulesTest, ConversationRowsAndMetaLines) {
  struct Case {
    const char* name;
    RemoteConversation conversation;
    QString title;
    QString meta;
  };
  RemoteConversation base;
  base.id = "c1";
  base.title = "Release notes";
  base.turns = 4;
  // Each case starts from its own copy of the base and changes just the fields it is about, so
  // cases cannot affect one another.
  const auto with = [&](auto change) {
    RemoteConversation c = base;
    change(c);
    return c;
  };
  const Case cases[] = {
      {"own client, no model", with([](auto& c) { c.client = "desktop-mac"; }), "Release notes",
       "4 turns"},
      {"api with model", with([](auto& c) {
         c.client = "api";
         c.lastTarget = "swift-mini";
       }),
       "Release notes", "API 4 turns \u00B7 swift-mini"},
      {"extension", with([](auto& c) { c.client = "extension"; }), "Release notes",
       "Browser 4 turns"},
      {"desktop", with([](auto& c) { c.client = "desktop"; }), "Release notes", "Desktop 4 turns"},
      {"playground", with([](auto& c) { c.client = "playground"; }), "Release notes",
       "Playground 4 turns"},
      {"unknown client verbatim", with([](auto& c) { c.client = "Web"; }), "Release notes",
       "Web 4 turns"},
      {"one turn is still turns", with([](auto& c) { c.turns = 1; }), "Release notes", "1 turns"},
      {"empty title", with([](auto& c) { c.title = ""; }), "Conversation", "4 turns"},
      {"title of spaces shown unchanged", with([](auto& c) { c.title = "   "; }), "   ", "4 turns"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(conversationTitle(c.conversation), c.title);
    EXPECT_EQ(conversationMeta(c.conversation), c.meta);
  }
}

TEST(MainRulesTest, TrimmingTakesTabsAndUnicodeSpacesButNotLineBreaks) {
  struct Case {
    QString in;
    QString out;
  };
  // Trimming works inwards from both ends and stops at the first character that is not a space or
  // tab. A line break at the edge therefore stays, and so does a double space between words.
  const Case cases[] = {
      {QStringLiteral("  title  "), QStringLiteral("title")},
      {QStringLiteral("\ttitle\t"), QStringLiteral("title")},
      {QStringLiteral("\u00A0title\u2003"), QStringLiteral("title")},  // no-break and em space
      {QStringLiteral("\u3000title\u202F"), QStringLiteral("title")},  // ideographic, narrow
      {QStringLiteral("\ntitle\n"), QStringLiteral("\ntitle\n")},
      {QStringLiteral(" a  b "), QStringLiteral("a  b")},
      {QStringLiteral(" \t\u2009 "), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.toStdString());
    EXPECT_EQ(trimSpaces(c.in), c.out);
  }
}

TEST(MainRulesTest, PaneTitleIsTheFirstQuestionCutAtSixtyGraphemesWithAnEllipsis) {
  // Without a question from the user there is no title to take: an assistant message alone still
  // gives the default.
  EXPECT_EQ(paneTitle({}), "New conversation");
  EXPECT_EQ(paneTitle({Message{"a", "assistant", "Hello", std::nullopt}}), "New conversation");
  const QString long70 = QString(70, QLatin1Char('x'));
  // The assistant's "first" is passed over although it comes earlier; the 70 letters of the user
  // message are cut to 60 plus the ellipsis.
  EXPECT_EQ(paneTitle({Message{"a", "assistant", "first", std::nullopt},
                       Message{"u", "user", long70.toStdString(), std::nullopt}}),
            QString(60, QLatin1Char('x')) + QStringLiteral("\u2026"));
  const QString long60 = QString(60, QLatin1Char('y'));
  EXPECT_EQ(paneTitle({Message{"u", "user", long60.toStdString(), std::nullopt}}), long60)
      << "whole: nothing to mark";
  // A family emoji is one grapheme of eleven UTF-16 units: sixty of them stay whole.
  const QString family =
      QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
  QString many;
  // One more than the limit, so the cut must happen: 61 families are 671 UTF-16 units, and the
  // title keeps the first 660 before the ellipsis. Counting units or code points instead would cut
  // far earlier and could split a family.
  for (int i = 0; i < 61; ++i) many += family;
  const QString title = paneTitle({Message{"u", "user", many.toStdString(), std::nullopt}});
  EXPECT_EQ(title, many.left(60 * family.size()) + QStringLiteral("\u2026"));
}

TEST(MainRulesTest, RememberedLineJoinsTheItems) {
  // Nothing remembered gives no line at all rather than the bare "Remembered:" prefix.
  EXPECT_FALSE(rememberedLine({}).has_value());
  EXPECT_EQ(rememberedLine({"likes tea", "lives in Porto"}),
            QStringLiteral("Remembered: likes tea; lives in Porto"));
}

TEST(MainRulesTest, OverviewTiles) {
  ModelCard on;
  on.enabled = true;
  ModelCard off;
  off.enabled = false;
  // Before a usage report has arrived the tiles show zeros and assume a period of 30 days. The
  // models tile does not depend on the report: it counts the enabled cards, three of these five.
  const auto none = overviewTiles(std::nullopt, {on, off, on, off, on});
  EXPECT_EQ(none.today, "0");
  EXPECT_EQ(none.total, "0");
  EXPECT_EQ(none.totalLabel, "requests in 30 days");
  EXPECT_EQ(none.spent, "$0");
  EXPECT_EQ(none.models, "3");

  UsageReport week;
  week.days = 7;
  week.today = 12;
  week.total = 80;
  // The fifth value of a day is its cost, so the spending is 1.5 + 0.25 = 1.75. The days carry no
  // requests while the report says 12 and 80, which shows that those tiles read the report's own
  // counts.
  week.daily = {{"d1", 0, 0, 0, 1.5, 0}, {"d2", 0, 0, 0, 0.25, 0}};
  const auto loaded = overviewTiles(week, std::vector<ModelCard>(1200, on));
  EXPECT_EQ(loaded.today, "12");
  EXPECT_EQ(loaded.totalLabel, "requests in 7 days");
  EXPECT_EQ(loaded.spent, "$1.75");
  EXPECT_EQ(loaded.models, "1200");  // plain digits, no grouping
}

TEST(MainRulesTest, RequestLogCells) {
  ActivityRow failed;
  failed.ok = false;
  failed.status = 429;
  failed.latencyMs = 0;
  failed.costUsd = 0;
  // A failed row shows its status code as the result. Missing texts get replacements, a dash for
  // the model and "api" for the client, while a latency or cost of 0 is a real value and is
  // written out.
  const LogCells bare = logCells(failed);
  EXPECT_EQ(bare.model, "\u2014");
  EXPECT_EQ(bare.client, "api");
  EXPECT_EQ(bare.result, "429");
  EXPECT_FALSE(bare.ok);
  EXPECT_EQ(bare.latency, "0 ms");
  EXPECT_EQ(bare.cost, "$0");
  EXPECT_FALSE(bare.feedback.has_value());

  ActivityRow ok;
  ok.targetId = "swift-mini";
  ok.app = "desktop-mac";
  ok.outcome = ActivityRow::Outcome{1, true, std::nullopt};
  const LogCells full = logCells(ok);
  EXPECT_EQ(full.model, "swift-mini");
  EXPECT_EQ(full.client, "desktop-mac");
  EXPECT_EQ(full.result, "ok");
  EXPECT_EQ(full.feedback, true);

  // The feedback cell needs the outcome's second value. An outcome that has just the third one,
  // 0.5 here, leaves the cell empty.
  ok.outcome = ActivityRow::Outcome{1, std::nullopt, 0.5};
  EXPECT_FALSE(logCells(ok).feedback.has_value());
}

TEST(MainRulesTest, DashboardAddressKeepsOneSlashAndOpensOnlyWebAddresses) {
  // Trailing slashes are removed before the path is added, so three of them do not end up in the
  // address; without one, as in the next case, the joining slash is supplied.
  EXPECT_EQ(dashboardAddress("https://router.example///"),
            QStringLiteral("https://router.example/platform/dashboard"));
  EXPECT_EQ(dashboardAddress("http://127.0.0.1:8080"),
            QStringLiteral("http://127.0.0.1:8080/platform/dashboard"));
  // Another scheme, or text without one, yields no address, so a caller has nothing to open.
  EXPECT_FALSE(dashboardAddress("qvn://settings").has_value());
  EXPECT_FALSE(dashboardAddress("file:///etc").has_value());
  EXPECT_FALSE(dashboardAddress("not a url at all").has_value());
  EXPECT_EQ(extensionAddress(), QStringLiteral("https://quorvane.example/extension"));
}

TEST(MainRulesTest, OnlyWebAndMailLinksOpen) {
  struct Case {
    const char* link;
    bool opens;
  };
  const Case cases[] = {
      {"https://example.com/a", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"mailto:ada@example.com", true},
      {"qvn://settings", false},
      {"qvn:welcome", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"smb://share", false},
      {"/relative/path", false},
      {"https://", false},
      {"mailto:", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(isOpenableLink(QUrl(QString::fromLatin1(c.link))), c.opens);
  }
}

// The defaults leave quality and vendor unset, not zero or empty, so tests can cover models that
// lack them.
ModelCard card(std::string id, std::string name, std::int64_t requests,
               std::optional<double> quality = std::nullopt,
               std::optional<std::string> vendor = std::nullopt, double cost = 0) {
  ModelCard m;
  m.id = std::move(id);
  m.name = std::move(name);
  m.requests = requests;
  m.quality = quality;
  m.vendor = std::move(vendor);
  m.costUsd = cost;
  return m;
}

// Reducing rows to their ids lets one comparison check both which models are present and in what
// order.
std::vector<std::string> ids(const std::vector<ModelCard>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.id);
  return out;
}

TEST(MainRulesTest, ModelsFilter) {
  const std::vector<ModelCard> catalogue = {
      card("gpt-4o", "gpt-4o", 1, std::nullopt, "OpenAI"),
      card("claude", "Claude Sonnet", 2, std::nullopt, "Anthropic"),
      card("local-7b", "Pebble", 3),
  };
  // False means descending, so with requests of 1, 2 and 3 the unfiltered list comes out in the
  // reverse of the catalogue.
  const std::vector<SortKey> byRequests = {{SortKey::Column::requests, false}};
  struct Case {
    QString query;
    std::vector<std::string> expected;
  };
  // The query is trimmed first, so one of spaces filters nothing. What remains may match the id,
  // the name or the vendor, in any letter case; a model without a vendor can still be found by the
  // other two.
  const Case cases[] = {
      {QStringLiteral("   "), {"local-7b", "claude", "gpt-4o"}},
      {QStringLiteral("  GPT\t"), {"gpt-4o"}},
      {QStringLiteral("anthropic"), {"claude"}},  // vendor only
      {QStringLiteral("7B"), {"local-7b"}},       // id only, no vendor
      {QStringLiteral("nothing"), {}},
      {QStringLiteral("\u00A0sonnet\u2003"), {"claude"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.toStdString());
    EXPECT_EQ(ids(modelRows(catalogue, c.query, byRequests)), c.expected);
  }
}

TEST(MainRulesTest, ModelsSortNaturallyStablyAndWithMissingQualityAsZero) {
  const std::vector<ModelCard> catalogue = {
      card("a", "model 10", 5, 0.5),  card("b", "Model 9", 5, std::nullopt),
      card("c", "model 100", 7, 0.9), card("d", "alpha", 1, std::nullopt),
      card("e", "Model 9b", 5, 0.0),
  };
  // First display: most requests first, equal ones in catalogue order.
  EXPECT_EQ(ids(modelRows(catalogue, {}, {{SortKey::Column::requests, false}})),
            (std::vector<std::string>{"c", "a", "b", "e", "d"}));
  // Digits by value, letter case ignored.
  EXPECT_EQ(ids(modelRows(catalogue, {}, {{SortKey::Column::name, true}})),
            (std::vector<std::string>{"d", "b", "e", "a", "c"}));
  // The digit runs compare as numbers, so V1 comes before both others and the leading zero of v02
  // makes no difference.
  EXPECT_EQ(ids(modelRows({card("x", "v02", 0), card("y", "V1", 0), card("z", "v2", 0)}, {},
                          {{SortKey::Column::name, true}})),
            (std::vector<std::string>{"y", "x", "z"}));  // 02 and 2 are equal: catalogue order
  // Missing quality counts as 0, tied with the real 0 in catalogue order.
  EXPECT_EQ(ids(modelRows(catalogue, {}, {{SortKey::Column::quality, true}})),
            (std::vector<std::string>{"b", "d", "e", "a", "c"}));
  // Descending order does not turn ties round: b, d and e all count as 0 and keep their catalogue
  // order, as they did ascending.
  EXPECT_EQ(ids(modelRows(catalogue, {}, {{SortKey::Column::quality, false}})),
            (std::vector<std::string>{"c", "a", "b", "d", "e"}));
  // A second key breaks ties of the first.
  EXPECT_EQ(ids(modelRows(catalogue, {},
                          {{SortKey::Column::requests, false}, {SortKey::Column::name, false}})),
            (std::vector<std::string>{"c", "a", "e", "b", "d"}));
}

TEST(MainRulesTest, HeaderClicksPutTheColumnFirstAndReverseIt) {
  std::vector<SortKey> keys = {{SortKey::Column::requests, false}};
  // A column that was not yet a key enters at the front, ascending, and the earlier key moves back
  // to break its ties.
  keys = clickSort(keys, SortKey::Column::name);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], (SortKey{SortKey::Column::name, true}));
  EXPECT_EQ(keys[1], (SortKey{SortKey::Column::requests, false}));
  // The column is already first, so this click reverses its direction and adds nothing.
  keys = clickSort(keys, SortKey::Column::name);
  EXPECT_EQ(keys[0], (SortKey{SortKey::Column::name, false}));
  // Requests is already among the keys but not first, so it moves to the front still descending,
  // and the list stays at two keys.
  keys = clickSort(keys, SortKey::Column::requests);
  EXPECT_EQ(keys[0], (SortKey{SortKey::Column::requests, false}));
  EXPECT_EQ(keys.size(), 2u);
}

TEST(MainRulesTest, ModelCells) {
  // The count is divided by 1000 and the rest dropped: 8192 gives 8k and 999 gives 0k. A divisor
  // of 1024 would turn the million below into 976k.
  EXPECT_EQ(contextCell(std::nullopt), "\u2014");
  EXPECT_EQ(contextCell(8192), "8k");
  EXPECT_EQ(contextCell(999), "0k");
  EXPECT_EQ(contextCell(1000000), "1000k");

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::optional<double> value;
    QString quality;
    QString success;
    double fill;
  };
  // The same fraction is written in two ways: 0.975 is cut to 97 as a quality but rounded to 98%
  // as a success rate, while the bar's fill keeps the exact value. NaN, infinity, a negative or a
  // huge number reads as missing, with a dash and an empty bar, so that no broken value reaches
  // the drawing.
  const Case cases[] = {
      {std::nullopt, "\u2014", "\u2014", 0},
      {0.874, "87", "87%", 0.874},
      {0.975, "97", "98%", 0.975},
      {0.0, "0", "0%", 0},
      {1.0, "100", "100%", 1},
      {nan, "\u2014", "\u2014", 0},
      {inf, "\u2014", "\u2014", 0},
      {-0.2, "\u2014", "\u2014", 0},
      {1e300, "\u2014", "\u2014", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? std::to_string(*c.value) : "none");
    EXPECT_EQ(qualityCell(c.value), c.quality);
    EXPECT_EQ(successCell(c.value), c.success);
    EXPECT_DOUBLE_EQ(qualityFill(c.value), c.fill);
  }
}

// Latency comes before cost here but after it in the report's day, so the two are swapped in the
// return. The requests fill both of the day's first two counts.
UsageReport::Day day(std::string name, std::int64_t requests, std::int64_t tokens = 0,
                     double latency = 0, double cost = 0) {
  return UsageReport::Day{std::move(name), requests, requests, tokens, cost, latency};
}

TEST(MainRulesTest, UsageFigures) {
  UsageReport report;
  report.total = 1234;
  // The days hold 40 requests against a total of 1234, so the requests figure shows which of the
  // two was used. Tokens and spending are summed from the days: 500 + 0 + 1500 tokens and 0.5 +
  // 0.25 dollars.
  report.daily = {day("2025-06-01", 10, 500, 200, 0.5), day("2025-06-02", 0, 0, 0, 0),
                  day("2025-06-03", 30, 1500, 400, 0.25)};
  const UsageFigures figures = usageFigures(report);
  // The report's total, not the days' sum; counts grouped as the locale writes them.
  EXPECT_EQ(figures.requests, QString::fromStdString(Format::count(1234)));
  EXPECT_EQ(figures.tokens, QString::fromStdString(Format::count(2000)));
  EXPECT_EQ(figures.spent, "$0.750");
  // The plain mean of the days, each once, the idle day's 0 too: (200 + 0 + 400) / 3 = 200; not
  // weighted by requests (which gives 350).
  EXPECT_EQ(figures.latency, "200 ms");

  // With no days the total still shows and the token sum is 0, but a mean over nothing does not
  // exist, hence the dash.
  UsageReport empty;
  empty.total = 3;
  const UsageFigures none = usageFigures(empty);
  EXPECT_EQ(none.requests, "3");
  EXPECT_EQ(none.tokens, "0");
  EXPECT_EQ(none.latency, "\u2014");

  // Days without requests still count; only a report without days shows the dash.
  UsageReport idle;
  idle.daily = {day("a", 0, 0, 120), day("b", 0, 0, 300)};
  EXPECT_EQ(usageFigures(idle).latency, "210 ms");
  // A measured mean of 0 is written as a number, distinct from the dash for no days.
  UsageReport zero;
  zero.daily = {day("a", 5, 0, 0)};
  EXPECT_EQ(usageFigures(zero).latency, "0 ms");
}

TEST(MainRulesTest, TokenSumsSaturateAndLatencyIgnoresBrokenDays) {
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  // The first two days already pass the largest 64-bit value by 5. The sum stays at that maximum,
  // and the third day must not push it round to a negative number.
  EXPECT_EQ(tokenSum({day("a", 1, most - 5), day("b", 1, 10), day("c", 1, 10)}), most);
  EXPECT_EQ(tokenSum({day("a", 1, 5), day("b", 1, 7)}), 12);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The NaN day drops out of both the sum and the count: the mean is 100 over one day, not 50 over
  // two.
  EXPECT_EQ(meanLatency({day("a", 2, 0, nan), day("b", 2, 0, 100)}), 100.0);
  EXPECT_FALSE(meanLatency({}).has_value());
  // Latencies whose sum would overflow still average.
  const double huge = std::numeric_limits<double>::max();
  // Adding the two first would give infinity, so the mean cannot be a plain sum divided by the
  // count.
  EXPECT_EQ(meanLatency({day("a", 1, 0, huge), day("b", 1, 0, huge)}), huge);
}

TEST(MainRulesTest, SliceLabels) {
  const UsageReport::Slice own{"desktop-mac", 3, 3, 0, 0.1};
  const UsageReport::Slice other{"extension", 1, 1, 0, 0};
  // The flag allows the name "This app" but does not force it: it applies to this app's own
  // client, and the extension keeps its name with the flag set.
  EXPECT_EQ(sliceLabel(own, true), "This app");
  EXPECT_EQ(sliceLabel(own, false), "desktop-mac");
  EXPECT_EQ(sliceLabel(other, true), "extension");
}

}  // namespace
}  // namespace qvn::app
