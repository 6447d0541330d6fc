/*
 * Reads one conversation turn from platform JSON and keeps it as a local record. The platform
 * reader narrows the role to two values and defaults what it cannot read, while the local reader
 * takes the stored role as it stands and throws on a missing required key. fromJson converts that
 * throw into none.
 */
#include "qvnkit/core/RemoteTurn.h"

#include "qvnkit/core/Lenient.h"

namespace qvn {

// The role comparison is exact and also covers absence: "Assistant", "system" or no role at all
// becomes "user".
RemoteTurn RemoteTurn::fromRaw(const nlohmann::json& raw) {
  RemoteTurn turn;
  turn.seq = lenient::integer(raw, "seq").value_or(0);
  // Exactly "assistant" is the router's answer; anything else is the person's message.
  turn.role = lenient::text(raw, "role") == "assistant" ? "assistant" : "user";
  turn.content = lenient::text(raw, "content").value_or("");
  turn.target = lenient::text(raw, "target");
  turn.requestId = lenient::text(raw, "request_id");
  // Stays optional so that an unknown cost is distinguishable from a cost of 0.
  turn.costUsd = lenient::number(raw, "cost_usd");
  turn.createdAt = lenient::instant(raw, "created_at").value_or(Instant{});
  return turn;
}

// Throws CodingError if the cost is NaN or infinite, or if the time cannot be written in the
// chosen form.
nlohmann::json RemoteTurn::toJson(DateForm dates) const {
  nlohmann::json json = {{"seq", seq}, {"role", role}, {"content", content}};
  if (target) json["target"] = *target;
  if (requestId) json["requestId"] = *requestId;
  if (costUsd) json["costUsd"] = coding::number(*costUsd);
  json["createdAt"] = coding::instant(createdAt, dates);
  return json;
}

RemoteTurn RemoteTurn::decode(const nlohmann::json& json, DateForm dates) {
  RemoteTurn turn;
  turn.seq = coding::integer(json, "seq");
  // Any string is accepted here; the narrowing to two roles happens in fromRaw alone.
  turn.role = coding::text(json, "role");
  turn.content = coding::text(json, "content");
  turn.target = coding::optionalText(json, "target");
  turn.requestId = coding::optionalText(json, "requestId");
  turn.costUsd = coding::optionalNumber(json, "costUsd");
  turn.createdAt = coding::instant(json, "createdAt", dates);
  return turn;
}

std::optional<RemoteTurn> RemoteTurn::fromJson(const nlohmann::json& json, DateForm dates) {
  return coding::attempt([&] { return decode(json, dates); });
}

}  // namespace qvn
