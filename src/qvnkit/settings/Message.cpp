/*
 * Codes one message strictly: id, role and content are required, while the decision may be missing
 * and is coded by its own type.
 */
#include "qvnkit/settings/Message.h"

#include "qvnkit/core/LocalCoding.h"

namespace qvn {

nlohmann::json Message::toJson() const {
  nlohmann::json j = {{"id", id}, {"role", role}, {"content", content}};
  if (decision) j["decision"] = decision->toJson();
  return j;
}

Message Message::decode(const nlohmann::json& json) {
  Message m;
  m.id = coding::text(json, "id");
  m.role = coding::text(json, "role");
  m.content = coding::text(json, "content");
  // A decision that is there but malformed throws, rejecting the message rather than dropping the
  // decision.
  if (const nlohmann::json* d = coding::optional(json, "decision"))
    m.decision = Decision::decode(coding::asObject(*d));
  return m;
}

std::optional<Message> Message::fromJson(const nlohmann::json& json) {
  return coding::attempt([&] { return decode(json); });
}

}  // namespace qvn
