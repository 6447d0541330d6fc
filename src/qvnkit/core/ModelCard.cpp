/*
 * Gathers a catalogue entry from several nested parts of the platform's JSON into one flat card,
 * and stores that card as a local record. fromRaw tolerates gaps by using defaults or a second
 * source. toJson leaves out empty optionals, and decode reads those same keys as optional while
 * requiring the rest. fromJson turns a decoding failure into none.
 */
#include "qvnkit/core/ModelCard.h"

#include "qvnkit/core/Lenient.h"
#include "qvnkit/core/LocalCoding.h"

namespace qvn {

ModelCard ModelCard::fromRaw(const nlohmann::json& raw) {
  // A part that is not an object reads as one in which every key is absent.
  const nlohmann::json& model = lenient::orEmpty(lenient::object(raw, "model"));
  // These references point into `raw` or to the shared empty object, so nothing is copied and
  // `raw` must outlive their use.
  const nlohmann::json& capabilities = lenient::orEmpty(lenient::object(raw, "capabilities"));
  const nlohmann::json& stats = lenient::orEmpty(lenient::object(raw, "stats"));
  const nlohmann::json& pricing = lenient::orEmpty(lenient::object(raw, "pricing"));
  // Benchmarks sit inside "model", not at the top level, so a missing model also means no
  // benchmarks.
  const nlohmann::json& benchmarks = lenient::orEmpty(lenient::object(model, "benchmarks"));

  ModelCard card;
  card.id = lenient::text(raw, "id").value_or("");
  // Falls back to the id, which therefore has to be read first.
  card.name = lenient::text(raw, "name").value_or(card.id);
  card.kind = lenient::text(raw, "kind").value_or("llm");
  card.vendor = lenient::text(raw, "vendor_name");
  // "vendor_name" wins when it is a string, even an empty one; "vendor" is consulted only when the
  // first gives none.
  if (!card.vendor) card.vendor = lenient::text(raw, "vendor");
  // A card counts as enabled unless the platform clearly says false or 0; an unreadable value such
  // as "no" leaves it enabled.
  card.enabled = lenient::boolean(raw, "enabled").value_or(true);
  card.reasoning = lenient::boolean(model, "reasoning").value_or(false);
  card.inputUsdPerM = lenient::number(model, "input_usd_per_1m");
  // The test is for presence, not value: an input price of 0 is kept and the general price is not
  // consulted. The output price has no such fallback.
  if (!card.inputUsdPerM) card.inputUsdPerM = lenient::number(pricing, "usd_per_1m_tokens");
  card.outputUsdPerM = lenient::number(model, "output_usd_per_1m");
  card.contextWindow = lenient::integer(capabilities, "context_window");
  card.latencyMs = lenient::number(raw, "latency_ms");
  card.quality = lenient::number(raw, "quality_prior");
  card.intelligence = lenient::number(benchmarks, "intelligence_index");
  // Elements are taken in text form, so the stored list holds strings alone, as decode demands.
  card.modalities = lenient::textFormList(capabilities, "modalities");
  card.requests = lenient::integer(stats, "requests").value_or(0);
  card.successRate = lenient::number(stats, "success_rate");
  card.costUsd = lenient::number(stats, "cost_usd").value_or(0);
  return card;
}

// Throws CodingError when a floating-point field is NaN or infinite. Keys guarded by an `if` here
// must be read with an optional… reader in decode, and the unguarded ones are required there.
nlohmann::json ModelCard::toJson() const {
  nlohmann::json json = {{"id", id}, {"name", name}, {"kind", kind}};
  if (vendor) json["vendor"] = *vendor;
  json["enabled"] = enabled;
  json["reasoning"] = reasoning;
  if (inputUsdPerM) json["inputUsdPerM"] = coding::number(*inputUsdPerM);
  if (outputUsdPerM) json["outputUsdPerM"] = coding::number(*outputUsdPerM);
  if (contextWindow) json["contextWindow"] = *contextWindow;
  if (latencyMs) json["latencyMs"] = coding::number(*latencyMs);
  if (quality) json["quality"] = coding::number(*quality);
  if (intelligence) json["intelligence"] = coding::number(*intelligence);
  json["modalities"] = modalities;
  json["requests"] = requests;
  if (successRate) json["successRate"] = coding::number(*successRate);
  json["costUsd"] = coding::number(costUsd);
  return json;
}

ModelCard ModelCard::decode(const nlohmann::json& json) {
  ModelCard card;
  card.id = coding::text(json, "id");
  card.name = coding::text(json, "name");
  card.kind = coding::text(json, "kind");
  card.vendor = coding::optionalText(json, "vendor");
  card.enabled = coding::boolean(json, "enabled");
  card.reasoning = coding::boolean(json, "reasoning");
  card.inputUsdPerM = coding::optionalNumber(json, "inputUsdPerM");
  card.outputUsdPerM = coding::optionalNumber(json, "outputUsdPerM");
  card.contextWindow = coding::optionalInteger(json, "contextWindow");
  card.latencyMs = coding::optionalNumber(json, "latencyMs");
  card.quality = coding::optionalNumber(json, "quality");
  card.intelligence = coding::optionalNumber(json, "intelligence");
  // The key must be present even for a card without modalities, which toJson writes as []. A
  // single entry that is not a string rejects the card.
  for (const nlohmann::json& entry : coding::asArray(coding::required(json, "modalities"))) {
    card.modalities.push_back(coding::asText(entry));
  }
  card.requests = coding::integer(json, "requests");
  card.successRate = coding::optionalNumber(json, "successRate");
  card.costUsd = coding::number(json, "costUsd");
  return card;
}

std::optional<ModelCard> ModelCard::fromJson(const nlohmann::json& json) {
  return coding::attempt([&] { return decode(json); });
}

}  // namespace qvn
