#pragma once

#include "qvnkit/core/ActivityRow.h"
#include "qvnkit/core/ModelCard.h"
#include "qvnkit/core/RemoteConversation.h"
#include "qvnkit/core/UsageReport.h"
#include "qvnkit/settings/Message.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvn::app {

// What the main window's detail column shows: a page, or the conversation pane with a workspace
// conversation's id (none for a new conversation).
struct MainSection {
  enum class Kind { overview, models, usage, conversation };

  Kind kind = Kind::overview;
  std::optional<std::string> id;  // only for a conversation

  static MainSection overview() { return {Kind::overview, std::nullopt}; }
  static MainSection models() { return {Kind::models, std::nullopt}; }
  static MainSection usage() { return {Kind::usage, std::nullopt}; }
  static MainSection conversation(std::optional<std::string> id = std::nullopt) {
    return {Kind::conversation, std::move(id)};
  }

  bool operator==(const MainSection&) const = default;
};

// What the main window's rules decide, kept apart from the widgets so they can be checked as
// plain values.
namespace MainRules {

// ---- frame and navigation ----

inline constexpr int minimumWidth = 860;
inline constexpr int minimumHeight = 560;
inline constexpr int sidebarMinimum = 220;
inline constexpr int sidebarStart = 260;

// What a change of the selection does to the window's chat session.
enum class SessionStep { nothing, reset, load };
SessionStep sessionStep(const std::optional<MainSection>& next, bool sessionHasConversation);

// What a command posted to the window does.
struct Command {
  enum class Kind { none, select, newChat, refresh };
  Kind kind = Kind::none;
  std::optional<MainSection> section;  // for select

  bool operator==(const Command&) const = default;
};
Command command(const QVariant& object);

// The window title for the page shown.
QString pageTitle(const std::optional<MainSection>& section, const QString& conversationTitle);

// ---- sidebar and rename ----

QString clientLabel(const std::string& client);
QString conversationTitle(const RemoteConversation& conversation);
// The meta line: the client's label when it is another client's, the turn count, the last model.
QString conversationMeta(const RemoteConversation& conversation);
// Without the tabs and Unicode space separators at both ends; line breaks and other characters
// stay.
QString trimSpaces(const QString& text);

// ---- conversation pane ----

inline constexpr int titleGraphemes = 60;
// The first user message cut to 60 user-perceived characters; "New conversation" without one.
QString paneTitle(const std::vector<Message>& messages);
// "Remembered: a; b", none when nothing was remembered.
std::optional<QString> rememberedLine(const std::vector<std::string>& contents);

// ---- overview ----

inline constexpr std::size_t recentRows = 12;

struct OverviewTiles {
  QString today;
  QString total;
  QString totalLabel;
  QString spent;
  QString models;

  bool operator==(const OverviewTiles&) const = default;
};
OverviewTiles overviewTiles(const std::optional<UsageReport>& usage,
                            const std::vector<ModelCard>& models);

// The cells of one request-log row, as shown.
struct LogCells {
  QString model;
  QString client;
  QString result;
  bool ok = true;
  QString latency;
  QString cost;
  // "up", "down" or none for "—".
  std::optional<bool> feedback;

  bool operator==(const LogCells&) const = default;
};
LogCells logCells(const ActivityRow& row);

// The dashboard address for the platform's address; none when it is not an openable web address.
std::optional<QString> dashboardAddress(const std::string& platformUrl);
QString extensionAddress();

// ---- models ----

struct SortKey {
  enum class Column { name, quality, requests, spent };
  Column column = Column::requests;
  bool ascending = false;

  bool operator==(const SortKey&) const = default;
};

// The catalogue filtered by the query (trimmed, lower-cased, matched in name, id, vendor) and
// sorted by the keys in order; stable, so equal models keep the catalogue's order.
std::vector<ModelCard> modelRows(const std::vector<ModelCard>& models, const QString& query,
                                 const std::vector<SortKey>& keys);
// A click on a sortable column's header: that column becomes the first key (reversed when it
// already was), the earlier keys stay behind it as tie-breakers.
std::vector<SortKey> clickSort(std::vector<SortKey> keys, SortKey::Column column);

QString contextCell(const std::optional<std::int64_t>& window);
// Quality as a whole percentage truncated, "—" when missing, not finite or outside 0 to 1.
QString qualityCell(const std::optional<double>& quality);
// The bar's fill from 0 to 1 (0 when missing or absurd).
double qualityFill(const std::optional<double>& quality);
// Success as a whole percentage rounded half away from zero with "%", "—" as for quality.
QString successCell(const std::optional<double>& rate);

// ---- usage ----

struct UsageFigures {
  QString requests;
  QString tokens;
  QString spent;
  QString latency;

  bool operator==(const UsageFigures&) const = default;
};
UsageFigures usageFigures(const UsageReport& report);
// The days' tokens added up, held at the largest value instead of overflowing.
std::int64_t tokenSum(const std::vector<UsageReport::Day>& days);
// The plain mean of the days' mean latencies, every day once (an idle day's 0 included); none
// without days.
std::optional<double> meanLatency(const std::vector<UsageReport::Day>& days);

// The slice rows' labels: the desktop app's own id reads "This app" among the clients only.
QString sliceLabel(const UsageReport::Slice& slice, bool byClient);

}  // namespace MainRules
}  // namespace qvn::app
