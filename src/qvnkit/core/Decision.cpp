/*
 * Builds a routing decision from the router's metadata, renders it as one line of text and carries
 * it through JSON. fromMeta() reads leniently: a usable value in the metadata wins, then what the
 * stream already told, then a fixed default. toJson() and decode() are a pair that must agree on
 * member names and on which members may be absent. The nested conversation follows the same split,
 * with ConversationInfo::fromRaw() on the lenient side and its decode() on the strict one.
 */
#include "qvnkit/core/Decision.h"

#include <cmath>
#include <vector>

#include "qvnkit/core/Format.h"
#include "qvnkit/core/Lenient.h"
#include "qvnkit/core/LocalCoding.h"
#include "qvnkit/core/NumberText.h"

namespace qvn {

Decision Decision::fromMeta(const nlohmann::json& meta,
                            const std::optional<std::string>& streamRequestId,
                            const std::optional<std::string>& streamTarget,
                            const std::optional<std::string>& traceId) {
  Decision decision;
  // The stream's id steps in only when the metadata has no string here; an empty string counts as
  // present and is kept.
  decision.requestId = lenient::text(meta, "request_id").value_or(streamRequestId.value_or(""));
  decision.traceId = traceId;
  decision.target = lenient::text(meta, "target").value_or(streamTarget.value_or("auto"));
  decision.confidence = lenient::number(meta, "confidence").value_or(0);
  // Cost and latency have no default, so that summary() and toJson() can leave them out when the
  // router did not report them.
  decision.costUsd = lenient::number(meta, "cost_usd");
  decision.latencyMs = lenient::number(meta, "latency_ms");

  // A non-empty "fallback_from" array marks a fallback by itself, even beside "fallback": false.
  // An empty array or another type does not.
  const nlohmann::json* fallbackFrom = lenient::find(meta, "fallback_from");
  bool fellBackFrom = fallbackFrom != nullptr && fallbackFrom->is_array() && !fallbackFrom->empty();
  decision.fallback = lenient::boolean(meta, "fallback").value_or(false) || fellBackFrom;

  std::optional<std::string> provider = lenient::text(meta, "provider");
  // An empty provider name is treated like an absent one.
  if (provider && !provider->empty()) decision.provider = provider;

  // Only a positive count is reported; out-of-range counts are dropped like absent ones.
  std::optional<double> saved = lenient::number(meta, "tokens_saved");
  if (saved && *saved > 0) decision.tokensSaved = truncateToInt64(*saved);

  decision.conversation = ConversationInfo::fromRaw(lenient::find(meta, "conversation"));
  return decision;
}

std::string Decision::summary() const {
  std::vector<std::string> parts;
  parts.push_back(target);
  // The fraction is scaled before rounding: 0.876 becomes 87.6, then "88%".
  parts.push_back(number_text::whole(std::round(confidence * 100)) + "%");
  if (costUsd) parts.push_back(Format::usd(*costUsd));
  if (latencyMs) parts.push_back(Format::ms(*latencyMs));
  if (fallback) parts.push_back("fallback");

  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += " \u00B7 ";
    text += parts[i];
  }
  return text;
}

nlohmann::json Decision::toJson() const {
  nlohmann::json json = {{"requestId", requestId}, {"target", target}};
  if (traceId) json["traceId"] = *traceId;
  json["confidence"] = coding::number(confidence);
  if (costUsd) json["costUsd"] = coding::number(*costUsd);
  if (latencyMs) json["latencyMs"] = coding::number(*latencyMs);
  json["fallback"] = fallback;
  if (provider) json["provider"] = *provider;
  if (tokensSaved) json["tokensSaved"] = *tokensSaved;
  if (conversation) json["conversation"] = conversation->toJson();
  return json;
}

Decision Decision::decode(const nlohmann::json& json) {
  Decision decision;
  decision.requestId = coding::text(json, "requestId");
  decision.traceId = coding::optionalText(json, "traceId");
  decision.target = coding::text(json, "target");
  decision.confidence = coding::number(json, "confidence");
  decision.costUsd = coding::optionalNumber(json, "costUsd");
  decision.latencyMs = coding::optionalNumber(json, "latencyMs");
  decision.fallback = coding::boolean(json, "fallback");
  decision.provider = coding::optionalText(json, "provider");
  decision.tokensSaved = coding::optionalInteger(json, "tokensSaved");
  // decode() is used here rather than fromJson(), so that an unreadable conversation fails the
  // whole decision instead of quietly vanishing from it.
  if (const nlohmann::json* conversation = coding::optional(json, "conversation")) {
    decision.conversation = ConversationInfo::decode(*conversation);
  }
  return decision;
}

std::optional<Decision> Decision::fromJson(const nlohmann::json& json) {
  return coding::attempt([&] { return decode(json); });
}

}  // namespace qvn
