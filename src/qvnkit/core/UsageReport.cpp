/*
 * Reads usage statistics from platform JSON and stores them as a local record made of daily rows
 * and two breakdowns. Function templates hold what the row types have in common: the four counts,
 * and the loops over row arrays. Platform reading defaults missing values, whereas local decoding
 * throws and fromJson turns that into none. The total cost is derived from the daily rows on
 * request and is not stored.
 */
#include "qvnkit/core/UsageReport.h"

#include "qvnkit/core/Lenient.h"
#include "qvnkit/core/LocalCoding.h"

namespace qvn {

namespace {

// Counts shared by a day row and a slice.
template <class Row>
void readCounts(Row& row, const nlohmann::json& raw) {
  // Works for a row type that has these four members. The keys here are the platform's, with
  // "cost_usd"; writeCounts and decodeCounts share the local "costUsd", so those two must change
  // together.
  row.requests = lenient::integer(raw, "requests").value_or(0);
  row.ok = lenient::integer(raw, "ok").value_or(0);
  row.tokens = lenient::integer(raw, "tokens").value_or(0);
  row.costUsd = lenient::number(raw, "cost_usd").value_or(0);
}

template <class Row>
void writeCounts(const Row& row, nlohmann::json& json) {
  // Adds to an object that the caller has already started, leaving its other keys in place.
  json["requests"] = row.requests;
  json["ok"] = row.ok;
  json["tokens"] = row.tokens;
  json["costUsd"] = coding::number(row.costUsd);
}

template <class Row>
void decodeCounts(Row& row, const nlohmann::json& json) {
  row.requests = coding::integer(json, "requests");
  row.ok = coding::integer(json, "ok");
  row.tokens = coding::integer(json, "tokens");
  row.costUsd = coding::number(json, "costUsd");
}

// `read` is passed in because slices have two platform readers that differ in the id key. One
// element that is not an object empties the whole list: [{…}, 5] gives no rows.
template <class Row, class Read>
std::vector<Row> readRows(const nlohmann::json& raw, std::string_view key, Read read) {
  std::vector<Row> rows;
  for (const nlohmann::json* element : lenient::objectList(raw, key))
    rows.push_back(read(*element));
  return rows;
}

template <class Row>
nlohmann::json writeRows(const std::vector<Row>& rows) {
  // An explicit array, so that no rows write as [] and decodeRows can read them back.
  nlohmann::json array = nlohmann::json::array();
  for (const Row& row : rows) array.push_back(row.toJson());
  return array;
}

// Unlike readRows, a missing array or one bad element throws, which discards the entire report.
template <class Row>
std::vector<Row> decodeRows(const nlohmann::json& json, std::string_view key) {
  std::vector<Row> rows;
  for (const nlohmann::json& element : coding::asArray(coding::required(json, key))) {
    rows.push_back(Row::decode(element));
  }
  return rows;
}

}  // namespace

UsageReport::Day UsageReport::Day::fromRaw(const nlohmann::json& raw) {
  Day day;
  day.day = lenient::text(raw, "day").value_or("");
  readCounts(day, raw);
  day.meanLatencyMs = lenient::number(raw, "mean_latency_ms").value_or(0);
  return day;
}

nlohmann::json UsageReport::Day::toJson() const {
  nlohmann::json json = {{"day", day}};
  writeCounts(*this, json);
  json["meanLatencyMs"] = coding::number(meanLatencyMs);
  return json;
}

UsageReport::Day UsageReport::Day::decode(const nlohmann::json& json) {
  Day day;
  day.day = coding::text(json, "day");
  decodeCounts(day, json);
  day.meanLatencyMs = coding::number(json, "meanLatencyMs");
  return day;
}

UsageReport::Slice UsageReport::Slice::fromRawApp(const nlohmann::json& raw) {
  Slice slice;
  // Usage without a readable app name is booked under "api", whereas a target without an id keeps
  // an empty one.
  slice.id = lenient::text(raw, "app").value_or("api");
  readCounts(slice, raw);
  return slice;
}

UsageReport::Slice UsageReport::Slice::fromRawTarget(const nlohmann::json& raw) {
  Slice slice;
  slice.id = lenient::text(raw, "target_id").value_or("");
  readCounts(slice, raw);
  return slice;
}

nlohmann::json UsageReport::Slice::toJson() const {
  nlohmann::json json = {{"id", id}};
  writeCounts(*this, json);
  return json;
}

UsageReport::Slice UsageReport::Slice::decode(const nlohmann::json& json) {
  Slice slice;
  slice.id = coding::text(json, "id");
  decodeCounts(slice, json);
  return slice;
}

double UsageReport::costUsd() const {
  double sum = 0;
  for (const Day& day : daily) sum += day.costUsd;
  return sum;
}

// `days` is only the fallback for a missing or unreadable "days" key; a reported 0 is kept. The
// totals are taken as reported and not checked against the rows.
UsageReport UsageReport::fromRaw(const nlohmann::json& raw, std::int64_t days) {
  UsageReport report;
  report.days = lenient::integer(raw, "days").value_or(days);
  report.total = lenient::integer(raw, "total").value_or(0);
  report.today = lenient::integer(raw, "today").value_or(0);
  report.daily = readRows<Day>(raw, "daily", Day::fromRaw);
  report.byApp = readRows<Slice>(raw, "by_app", Slice::fromRawApp);
  report.byTarget = readRows<Slice>(raw, "by_target", Slice::fromRawTarget);
  return report;
}

nlohmann::json UsageReport::toJson() const {
  return {{"days", days},
          {"total", total},
          {"today", today},
          {"daily", writeRows(daily)},
          {"byApp", writeRows(byApp)},
          {"byTarget", writeRows(byTarget)}};
}

// The row arrays are required even when empty. Slices from both breakdowns decode alike, because
// their differing platform id keys were already unified as "id".
UsageReport UsageReport::decode(const nlohmann::json& json) {
  UsageReport report;
  report.days = coding::integer(json, "days");
  report.total = coding::integer(json, "total");
  report.today = coding::integer(json, "today");
  report.daily = decodeRows<Day>(json, "daily");
  report.byApp = decodeRows<Slice>(json, "byApp");
  report.byTarget = decodeRows<Slice>(json, "byTarget");
  return report;
}

std::optional<UsageReport> UsageReport::fromJson(const nlohmann::json& json) {
  return coding::attempt([&] { return decode(json); });
}

}  // namespace qvn
