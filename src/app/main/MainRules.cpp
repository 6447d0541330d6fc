/*
 * Holds the decisions and texts of the main window as plain functions: which step a selection asks
 * of the session, what a command means, how titles, table cells and figures read, and how the
 * model table is filtered and sorted. They take values and return values without touching widgets
 * or keeping state. Missing or unusable numbers mostly become a dash or zero here, so that the
 * views can show a result as it is. ConversationView takes its title and its remembered line from
 * here.
 */
#include "app/main/MainRules.h"

#include "app/core/Notifications.h"
#include "app/links/LinkPolicy.h"
#include "desktop/Bridge.h"
#include "qvnkit/core/Brand.h"
#include "qvnkit/core/Format.h"
#include "qvnkit/settings/Settings.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qvn::app::MainRules {
namespace {

QString fromStd(const std::string& text) {
  return QString::fromStdString(text);
}

// Covers the tab and Unicode's space separators, the no-break space among them, but not line
// breaks.
bool isSpaceToTrim(QChar c) {
  return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// A fraction of 1 that can be shown as a percentage; anything else reads "—".
std::optional<double> fraction(const std::optional<double>& value) {
  // NaN, infinities, negatives and values above 1 are refused; 0 and 1 themselves pass.
  if (!value || !std::isfinite(*value) || *value < 0.0 || *value > 1.0) return std::nullopt;
  return *value;
}

const QString dash = QStringLiteral("\u2014");

// The order a file browser uses: letter case ignored, runs of digits compared by their value.
// Written out rather than left to the collator, which compares plainly in the C locale.
int naturalCompare(const QString& a, const QString& b) {
  // Walks both strings run by run, a run being a stretch of only digits or only other characters.
  // The first pair of runs that differs decides. "model 9" comes before "model 10": the text runs
  // are equal, and then 9 is the shorter number.
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digitA = a.at(i).isDigit();
    const bool digitB = b.at(j).isDigit();
    qsizetype endA = i;
    qsizetype endB = j;
    while (endA < a.size() && a.at(endA).isDigit() == digitA) ++endA;
    while (endB < b.size() && b.at(endB).isDigit() == digitB) ++endB;
    const QStringView runA = QStringView(a).mid(i, endA - i);
    const QStringView runB = QStringView(b).mid(j, endB - j);
    int order = 0;
    if (digitA && digitB) {
      // By value: leading zeros dropped, then the longer number is larger.
      qsizetype za = 0;
      qsizetype zb = 0;
      while (za + 1 < runA.size() && runA.at(za) == QLatin1Char('0')) ++za;
      while (zb + 1 < runB.size() && runB.at(zb) == QLatin1Char('0')) ++zb;
      // The loops above stop one short of the end, so "007" becomes "7" and "000" keeps a single
      // "0". Comparing length and then digits avoids converting to a number, so a run of any
      // length cannot overflow.
      const QStringView va = runA.mid(za);
      const QStringView vb = runB.mid(zb);
      if (va.size() != vb.size()) {
        order = va.size() < vb.size() ? -1 : 1;
      } else {
        order = va.compare(vb);
      }
    } else {
      // Also used when a digit run meets a text run; the two are then compared as plain text.
      order = runA.compare(runB, Qt::CaseInsensitive);
    }
    if (order != 0) return order < 0 ? -1 : 1;
    i = endA;
    j = endB;
  }
  // All shared runs were equal, so the string with something left over sorts after the other. "a1"
  // and "a01" both end here and count as equal.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

// Only a conversation section concerns the session. One with an id is loaded; one without an id
// means a new chat, which needs a reset only if the session already holds a conversation.
SessionStep sessionStep(const std::optional<MainSection>& next, bool sessionHasConversation) {
  if (!next || next->kind != MainSection::Kind::conversation) return SessionStep::nothing;
  if (next->id) return SessionStep::load;
  return sessionHasConversation ? SessionStep::reset : SessionStep::nothing;
}

// An object that carries no command, or a word not listed here, gives a default Command.
Command command(const QVariant& object) {
  const std::optional<QString> word = commandOf(object);
  if (!word) return {};
  if (*word == QLatin1String("new-chat")) {
    return {Command::Kind::newChat, MainSection::conversation()};
  }
  if (*word == QLatin1String("overview")) return {Command::Kind::select, MainSection::overview()};
  if (*word == QLatin1String("models")) return {Command::Kind::select, MainSection::models()};
  if (*word == QLatin1String("usage")) return {Command::Kind::select, MainSection::usage()};
  if (*word == QLatin1String("refresh")) return {Command::Kind::refresh, std::nullopt};
  return {};
}

QString pageTitle(const std::optional<MainSection>& section, const QString& conversationTitle) {
  if (!section) return QStringLiteral("Overview");
  switch (section->kind) {
    case MainSection::Kind::overview:
      return QStringLiteral("Overview");
    case MainSection::Kind::models:
      return QStringLiteral("Models");
    case MainSection::Kind::usage:
      return QStringLiteral("Usage");
    case MainSection::Kind::conversation:
      return conversationTitle;
  }
  // Reached only for a kind outside the listed cases, which the compiler cannot rule out.
  return QStringLiteral("Overview");
}

QString clientLabel(const std::string& client) {
  if (client == "extension") return QStringLiteral("Browser");
  if (client == "desktop") return QStringLiteral("Desktop");
  if (client == "playground") return QStringLiteral("Playground");
  if (client == "api") return QStringLiteral("API");
  // A client without a label of its own is shown under its raw name.
  return fromStd(client);
}

QString conversationTitle(const RemoteConversation& conversation) {
  return conversation.title.empty() ? QStringLiteral("Conversation") : fromStd(conversation.title);
}

QString conversationMeta(const RemoteConversation& conversation) {
  QStringList parts;
  // The client is named only when the conversation did not come from this app.
  if (conversation.client && *conversation.client != Brand::clientApp) {
    parts << clientLabel(*conversation.client);
  }
  parts << QString::number(conversation.turns) + QStringLiteral(" turns");
  // The dot belongs to the target's part, so it disappears with it: "Browser 4 turns" or "Browser
  // 4 turns · name".
  if (conversation.lastTarget)
    parts << QStringLiteral("\u00B7 ") + fromStd(*conversation.lastTarget);
  return parts.join(QLatin1Char(' '));
}

// Moves both ends inward and never past each other, so text made only of spaces gives an empty
// string. Line breaks at the ends stay.
QString trimSpaces(const QString& text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && isSpaceToTrim(text.at(start))) ++start;
  while (end > start && isSpaceToTrim(text.at(end - 1))) --end;
  return text.mid(start, end - start);
}

// The first user message names the conversation, and later ones do not change it. The cut is found
// by comparing lengths, so a message within the limit gets no ellipsis.
QString paneTitle(const std::vector<Message>& messages) {
  for (const Message& message : messages) {
    if (message.role == "user") {
      const QString whole = fromStd(message.content);
      const QString title = desktop::Bridge::firstCharacters(whole, titleGraphemes);
      // A title cut inside the text says so, rather than stopping mid-word.
      return title.size() < whole.size() ? title + QStringLiteral("\u2026") : title;
    }
  }
  return QStringLiteral("New conversation");
}

// No value rather than an empty text, so the caller can hide the line. Two items a and b read
// "Remembered: a; b".
std::optional<QString> rememberedLine(const std::vector<std::string>& contents) {
  if (contents.empty()) return std::nullopt;
  QStringList parts;
  for (const auto& content : contents) parts << fromStd(content);
  return QStringLiteral("Remembered: ") + parts.join(QStringLiteral("; "));
}

// Before a usage report is there, the tiles show zeros and a period of 30 days. The model count
// needs no report and covers only enabled cards.
OverviewTiles overviewTiles(const std::optional<UsageReport>& usage,
                            const std::vector<ModelCard>& models) {
  OverviewTiles tiles;
  tiles.today = fromStd(Format::count(usage ? usage->today : 0));
  tiles.total = fromStd(Format::count(usage ? usage->total : 0));
  tiles.totalLabel = QStringLiteral("requests in ") + QString::number(usage ? usage->days : 30) +
                     QStringLiteral(" days");
  tiles.spent = fromStd(Format::usd(usage ? usage->costUsd() : 0.0));
  const auto enabled = std::count_if(models.begin(), models.end(),
                                     [](const ModelCard& card) { return card.enabled; });
  tiles.models = QString::number(enabled);
  return tiles;
}

LogCells logCells(const ActivityRow& row) {
  LogCells cells;
  cells.model = row.targetId ? fromStd(*row.targetId) : dash;
  cells.client = row.app ? fromStd(*row.app) : QStringLiteral("api");
  cells.ok = row.ok;
  cells.result = row.ok ? QStringLiteral("ok") : QString::number(row.status);
  cells.latency = fromStd(Format::ms(row.latencyMs));
  cells.cost = fromStd(Format::usd(row.costUsd));
  // Left unset when there is no outcome, so that no feedback stays distinct from bad feedback.
  if (row.outcome) cells.feedback = row.outcome->success;
  return cells;
}

// Trailing slashes are trimmed first so that the joined path has no double slash. An address that
// strict parsing or the link policy refuses gives no value.
std::optional<QString> dashboardAddress(const std::string& platformUrl) {
  const QString address =
      fromStd(trimmingTrailingSlashes(platformUrl)) + QStringLiteral("/platform/dashboard");
  const QUrl url(address, QUrl::StrictMode);
  if (!isOpenableLink(url)) return std::nullopt;
  return address;
}

QString extensionAddress() {
  return fromStd(std::string(Brand::hostedURL)) + QStringLiteral("/extension");
}

// Filters first, then sorts what is left. The query is trimmed and matched without regard to case
// anywhere in the name, id or vendor; an empty one keeps every card.
std::vector<ModelCard> modelRows(const std::vector<ModelCard>& models, const QString& query,
                                 const std::vector<SortKey>& keys) {
  const QString q = trimSpaces(query).toLower();
  std::vector<ModelCard> rows;
  for (const ModelCard& card : models) {
    if (q.isEmpty() || fromStd(card.name).toLower().contains(q) ||
        fromStd(card.id).toLower().contains(q) ||
        fromStd(card.vendor.value_or("")).toLower().contains(q)) {
      rows.push_back(card);
    }
  }
  // std::stable_sort needs a consistent order, and NaN, which is neither less than nor greater
  // than anything, would break it. It counts as 0 here, as a missing quality does.
  const auto number = [](double value) { return std::isnan(value) ? 0.0 : value; };
  // Negative: a before b, positive: after, zero: not told apart.
  const auto compare = [&](const ModelCard& a, const ModelCard& b, SortKey::Column column) {
    switch (column) {
      case SortKey::Column::name:
        return naturalCompare(fromStd(a.name), fromStd(b.name));
      case SortKey::Column::quality: {
        const double x = number(a.quality.value_or(0.0));
        const double y = number(b.quality.value_or(0.0));
        return x < y ? -1 : (y < x ? 1 : 0);
      }
      case SortKey::Column::requests:
        return a.requests < b.requests ? -1 : (b.requests < a.requests ? 1 : 0);
      case SortKey::Column::spent: {
        const double x = number(a.costUsd);
        const double y = number(b.costUsd);
        return x < y ? -1 : (y < x ? 1 : 0);
      }
    }
    return 0;
  };
  // The first key that tells two cards apart decides; later keys only break ties. Cards equal
  // under all keys, or sorted with no keys, keep their incoming order.
  std::stable_sort(rows.begin(), rows.end(), [&](const ModelCard& a, const ModelCard& b) {
    for (const SortKey& key : keys) {
      const int order = compare(a, b, key.column);
      // Descending tests for a positive order instead of negating the ascending result, so equal
      // cards never count as before each other.
      if (order != 0) return key.ascending ? order < 0 : order > 0;
    }
    return false;
  });
  return rows;
}

// The clicked column becomes the first key and the others follow as tie-breakers. From name
// ascending, a click on spent gives spent descending, then name; a second click turns spent
// ascending; a click on name then brings name back to the front, still ascending.
std::vector<SortKey> clickSort(std::vector<SortKey> keys, SortKey::Column column) {
  const auto found = std::find_if(keys.begin(), keys.end(),
                                  [column](const SortKey& key) { return key.column == column; });
  // The direction for a column not sorted by before: names start ascending, the numeric columns
  // with the largest first.
  SortKey first{column, column == SortKey::Column::name};
  if (found != keys.end()) {
    first = *found;
    if (found == keys.begin()) first.ascending = !first.ascending;
    // The key was copied before this, because erase invalidates the iterator. Removing it keeps
    // each column in the list at most once.
    keys.erase(found);
  }
  keys.insert(keys.begin(), first);
  return keys;
}

QString contextCell(const std::optional<std::int64_t>& window) {
  if (!window) return dash;
  // Integer division drops the remainder: 128000 reads "128k", 8192 reads "8k", and anything under
  // 1000 reads "0k".
  return QString::number(*window / 1000) + QStringLiteral("k");
}

QString qualityCell(const std::optional<double>& quality) {
  const auto value = fraction(quality);
  if (!value) return dash;
  // Cut, not rounded: 0.876 reads 87, and 100 appears only for a full 1.
  return QString::number(static_cast<int>(std::trunc(*value * 100.0)));
}

// A bar has no way to show a dash, so a missing or unusable quality leaves it empty.
double qualityFill(const std::optional<double>& quality) {
  return fraction(quality).value_or(0.0);
}

QString successCell(const std::optional<double>& rate) {
  const auto value = fraction(rate);
  if (!value) return dash;
  // Rounded to the nearest whole number, unlike the quality: 0.876 reads "88%".
  return QString::number(static_cast<int>(std::round(*value * 100.0))) + QStringLiteral("%");
}

std::int64_t tokenSum(const std::vector<UsageReport::Day>& days) {
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
  std::int64_t sum = 0;
  for (const auto& day : days) {
    std::int64_t next = 0;
    // An addition can overflow only when both numbers have the same sign, so the sign of the day's
    // tokens tells which limit was passed. The sum then stays at that limit instead of wrapping
    // round.
    if (__builtin_add_overflow(sum, day.tokens, &next)) next = day.tokens > 0 ? most : least;
    sum = next;
  }
  return sum;
}

std::optional<double> meanLatency(const std::vector<UsageReport::Day>& days) {
  // Every day counts once, an idle day's 0 too. A running mean cannot overflow where a sum of
  // large latencies would; a value that is no number at all (a broken report) is passed over.
  double mean = 0;
  double counted = 0;
  for (const auto& day : days) {
    if (!std::isfinite(day.meanLatencyMs)) continue;
    counted += 1;
    // Moves the mean by the new day's share of the difference. For 100, 200 and 600 it goes to
    // 100, then 150, then 150 + 450 / 3 = 300.
    mean += (day.meanLatencyMs - mean) / counted;
  }
  // With no usable day there is no mean, which usageFigures shows as a dash and not as a latency
  // of 0.
  if (counted == 0) return std::nullopt;
  return mean;
}

// Requests and cost come from the report's own totals; tokens and latency are worked out from its
// daily entries.
UsageFigures usageFigures(const UsageReport& report) {
  UsageFigures figures;
  figures.requests = fromStd(Format::count(report.total));
  figures.tokens = fromStd(Format::count(tokenSum(report.daily)));
  figures.spent = fromStd(Format::usd(report.costUsd()));
  const auto latency = meanLatency(report.daily);
  figures.latency = latency ? fromStd(Format::ms(*latency)) : dash;
  return figures;
}

QString sliceLabel(const UsageReport::Slice& slice, bool byClient) {
  // Slices are also grouped by things other than the client, and there an equal id must keep its
  // own text.
  if (byClient && slice.id == Brand::clientApp) return QStringLiteral("This app");
  return fromStd(slice.id);
}

}  // namespace qvn::app::MainRules
