/*
 * Moves log rows between the platform's JSON, the struct and the local JSON form. The platform
 * reader uses snake_case keys and fills gaps with defaults, while toJson and decode share
 * camelCase keys and must be changed together. fromJson runs decode inside coding::attempt and so
 * gives an optional instead of a bare row.
 */
#include "qvnkit/core/ActivityRow.h"

#include "qvnkit/core/Lenient.h"

namespace qvn {

// Only the count falls back to a number. A missing verdict or quality stays empty, so it is not
// mistaken for false or 0.
ActivityRow::Outcome ActivityRow::Outcome::fromRaw(const nlohmann::json& raw) {
  Outcome outcome;
  outcome.reports = lenient::integer(raw, "reports").value_or(0);
  outcome.success = lenient::boolean(raw, "success");
  outcome.quality = lenient::number(raw, "quality");
  return outcome;
}

// Empty optionals leave their key out instead of writing null; decode reads the same two keys as
// optional.
nlohmann::json ActivityRow::Outcome::toJson() const {
  nlohmann::json json = {{"reports", reports}};
  if (success) json["success"] = *success;
  if (quality) json["quality"] = coding::number(*quality);
  return json;
}

ActivityRow::Outcome ActivityRow::Outcome::decode(const nlohmann::json& json) {
  Outcome outcome;
  outcome.reports = coding::integer(json, "reports");
  outcome.success = coding::optionalBoolean(json, "success");
  outcome.quality = coding::optionalNumber(json, "quality");
  return outcome;
}

ActivityRow ActivityRow::fromRaw(const nlohmann::json& raw) {
  ActivityRow row;
  row.id = lenient::integer(raw, "id").value_or(0);
  row.ts = lenient::instant(raw, "ts").value_or(Instant{});
  row.endpoint = lenient::text(raw, "endpoint").value_or("");
  row.targetId = lenient::text(raw, "target_id");
  // A row without a readable "ok" counts as succeeded, even though its status then may be 0.
  row.ok = lenient::boolean(raw, "ok").value_or(true);
  row.status = lenient::integer(raw, "status").value_or(0);
  row.latencyMs = lenient::number(raw, "latency_ms").value_or(0);
  row.tokens = lenient::integer(raw, "tokens").value_or(0);
  row.costUsd = lenient::number(raw, "cost_usd").value_or(0);
  row.requestId = lenient::text(raw, "request_id");
  row.app = lenient::text(raw, "app");
  // Without an "outcome" object the field stays empty, which differs from an Outcome with zero
  // reports.
  if (const nlohmann::json* outcome = lenient::object(raw, "outcome")) {
    row.outcome = Outcome::fromRaw(*outcome);
  }
  return row;
}

// The date form is not recorded in the output, so decode must be given the same one.
nlohmann::json ActivityRow::toJson(DateForm dates) const {
  nlohmann::json json = {{"id", id}, {"ts", coding::instant(ts, dates)}, {"endpoint", endpoint}};
  if (targetId) json["targetId"] = *targetId;
  json["ok"] = ok;
  json["status"] = status;
  json["latencyMs"] = coding::number(latencyMs);
  json["tokens"] = tokens;
  json["costUsd"] = coding::number(costUsd);
  if (requestId) json["requestId"] = *requestId;
  if (app) json["app"] = *app;
  if (outcome) json["outcome"] = outcome->toJson();
  return json;
}

// Unlike fromRaw, this sets no fallbacks: only the target, request id, app and outcome are read as
// optional.
ActivityRow ActivityRow::decode(const nlohmann::json& json, DateForm dates) {
  ActivityRow row;
  row.id = coding::integer(json, "id");
  row.ts = coding::instant(json, "ts", dates);
  row.endpoint = coding::text(json, "endpoint");
  row.targetId = coding::optionalText(json, "targetId");
  row.ok = coding::boolean(json, "ok");
  row.status = coding::integer(json, "status");
  row.latencyMs = coding::number(json, "latencyMs");
  row.tokens = coding::integer(json, "tokens");
  row.costUsd = coding::number(json, "costUsd");
  row.requestId = coding::optionalText(json, "requestId");
  row.app = coding::optionalText(json, "app");
  if (const nlohmann::json* outcome = coding::optional(json, "outcome")) {
    row.outcome = Outcome::decode(*outcome);
  }
  return row;
}

std::optional<ActivityRow> ActivityRow::fromJson(const nlohmann::json& json, DateForm dates) {
  return coding::attempt([&] { return decode(json, dates); });
}

}  // namespace qvn
