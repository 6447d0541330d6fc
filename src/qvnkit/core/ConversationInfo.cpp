/*
 * Carries the conversation report between the struct and two JSON forms. fromRaw() reads the
 * platform's snake_case object and fills gaps with defaults, so only a missing or empty id makes
 * it give none. toJson() and decode() share a camelCase form that is read strictly, and fromJson()
 * runs decode() inside coding::attempt to give an optional instead.
 */
#include "qvnkit/core/ConversationInfo.h"

#include "qvnkit/core/Lenient.h"
#include "qvnkit/core/LocalCoding.h"

namespace qvn {

nlohmann::json ConversationInfo::Remembered::toJson() const {
  return {{"kind", kind}, {"content", content}};
}

ConversationInfo::Remembered ConversationInfo::Remembered::decode(const nlohmann::json& json) {
  return {coding::text(json, "kind"), coding::text(json, "content")};
}

std::optional<ConversationInfo::Remembered> ConversationInfo::Remembered::fromJson(
    const nlohmann::json& json) {
  return coding::attempt([&] { return decode(json); });
}

std::optional<ConversationInfo> ConversationInfo::fromRaw(const nlohmann::json* raw) {
  if (raw == nullptr || !raw->is_object()) return std::nullopt;
  // Only a JSON string counts as an id: a numeric 42 reads as absent, and the whole report is then
  // dropped.
  std::optional<std::string> id = lenient::text(*raw, "id");
  if (!id || id->empty()) return std::nullopt;

  ConversationInfo info;
  info.id = *id;
  info.isNew = lenient::boolean(*raw, "new").value_or(false);
  info.topicShift = lenient::boolean(*raw, "topic_shift").value_or(false);
  info.resumed = lenient::boolean(*raw, "resumed").value_or(false);
  // The idle time and turn count stay optional, so an unreported value remains distinct from a
  // real 0.
  info.idleS = lenient::number(*raw, "idle_s");
  info.turns = lenient::integer(*raw, "turns");
  // A single element that is not an object empties this whole list, while an object lacking its
  // members is kept with "note" and an empty content.
  for (const nlohmann::json* entry : lenient::objectList(*raw, "remembered")) {
    info.remembered.push_back({lenient::text(*entry, "kind").value_or("note"),
                               lenient::text(*entry, "content").value_or("")});
  }
  info.forgot = lenient::textFormList(*raw, "forgot");
  info.memoriesUsed = lenient::integer(*raw, "memories_used").value_or(0);
  // An absent flag reads as true, the same as the field's own initial value.
  info.memory = lenient::boolean(*raw, "memory").value_or(true);
  return info;
}

nlohmann::json ConversationInfo::toJson() const {
  nlohmann::json json = {
      {"id", id}, {"new", isNew}, {"topicShift", topicShift}, {"resumed", resumed}};
  // An absent optional is left out of the object, not written as null.
  if (idleS) json["idleS"] = coding::number(*idleS);
  if (turns) json["turns"] = *turns;
  // Starting from an explicit array makes an empty list come out as [] instead of null; decode()
  // requires the member to be there.
  json["remembered"] = nlohmann::json::array();
  for (const Remembered& entry : remembered) json["remembered"].push_back(entry.toJson());
  json["forgot"] = forgot;
  json["memoriesUsed"] = memoriesUsed;
  json["memory"] = memory;
  return json;
}

ConversationInfo ConversationInfo::decode(const nlohmann::json& json) {
  ConversationInfo info;
  info.id = coding::text(json, "id");
  info.isNew = coding::boolean(json, "new");
  info.topicShift = coding::boolean(json, "topicShift");
  info.resumed = coding::boolean(json, "resumed");
  info.idleS = coding::optionalNumber(json, "idleS");
  info.turns = coding::optionalInteger(json, "turns");
  // Unlike in fromRaw(), an unreadable entry throws out of the loop and fails the whole decode.
  for (const nlohmann::json& entry : coding::asArray(coding::required(json, "remembered"))) {
    info.remembered.push_back(Remembered::decode(entry));
  }
  for (const nlohmann::json& entry : coding::asArray(coding::required(json, "forgot"))) {
    info.forgot.push_back(coding::asText(entry));
  }
  info.memoriesUsed = coding::integer(json, "memoriesUsed");
  info.memory = coding::boolean(json, "memory");
  return info;
}

std::optional<ConversationInfo> ConversationInfo::fromJson(const nlohmann::json& json) {
  return coding::attempt([&] { return decode(json); });
}

}  // namespace qvn
