/*
 * Reads a conversation header from platform JSON and converts it to and from the local record
 * form. The platform reader substitutes defaults for unreadable values; the local reader requires
 * its non-optional keys and throws. Both timestamps are written with the caller's DateForm, which
 * has to be the same on reading.
 */
#include "qvnkit/core/RemoteConversation.h"

#include "qvnkit/core/Lenient.h"

namespace qvn {

RemoteConversation RemoteConversation::fromRaw(const nlohmann::json& raw) {
  RemoteConversation conversation;
  // Text form lets the platform send the id as a number or a string: 17 and "17" give the same id.
  conversation.id = lenient::textFormOrEmpty(raw, "id");
  conversation.title = lenient::text(raw, "title").value_or("");
  conversation.client = lenient::text(raw, "client");
  conversation.turns = lenient::integer(raw, "turns").value_or(0);
  conversation.lastTarget = lenient::text(raw, "last_target");
  conversation.createdAt = lenient::instant(raw, "created_at").value_or(Instant{});
  // Each time falls back on its own to a default Instant; a missing update time is not filled from
  // the creation time.
  conversation.updatedAt = lenient::instant(raw, "updated_at").value_or(Instant{});
  return conversation;
}

nlohmann::json RemoteConversation::toJson(DateForm dates) const {
  nlohmann::json json = {{"id", id}, {"title", title}, {"turns", turns}};
  // An empty optional leaves its key out, whereas a present but empty text is written, so the two
  // stay distinct after decoding.
  if (client) json["client"] = *client;
  if (lastTarget) json["lastTarget"] = *lastTarget;
  json["createdAt"] = coding::instant(createdAt, dates);
  json["updatedAt"] = coding::instant(updatedAt, dates);
  return json;
}

RemoteConversation RemoteConversation::decode(const nlohmann::json& json, DateForm dates) {
  RemoteConversation conversation;
  conversation.id = coding::text(json, "id");
  conversation.title = coding::text(json, "title");
  conversation.client = coding::optionalText(json, "client");
  conversation.turns = coding::integer(json, "turns");
  conversation.lastTarget = coding::optionalText(json, "lastTarget");
  conversation.createdAt = coding::instant(json, "createdAt", dates);
  conversation.updatedAt = coding::instant(json, "updatedAt", dates);
  return conversation;
}

// Gives none for an unreadable record, including one whose times were written in the other
// DateForm, because the JSON types then differ.
std::optional<RemoteConversation> RemoteConversation::fromJson(const nlohmann::json& json,
                                                               DateForm dates) {
  return coding::attempt([&] { return decode(json, dates); });
}

}  // namespace qvn
